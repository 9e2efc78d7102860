-- A global function called from a loop.
function square(x) return x * x % 1000 end
function run(n)
    local total = 0
    for i = 0, n - 1 do
        total = total + square(i)
    end
    return total
end
print(run(5000000))
