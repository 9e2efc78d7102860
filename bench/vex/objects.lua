-- Object creation and method calls.
local Vec = {}
Vec.__index = Vec
function Vec.new(x, y) return setmetatable({x = x, y = y}, Vec) end
function Vec:plus(o) return Vec.new(self.x + o.x, self.y + o.y) end
function Vec:length2() return self.x * self.x + self.y * self.y end
local function run()
    local v = Vec.new(0, 0)
    local step = Vec.new(1, 2)
    local total = 0
    for i = 1, 200000 do v = v:plus(step); total = total + v:length2() % 7 end
    return total
end
print(run())
