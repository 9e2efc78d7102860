-- Method calls on one instance in a loop: a method that changes a member and one that reads members
-- and takes an argument.
Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({count = 0, step = 3}, Counter) end
function Counter:bump() self.count = self.count + self.step end
function Counter:scaled(k) return (self.count % 1000) * k end
function run(n)
    local c, total = Counter.new(), 0
    for i = 0, n - 1 do
        c:bump()
        total = total + c:scaled(i % 10)
    end
    return total
end
print(run(3000000))
