// Bytes turned into a sequence of calls on the members of Layer and Font objects (methods, property
// reads and writes) with extreme arguments, through the script engine's member calls. Statuses and
// script exceptions are the only expected outcomes.
//
// Input: pairs of bytes. The first byte picks an operation: a member of a layer (one of four, the
// primary included), a member of the first child's Font object, invalidating or making a layer again.
// The second byte gives the argument count (low 4 bits) and a seed for the argument values; each
// argument is then taken from the next byte of input (or 0 when the input has ended). Argument values
// include the four layers and transition options, so that a layer's transition can take any layer of
// the tree as its source: itself, an ancestor, a descendant or a sibling.
#include "NYXScriptManager.h"
#include "NYXStorages.h"
#include "VEXError.h"
#include "VEXNative.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerClass.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Members left out: they write files or reach outside the process.
bool Skipped(const std::u16string &name)
{
    return name == u"finalize" || name == u"Layer" || name == u"saveLayerImage";
}

// Members whose integer arguments are sizes of images made at once: kept below 512 so that a run
// measures behaviour rather than the memory limit.
bool Sizing(const std::u16string &name)
{
    for (const char16_t *n : {u"setSize", u"setPos", u"setImageSize", u"width", u"height", u"imageWidth",
                              u"imageHeight", u"doBoxBlur"})
        if (name == n) return true;
    return false;
}

const std::vector<std::u16string> FontMembers = {
    u"getTextWidth", u"getTextHeight", u"getEscWidthX", u"getEscWidthY", u"getEscHeightX", u"getEscHeightY",
    u"doUserSelect", u"getList", u"mapPrerenderedFont", u"unmapPrerenderedFont", u"face", u"height", u"bold",
    u"italic", u"strikeout", u"underline", u"angle", u"Font"};
const std::vector<std::u16string> FontProperties = {u"face", u"height", u"bold", u"italic", u"strikeout",
                                                    u"underline", u"angle"};

struct tState
{
    iVEXDispatch2 *Global = nullptr;
    tVEXVariant Window;
    tVEXVariant Layers[4]; // primary, two children, a grandchild
    tVEXVariant Font;
};

tVEXVariant Eval(const char16_t *expr)
{
    tVEXVariant v;
    NYXExecuteExpression(ttstr(expr), &v);
    return v;
}

tVEXVariant Value(tState &s, std::uint8_t b, bool sizing)
{
    static const std::int64_t ints[] = {0, 1, -1, 2, 16, 128, 255, 256, -256, 0x7FFFFFFF, -0x7FFFFFFF - 1,
                                        0xFFFFFFFF, 0x1FFFFFFF, 0x80000005, 1LL << 40, -(1LL << 40)};
    switch (b >> 4) {
    case 0: return tVEXVariant();
    case 1: return tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr));
    case 2: return tVEXVariant(u"");
    case 3: return tVEXVariant(b & 1 ? u"scroll" : u"crossfade");
    case 4: return tVEXVariant(static_cast<vex_real>(b & 1 ? 1e300 : -0.5));
    case 5: return s.Window;
    case 6: return s.Layers[b & 3];
    case 7: return s.Font;
    case 15: // transition options: bit 0 "selfupdate", bit 1 a tick callback
        return Eval((b & 3) == 0   ? u"%[time: 100]"
                    : (b & 3) == 1 ? u"%[time: 100, selfupdate: 1]"
                    : (b & 3) == 2 ? u"%[time: 100, callback: function { return 50; }]"
                                   : u"%[time: 100, selfupdate: 1, callback: function { return 50; }]");
    default: {
        std::int64_t v = ints[b & 15];
        if (sizing) v %= 512;
        return tVEXVariant(static_cast<vex_int64>(v));
    }
    }
}

