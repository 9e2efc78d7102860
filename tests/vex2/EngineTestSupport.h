// A live engine for tests, with a console sink that collects every line.
#pragma once

#include "VEX.h"
#include "VEXScriptBlock.h"
#include "VEXVariantArith.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class tCollectingConsole : public iVEXConsoleOutput
{
public:
    void PrintLineOther(const vex_char *line) override { Lines.emplace_back(line); }
    void PrintLine(const vex_char *line) override { Lines.emplace_back(line); }
    std::vector<std::u16string> Lines;
};

inline std::u16string U16(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

// "0x" and the address as the engine writes it (the writer has tests of its own).
inline std::u16string AddressText(const void *p)
{
    vex_char buf[VEX_NUMBER_TEXT_MAX];
    VEXPointerToText(p, buf);
    return buf;
}

// Each test gets a fresh engine with a collecting console; the engine is shut down and released at
// the end, as the platform does at exit.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Engine = new tVEX;
        Engine->SetConsoleOutput(&Console);
    }
    void TearDown() override
    {
        Blocks.clear();
        Engine->SetConsoleOutput(nullptr);
        Engine->Shutdown();
        Engine->Release();
    }

    // A new block of the engine, released at the end of the test.
    tVEXScriptBlock *NewBlock()
    {
        auto *block = new tVEXScriptBlock(Engine);
        Blocks.push_back(std::unique_ptr<tVEXScriptBlock, BlockRelease>(block));
        return block;
    }

    struct BlockRelease
    {
        void operator()(tVEXScriptBlock *b) const { b->Release(); }
    };

    tVEX *Engine = nullptr;
    tCollectingConsole Console;
    std::vector<std::unique_ptr<tVEXScriptBlock, BlockRelease>> Blocks;
};
