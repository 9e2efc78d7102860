-- A word count: a text of words made of syllables picked by a random generator, split at its spaces,
-- and the words counted in a dictionary keyed by the words; then a few counts read back.
local syllables = {"ka", "to", "ri", "mu", "sen", "a", "lo", "ve", "ni", "que"}
local seed = 12345
local function next(n)
    seed = (seed * 1103515245 + 12345) % 2147483648
    return (seed >> 16) % n
end
local function text(count)
    local words = {}
    for i = 1, count do
        local w = syllables[next(10) + 1]
        for k = next(3), 1, -1 do
            w = w .. syllables[next(10) + 1]
        end
        words[i] = w
    end
    return table.concat(words, " ")
end
local function run(count, rounds)
    local t, d, distinct, total = text(count), nil, 0, 0
    for r = 1, rounds do
        local words = {}
        for w in t:gmatch("[^ ]+") do
            words[#words + 1] = w
        end
        d = {}
        distinct = 0
        for i = 1, #words do
            local w = words[i]
            local c = d[w]
            if c == nil then
                d[w] = 1
                distinct = distinct + 1
            else
                d[w] = c + 1
            end
        end
        total = total + #words
    end
    return distinct .. " " .. total .. " " .. d["ka"] .. " " .. d["tori"] .. " " .. d["senvequ" .. "e"]
end
print(run(100000, 20))
