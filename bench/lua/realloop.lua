-- Real loop: the midpoint rule for the integral of 4 / (1 + x * x) over [0, 1], and a damped
-- oscillator stepped in reals.
function run(n)
    local step, sum = 1.0 / n, 0.0
    for i = 0, n - 1 do
        local x = (i + 0.5) * step
        sum = sum + 4.0 / (1.0 + x * x)
    end
    local pos, vel, dt = 1.0, 0.0, 0.001
    for i = 0, n - 1 do
        vel = vel - (pos * 0.5 + vel * 0.01) * dt
        pos = pos + vel * dt
    end
    return math.tointeger(math.modf(sum * step * 1000000)) + math.tointeger(math.modf(pos * 1000000))
end
print(run(10000000))
