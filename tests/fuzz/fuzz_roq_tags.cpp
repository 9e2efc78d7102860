// Scenario text from anywhere, read to its end by the tag reader (with its control tags, macros,
// calls and expressions), then its reading state stored and restored into a second parser: errors are
// engine exceptions, never a crash, a leak or a read outside the text.
//
// Input: the scenario text (FuzzText.h). The reader makes at most a bounded number of passes, since
// a jump to its own label reads for ever by design (a macro or call that nests for ever stops at the
// depth limit with an error).
#include "../support/ScenarioTextOwner.h"
#include "FuzzText.h"
#include "NYXROQParser.h"
#include "VEX.h"
#include "VEXError.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr vex_uint32 PassLimit = 2000;
constexpr int TagLimit = 5000;

void ReadToEnd(tVEXNI_ROQParser &parser)
{
    for (int i = 0; i < TagLimit; i++)
    {
        iVEXDispatch2 *tag = parser.GetNextTag();
        if (!tag)
            break;
        tag->Release();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return 0;
    static tVEX *engine = [] {
        tVEX *e = new tVEX();
        NYXSetROQExpressionEngine(e);
        return e;
    }();
    (void)engine;
    const std::u16string text = FuzzDecodeText(data, size);
    tScenarioTextOwner *owner = new tScenarioTextOwner(ttstr(text.c_str()));
    tVEXNI_ROQParser first, second;
    first.Construct(0, nullptr, owner);
    second.Construct(0, nullptr, owner);
    for (tVEXNI_ROQParser *p : {&first, &second})
    {
        p->SetDebugLevel(0);
        p->SetPassLimit(PassLimit);
    }
    first.SetIgnoreCR(size > 0 && (data[0] & 1));
    try
    {
        first.LoadScenario(ttstr(u"fuzz.txt"));
        ReadToEnd(first);
    }
    catch (const eVEX &)
    {
    }
    iVEXDispatch2 *saved = nullptr;
    try
    {
        saved = first.StoreState();
        second.RestoreState(saved);
        ReadToEnd(second);
    }
    catch (const eVEX &)
    {
    }
    if (saved)
        saved->Release();
    first.Invalidate();
    second.Invalidate();
    owner->Release();
    return 0;
}
