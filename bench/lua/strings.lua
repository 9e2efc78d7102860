-- String building: texts grown piece by piece from literals and numbers, then measured.
function run(rounds)
    local total = 0
    for r = 0, rounds - 1 do
        local s = ""
        for i = 0, 499 do
            s = s .. ("item" .. i .. ",")
        end
        total = total + #s
    end
    return total
end
print(run(3000))
