// What the event tests share: a fresh engine and controller form per test, handlers written in script
// that record their calls into the global array `log`, and native functions on the global object through
// which handlers post, cancel, breathe and run cycles themselves.
//
// Script side: note(x) appends x to log and then runs reactions[x] when there is one. Rec objects (t, u,
// s1, s2) have the members on(x) and other(x), both ending in note. Native side:
//   post(source, target, name, tag, flags, args...)  cancelSource(source)
//   postInput(owner, class, flags, label)   cancelInput(owner)     (owner, class: small integers)
//   requestUpdate(n)  removeUpdate(n)  deliverUpdates()           (test windows 0..3; window n notes "Wn")
//   breathe()  setDisabled(b)  deliverAll()  breathing()  quit() (ends the application's loop)
#pragma once

#include "NYXApplication.h"
#include "NYXEventIntf.h"
#include "NYXMainForm.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "NYXSystemControl.h"
#include "VEXCommandLineHost.h"
#include "VEXNative.h"
#include "visual/NYXWindowIntf.h"
#include "../support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace eventtest {

inline std::string U8(const ttstr &s) { return VEXToUtf8(s); }

// Calls the global script function note(label).
inline void Note(const ttstr &label)
{
    iVEXDispatch2 *global = NYXGetScriptDispatch();
    tVEXVariant arg(label);
    tVEXVariant *params[] = {&arg};
    struct tRelease
    {
        iVEXDispatch2 *G;
        ~tRelease() { G->Release(); }
    } release{global};
    global->CallMember(0, u"note", nullptr, nullptr, 1, params, global);
}

// An input event that notes its label when delivered; counts destructions.
class tTestInputEvent : public tNYXBaseInputEvent
{
public:
    tTestInputEvent(void *owner, vex_uint32 tag, const ttstr &label) : tNYXBaseInputEvent(owner, tag), Label(label) {}
    ~tTestInputEvent() override { Destroyed()++; }
    void Deliver() override { Note(Label); }
    static int &Destroyed()
    {
        static int count = 0;
        return count;
    }

private:
    ttstr Label;
};

// The input-event classes of the tests: class k takes its tag on first use.
inline vex_uint32 InputClassTag(vex_int k)
{
    static std::map<vex_int, vex_uint32> tags;
    auto it = tags.find(k);
    if (it == tags.end())
        it = tags.emplace(k, NYXNewInputEventTag()).first;
    return it->second;
}

inline void *Owner(vex_int n) { return reinterpret_cast<void *>(static_cast<intptr_t>(0x1000 + n)); }

// A window whose update notes "W" + its number; "Wn!" in reactions makes it throw instead.
class tTestWindow : public tVEXNI_BaseWindow
{
public:
    explicit tTestWindow(vex_int n) : Number(n) {}
    void DeliverUpdate() override { Note(ttstr(u"W") + ttstr(Number)); }
    vex_int Number;
};

inline std::vector<std::unique_ptr<tTestWindow>> &Windows()
{
    static std::vector<std::unique_ptr<tTestWindow>> windows;
    if (windows.empty())
        for (vex_int i = 0; i < 4; i++)
            windows.push_back(std::make_unique<tTestWindow>(i));
    return windows;
}

inline iVEXDispatch2 *ObjectOf(const tVEXVariant &v)
{
    return v.Type() == VEX_TYPE_OBJECT ? v.AsObjectNoAddRef() : nullptr;
}

#define EVENTTEST_NATIVE(name) inline vex_int32 name(tVEXVariant *result, vex_int n, tVEXVariant **p, iVEXDispatch2 *)

