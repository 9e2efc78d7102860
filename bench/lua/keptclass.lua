-- Instances that stay alive: instances of a class with twenty methods and a constructor, made one
-- after another and kept in a list until the round ends, when the list and every instance in it go
-- at once.
Item = {}
Item.__index = Item
function Item.new(i) return setmetatable({n = i}, Item) end
function Item:m1() return self.n + 1 end
function Item:m2() return self.n + 2 end
function Item:m3() return self.n + 3 end
function Item:m4() return self.n + 4 end
function Item:m5() return self.n + 5 end
function Item:m6() return self.n + 6 end
function Item:m7() return self.n + 7 end
function Item:m8() return self.n + 8 end
function Item:m9() return self.n + 9 end
function Item:m10() return self.n + 10 end
function Item:m11() return self.n + 11 end
function Item:m12() return self.n + 12 end
function Item:m13() return self.n + 13 end
function Item:m14() return self.n + 14 end
function Item:m15() return self.n + 15 end
function Item:m16() return self.n + 16 end
function Item:m17() return self.n + 17 end
function Item:m18() return self.n + 18 end
function Item:m19() return self.n + 19 end
function Item:m20() return self.n + 20 end
function run(n, rounds)
    local total = 0
    for r = 0, rounds - 1 do
        local kept = {}
        for i = 0, n - 1 do kept[#kept + 1] = Item.new(i) end
        total = total + #kept + kept[n]:m20()
    end
    return total
end
print(run(100000, 3))
