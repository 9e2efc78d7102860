-- Dictionary insert and lookup with string keys.
local function run()
    local d = {}
    for i = 0, 20000 - 1 do d["k" .. i] = i end
    local sum = 0
    for round = 0, 19 do
        for i = 0, 20000 - 1 do sum = sum + d["k" .. i] end
    end
    return sum
end
print(run())
