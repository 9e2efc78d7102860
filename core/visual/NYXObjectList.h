// A list of untyped object pointers that may be changed while it is being walked: a walk that changes it
// goes on over a snapshot of the list as it was when the walk began. Removed entries become null slots
// until the list is compacted; walks skip them. Main thread only.
#pragma once

#include "VEXTypes.h"

#include <cstddef>
#include <vector>

class tVoidObjectList {
public:
    tVoidObjectList() = default;
    tVoidObjectList(const tVoidObjectList &) = delete;
    tVoidObjectList &operator=(const tVoidObjectList &) = delete;

    // Slots of the live list, null ones included.
    std::size_t GetCount() const { return Objects.size(); }
    std::size_t GetCapacity() const { return Objects.capacity(); }
    void *Get(std::size_t index);
    void Set(std::size_t index, void *object);
    // Appends; a full list grows to room for 65 more.
    void Add(void *object);
    // Empties the object's slot (in the snapshot too); true when it was in the live list.
    bool Remove(void *object);
    // The object's slot in the live list, or -1 (also for null).
    vex_int Find(void *object) const;
    // Moves the non-null entries to the front and drops the rest of the storage.
    void Compact();
    // Takes out the entry at `from` and puts it at `to`, the entries between shifting by one.
    void Move(std::size_t from, std::size_t to);
    bool IsLocked() const { return LockCount > 0; }

    // Calls f(void *) for every non-null entry; f may change the list (it then sees the entries as they
    // were when the walk began, less those removed since). An unlocked list is compacted first.
    template <typename F> void ForEach(F &&f) {
        if (LockCount == 0) Compact();
        tLock lock(*this);
        const std::size_t count = SnapshotTaken ? Snapshot.size() : Objects.size();
        for (std::size_t i = 0; i < count; i++) {
            // the array is looked up at every step: a change made by f takes the snapshot first
            const std::vector<void *> &view = SnapshotTaken ? Snapshot : Objects;
            if (i >= view.size()) break;
            if (void *object = view[i]) f(object);
        }
    }

private:
    std::vector<void *> Objects;
    std::vector<void *> Snapshot;
    vex_int LockCount = 0;
    bool SnapshotTaken = false;

    struct tLock {
        explicit tLock(tVoidObjectList &l) : List(l) { List.LockCount++; }
        ~tLock() { List.Unlock(); }
        tLock(const tLock &) = delete;
        tLock &operator=(const tLock &) = delete;
        tVoidObjectList &List;
    };
    void Unlock();
    // Before the live list changes during a walk, the walk's view is kept aside.
    void KeepSnapshot();
};
