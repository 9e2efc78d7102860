-- Object creation inside methods: methods that make and return a new instance of their own class,
-- named through the global object.
Point = {}
Point.__index = Point
function Point.new(ax, ay)
    local self = setmetatable({}, Point)
    self.x = ax; self.y = ay
    return self
end
function Point:plus(o) return Point.new(self.x + o.x, self.y + o.y) end
function Point:scaled(k) return Point.new(self.x * k % 1000, self.y * k % 1000) end
function run(n)
    local p, step, total = Point.new(0, 0), Point.new(1, 2), 0
    for i = 0, n - 1 do
        p = p:plus(step)
        if i % 3 == 0 then p = p:scaled(3) end
        total = (total + p.x + p.y) % 1000003
    end
    return total
end
print(run(3000000))
