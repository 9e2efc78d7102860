-- Dictionary insert and lookup with string keys (the keys are made once, beforehand).
function run(n, rounds)
    local keys = {}
    for i = 0, n - 1 do
        keys[i + 1] = "key" .. i
    end
    local sum = 0
    for r = 0, rounds - 1 do
        local d = {}
        for i = 1, n do
            d[keys[i]] = i - 1
        end
        for k = 0, 3 do
            for i = 1, n do
                sum = sum + d[keys[i]]
            end
        end
    end
    return sum
end
print(run(100000, 10))
