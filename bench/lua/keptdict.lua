-- Dictionaries that stay alive: small dictionaries of one entry made one after another and kept in
-- a list until the round ends, when the list and every dictionary in it go at once.
function run(n, rounds)
    local total = 0
    for r = 0, rounds - 1 do
        local kept = {}
        for i = 0, n - 1 do kept[#kept + 1] = {n = i} end
        total = total + #kept + kept[n].n
    end
    return total
end
print(run(200000, 3))
