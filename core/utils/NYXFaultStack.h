// The alternate stack a thread's fault report runs on: a thread whose own stack has overflowed can still
// report the fault. The main thread gets one when the fault handlers are installed; every other thread
// the system starts holds one for its whole life (a tNYXFaultStack local at the top of its body).
#pragma once

#include <csignal>
#include <cstddef>

class tNYXFaultStack
{
public:
    // Gives the calling thread an alternate stack unless it has one at least as large already.
    tNYXFaultStack();
    // Gives back the stack the thread had before, then frees this one; must run on the same thread.
    ~tNYXFaultStack();
    tNYXFaultStack(const tNYXFaultStack &) = delete;
    tNYXFaultStack &operator=(const tNYXFaultStack &) = delete;

    // The size of each alternate stack (the report runs instrumented code in sanitizer builds).
    static constexpr std::size_t Size = 256 * 1024;

private:
    void *Memory = nullptr; // guard page + stack
    stack_t Previous{};
};
