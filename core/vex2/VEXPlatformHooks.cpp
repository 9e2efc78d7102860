// The platform's calls with their neutral defaults.
#include "VEXPlatformHooks.h"

namespace {

// Before the platform installs its calls nothing can be opened, and there is no seed source.
template <typename T>
T *OpenNothing(const ttstr &, const ttstr &)
{
    return nullptr;
}
void FinishNothing(tVEXBinaryStream *) {}
bool NoSeedSource(void *) { return false; }

// One template covers the four creators, which differ only in the stream type they return.
constexpr tVEXPlatformHooks Neutral{
    .CreateTextReadStream = OpenNothing<iVEXTextReadStream>,
    .CreateTextWriteStream = OpenNothing<iVEXTextWriteStream>,
    .CreateBinaryReadStream = OpenNothing<tVEXBinaryStream>,
    .CreateBinaryWriteStream = OpenNothing<tVEXBinaryStream>,
    .FinishBinaryWriteStream = FinishNothing,
    .GetRandomBits128 = NoSeedSource,
};

// Constant initialisation fills the table before any dynamic initialiser runs, so a static object
// elsewhere can already call the neutral hooks.
constinit tVEXPlatformHooks Hooks = Neutral;

template <typename Proc>
Proc OrNeutral(Proc proc, Proc neutral)
{
    return proc ? proc : neutral;
}

} // namespace

void VEXSetPlatformHooks(const tVEXPlatformHooks &hooks)
{
    // The whole table is replaced: after two partial installations only the second one's calls
    // remain, the rest being neutral. That leaves no null member for callers to test.
    Hooks = {
        .CreateTextReadStream = OrNeutral(hooks.CreateTextReadStream, Neutral.CreateTextReadStream),
        .CreateTextWriteStream = OrNeutral(hooks.CreateTextWriteStream, Neutral.CreateTextWriteStream),
        .CreateBinaryReadStream = OrNeutral(hooks.CreateBinaryReadStream, Neutral.CreateBinaryReadStream),
        .CreateBinaryWriteStream = OrNeutral(hooks.CreateBinaryWriteStream, Neutral.CreateBinaryWriteStream),
        .FinishBinaryWriteStream = OrNeutral(hooks.FinishBinaryWriteStream, Neutral.FinishBinaryWriteStream),
        .GetRandomBits128 = OrNeutral(hooks.GetRandomBits128, Neutral.GetRandomBits128),
    };
}

const tVEXPlatformHooks &VEXGetPlatformHooks()
{
    // The reference shows later installations too, whereas a copied function pointer does not.
    return Hooks;
}
