-- Recursive calls: fib(30), about 1.6 million calls.
function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local function run() return fib(30) end
print(run())
