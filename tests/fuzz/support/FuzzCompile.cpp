#include "FuzzCompile.h"

#include "VEX.h"
#include "VEXArray.h"
#include "VEXCharset.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXExprNode.h"
#include "VEXScriptBlock.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// With WYFR_FUZZ_VERBOSE set, the compile errors are shown: what a seed or a reproducer does.
void ShowError(const eVEX &e)
{
    static const bool verbose = std::getenv("WYFR_FUZZ_VERBOSE") != nullptr;
    if (!verbose)
        return;
    const ttstr &message = e.GetMessage();
    std::vector<char> utf8(static_cast<std::size_t>(message.length()) * 3 + 1);
    vex_int n = NYXWideCharToUtf8String(message.c_str(), utf8.data());
    std::fprintf(stderr, "compile error: %.*s\n", n > 0 ? static_cast<int>(n) : 0, utf8.data());
}

// "(const)" literals are built by the collections' makers; where the engine has not installed them,
// the compiler would refuse every such literal and none of their items would be reached.
void EnsureConstantLiteralMakers()
{
    static const bool installed = [] {
        tVEXConstantLiteralMakers previous =
            VEXSetConstantLiteralMakers({VEXCreateArrayObject, VEXCreateDictionaryObject});
        if (previous.MakeArray && previous.MakeDictionary)
            VEXSetConstantLiteralMakers(previous);
        return true;
    }();
    (void)installed;
}

} // namespace

void FuzzCompile(const std::u16string &text, bool expression)
{
    EnsureConstantLiteralMakers();
    // An engine of its own for every input: @set values must not carry over from one input to the next.
    tVEX *engine = new tVEX();
    tVEXScriptBlock *block = new tVEXScriptBlock(engine);
    try
    {
        block->SetText(text.c_str());
        block->Compile(text.c_str(), expression, expression);
        // The listing reads every code word the generators wrote (the lines go nowhere: no console).
        block->PrintDisassembly();
    }
    catch (const eVEX &e)
    {
        // A compile error: the expected end of most inputs.
        ShowError(e);
    }
    // As after a run: a top-level unit with functions would keep them, and they the block, for good.
    block->ReleaseTopLevelUnlessAlone();
    block->Release();
    engine->Shutdown();
    engine->Release();
}
