#include "VEXMessage.h"

#include "VEXError.h"

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// The engine's holders are constant-initialised, so they exist before any dynamic initialisation and
// are destroyed after every dynamically initialised static (the platform's holders among them).
#define VEX_DEFINE_ENGINE_MESSAGE(name, text) \
    constinit tVEXMessageHolder name{tVEXMessageHolder::tEngineTable{}, u## #name, text};
VEX_ENGINE_MESSAGES(VEX_DEFINE_ENGINE_MESSAGE)
#undef VEX_DEFINE_ENGINE_MESSAGE

namespace {

#define VEX_LIST_ENGINE_MESSAGE(name, text) &name,
tVEXMessageHolder *const EngineMessages[] = {VEX_ENGINE_MESSAGES(VEX_LIST_ENGINE_MESSAGE)};
#undef VEX_LIST_ENGINE_MESSAGE

std::u16string_view TextView(const vex_char *text)
{
    return text ? std::u16string_view(text) : std::u16string_view();
}

// Name -> holder, remembering the order of registration (a name registered again counts as the
// newest). The keys are copies: a holder may unregister a name after its own text is gone.
class tVEXMessageMapper
{
public:
    void Register(const vex_char *name, tVEXMessageHolder *holder)
    {
        std::u16string key(TextView(name));
        auto it = Index.find(key);
        if (it != Index.end()) {
            Order.erase(it->second);
            Index.erase(it);
        }
        Order.emplace_back(key, holder);
        Index.emplace(std::move(key), std::prev(Order.end()));
    }

    void Unregister(const vex_char *name)
    {
        auto it = Index.find(std::u16string(TextView(name)));
        if (it == Index.end())
            return;
        Order.erase(it->second);
        Index.erase(it);
    }

    tVEXMessageHolder *Find(const vex_char *name) const
    {
        auto it = Index.find(std::u16string(TextView(name)));
        return it == Index.end() ? nullptr : it->second->second;
    }

    // Oldest registration first.
    const std::list<std::pair<std::u16string, tVEXMessageHolder *>> &Entries() const { return Order; }

private:
    std::list<std::pair<std::u16string, tVEXMessageHolder *>> Order;
    std::unordered_map<std::u16string, std::list<std::pair<std::u16string, tVEXMessageHolder *>>::iterator> Index;
};

tVEXMessageMapper *Mapper = nullptr;
vex_int MapperRefCount = 0;

// Keeps the mapper (and with it the engine's table) alive from start-up to exit, and makes the
// texts that exceptions need before anything can fail.
struct tVEXMessageStartup
{
    tVEXMessageStartup()
    {
        VEXGetNoNamedExceptionText();
        VEXAddRefMessageMapper();
    }
    ~tVEXMessageStartup() { VEXReleaseMessageMapper(); }
} MessageStartup;

} // namespace

tVEXMessageHolder::tVEXMessageHolder(const vex_char *name, const vex_char *defmsg, bool doregister)
    : DefaultMessage(defmsg), HoldsMapperRef(true)
{
    VEXAddRefMessageMapper();
    if (doregister) {
        Name = name;
        VEXRegisterMessageHolder(name, this);
    }
}

tVEXMessageHolder::~tVEXMessageHolder()
{
    // The engine's table never took a reference of its own: it lives as long as the program, and
    // the mapper (if one is still alive at that point) only points at it.
    if (HoldsMapperRef) {
        if (Name)
            VEXUnregisterMessageHolder(Name);
    } else if (Mapper && Mapper->Find(Name) == this) {
        VEXUnregisterMessageHolder(Name);
    }
    delete[] AssignedMessage;
    AssignedMessage = nullptr;
    if (HoldsMapperRef)
        VEXReleaseMessageMapper();
}

void tVEXMessageHolder::AssignMessage(const vex_char *text)
{
    std::u16string_view view = TextView(text);
    vex_char *copy = new vex_char[view.size() + 1];
    view.copy(copy, view.size());
    copy[view.size()] = 0;
    delete[] AssignedMessage;
    AssignedMessage = copy;
}

void VEXAddRefMessageMapper()
{
    if (Mapper) {
        MapperRefCount++;
        return;
    }
    Mapper = new tVEXMessageMapper;
    MapperRefCount = 1;
    // The engine's messages come first in every mapper, whichever static made it.
    for (tVEXMessageHolder *holder : EngineMessages)
        Mapper->Register(holder->GetName(), holder);
}

void VEXReleaseMessageMapper()
{
    if (!Mapper)
        return;
    if (--MapperRefCount > 0)
        return;
    delete Mapper;
    Mapper = nullptr;
    MapperRefCount = 0;
}

void VEXRegisterMessageHolder(const vex_char *name, tVEXMessageHolder *holder)
{
    if (Mapper)
        Mapper->Register(name, holder);
}

void VEXUnregisterMessageHolder(const vex_char *name)
{
    if (Mapper)
        Mapper->Unregister(name);
}

bool VEXAssignMessage(const vex_char *name, const vex_char *text)
{
    if (!Mapper)
        return false;
    tVEXMessageHolder *holder = Mapper->Find(name);
    if (!holder)
        return false;
    holder->AssignMessage(text);
    return true;
}

ttstr VEXGetMessageMapMessage(const vex_char *name)
{
    if (!Mapper)
        return ttstr();
    tVEXMessageHolder *holder = Mapper->Find(name);
    return holder ? ttstr(holder->GetMessage()) : ttstr();
}

ttstr VEXCreateMessageMapTemplate()
{
    ttstr result;
    if (!Mapper)
        return result;
    for (const auto &[name, holder] : Mapper->Entries()) {
        result += u"\tr(\"";
        result += ttstr(name.c_str()).EscapeC();
        result += u"\", \"";
        result += ttstr(holder->GetMessage()).EscapeC();
        result += u"\");\r\n";
    }
    return result;
}
