-- A property read and written through its getter and setter in a loop.
Box = {}
function Box.new()
    local self = {stored = 0}
    return setmetatable({}, {
        __index = function(_, key) if key == "value" then return self.stored end end,
        __newindex = function(_, key, v) if key == "value" then self.stored = v % 100000 end end,
    })
end
function run(n)
    local b, total = Box.new(), 0
    for i = 0, n - 1 do
        b.value = b.value + i
        total = total + b.value
    end
    return total
end
print(run(2000000))
