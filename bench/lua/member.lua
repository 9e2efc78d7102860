-- Member reads of constant names in a loop, on a plain object with a few members.
function run(n)
    local o, total = {x = 1, y = 2, z = 3, w = 4}, 0
    for i = 0, n - 1 do
        total = total + o.x + o.y * o.z - o.w
    end
    return total
end
print(run(10000000))
