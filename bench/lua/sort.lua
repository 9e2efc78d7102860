-- Array sort in the natural order of its items: pseudo-random integers.
function run(n, rounds)
    local seed, check = 42, 0
    for r = 0, rounds - 1 do
        local a = {}
        for i = 1, n do
            seed = (seed * 1103515245 + 12345) % 2147483648
            a[i] = seed
        end
        table.sort(a)
        check = (check + a[1] + a[n // 2 + 1] + a[n]) % 1000000007
    end
    return check
end
print(run(200000, 4))