EVENTTEST_NATIVE(PostNative)
{
    if (n < 5)
        return VEX_STATUS_BAD_PARAM_COUNT;
    std::vector<tVEXVariant> args;
    for (vex_int i = 5; i < n; i++)
        args.push_back(*p[i]);
    NYXPostEvent(ObjectOf(*p[0]), ObjectOf(*p[1]), ttstr(*p[2]), static_cast<vex_uint32>(p[3]->AsInteger()),
                 static_cast<vex_uint32>(p[4]->AsInteger()), static_cast<vex_uint>(args.size()), args.data());
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(CancelSourceNative)
{
    NYXCancelSourceEvents(ObjectOf(*p[0]));
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(PostInputNative)
{
    NYXPostInputEvent(new tTestInputEvent(Owner(p[0]->AsInteger()), InputClassTag(p[1]->AsInteger()), ttstr(*p[3])),
                      static_cast<vex_uint32>(p[2]->AsInteger()));
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(CancelInputNative)
{
    NYXCancelInputEvents(Owner(p[0]->AsInteger()));
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(RequestUpdateNative)
{
    NYXPostWindowUpdate(Windows()[p[0]->AsInteger()].get());
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(RemoveUpdateNative)
{
    NYXRemoveWindowUpdate(Windows()[p[0]->AsInteger()].get());
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(DeliverUpdatesNative)
{
    NYXDeliverWindowUpdates();
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(BreatheNative)
{
    NYXBreathe();
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(SetDisabledNative)
{
    NYXSetSystemEventDisabledState(static_cast<bool>(*p[0]));
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(DeliverAllNative)
{
    NYXDeliverAllEvents();
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(BreathingNative)
{
    if (result)
        *result = NYXGetBreathing();
    return VEX_STATUS_OK;
}
EVENTTEST_NATIVE(QuitNative)
{
    NYXTerminateApplication();
    return VEX_STATUS_OK;
}
#undef EVENTTEST_NATIVE

constexpr const char16_t *Prelude = uR"(
var log = [];
var reactions = %[];
function note(x) { global.log.add(x); var r = global.reactions[x]; if (r !== void) r(); }
class Rec {
    var id;
    function Rec(i) { id = i; }
    function on(x) { global.note(x); }
    function other(x) { global.note("other:" + x); }
}
var t = new Rec("t"), u = new Rec("u"), s1 = new Rec("s1"), s2 = new Rec("s2");
)";

// A fresh engine with the prelude and the natives, and a fresh controller form (Event button down). Each
// test starts without the application object (a test that needs it starts it, on SDL's dummy drivers) and
// without a termination asked for, whatever the tests before left, and leaves the environment as it was.
class EventFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NYXUninitApplication();
        NYXTerminationRequest = false;
        Environment.Set("SDL_VIDEODRIVER", "dummy");
        Environment.Set("SDL_AUDIODRIVER", "dummy");
        NYXClearEventQueues();
        NYXResetScriptErrorState();
        NYXRestartScriptEngine();
        Form = std::make_unique<TNYXMainForm>();
        struct
        {
            const vex_char *Name;
            tVEXNativeClassMethodCallback Fn;
        } natives[] = {
            {u"post", PostNative},
            {u"cancelSource", CancelSourceNative},
            {u"postInput", PostInputNative},
            {u"cancelInput", CancelInputNative},
            {u"requestUpdate", RequestUpdateNative},
            {u"removeUpdate", RemoveUpdateNative},
            {u"deliverUpdates", DeliverUpdatesNative},
            {u"breathe", BreatheNative},
            {u"setDisabled", SetDisabledNative},
            {u"deliverAll", DeliverAllNative},
            {u"breathing", BreathingNative},
            {u"quit", QuitNative},
        };
        iVEXDispatch2 *global = NYXGetScriptDispatch();
        for (const auto &row : natives)
        {
            iVEXDispatch2 *method = VEXCreateNativeClassMethod(row.Fn);
            tVEXVariant value(method, nullptr);
            method->Release();
            global->SetMember(VEX_FLAG_CREATE_MEMBER, row.Name, nullptr, &value, global);
        }
        global->Release();
        NYXExecuteScript(ttstr(Prelude), nullptr);
        // cycles of earlier tests may have left the wake-up request standing
        NYXResetEventRequest();
        tTestInputEvent::Destroyed() = 0;
    }
    void TearDown() override
    {
        NYXClearEventQueues();
        NYXDeliverWindowUpdatesForget();
        Form.reset();
        NYXUninitApplication();
        NYXUninitScriptEngine();
        NYXResetScriptErrorState();
        NYXTerminationRequest = false;
        Environment.Restore();
    }
    // The window-update queue is emptied by a run with every window forgotten.
    static void NYXDeliverWindowUpdatesForget()
    {
        for (auto &w : Windows())
            NYXRemoveWindowUpdate(w.get());
        NYXDeliverWindowUpdates();
    }
    void Run(const std::u16string &script) { NYXExecuteScript(ttstr(script.c_str()), nullptr); }
    tVEXVariant Eval(const std::u16string &expr)
    {
        tVEXVariant result;
        NYXExecuteExpression(ttstr(expr.c_str()), &result);
        return result;
    }
    // The log so far, joined with ",".
    std::string Log() { return U8(ttstr(Eval(u"global.log.join(',')"))); }
    void ClearLog() { Run(u"global.log.clear();"); }
    iVEXDispatch2 *Object(const char16_t *name) { return ObjectOf(Eval(name)); }
    // post from native code: flags, tag, arguments as script text
    void Post(const std::u16string &args) { Run(u"post(" + args + u");"); }

    std::unique_ptr<TNYXMainForm> Form;
    tScopedEnvironment Environment;
};

} // namespace eventtest
