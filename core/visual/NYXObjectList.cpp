// The object list that may change while it is walked.
#include "NYXObjectList.h"

#include <algorithm>

// Keeps object pointers in a live array and, once a running walk meets a change, a copy of that
// array for the walk to go on with. The methods that may touch live slots call this one first, and
// only the first such call under a lock copies. Nested walks share the copy until the outermost
// one unlocks.
void tVoidObjectList::KeepSnapshot() {
    if (LockCount > 0 && !SnapshotTaken) {
        Snapshot = Objects;
        SnapshotTaken = true;
    }
}

void tVoidObjectList::Unlock() {
    if (--LockCount == 0 && SnapshotTaken) {
        // Swapping with a temporary frees the storage, which clear() would keep.
        std::vector<void *>().swap(Snapshot);
        SnapshotTaken = false;
    }
}

void *tVoidObjectList::Get(std::size_t index) {
    KeepSnapshot();
    return Objects.at(index);
}

void tVoidObjectList::Set(std::size_t index, void *object) {
    KeepSnapshot();
    Objects.at(index) = object;
}

void tVoidObjectList::Add(void *object) {
    KeepSnapshot();
    if (Objects.size() == Objects.capacity()) Objects.reserve(Objects.size() + 65);
    Objects.push_back(object);
}

bool tVoidObjectList::Remove(void *object) {
    if (!object) return false;
    KeepSnapshot();
    // The walk reads the copy by now, so the object must vanish there too or f would still be
    // called with it.
    if (SnapshotTaken) std::replace(Snapshot.begin(), Snapshot.end(), object, static_cast<void *>(nullptr));
    auto it = std::find(Objects.begin(), Objects.end(), object);
    if (it == Objects.end()) return false;
    *it = nullptr;
    return true;
}

vex_int tVoidObjectList::Find(void *object) const {
    if (!object) return -1;
    auto it = std::find(Objects.begin(), Objects.end(), object);
    return it == Objects.end() ? -1 : (vex_int)(it - Objects.begin());
}

void tVoidObjectList::Compact() {
    KeepSnapshot();
    Objects.erase(std::remove(Objects.begin(), Objects.end(), nullptr), Objects.end());
    if (Objects.empty())
        std::vector<void *>().swap(Objects);
    else
        Objects.shrink_to_fit();
}

void tVoidObjectList::Move(std::size_t from, std::size_t to) {
    if (from >= Objects.size() || to >= Objects.size() || from == to) return;
    KeepSnapshot();
    // With A B C D, from 1 to 3 gives A C D B, and from 3 to 1 gives A D B C.
    if (from < to)
        std::rotate(Objects.begin() + from, Objects.begin() + from + 1, Objects.begin() + to + 1);
    else
        std::rotate(Objects.begin() + to, Objects.begin() + from, Objects.begin() + from + 1);
}
