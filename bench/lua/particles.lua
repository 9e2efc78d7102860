-- Particles as games move them: objects with real-number position and velocity, each moved once a
-- frame by a method that adds its velocity, pulls it down a little and turns it back at the walls.
Particle = {}
Particle.__index = Particle
function Particle.new(i)
    local self = setmetatable({}, Particle)
    self.x = (i % 640) * 1.0
    self.y = (i % 480) * 1.0
    self.vx = (i % 7 - 3) * 0.75 + 0.25
    self.vy = (i % 5 - 2) * 0.5 + 0.125
    return self
end
function Particle:step(dt)
    self.x = self.x + self.vx * dt
    self.y = self.y + self.vy * dt
    self.vy = self.vy + 0.0625 * dt
    if self.x < 0.0 or self.x > 640.0 then
        self.vx = -self.vx
    end
    if self.y < 0.0 or self.y > 480.0 then
        self.vy = self.vy * -0.875
    end
end
function run(n, frames)
    local ps = {}
    for i = 0, n - 1 do
        ps[#ps + 1] = Particle.new(i)
    end
    for f = 0, frames - 1 do
        for i = 1, n do
            ps[i]:step(0.5)
        end
    end
    local sx, sy = 0.0, 0.0
    for i = 1, n do
        sx = sx + ps[i].x
        sy = sy + ps[i].y
    end
    return math.floor(sx) .. " " .. math.floor(sy)
end
print(run(2000, 2000))
