-- Closures: a function value bound to its own context object, made once per round and called ten
-- times, then a method taken as a value from an object and called.
Accumulator = {}
Accumulator.__index = Accumulator
function Accumulator.new() return setmetatable({ n = 0 }, Accumulator) end
function Accumulator:add(d) self.n = self.n + d; return self.n end
function run(rounds)
    local total = 0
    for r = 0, rounds - 1 do
        local box = { n = r % 10 }
        local step = function(d) box.n = box.n + d; return box.n end
        for j = 0, 9 do
            total = total + step(j) % 100
        end
    end
    local acc = Accumulator.new()
    local add = function(d) return acc:add(d) end
    for r = 0, rounds - 1 do
        total = total + add(r % 3) % 100
    end
    return total
end
print(run(500000))
