-- A loop over reals: a numerical series.
local function run()
    local x, term = 0.0, 1.0
    for i = 0, 10000000 - 1 do x = x + term * 0.5; term = term * 0.999999 + 0.000001 end
    return x
end
print(run())
