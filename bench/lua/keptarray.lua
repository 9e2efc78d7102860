-- Arrays that stay alive: empty arrays made one after another and kept in a list until the round
-- ends, when the list and every array in it go at once.
function run(n, rounds)
    local total = 0
    for r = 0, rounds - 1 do
        local kept = {}
        for i = 1, n do kept[#kept + 1] = {} end
        total = total + #kept + #kept[n]
    end
    return total
end
print(run(200000, 3))
