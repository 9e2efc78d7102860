-- Dictionaries of objects: instances kept by name in a dictionary, looked up each frame by their
-- keys, changed through methods and members, and replaced by new instances when they run out.
Actor = {}
Actor.__index = Actor
function Actor.new(ax, ay)
    local self = setmetatable({x = 0, y = 0, hp = 100}, Actor)
    self.x = ax; self.y = ay
    return self
end
function Actor:step(dx) self.x = self.x + dx; self.y = self.y + 1; return self.x + self.y end
function run(n, frames)
    local actors, names = {}, {}
    for i = 0, n - 1 do
        names[i] = "actor" .. i
        actors[names[i]] = Actor.new(i, 0)
    end
    local total = 0
    for f = 0, frames - 1 do
        for i = 0, n - 1 do
            local a = actors[names[i]]
            total = (total + a:step(i % 3)) % 1000003
            a.hp = a.hp - 1
            if a.hp <= 0 then
                actors[names[i]] = Actor.new(a.x % 100, 0)
            end
        end
    end
    return total
end
print(run(1000, 4000))