void Setup(tState &s)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    NYXInitPixelOps();
    NYXInitStorageSystem();
    NYXRestartScriptEngine();
    s.Global = NYXGetScriptDispatch();
    tVEXNativeClass *window = NYXCreateHeadlessWindowClassObject();
    tVEXVariant value(window, nullptr);
    window->Release();
    s.Global->SetMember(VEX_FLAG_CREATE_MEMBER, u"Window", nullptr, &value, s.Global);
}

void MakeScene(tState &s)
{
    s.Window = Eval(u"global.fuzzWindow = new Window()");
    s.Layers[0] = Eval(u"global.fuzzP = new Layer(global.fuzzWindow, null)");
    s.Layers[1] = Eval(u"global.fuzzA = new Layer(global.fuzzWindow, global.fuzzP)");
    s.Layers[2] = Eval(u"global.fuzzB = new Layer(global.fuzzWindow, global.fuzzP)");
    s.Layers[3] = Eval(u"global.fuzzC = new Layer(global.fuzzWindow, global.fuzzA)");
    s.Font = Eval(u"global.fuzzA.font");
}

void Clear(tState &s)
{
    s.Font.Clear();
    for (tVEXVariant &l : s.Layers) l.Clear();
    s.Window.Clear();
    NYXExecuteScript(ttstr(u"with (global) { var names = ['fuzzC', 'fuzzB', 'fuzzA', 'fuzzP', 'fuzzWindow'];"
                           u"for (var i = 0; i < names.count; i++) {"
                           u"  try { invalidate global[names[i]]; } catch (e) {} delete global[names[i]]; } }"),
                     nullptr);
}

} // namespace

// fontconfig keeps state of its own across the face lookups of text measuring and face listing, some of
// which the leak checker sees as lost when fontconfig drops it on a later lookup. This list takes the place
// of the engine's own (which only concerns the Ogg Vorbis module, not loaded here).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static tState s;
    static bool ready = false;
    if (!ready) {
        Setup(s);
        ready = true;
    }
    const auto table = NYXGetLayerMemberTable();
    try {
        MakeScene(s);
    } catch (const eVEX &) {
        return 0;
    }
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    for (int steps = 0; at < size && steps < 64; steps++) {
        const std::uint8_t op = next(), shape = next();
        const vex_int count = shape & 15;
        try {
            if (op >= 250) { // invalidate a layer, or the Font object
                tVEXVariant &target = op == 255 ? s.Font : s.Layers[op & 3];
                if (target.Type() == VEX_TYPE_OBJECT && target.AsObjectNoAddRef())
                    target.AsObjectNoAddRef()->InvalidateMember(0, nullptr, nullptr, target.AsObjectNoAddRef());
                continue;
            }
            const bool font = op >= 200;
            const std::u16string name =
                font ? FontMembers[op % FontMembers.size()] : std::u16string(table[op % table.size()].Name);
            const bool property = font ? std::find(FontProperties.begin(), FontProperties.end(), name) !=
                                             FontProperties.end()
                                       : table[op % table.size()].Kind == cmkProperty;
            if (Skipped(name)) continue;
            tVEXVariant self = font ? s.Font : s.Layers[shape >> 6];
            if (self.Type() != VEX_TYPE_OBJECT || !self.AsObjectNoAddRef()) continue;
            iVEXDispatch2 *obj = self.AsObjectNoAddRef();
            std::vector<tVEXVariant> args;
            for (vex_int i = 0; i < count; i++) args.push_back(Value(s, next(), Sizing(name)));
            std::vector<tVEXVariant *> params;
            for (tVEXVariant &a : args) params.push_back(&a);
            tVEXVariant result;
            if (property && count == 0)
                obj->GetMember(0, name.c_str(), nullptr, &result, obj);
            else if (property)
                obj->SetMember(0, name.c_str(), nullptr, params[0], obj);
            else
                obj->CallMember(0, name.c_str(), nullptr, (shape & 0x20) ? &result : nullptr, count,
                                params.data(), obj);
        } catch (const eVEX &) {
        }
    }
    try {
        Clear(s);
    } catch (const eVEX &) {
    }
    return 0;
}
