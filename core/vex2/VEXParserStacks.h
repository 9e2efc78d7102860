// Storage of the stacks of the table-driven parsers (the script grammar and the conditional-
// compilation expressions).
//
// A parser keeps its first 200 entries in its own frame and moves to one heap block of twice the
// size whenever its stacks are full (10000 entries at most; deeper input ends the parse with
// "memory exhausted"). The heap blocks are tracked here so that an exception thrown by an action,
// which leaves the parser at once, cannot leak them: the tracker frees whatever is left when it
// goes out of scope.
#pragma once

#include <cstdlib>

struct tVEXParserStacks
{
    void *Blocks[2] = {nullptr, nullptr}; // during a move the old and the new block both live

    tVEXParserStacks() = default;
    tVEXParserStacks(const tVEXParserStacks &) = delete;
    tVEXParserStacks &operator=(const tVEXParserStacks &) = delete;
    ~tVEXParserStacks()
    {
        for (void *block : Blocks)
            std::free(block);
    }

    void *Allocate(std::size_t bytes)
    {
        for (void *&slot : Blocks)
            if (!slot)
                return slot = std::malloc(bytes);
        return nullptr;
    }
    void Free(void *block)
    {
        for (void *&slot : Blocks)
            if (slot == block)
                slot = nullptr;
        std::free(block);
    }
};

// Only the prologues of the grammars include this header; their parse parameters include
// `tVEXParserStacks *stacks`.
#define YYMALLOC(bytes) stacks->Allocate(bytes)
#define YYFREE(block) stacks->Free(block)
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
