// What the layer tree and geometry tests share: a headless window with a primary layer, child layers with
// plain stand-in script objects, a picture of the tree as text, and the text of the error an action raises.
#pragma once

#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXObject.h"
#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXLayerManager.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace layertree {

inline std::string U8(const ttstr &s)
{
    return VEXToUtf8(s);
}

// The message an action raises, or "" when it raises nothing.
inline std::string ErrorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const eVEX &e) {
        return U8(e.GetMessage());
    }
    return "";
}

class tPlainObject : public tVEXDispatch
{
};

class tTreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NYXInitPixelOps();
        Window = NewWindow();
        Primary = Make("p", nullptr);
        Primary->SetSize(200, 200);
        Primary->SetImageSize(200, 200);
    }

    void TearDown() override
    {
        for (auto it = Layers.rbegin(); it != Layers.rend(); ++it) (*it)->Invalidate();
        for (auto it = Layers.rbegin(); it != Layers.rend(); ++it) (*it)->Destroy();
        for (iVEXDispatch2 *o : Objects) o->Release();
        for (tVEXNI_HeadlessWindow *w : Windows) {
            w->Invalidate();
            w->Destroy();
        }
    }

    tVEXNI_HeadlessWindow *NewWindow()
    {
        auto *w = new tVEXNI_HeadlessWindow();
        w->Construct(0, nullptr, nullptr);
        Windows.push_back(w);
        return w;
    }

    // A layer named name under parent (null: a primary layer of window), left invisible at (0, 0, 32, 32)
    // as constructed unless a rectangle is given.
    tVEXNI_BaseLayer *Make(const std::string &name, tVEXNI_BaseLayer *parent, tVEXNI_HeadlessWindow *window = nullptr)
    {
        auto *object = new tPlainObject();
        auto *layer = new tVEXNI_BaseLayer();
        layer->ConstructLayer(window ? window : Window, parent, object);
        layer->SetName(ttstr(name.c_str()));
        Objects.push_back(object);
        Layers.push_back(layer);
        return layer;
    }
    tVEXNI_BaseLayer *Make(const std::string &name, tVEXNI_BaseLayer *parent, vex_int l, vex_int t, vex_int w,
                           vex_int h, bool visible = true)
    {
        tVEXNI_BaseLayer *layer = Make(name, parent);
        layer->SetPosition(l, t);
        layer->SetSize(w, h);
        layer->SetVisible(visible);
        return layer;
    }

    // The subtree as "name(child child ...)".
    static std::string Tree(tVEXNI_BaseLayer *layer)
    {
        std::string s = U8(layer->GetName());
        if (layer->GetCount() == 0) return s;
        s += "(";
        bool first = true;
        layer->ForEachChild([&](tVEXNI_BaseLayer *c) {
            if (!first) s += " ";
            first = false;
            s += Tree(c);
        });
        return s + ")";
    }

    tNYXLayerManager *Manager() { return Primary->GetManager(); }
    tNYXHeadlessDrawDevice *Device() { return Window->GetHeadlessDevice(); }
    // The manager's pending update rectangles as "l,t,r,b" joined by spaces, then cleared.
    std::string TakeUpdates()
    {
        std::string out;
        Manager()->GetUpdateRegion().ForEach([&](const tNYXRect &r) {
            if (!out.empty()) out += " ";
            out += std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
                   std::to_string(r.bottom);
        });
        Manager()->GetUpdateRegion().Clear();
        return out;
    }

    tVEXNI_HeadlessWindow *Window = nullptr;
    tVEXNI_BaseLayer *Primary = nullptr;
    std::vector<tVEXNI_BaseLayer *> Layers;
    std::vector<iVEXDispatch2 *> Objects;
    std::vector<tVEXNI_HeadlessWindow *> Windows;
};

} // namespace layertree
