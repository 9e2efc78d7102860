/*
 * Maps local variable names to numbered slots through a stack of nested scopes. Names are declared
 * in the innermost scope and looked up from the innermost outwards, so an inner name hides an
 * outer one. Closing a scope first records the highest slot total reached.
 */
#include "VEXNamespace.h"

namespace {

std::u16string NameText(const vex_char *name)
{
    return name ? std::u16string(name) : std::u16string();
}

} // namespace

void tVEXLocalSymbolList::Declare(const vex_char *name)
{
    std::u16string text = NameText(name);
    if (Index.count(text))
        return;
    vex_int slot = SlotCount();
    // A forgotten slot is reused before the list grows: with a, b, c declared and b forgotten, the
    // next new name gets slot 1.
    if (FreedCount > 0) {
        for (vex_int i = 0; i < SlotCount(); i++) {
            if (!slots[i]) {
                slot = i;
                break;
            }
        }
        FreedCount--;
        slots[slot] = std::make_unique<tVEXLocalSymbol>(text);
    } else {
        slots.push_back(std::make_unique<tVEXLocalSymbol>(text));
    }
    Index.emplace(std::move(text), slot);
}

vex_int tVEXLocalSymbolList::IndexOf(const vex_char *name) const
{
    auto found = Index.find(NameText(name));
    return found == Index.end() ? -1 : found->second;
}

void tVEXLocalSymbolList::Forget(const vex_char *name)
{
    auto found = Index.find(NameText(name));
    if (found == Index.end())
        return;
    // The slot is emptied, not erased, so the indices of later names stay valid.
    slots[found->second].reset();
    Index.erase(found);
    FreedCount++;
}

vex_int tVEXLocalNamespace::SlotTotal() const
{
    vex_int total = 0;
    for (const auto &scope : scopes)
        total += scope->SlotCount();
    return total;
}

void tVEXLocalNamespace::PushScope()
{
    // The new scope is numbered after all open ones: above a scope of 2 slots, its index 1 becomes
    // slot 3.
    scopes.push_back(std::make_unique<tVEXLocalSymbolList>(SlotTotal()));
}

void tVEXLocalNamespace::PopScope()
{
    // Must precede the pop, which lowers the total.
    UpdatePeak();
    if (!scopes.empty())
        scopes.pop_back();
}

void tVEXLocalNamespace::UpdatePeak()
{
    vex_int total = SlotTotal();
    if (total > peak_slots)
        peak_slots = total;
}

vex_int tVEXLocalNamespace::Lookup(const vex_char *name) const
{
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
        vex_int index = (*scope)->IndexOf(name);
        if (index >= 0)
            return (*scope)->first_slot + index;
    }
    return -1;
}

void tVEXLocalNamespace::Declare(const vex_char *name)
{
    if (tVEXLocalSymbolList *scope = InnermostScope())
        scope->Declare(name);
}

void tVEXLocalNamespace::Forget(const vex_char *name)
{
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
        if ((*scope)->IndexOf(name) >= 0) {
            (*scope)->Forget(name);
            return;
        }
    }
}

void tVEXLocalNamespace::CloseAll()
{
    while (!scopes.empty())
        PopScope();
}

void tVEXLocalNamespace::Clear()
{
    // Unlike CloseAll, this discards the peak too.
    scopes.clear();
    peak_slots = 0;
}
