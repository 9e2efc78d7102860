-- Closures: function values bound to an object and called through variables.
local function makeCounter()
    local n = 0
    return function(k) n = n + k; return n end
end
local function run()
    local step = makeCounter()
    local sum = 0
    for i = 0, 1000000 - 1 do sum = sum + step(i % 3) end
    return sum
end
print(run())
