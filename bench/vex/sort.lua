-- Array sort: numbers in the natural order, then with a script comparator.
local function run()
    local a, b = {}, {}
    local seed = 12345
    for i = 1, 200000 do
        seed = (seed * 1103515245 + 12345) % 2147483648
        a[i] = seed
        b[i] = seed
    end
    table.sort(a)
    table.sort(b, function(x, y) return x > y end)
    return a[1] + b[1]
end
print(run())
