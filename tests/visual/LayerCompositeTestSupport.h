// What the layer update and compositing tests share: a headless window with a primary layer, layers made
// natively (no script objects), and readers of regions and pictures.
#pragma once

#include "visual/NYXHeadlessWindow.h"
#include "visual/NYXLayerComposite.h"
#include "visual/NYXLayerIntf.h"
#include "visual/NYXLayerManager.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace layercomposite {

inline std::string RectText(const tNYXRect &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The rectangles of a region, sorted, as "l,t,r,b" texts joined by spaces.
inline std::string RegionText(const tNYXComplexRect &region)
{
    std::vector<std::string> parts;
    region.ForEach([&](const tNYXRect &r) { parts.push_back(RectText(r)); });
    std::sort(parts.begin(), parts.end());
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

// The number of pixels of a region (its rectangles do not overlap).
inline long RegionArea(const tNYXComplexRect &region)
{
    long area = 0;
    region.ForEach([&](const tNYXRect &r) { area += long(r.right - r.left) * (r.bottom - r.top); });
    return area;
}

// A headless window with a primary layer of PrimaryWidth x PrimaryHeight; every layer made through it is
// invalidated and destroyed with it.
class tLayerScene {
public:
    tLayerScene()
    {
        NYXInitPixelOps();
        Window = new tVEXNI_HeadlessWindow();
        Window->Construct(0, nullptr, nullptr);
        Primary = NewLayer(nullptr);
        Primary->SetSize(PrimaryWidth, PrimaryHeight);
        Primary->SetImageSize(PrimaryWidth, PrimaryHeight);
        Manager()->CompositeUpdates();
        Device()->ClearCalls();
    }
    ~tLayerScene()
    {
        for (auto it = Layers.rbegin(); it != Layers.rend(); ++it) (*it)->Invalidate();
        for (auto it = Layers.rbegin(); it != Layers.rend(); ++it) (*it)->Destroy();
        Window->Invalidate();
        Window->Destroy();
    }
    tLayerScene(const tLayerScene &) = delete;
    tLayerScene &operator=(const tLayerScene &) = delete;

    tVEXNI_BaseLayer *NewLayer(tVEXNI_BaseLayer *parent)
    {
        auto *layer = new tVEXNI_BaseLayer();
        layer->ConstructLayer(Window, parent, nullptr);
        Layers.push_back(layer);
        return layer;
    }

    // A visible child of `type` at (left, top, width, height) with an image of its size.
    tVEXNI_BaseLayer *Make(tVEXNI_BaseLayer *parent, vex_int left, vex_int top, vex_int width, vex_int height,
                           tNYXLayerType type = ltAlpha)
    {
        tVEXNI_BaseLayer *layer = NewLayer(parent);
        layer->SetType(type);
        layer->SetPosition(left, top);
        layer->SetSize(width, height);
        if (layer->HasImage()) layer->SetImageSize(width, height);
        layer->SetVisible(true);
        return layer;
    }

    // Composes the whole primary layer and forgets the calls of the device.
    void Settle()
    {
        Primary->Update();
        Manager()->CompositeUpdates();
        Device()->ClearCalls();
    }

    tNYXLayerManager *Manager() { return Primary->GetManager(); }
    tNYXHeadlessDrawDevice *Device() { return Window->GetHeadlessDevice(); }
    std::string UpdateText() { return RegionText(Manager()->GetUpdateRegion()); }

    static constexpr vex_int PrimaryWidth = 160, PrimaryHeight = 120;
    tVEXNI_HeadlessWindow *Window = nullptr;
    tVEXNI_BaseLayer *Primary = nullptr;
    std::vector<tVEXNI_BaseLayer *> Layers;
};

class tLayerTreeFixture : public ::testing::Test, public tLayerScene {
protected:
    void TearDown() override
    {
        NYXSetLayerCoversEnabled(true);
        NYXSetLayerDirectRegionsEnabled(true);
        NYXSetLayerBandBlocksEnabled(true);
    }
};

// The reference compositor: a layer's subtree composed into a bitmap of the layer's size, the children
// blended in painter's order, binders passing their children on to the surface below.
inline void ComposeChildren(tVEXNI_BaseLayer *l, tNYXBaseBitmap &bmp, tNYXLayerType surface, vex_int ox,
                            vex_int oy, const tNYXRect &clip);

inline tNYXBaseBitmap Reference(tVEXNI_BaseLayer *l, tNYXLayerType surface)
{
    tNYXBaseBitmap bmp(vex_uint(l->GetWidth()), vex_uint(l->GetHeight()), 32);
    if (l->GetMainImage())
        bmp.CopyRect(0, 0, l->GetMainImage(),
                     tNYXRect{-l->GetImageLeft(), -l->GetImageTop(), -l->GetImageLeft() + l->GetWidth(),
                              -l->GetImageTop() + l->GetHeight()});
    else
        bmp.Fill(tNYXRect{0, 0, l->GetWidth(), l->GetHeight()}, l->GetNeutralColor());
    ComposeChildren(l, bmp, l->GetDisplayType() == ltBinder ? surface : l->GetDisplayType(), 0, 0,
                    tNYXRect{0, 0, l->GetWidth(), l->GetHeight()});
    return bmp;
}

inline void ComposeChildren(tVEXNI_BaseLayer *l, tNYXBaseBitmap &bmp, tNYXLayerType surface, vex_int ox,
                            vex_int oy, const tNYXRect &clip)
{
    for (vex_int i = 0; i < l->GetCount(); i++) {
        tVEXNI_BaseLayer *c = l->GetChildAt(i);
        if (!c || !c->GetVisible() || c->GetOpacity() == 0) continue;
        tNYXRect area;
        if (!NYXIntersectRect(&area, NYXMoveRect(c->GetRect(), ox, oy), clip)) continue;
        const vex_int cx = ox + c->GetLeft(), cy = oy + c->GetTop();
        if (c->GetDisplayType() == ltBinder) {
            ComposeChildren(c, bmp, surface, cx, cy, area);
            continue;
        }
        tNYXBaseBitmap sub = Reference(c, surface);
        tVEXNI_BaseLayer::BltImage(&bmp, surface, area.left, area.top, &sub, NYXMoveRect(area, -cx, -cy),
                                   c->GetDisplayType(), c->GetOpacity());
    }
}

}  // namespace layercomposite
