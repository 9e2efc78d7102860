-- Events handed to listeners: objects register their methods, bound to themselves, under event names
-- in a dictionary of arrays that is made anew each round as listeners come and go, and each event is
-- dispatched to the listeners of its name.
Listener = {}
Listener.__index = Listener
function Listener.new(w) return setmetatable({hits = 0, weight = w}, Listener) end
function Listener:onTick(v) self.hits = self.hits + 1; return v * self.weight end
function Listener:onKey(v) self.hits = self.hits + 2; return v + self.weight end
function Listener:onDraw(v) return self.weight - v end
local function listen(table, name, f)
    local list = table[name]
    if list == nil then
        list = {}
        table[name] = list
    end
    list[#list + 1] = f
end
local function run(count, rounds)
    local listeners, events = {}, {"tick", "key", "draw", "tick", "idle"}
    for i = 0, count - 1 do
        listeners[i + 1] = Listener.new(i % 5 + 1)
    end
    local total = 0
    for r = 0, rounds - 1 do
        local table = {}
        for i = 0, count - 1 do
            if (i + r) % 3 ~= 0 then
                local l = listeners[i + 1]
                listen(table, "tick", function(v) return l:onTick(v) end)
                if i % 2 == 0 then
                    listen(table, "key", function(v) return l:onKey(v) end)
                end
                if i % 4 == 1 then
                    listen(table, "draw", function(v) return l:onDraw(v) end)
                end
            end
        end
        for e = 1, #events do
            local list = table[events[e]]
            if list ~= nil then
                for k = 1, #list do
                    total = total + list[k](r % 7)
                end
            end
        end
    end
    for i = 1, count do
        total = total + listeners[i].hits
    end
    return total
end
print(run(16, 50000))
