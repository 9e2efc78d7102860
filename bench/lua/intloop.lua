-- Integer loop: additions, multiplications, shifts, exclusive or, integer division and remainder on
-- locals.
function run(n)
    local sum = 0
    for i = 0, n - 1 do
        sum = ((sum + i * 7) ~ (i >> 3)) % 1000003 + i // 5
    end
    return sum
end
print(run(20000000))
