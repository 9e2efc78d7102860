-- String building: appending pieces, then reading characters back.
local function run()
    local parts = {}
    for i = 0, 200000 - 1 do parts[#parts + 1] = "ab" .. (i % 10) end
    local s = table.concat(parts)
    local count = 0
    for i = 1, #s, 7 do if s:sub(i, i) == "a" then count = count + 1 end end
    return #s + count
end
print(run())
