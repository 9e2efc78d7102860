// What the tests of the Layer and Font script classes share: the script engine with the Layer class and
// the headless Window class, scripts run and expressions evaluated from C++, the message an action
// raises, and the native layer behind a script Layer object.
#pragma once

#include "NYXEventIntf.h"
#include "NYXScriptManager.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXNative.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXTempBitmaps.h"
#include "visual/pixelops/NYXPixelOps.h"
#include "../support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace layerscript {

inline std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

class tScriptFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment.Set("SDL_VIDEODRIVER", "dummy");
        PoolBefore = tNYXTempBitmapHolder::Get() != nullptr;
        NYXInitPixelOps();
        NYXRestartScriptEngine();
        iVEXDispatch2 *global = NYXGetScriptDispatch();
        tVEXNativeClass *window = NYXCreateHeadlessWindowClassObject();
        tVEXVariant value(window, nullptr);
        window->Release();
        global->SetMember(VEX_FLAG_CREATE_MEMBER, u"Window", nullptr, &value, global);
        global->Release();
    }
    void TearDown() override
    {
        NYXClearEventQueues();
        NYXUninitScriptEngine();
        Environment.Restore();
        // Every layer goes with the engine, unless something still holds it: a window the case left
        // valid keeps its focused layer (its manager holds the layer, the layer its manager), and the
        // pool of temporary bitmaps the layers share with it, into the cases that run after.
        if (!PoolBefore) EXPECT_EQ(tNYXTempBitmapHolder::Get(), nullptr) << "a layer outlived the script engine";
    }
    tScopedEnvironment Environment;
    bool PoolBefore = false;
    // An error raised by the script fails the test (the text shows which script).
    void Run(const std::u16string &script, tVEXVariant *result = nullptr)
    {
        try {
            NYXExecuteScript(ttstr(script.c_str()), result);
        } catch (const eVEX &e) {
            ADD_FAILURE() << U8(ttstr(script.c_str())) << ": " << U8(e.GetMessage());
        }
    }
    tVEXVariant Eval(const std::u16string &expr)
    {
        tVEXVariant result;
        try {
            NYXExecuteExpression(ttstr(expr.c_str()), &result);
        } catch (const eVEX &e) {
            ADD_FAILURE() << U8(ttstr(expr.c_str())) << ": " << U8(e.GetMessage());
        }
        return result;
    }
    std::string Text(const std::u16string &expr) { return U8(ttstr(Eval(expr))); }
    // The message running the script raises, or "" when it raises nothing.
    std::string ErrorOf(const std::u16string &script)
    {
        try {
            NYXExecuteScript(ttstr(script.c_str()), nullptr);
        } catch (const eVEX &e) {
            return U8(e.GetMessage());
        }
        return "";
    }
    // The native layer of the Layer object an expression gives.
    tVEXNI_BaseLayer *LayerOf(const std::u16string &expr)
    {
        tVEXVariant v = Eval(expr);
        return VEXGetNativeInstanceOf<tVEXNI_BaseLayer>(VEXClosureTarget(v.AsObjectClosureNoAddRef()),
                                                        NYXGetLayerClassID());
    }
    // The names of an object's members, sorted, joined with spaces.
    std::string MemberNames(const std::u16string &expr)
    {
        struct tCollect : tVEXMemberEnumCallback
        {
            std::vector<std::string> Names;
            bool OnMember(const tVEXVariant &name, vex_uint32, const tVEXVariant &) override
            {
                Names.push_back(U8(ttstr(name)));
                return true;
            }
        } collect;
        tVEXVariant v = Eval(expr);
        collect.Enumerate(v.AsObjectNoAddRef(), VEX_FLAG_NO_PROPERTY);
        std::sort(collect.Names.begin(), collect.Names.end());
        std::string out;
        for (const std::string &n : collect.Names) out += (out.empty() ? "" : " ") + n;
        return out;
    }
};

} // namespace layerscript
