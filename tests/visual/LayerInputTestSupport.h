// What the layer-manager and layer-input tests share: a headless window with a primary layer, child layers
// whose script objects are recording stand-ins, and the manager's C table to drive.
//
// A recording object notes each event it receives as "name.event(args)" in the fixture's log (layers'
// objects as their names, null as "null"). Like the Layer class's default methods, onKeyDown, onKeyUp
// and onKeyPress run the layer's default key handling unless a reaction replaces them. onHitTest and
// onMouseMove are not noted unless asked for.
#pragma once

#include "VEXGccWarnings.h"
#include "VEXObject.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXLayerManager.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layerinput {

class tLayerFixture;

// A script object standing in for a Layer object.
class tRecordingObject : public tVEXDispatch
{
public:
    tRecordingObject(tLayerFixture *fixture, const std::string &name) : Fixture(fixture), Name(name) {}
    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;

    tLayerFixture *Fixture;
    std::string Name;
    tVEXNI_BaseLayer *Layer = nullptr;
};

class tLayerFixture : public ::testing::Test
{
protected:
    // A reaction replaces the default of the event ("a.onKeyDown" ...) and runs after it is noted.
    using tReaction = std::function<void(vex_int numparams, tVEXVariant **params)>;

    void SetUp() override
    {
        NYXInitPixelOps();
        Window = new tVEXNI_HeadlessWindow();
        Window->Construct(0, nullptr, nullptr);
        Primary = Make("p", nullptr);
        Primary->SetSize(200, 200);
        Primary->SetImageSize(200, 200);
        Device()->ClearCalls();
        Window->ClearRequests();
        Log.clear();
    }

    void TearDown() override
    {
        Reactions.clear();
        for (auto it = Layers.rbegin(); it != Layers.rend(); ++it) (*it)->Invalidate();
        for (auto it = Layers.rbegin(); it != Layers.rend(); ++it) {
            (*it)->Destroy();
        }
        // nothing keeps a script object once its layer is gone (capture, mouse, focus, modal stack)
        for (tRecordingObject *o : Objects) {
            EXPECT_EQ(o->GetRefCount(), 1) << o->Name;
            o->Release();
        }
        Window->Invalidate();
        Window->Destroy();
    }

    // A layer named name under parent (null: the primary layer of the window), with its recording
    // object. A child starts visible at (left, top, width, height), hit wherever it lies (threshold 0).
    tVEXNI_BaseLayer *Make(const std::string &name, tVEXNI_BaseLayer *parent, vex_int left = 0, vex_int top = 0,
                           vex_int width = 32, vex_int height = 32)
    {
        auto *object = new tRecordingObject(this, name);
        auto *layer = new tVEXNI_BaseLayer();
        object->Layer = layer;
        layer->ConstructLayer(Window, parent, object);
        layer->SetName(ttstr(name.c_str()));
        Objects.push_back(object);
        Layers.push_back(layer);
        Names[object] = name;
        if (parent) {
            layer->SetPosition(left, top);
            layer->SetSize(width, height);
            layer->SetImageSize(width, height);
            layer->SetHitThreshold(0);
            layer->SetVisible(true);
        }
        return layer;
    }

    tNYXLayerManager *Manager() { return Primary->GetManager(); }
    iNYXLayerManager *LM() { return Manager()->GetInterface(); }
    const tNYXLayerManagerTable *Slots() { return LM()->Table; }
    tNYXHeadlessDrawDevice *Device() { return Window->GetHeadlessDevice(); }

    // The device calls whose lines begin with prefix.
    std::vector<std::string> DeviceCalls(const std::string &prefix)
    {
        std::vector<std::string> out;
        for (const std::string &c : Device()->GetCalls())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

    // Log lines of one layer, or every line when name is empty.
    std::vector<std::string> Noted(const std::string &name = "")
    {
        std::vector<std::string> out;
        for (const std::string &l : Log)
            if (name.empty() || l.compare(0, name.size() + 1, name + ".") == 0) out.push_back(l);
        return out;
    }

    std::string NameOf(const tVEXVariant &v)
    {
        if (v.Type() != VEX_TYPE_OBJECT) return "?";
        iVEXDispatch2 *o = v.AsObjectNoAddRef();
        if (!o) return "null";
        auto it = Names.find(o);
        return it == Names.end() ? "?" : it->second;
    }

    std::string Describe(const tVEXVariant &v)
    {
        switch (v.Type()) {
        case VEX_TYPE_OBJECT: return NameOf(v);
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        case VEX_TYPE_STRING: return "'" + ttstr(v).AsAnsiString() + "'";
        VEX_GCC_IGNORE_END
        case VEX_TYPE_INTEGER: return std::to_string(v.AsInteger());
        default: return "void";
        }
    }

    tVEXNI_HeadlessWindow *Window = nullptr;
    tVEXNI_BaseLayer *Primary = nullptr;
    std::vector<std::string> Log;
    std::map<std::string, tReaction> Reactions;
    std::set<std::string> Quiet{"onHitTest", "onMouseMove"};
    std::vector<tRecordingObject *> Objects;
    std::vector<tVEXNI_BaseLayer *> Layers;
    std::map<iVEXDispatch2 *, std::string> Names;

    friend class tRecordingObject;
};

inline vex_int32 tRecordingObject::CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint,
                                              tVEXVariant *result, vex_int numparams, tVEXVariant **params,
                                              iVEXDispatch2 *objthis)
{
    if (!name) return tVEXDispatch::CallMember(flag, name, hint, result, numparams, params, objthis);
    const std::string event = ttstr(name).AsAnsiString();
    if (!Fixture->Quiet.count(event)) {
        std::string line = Name + "." + event + "(";
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        for (vex_int i = 0; i < numparams; i++) line += (i ? "," : "") + Fixture->Describe(*params[i]);
        VEX_GCC_IGNORE_END
        Fixture->Log.push_back(line + ")");
    }
    auto it = Fixture->Reactions.find(Name + "." + event);
    if (it != Fixture->Reactions.end()) {
        it->second(numparams, params);
        return VEX_STATUS_OK;
    }
    if (Layer && event == "onKeyDown") Layer->DefaultKeyDown(static_cast<vex_int>(params[0]->AsInteger()),
                                                            static_cast<vex_uint32>(params[1]->AsInteger()));
    if (Layer && event == "onKeyUp") Layer->DefaultKeyUp(static_cast<vex_int>(params[0]->AsInteger()),
                                                        static_cast<vex_uint32>(params[1]->AsInteger()));
    if (Layer && event == "onKeyPress") Layer->DefaultKeyPress(ttstr(*params[0]).c_str()[0]);
    return VEX_STATUS_OK;
}

} // namespace layerinput
