-- Recursion as games write it: the naive Fibonacci function with an if statement, and a binary tree
-- of small objects built by a recursive constructor and summed by a recursive method.
function fib(n)
    if n < 2 then
        return n
    end
    return fib(n - 1) + fib(n - 2)
end
Node = {}
Node.__index = Node
function Node.new(depth, v)
    local self = setmetatable({}, Node)
    self.value = v
    if depth > 0 then
        self.left = Node.new(depth - 1, v * 2)
        self.right = Node.new(depth - 1, v * 2 + 1)
    end
    return self
end
function Node:sum()
    if self.left == nil then
        return self.value % 7
    end
    return self.value % 7 + self.left:sum() + self.right:sum()
end
function run(rounds)
    local total = fib(30)
    for r = 0, rounds - 1 do
        local tree = Node.new(14, r)
        for k = 0, 3 do
            total = total + tree:sum()
        end
    end
    return total
end
print(run(20))
