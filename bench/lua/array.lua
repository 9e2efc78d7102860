-- Array push and index: fill an array, then read it back by index a few times.
function run(n)
    local total = 0
    for round = 0, 9 do
        local a = {}
        for i = 0, n - 1 do
            a[#a + 1] = i * 3 + round
        end
        for i = 0, n - 1 do
            total = total + a[i + 1] % 7
        end
    end
    return total
end
print(run(300000))
