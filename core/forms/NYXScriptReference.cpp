#include "NYXScriptReference.h"

#include "NYXDebugClass.h"
#include "NYXScriptManager.h"
#include "NYXWaveFlags.h"
#include "NYXFontClass.h"
#include "VEX.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXNative.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

// Classes that scripts reach through a value, not by a name on the global object, under the name the
// reference gives them.
struct tReachedClass
{
    const vex_char *Name;
    tVEXNativeClass *(*Get)();
};
const tReachedClass ReachedClasses[] = {
    {u"Font", []() -> tVEXNativeClass * { return VEXGetSharedClassObject<tVEXNC_Font>(); }},
    {u"WaveFlags", NYXGetWaveFlagsClassObject},
    {u"Debug.console", []() -> tVEXNativeClass * { return VEXGetSharedClassObject<tVEXNC_Console>(); }},
    {u"Debug.controller", []() -> tVEXNativeClass * { return VEXGetSharedClassObject<tVEXNC_Controller>(); }},
};

bool IsInstance(iVEXDispatch2 *object, const vex_char *classname)
{
    return object->IsInstanceOf(0, nullptr, nullptr, classname, object) == VEX_STATUS_TRUE;
}

const char *KindOf(const tVEXVariant &value, bool member)
{
    iVEXDispatch2 *object = value.Type() == VEX_TYPE_OBJECT ? value.AsObjectNoAddRef() : nullptr;
    if (object && IsInstance(object, u"Class"))
        return "class";
    if (object && dynamic_cast<tVEXNativeClassConstructor *>(object))
        return "constructor";
    if (object && IsInstance(object, u"Property"))
        return "property";
    if (object && IsInstance(object, u"Function"))
        return "method";
    return member ? "variable" : "constant";
}

class tCollector : public tVEXMemberEnumCallback
{
public:
    tCollector(std::vector<tNYXReferenceEntry> &entries, const ttstr &prefix, std::vector<iVEXDispatch2 *> path)
        : Entries(entries), Prefix(prefix), Path(std::move(path))
    {
    }

    // Lists the members of the class named name (its own entry is the caller's).
    static void ListClass(std::vector<tNYXReferenceEntry> &entries, const ttstr &name, iVEXDispatch2 *cls,
                          std::vector<iVEXDispatch2 *> path)
    {
        if (std::find(path.begin(), path.end(), cls) != path.end())
            return; // a class met again inside itself is listed, not entered
        path.push_back(cls);
        tCollector(entries, name + u".", std::move(path)).Enumerate(cls, VEX_FLAG_NO_PROPERTY);
    }

protected:
    bool OnMember(const tVEXVariant &name, vex_uint32 flags, const tVEXVariant &value) override
    {
        ttstr member(name);
        if (!Path.empty() && member == ttstr(u"finalize"))
            return true;
        tNYXReferenceEntry entry{Prefix + member, KindOf(value, !Path.empty()), (flags & VEX_FLAG_STATIC) != 0,
                                 ttstr()};
        if (value.Type() != VEX_TYPE_OBJECT)
            entry.Value = ttstr(value);
        Entries.push_back(entry);
        if (std::string_view(entry.Kind) == "class")
            ListClass(Entries, entry.Name, value.AsObjectNoAddRef(), Path);
        return true;
    }

private:
    std::vector<tNYXReferenceEntry> &Entries;
    ttstr Prefix;
    std::vector<iVEXDispatch2 *> Path; // the classes being listed, outermost first
};

} // namespace

std::vector<tNYXReferenceEntry> NYXListScriptReference(iVEXDispatch2 *global)
{
    std::vector<tNYXReferenceEntry> entries;
    // the entry of a class or type, unless it is there already (Debug.console is a property of Debug)
    auto addOwner = [&entries](const ttstr &name, const char *kind) {
        if (std::none_of(entries.begin(), entries.end(), [&](const tNYXReferenceEntry &e) { return e.Name == name; }))
            entries.push_back({name, kind, false, ttstr()});
    };
    tCollector(entries, ttstr(), {}).Enumerate(global, VEX_FLAG_NO_PROPERTY);
    for (const tReachedClass &reached : ReachedClasses)
    {
        addOwner(reached.Name, "class");
        tCollector::ListClass(entries, reached.Name, reached.Get(), {});
    }
    // Strings and octets are values, not objects: the virtual machine answers their members itself.
    for (const tVEXValueMember &member : VEXListValueMembers())
    {
        ttstr type(member.Type);
        addOwner(type, "type");
        entries.push_back({type + u"." + member.Name, member.Method ? "method" : "property", false, ttstr()});
    }
    std::sort(entries.begin(), entries.end(), [](const tNYXReferenceEntry &a, const tNYXReferenceEntry &b) {
        return std::u16string_view(a.Name.c_str()) < std::u16string_view(b.Name.c_str());
    });
    return entries;
}

int NYXPrintScriptReference()
{
    try
    {
        NYXInitScriptEngine();
        for (const tNYXReferenceEntry &entry : NYXListScriptReference(NYXGetScriptEngine()->GetGlobalNoAddRef()))
        {
            std::string line = std::string(entry.Static ? "static " : "") + entry.Kind + "\t" + VEXToUtf8(entry.Name);
            // gcc 12 takes the string library's insertion at the front for an overflow; there is none
            VEX_GCC_IGNORE_BOUNDS
            if (!entry.Value.IsEmpty())
                line += "\t" + VEXToUtf8(entry.Value);
            VEX_GCC_IGNORE_END
            std::printf("%s\n", line.c_str());
        }
        NYXUninitScriptEngine();
    }
    catch (const eVEX &e)
    {
        std::fprintf(stderr, "vexrun: %s\n", VEXToUtf8(e.GetMessage()).c_str());
        return 2;
    }
    return 0;
}
