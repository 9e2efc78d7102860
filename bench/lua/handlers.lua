-- Function values as games pass them around: methods taken as values from their instances and kept in
-- an array of handlers called in turn, and a function bound to a context object handed to a function
-- that calls it on each item of a list.
Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({n = 0}, Counter) end
function Counter:hit(d) self.n = self.n + d; return self.n end
function each(list, f)
    local s = 0
    for i = 1, #list do
        s = s + f(list[i])
    end
    return s
end
function run(rounds)
    local handlers = {}
    for i = 1, 8 do
        local c = Counter.new()
        handlers[i] = function(d) return c:hit(d) end
    end
    local box = {bias = 3}
    local add = function(v) return v * 2 + box.bias end
    local values = {1, 2, 3, 4, 5, 6, 7, 8}
    local total = 0
    for r = 0, rounds - 1 do
        for i = 1, #handlers do
            total = total + handlers[i](r % 5) % 100
        end
        total = total + each(values, add)
    end
    return total
end
print(run(800000))
