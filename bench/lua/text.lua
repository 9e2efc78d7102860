-- Strings as games build them: lines put together from literals, members and numbers padded by hand,
-- joined into a text, then searched and cut.
Item = {}
Item.__index = Item
function Item.new(n, c) return setmetatable({name = n, count = c}, Item) end
function pad(n)
    local s = "" .. n
    while #s < 5 do
        s = "0" .. s
    end
    return s
end
function run(rounds)
    local items = {}
    for i = 0, 49 do
        items[#items + 1] = Item.new("item" .. i, i * 7)
    end
    local total = 0
    for r = 0, rounds - 1 do
        local lines = {}
        for i = 1, #items do
            local it = items[i]
            lines[#lines + 1] = it.name .. ": " .. pad(it.count + r) .. " pcs"
        end
        local text = table.concat(lines, "\n")
        local found = string.find(text, "item4" .. r % 10, 1, true)
        total = total + #text + (found and found - 1 or -1) + #string.sub(text, r % 200 + 1, r % 200 + 20)
    end
    return total
end
print(run(30000))
