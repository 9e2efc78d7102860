-- Instances that stay alive: instances of a class with one method, made one after another and kept
-- in a list until the round ends, when the list and every instance in it go at once.
Item = {}
Item.__index = Item
function Item.new() return setmetatable({n = 0}, Item) end
function Item:value() return self.n end
function run(n, rounds)
    local total = 0
    for r = 0, rounds - 1 do
        local kept = {}
        for i = 0, n - 1 do
            local o = Item.new()
            o.n = i
            kept[#kept + 1] = o
        end
        total = total + #kept + kept[n]:value()
    end
    return total
end
print(run(200000, 3))
