-- An integer loop with arithmetic in local variables.
local function run()
    local sum = 0
    for i = 0, 20000000 - 1 do sum = sum + i * 3 - (i >> 1) end
    return sum
end
print(run())
