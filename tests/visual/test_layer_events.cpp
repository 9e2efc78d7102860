// The Layer class's default event methods as the layer core uses them: input delivered through the
// layer manager reaches the script methods, and what they pass to the inherited methods decides hit
// tests, focus searches and default key handling.
#include "LayerClassScriptSupport.h"

#include "VEXFrameStack.h"
#include "visual/NYXLayerManager.h"

namespace {

using layerscript::tScriptFixture;

class LayerEvents : public tScriptFixture
{
protected:
    void SetUp() override
    {
        tScriptFixture::SetUp();
        Run(u"class W extends Window { var log = []; function W() { super.Window(); }"
            u"  function action(ev) { log.add(ev.type); } }"
            u"class T extends Layer { var opaque = true, answer, keys = true;"
            u"  function T(w, p) { super.Layer(w, p); visible = true; focusable = true; setSize(50, 50);"
            u"    hitThreshold = 0; }"
            u"  function onKeyDown(key, shift, process) { super.onKeyDown(key, shift, keys && process); }"
            u"  function onHitTest(x, y, hit) { super.onHitTest(x, y, opaque && hit); }"
            u"  function onBeforeFocus(layer, blurred, direction) {"
            u"    super.onBeforeFocus(answer === void ? layer : answer, blurred, direction); } }"
            u"var w = new W(); var p = new Layer(w, null); p.setSize(200, 200); p.visible = true;"
            u"var a = new T(w, p), b = new T(w, p); b.left = 100;");
    }
    tNYXLayerManager *Manager() { return LayerOf(u"p")->GetManager(); }
};

TEST_F(LayerEvents, HitTestAnswerOfTheScriptDecides)
{
    tVEXNI_BaseLayer *a = LayerOf(u"a");
    EXPECT_TRUE(a->HitTest(10, 10));
    Run(u"a.opaque = false;");
    EXPECT_FALSE(a->HitTest(10, 10));
    EXPECT_EQ(Manager()->GetMostFrontLayerAt(10, 10, false, nullptr), LayerOf(u"p"));
    Run(u"a.opaque = true; a.onHitTest(0, 0, true);");
    EXPECT_TRUE(a->GetHitTestResult());
}

TEST_F(LayerEvents, FocusSearchAnswersAreStored)
{
    tVEXNI_BaseLayer *a = LayerOf(u"a"), *b = LayerOf(u"b");
    Run(u"a.onBeforeFocus(b, null, true);");
    EXPECT_EQ(a->GetFocusSearchResult(), b);
    Run(u"a.onSearchPrevFocusable(void);");
    EXPECT_EQ(a->GetFocusSearchResult(), nullptr);
    Run(u"a.onSearchPrevFocusable(a);");
    EXPECT_EQ(a->GetFocusSearchResult(), a);
    Run(u"a.onSearchNextFocusable(null);");
    EXPECT_EQ(a->GetFocusSearchResult(), nullptr);
    EXPECT_EQ(ErrorOf(u"a.onSearchNextFocusable(w);"), "Layer クラスのオブジェクトを指定してください");
    // the focus goes where the script's answer says
    Run(u"b.answer = a; b.focus();");
    EXPECT_EQ(Text(u"a.focused + ' ' + b.focused"), "1 0");
}

TEST_F(LayerEvents, DeliveredKeysReachTheDefaultMethods)
{
    Run(u"a.focus(); w.log.clear();");
    Manager()->DeliverKeyDown(9, 0); // Tab: the default method moves the focus on
    EXPECT_EQ(Text(u"b.focused"), "1");
    EXPECT_EQ(Text(u"w.log.join(',')"), "onKeyDown,onSearchNextFocusable,onBeforeFocus,onBlur,onFocus");
    Run(u"b.keys = false; w.log.clear();");
    Manager()->DeliverKeyDown(9, 0);
    EXPECT_EQ(Text(u"b.focused"), "1");
    EXPECT_EQ(Text(u"w.log.join(',')"), "onKeyDown");
}

// The manager holds the layers it remembers for input (under the mouse, focused, capturing) and the layer
// holds its manager: once the window goes, a layer the script lets go of must still go away.
TEST_F(LayerEvents, InvalidatedWindowLetsGoOfTheLayersItRemembers)
{
    Run(u"var gone = [];"
        u"class Q extends Layer { function Q(w) { super.Layer(w, null); setSize(50, 50); hitThreshold = 0;"
        u"  focusable = true; } function finalize() { global.gone.add('q'); super.finalize(); } }"
        u"var w2 = new W(); var q = new Q(w2); q.focus();");
    tVEXNI_BaseLayer *q = LayerOf(u"q");
    tNYXLayerManager *m = q->GetManager();
    m->DeliverMouseDown(10, 10, 0, 0); // under the mouse and capturing
    ASSERT_EQ(m->GetCaptureLayer(), q);
    ASSERT_EQ(m->GetEnteredLayer(), q);
    ASSERT_EQ(m->GetFocusedLayer(), q);
    Run(u"invalidate w2;");
    NYXClearEventQueues(); // the queued mouse and focus events hold it too
    Run(u"q = void;");
    VEXCompactVariantArrayStack(); // registers of finished runs keep their last values until then
    EXPECT_EQ(Text(u"gone.join(',')"), "q");
}

// A layer whose parent was invalidated is out of the tree but still has its manager: made modal or
// focused then, it must be forgotten when it goes, or the manager keeps its script object for ever.
TEST_F(LayerEvents, AnOrphanIsForgottenByItsManagerWhenItGoes)
{
    Run(u"var w3 = new W(); var p3 = new Layer(w3, null); var a3 = new Layer(w3, p3);"
        u"var c3 = new Layer(w3, a3); c3.focusable = true; invalidate a3; c3.setMode(); c3.focus();");
    tVEXNI_BaseLayer *c = LayerOf(u"c3");
    tNYXLayerManager *m = c->GetManager();
    ASSERT_EQ(m->GetCurrentModalLayer(), c);
    Run(u"invalidate c3;");
    EXPECT_EQ(m->GetCurrentModalLayer(), nullptr);
    EXPECT_EQ(m->GetFocusedLayer(), nullptr);
    Run(u"invalidate w3;");
}

} // namespace
