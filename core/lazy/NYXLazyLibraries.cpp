// Libraries loaded on their first use: the window, input and sound library, Xlib and its extension,
// and the font libraries. Loading them with the program costs a start that needs none of them (a
// script run from the command line, a tool) tens of milliseconds of processor time. The build gives
// each of their functions an entry point of its own that jumps through a slot; the first call of an
// entry lands here, loads the library, and puts the function's address in the slot.
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" {
extern void *NYXLazySlots[];
extern const char *const NYXLazyLibraryNames[];
extern const unsigned NYXLazyLibraryCount;
extern const unsigned char NYXLazySymbolLibrary[];
extern const char *const NYXLazySymbolNames[];

__attribute__((visibility("hidden"))) void *NYXResolveLazySymbol(unsigned index);
}

namespace {
constexpr unsigned MaxLibraries = 16;
std::atomic<void *> Handles[MaxLibraries];

void Report(const char *what, const char *name) {
    const char *reason = dlerror();
    std::fprintf(stderr, "wyfr: %s %s: %s\n", what, name, reason ? reason : "not found");
}

[[noreturn]] void Fail(const char *what, const char *name) {
    Report(what, name);
    std::abort();
}

void *Library(unsigned number) {
    void *handle = Handles[number].load(std::memory_order_acquire);
    if (handle) return handle;
    // Loading twice (two threads at once) gives the same handle.
    handle = dlopen(NYXLazyLibraryNames[number], RTLD_NOW | RTLD_GLOBAL);
    if (!handle) {
        // missing, or no address space left for it: the run fails as a start that cannot go on does
        Report("cannot load", NYXLazyLibraryNames[number]);
        std::_Exit(1);
    }
    Handles[number].store(handle, std::memory_order_release);
    return handle;
}
} // namespace

void *NYXResolveLazySymbol(unsigned index) {
    static_assert(sizeof(void *) == 8);
    const unsigned number = NYXLazySymbolLibrary[index];
    if (number >= NYXLazyLibraryCount || number >= MaxLibraries) std::abort();
    void *address = dlsym(Library(number), NYXLazySymbolNames[index]);
    if (!address) Fail("cannot find", NYXLazySymbolNames[index]);
    __atomic_store_n(&NYXLazySlots[index], address, __ATOMIC_RELEASE);
    return address;
}
