-- Object creation and method calls: a small class with a constructor, methods that read and write
-- members, and calls on another instance.
Particle = {}
Particle.__index = Particle
function Particle.new(ax, ay)
    local self = setmetatable({}, Particle)
    self.x = ax; self.y = ay; self.vx = 1; self.vy = 2
    return self
end
function Particle:move() self.x = self.x + self.vx; self.y = self.y + self.vy end
function Particle:distance(other)
    return (self.x - other.x) * (self.x - other.x) + (self.y - other.y) * (self.y - other.y)
end
function run(n)
    local total, origin = 0, Particle.new(0, 0)
    for i = 0, n - 1 do
        local p = Particle.new(i % 100, i % 7)
        p:move()
        p:move()
        total = total + p:distance(origin) % 1000
    end
    return total
end
print(run(1000000))
