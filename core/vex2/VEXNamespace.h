// Local namespaces: the frame slots of a code unit's parameters and local variables while it is
// compiled.
//
// A namespace is a stack of scopes, one per open block. A scope starts at the slot total of the scopes
// around it, so scopes open one after the other reuse the same slots (their variables share frame
// registers), and the namespace keeps the largest slot total it has seen: the unit's local count.
#pragma once

#include "VEXTypes.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// One declared name; owns a copy of its text.
class tVEXLocalSymbol
{
public:
    explicit tVEXLocalSymbol(std::u16string name) : Name(std::move(name)) {}
    const vex_char *GetName() const { return Name.c_str(); }

private:
    std::u16string Name;
};

// One scope. Freed slots stay in place (null entries), so that the slot numbers of later names keep
// their meaning; the next name declared in the scope takes the first freed slot.
class tVEXLocalSymbolList
{
public:
    explicit tVEXLocalSymbolList(vex_int firstSlot) : first_slot(firstSlot) {}

    // Adds name unless the scope already has it (exact comparison of the texts; null is the empty name).
    void Declare(const vex_char *name);
    // Index of name within the scope, or -1.
    vex_int IndexOf(const vex_char *name) const;
    // Frees the name's slot, when present.
    void Forget(const vex_char *name);
    // Slots of the scope, freed ones included.
    vex_int SlotCount() const { return static_cast<vex_int>(slots.size()); }

    // Slot number of the scope's first slot.
    vex_int first_slot;
    // One entry per slot in slot order; null marks a freed slot. Change only through the members
    // above, which keep the name index in step.
    std::vector<std::unique_ptr<tVEXLocalSymbol>> slots;

private:
    // Name to index within slots: scopes of generated scripts can be large, and a linear search per
    // declaration would make compiling them quadratic.
    std::unordered_map<std::u16string, vex_int> Index;
    vex_int FreedCount = 0;
};

class tVEXLocalNamespace
{
public:
    tVEXLocalNamespace() = default;
    tVEXLocalNamespace(const tVEXLocalNamespace &) = delete;
    tVEXLocalNamespace &operator=(const tVEXLocalNamespace &) = delete;

    // Sum of the slot counts (freed slots included) of all open scopes.
    vex_int SlotTotal() const;
    // Number of open scopes.
    vex_int Depth() const { return static_cast<vex_int>(scopes.size()); }
    // Opens a scope starting at the current slot total.
    void PushScope();
    // Records the peak, then closes the innermost scope; nothing happens when none is open.
    void PopScope();
    // peak_slots becomes the larger of itself and the slot total.
    void UpdatePeak();
    // Slot number of name in the innermost scope that has it, or -1.
    vex_int Lookup(const vex_char *name) const;
    // Declares name in the innermost scope; does nothing when no scope is open.
    void Declare(const vex_char *name);
    // Frees the slot of name in the innermost scope that has it.
    void Forget(const vex_char *name);
    // The innermost scope, or null.
    tVEXLocalSymbolList *InnermostScope() const { return scopes.empty() ? nullptr : scopes.back().get(); }
    // PopScope until no scope is open.
    void CloseAll();
    // Drops every scope without recording a peak and resets the peak: the namespace is as new. Used
    // when the owning unit is finalized, also with scopes left open after a syntax error.
    void Clear();

    // Open scopes, innermost last.
    std::vector<std::unique_ptr<tVEXLocalSymbolList>> scopes;
    // The largest slot total seen by UpdatePeak; the unit's local count when it is completed.
    vex_int peak_slots = 0;
};
