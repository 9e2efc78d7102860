#include "NYXFaultStack.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {
std::size_t PageSize()
{
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : 4096;
}
} // namespace

tNYXFaultStack::tNYXFaultStack()
{
    if (sigaltstack(nullptr, &Previous) != 0)
        return;
    if (!(Previous.ss_flags & SS_DISABLE) && Previous.ss_size >= Size)
        return; // a large enough one is in place (a sanitizer's, or an outer holder's)
    const std::size_t guard = PageSize();
    void *memory = mmap(nullptr, guard + Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    // the lowest page stays inaccessible: a report that overran its stack faults again and ends at once
    mprotect(memory, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char *>(memory) + guard;
    stack.ss_size = Size;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, guard + Size);
        return;
    }
    Memory = memory;
}

tNYXFaultStack::~tNYXFaultStack()
{
    if (!Memory)
        return;
    stack_t restore = Previous;
    if (restore.ss_flags & SS_DISABLE) {
        restore = stack_t{};
        restore.ss_flags = SS_DISABLE;
    }
    sigaltstack(&restore, nullptr);
    munmap(Memory, PageSize() + Size);
}
