// The layer tree: parenting and its refusals, sibling order (index, before/behind, absolute order), the
// depth-first list, exchange of two layers, visibility, opacity, types, invalidation and the tree dump;
// and the conversion of script colours.
#include "LayerTreeTestSupport.h"

#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "VEXArray.h"
#include "visual/NYXActualColor.h"

#include <cstdio>
#include <regex>

using namespace layertree;

namespace {

// The refusal texts are compared whole, so a changed wording in the engine fails these tests. This
// one says that a primary layer or a layer without siblings cannot be moved forwards or backwards.
const char *const SiblinglessText = "プライマリレイヤや兄弟の無いレイヤは前後に移動することはできません";
// Says that a layer cannot be moved before or behind itself or a layer with a different parent.
const char *const NotSiblingsText = "自分自身の前後や親の異なるレイヤの前後に移動することはできません";
// Says that a layer cannot be its own parent. The same text is expected when the new parent is a
// child or a deeper descendant, which would close a loop in the tree.
const char *const ParentSelfText = "自分自身を親とすることはできません";
// Says that a layer cannot be moved under another primary layer. Both SetParent and Exchange are
// expected to answer with it.
const char *const OtherPrimaryText = "別のプライマリレイヤ下にレイヤを移動することはできません";
// Says that the primary layer cannot be made invisible. It is expected for a lowered opacity as
// well as for SetVisible(false).
const char *const PrimaryInvisibleText = "プライマリレイヤは不可視にできません";

class LayerTreeTest : public tTreeFixture
{
protected:
    // Three children a, b, c of the primary layer, in that order.
    void ThreeChildren()
    {
        // The names are what Tree prints, so right after these calls the tree reads "p(a b c)".
        A = Make("a", Primary);
        B = Make("b", Primary);
        C = Make("c", Primary);
    }
    // Null until ThreeChildren has run; each test that uses them calls it first.
    tVEXNI_BaseLayer *A = nullptr, *B = nullptr, *C = nullptr;
};

TEST_F(LayerTreeTest, OrderIndexMovesAndClamps)
{
    ThreeChildren();
    // Index 0 is the back and the highest index the front; "before" means nearer the front. Taking
    // the layer out of the list shifts the others, which the last case shows: in c a b, C leaves
    // index 0, B drops from 2 to 1, and C goes in just behind it, giving a c b.
    struct tCase {
        const char *what;
        std::function<void()> act;
        const char *tree;
    } cases[] = {
        {"below the first index", [&] { C->SetOrderIndex(-5); }, "p(c a b)"},
        {"beyond the last index", [&] { C->SetOrderIndex(99); }, "p(a b c)"},
        {"to the back", [&] { B->BringToBack(); }, "p(b a c)"},
        {"to the front", [&] { B->BringToFront(); }, "p(a c b)"},
        {"before the one just in front", [&] { A->MoveBefore(C); }, "p(c a b)"},
        {"behind the one just behind", [&] { B->MoveBehind(A); }, "p(c b a)"},
        {"before one further back", [&] { A->MoveBefore(C); }, "p(c a b)"},
        {"behind one further in front", [&] { C->MoveBehind(B); }, "p(a c b)"},
    };
    // The cases build on each other: each starts from the tree the previous one left, so
    // reordering or dropping a row changes the trees expected after it.
    for (const tCase &k : cases) {
        k.act();
        EXPECT_EQ(Tree(Primary), k.tree) << k.what;
        // the indices follow the list
        for (vex_int i = 0; i < Primary->GetCount(); i++) EXPECT_EQ(Primary->GetChildAt(i)->GetOrderIndex(), i);
    }
}

TEST_F(LayerTreeTest, RefusedMovesLeaveTheTree)
{
    ThreeChildren();
    // Gives A a child that has no siblings, for the case of an only child and for the parent
    // loops.
    tVEXNI_BaseLayer *only = Make("only", A);
    // Builds a second tree in a window of its own: o is a child of that window's primary layer q.
    tVEXNI_BaseLayer *other = Make("o", Make("q", nullptr, NewWindow()));
    struct tCase {
        const char *what;
        std::function<void()> act;
        const char *text;
    } cases[] = {
        {"before itself", [&] { A->MoveBefore(A); }, NotSiblingsText},
        {"behind a layer of another parent", [&] { A->MoveBehind(only); }, NotSiblingsText},
        {"an only child", [&] { only->MoveBefore(B); }, SiblinglessText},
        {"the primary layer's index", [&] { Primary->SetOrderIndex(0); }, SiblinglessText},
        {"the primary layer to the front", [&] { Primary->BringToFront(); }, SiblinglessText},
        {"the primary layer's absolute index", [&] { Primary->SetAbsoluteOrderIndex(3); }, SiblinglessText},
        {"itself as parent", [&] { A->SetParent(A); }, ParentSelfText},
        {"its child as parent", [&] { A->SetParent(only); }, ParentSelfText},
        {"a descendant further down as parent", [&] { Primary->SetParent(only); }, ParentSelfText},
        {"a parent in another tree", [&] { A->SetParent(other); }, OtherPrimaryText},
        {"hiding the primary layer", [&] { Primary->SetVisible(false); }, PrimaryInvisibleText},
        {"the primary layer at opacity 128", [&] { Primary->SetOpacity(128); }, PrimaryInvisibleText},
        {"a type conversion the face does not allow", [&] { A->ConvertType(dfOpaque); },
         "指定されたレイヤタイプ変換はできません"},
    };
    // The tree is compared after every refusal, so a move that throws after changing part of the
    // tree fails too. Since nothing changes, these cases do not depend on their order.
    for (const tCase &k : cases) {
        EXPECT_EQ(ErrorOf(k.act), k.text) << k.what;
        EXPECT_EQ(Tree(Primary), "p(a(only) b c)") << k.what;
    }
    // Full opacity is accepted on the primary layer; an empty text means that nothing was thrown.
    // The refused calls above must also have left visibility and opacity as they were.
    EXPECT_EQ(ErrorOf([&] { Primary->SetOpacity(255); }), "");
    EXPECT_TRUE(Primary->GetVisible());
    EXPECT_EQ(Primary->GetOpacity(), 255);
}

TEST_F(LayerTreeTest, AbsoluteOrderKeepsSiblingsSorted)
{
    ThreeChildren();
    // Giving one child an absolute index switches the parent to absolute order mode, and from then
    // on the siblings are sorted by value: 5, 7, 10 gives b c a.
    A->SetAbsoluteOrderIndex(10);
    B->SetAbsoluteOrderIndex(5);
    C->SetAbsoluteOrderIndex(7);
    EXPECT_EQ(Tree(Primary), "p(b c a)");
    EXPECT_TRUE(Primary->GetAbsoluteOrderMode());
    EXPECT_EQ(B->GetAbsoluteOrderIndex(), 5);
    tVEXNI_BaseLayer *d = Make("d", Primary);
    // A layer added in this mode goes to the front with the highest value plus one, here 10 + 1.
    EXPECT_EQ(d->GetAbsoluteOrderIndex(), 11);
    // an equal value goes before the sibling that holds it
    d->SetAbsoluteOrderIndex(7);
    EXPECT_EQ(Tree(Primary), "p(b d c a)");
    // off and on again: the values become the indices
    Primary->SetAbsoluteOrderMode(false);
    // The order b d c a now counts as 0 1 2 3, so A reads 3 instead of 10 as soon as the mode is
    // off. Switching it on again keeps these numbers and does not bring the old ones back.
    EXPECT_EQ(A->GetAbsoluteOrderIndex(), 3);
    Primary->SetAbsoluteOrderMode(true);
    EXPECT_EQ(B->GetAbsoluteOrderIndex(), 0);
    EXPECT_EQ(A->GetAbsoluteOrderIndex(), 3);
    // a plain index move leaves the mode
    A->BringToBack();
    EXPECT_FALSE(Primary->GetAbsoluteOrderMode());
}

TEST_F(LayerTreeTest, DepthFirstListAndItsNeighbours)
{
    ThreeChildren();
    tVEXNI_BaseLayer *a1 = Make("a1", A);
    // The numbering goes through a layer, then its children, then its next sibling: p 0, a 1, a1
    // 2, b 3, c 4.
    EXPECT_EQ(Primary->GetTreeIndex(), 0);
    EXPECT_EQ(a1->GetTreeIndex(), 2);
    EXPECT_EQ(C->GetTreeIndex(), 4);
    EXPECT_EQ(A->GetNextInTree(false), a1);
    EXPECT_EQ(a1->GetPrevInTree(false), A);
    // The argument chooses what happens at the ends of the list: false stops with null, true wraps
    // round between the last layer and the primary.
    EXPECT_EQ(C->GetNextInTree(false), nullptr);
    EXPECT_EQ(C->GetNextInTree(true), Primary);
    EXPECT_EQ(Primary->GetPrevInTree(true), C);
    // a move renumbers
    C->BringToBack();
    // The order is now p 0, c 1, a 2, a1 3, b 4.
    EXPECT_EQ(C->GetTreeIndex(), 1);
    EXPECT_EQ(a1->GetTreeIndex(), 3);
}

TEST_F(LayerTreeTest, ChildrenArrayFollowsTheList)
{
    ThreeChildren();
    iVEXDispatch2 *array = Primary->GetChildrenArrayObjectNoAddRef();
    // Fetches the array anew on each call, because that is how a caller sees the current order,
    // and spells it as layer names. The array is borrowed and must not be released here.
    auto owners = [&] {
        array = Primary->GetChildrenArrayObjectNoAddRef();
        std::string s;
        const vex_int n = VEXGetArrayElementCount(array);
        for (vex_int i = 0; i < n; i++) {
            tVEXVariant v;
            array->GetMemberByIndex(0, i, &v, array);
            // The array holds script objects, so each element is matched against the owners of the
            // three layers. An unknown element adds no letter and shows up as a shorter string.
            for (tVEXNI_BaseLayer *l : {A, B, C})
                if (v.AsObjectNoAddRef() == l->GetOwnerNoAddRef()) s += U8(l->GetName());
        }
        return s;
    };
    EXPECT_EQ(owners(), "abc");
    C->BringToBack();
    // The array object itself stays the same across a move; script code holding it sees the new
    // order instead of a stale copy.
    EXPECT_EQ(Primary->GetChildrenArrayObjectNoAddRef(), array);
    EXPECT_EQ(owners(), "cab");
    // A null parent takes b out of the primary layer's children, and the array shrinks with it.
    B->SetParent(nullptr);
    EXPECT_EQ(owners(), "ca");
}

// Exchange of T and O in the trees the cases build.
class LayerExchangeTest : public tTreeFixture
{
};

TEST_F(LayerExchangeTest, ExchangedTrees)
{
    // The layer tname calls Exchange on oname. With alsochildren false each layer takes its own
    // children along: t(z) and o(w) trade places whole. With true the children are exchanged as
    // well, giving o(z) and t(w), so the rest of the tree keeps its shape. When one is the other's
    // parent, the former parent ends up below the former child. Sibling positions are not kept in
    // every case: in the last one t lands before x, and u after y.
    struct tCase {
        const char *what;
        const char *tname, *oname;
        bool alsochildren;
        const char *tree;
    } cases[] = {
        // start: p(x(t(z) y) u(o(w)))
        {"with its parent", "t", "x", false, "p(t(x(y) z) u(o(w)))"},
        {"with its parent, children too", "t", "x", true, "p(t(x(z) y) u(o(w)))"},
        {"with its child", "x", "t", false, "p(t(x(y) z) u(o(w)))"},
        {"with a cousin", "t", "o", false, "p(x(o(w) y) u(t(z)))"},
        {"with a cousin, children too", "t", "o", true, "p(x(o(z) y) u(t(w)))"},
        {"with its grandparent", "z", "x", false, "p(z(t(x(y))) u(o(w)))"},
        {"with a sibling of its parent", "t", "u", false, "p(t(z) x(y u(o(w))))"},
    };
    for (const tCase &k : cases) {
        SCOPED_TRACE(k.what);
        // Every case starts again from a bare primary layer, so unlike the order index cases these
        // are independent of each other.
        for (auto it = Layers.rbegin(); it != Layers.rend(); ++it)
            if (*it != Primary) (*it)->Invalidate();
        auto *x = Make("x", Primary), *t = Make("t", x), *z = Make("z", t), *y = Make("y", x);
        auto *u = Make("u", Primary), *o = Make("o", u), *w = Make("w", o);
        // The expected trees hold for this starting tree alone, so a wrong start ends the test
        // here instead of producing misleading differences below.
        ASSERT_EQ(Tree(Primary), "p(x(t(z) y) u(o(w)))");
        // Searches the seven layers of this round. Layers of earlier rounds had the same names, so
        // a search through the whole list could pick an invalidated one.
        auto byname = [&](const char *n) {
            for (tVEXNI_BaseLayer *l : {x, t, z, y, u, o, w})
                if (U8(l->GetName()) == n) return l;
            return static_cast<tVEXNI_BaseLayer *>(nullptr);
        };
        byname(k.tname)->Exchange(byname(k.oname), k.alsochildren);
        EXPECT_EQ(Tree(Primary), k.tree);
    }
}

TEST_F(LayerExchangeTest, LayersOfAnotherTreeAreRefused)
{
    tVEXNI_BaseLayer *a = Make("a", Primary);
    tVEXNI_BaseLayer *q = Make("q", nullptr, NewWindow());
    tVEXNI_BaseLayer *b = Make("b", q);
    // Refused even though b is an ordinary child; what counts is that it belongs to another
    // primary layer. Both trees must stay as they were.
    EXPECT_EQ(ErrorOf([&] { a->Exchange(b, true); }), OtherPrimaryText);
    EXPECT_EQ(Tree(Primary), "p(a)");
    EXPECT_EQ(Tree(q), "q(b)");
}

TEST_F(LayerExchangeTest, PrimaryRoleMovesWithTheExchange)
{
    tVEXNI_BaseLayer *c = Make("c", Primary), *d = Make("d", Primary);
    // Puts d behind c, so the tree is p(d c) before the exchange. Afterwards c is the root, and
    // the former primary layer is its child and has kept d.
    d->BringToBack();
    c->Exchange(Primary, false);
    EXPECT_TRUE(c->IsPrimary());
    EXPECT_FALSE(Primary->IsPrimary());
    EXPECT_EQ(Tree(c), "c(p(d))");
    EXPECT_EQ(Manager()->GetPrimaryLayer(), c);
    // A layer made without a position starts invisible, as the dump line of "ch" further down
    // shows. Taking the primary role therefore has to show it, and from then on hiding it is
    // refused.
    EXPECT_TRUE(c->GetVisible());
    EXPECT_EQ(ErrorOf([&] { c->SetVisible(false); }), PrimaryInvisibleText);
}

TEST_F(LayerExchangeTest, SiblingsSwapPlaces)
{
    tVEXNI_BaseLayer *a = Make("a", Primary), *b = Make("b", Primary), *c = Make("c", Primary);
    a->Exchange(c, false);
    EXPECT_EQ(Tree(Primary), "p(c b a)");
    // in absolute order each takes its own value back, so the order stays
    a->SetAbsoluteOrderIndex(30);
    c->SetAbsoluteOrderIndex(10);
    b->SetAbsoluteOrderIndex(20);
    a->Exchange(c, false);
    EXPECT_EQ(Tree(Primary), "p(c b a)");
}

TEST_F(LayerTreeTest, InvalidationLeavesNothingBehind)
{
    ThreeChildren();
    tVEXNI_BaseLayer *a1 = Make("a1", A), *a2 = Make("a2", A);
    tVEXVariant none;
    // Posted with the layer as both source and target. The assertion that follows proves it is
    // queued, without which the later check for its absence would show nothing.
    NYXPostEvent(A->GetOwnerNoAddRef(), A->GetOwnerNoAddRef(), ttstr(u"onSomething"), 0, NYX_EPT_POST, 0, &none);
    ASSERT_TRUE(NYXAreEventsInQueue(A->GetOwnerNoAddRef(), A->GetOwnerNoAddRef(), ttstr(u"onSomething")));
    A->Invalidate();
    // The native object can still be read after Invalidate; its links are what must be gone. They
    // are cut on both sides: A has no parent, manager or children, and a1 and a2 no longer point
    // to A.
    EXPECT_TRUE(A->IsShutdown());
    EXPECT_EQ(A->GetManager(), nullptr);
    EXPECT_EQ(A->GetParent(), nullptr);
    EXPECT_EQ(A->GetCount(), 0);
    EXPECT_EQ(a1->GetParent(), nullptr);
    EXPECT_EQ(a2->GetParent(), nullptr);
    EXPECT_EQ(A->GetMainImage(), nullptr);
    EXPECT_FALSE(NYXAreEventsInQueue(A->GetOwnerNoAddRef(), A->GetOwnerNoAddRef(), ttstr(u"onSomething")));
    EXPECT_EQ(Tree(Primary), "p(b c)");
    // the manager's list no longer holds it
    for (tVEXNI_BaseLayer *l : Manager()->GetAllLayers()) EXPECT_NE(l, A);
    // the primary layer's manager leaves the device with it
    EXPECT_EQ(Device()->GetLayerManagerCount(), 1u);
    Primary->Invalidate();
    EXPECT_EQ(Device()->GetLayerManagerCount(), 0u);
}

TEST_F(LayerTreeTest, TypesSetColoursFacesAndImages)
{
    tVEXNI_BaseLayer *l = Make("l", Primary);
    // One layer goes through these types in turn, so the order matters. The unknown type 30 keeps
    // what ltMultiplicative set just before it and would need other values in another place.
    // Changes between types with and without an image also check that the image goes and comes
    // back.
    struct tCase {
        vex_int type;
        vex_uint32 neutral;
        tNYXLayerType display;
        bool image;
        tNYXDrawFace face;
    } cases[] = {
        {ltAdditive, 0x000000, ltAdditive, true, dfOpaque},
        {ltBinder, 0xFFFFFF, ltBinder, false, dfOpaque},
        {ltPsOverlay, 0x808080, ltPsOverlay, true, dfAlpha},
        {ltEffect, 0xFFFFFF, ltBinder, false, dfOpaque},
        {ltAddAlpha, 0x000000, ltAddAlpha, true, dfAddAlpha},
        {ltMultiplicative, 0xFFFFFF, ltMultiplicative, true, dfOpaque},
        {30, 0xFFFFFF, ltMultiplicative, true, dfOpaque}, // unknown: only the type changes
        {ltAlpha, 0xFFFFFF, ltAlpha, true, dfAlpha},
    };
    for (const tCase &k : cases) {
        l->SetType(static_cast<tNYXLayerType>(k.type));
        EXPECT_EQ(l->GetType(), k.type);
        EXPECT_EQ(l->GetNeutralColor(), k.neutral) << k.type;
        EXPECT_EQ(l->GetDisplayType(), k.display) << k.type;
        EXPECT_EQ(l->HasImage(), k.image) << k.type;
        EXPECT_EQ(l->GetCanHaveImage(), k.image) << k.type;
        EXPECT_EQ(l->GetDrawFace(), k.face) << k.type;
    }
    // a requested face wins over the type's
    l->SetFace(dfMask);
    EXPECT_EQ(l->GetDrawFace(), dfMask);
    l->SetFace(dfAuto);
    EXPECT_EQ(l->GetDrawFace(), dfAlpha);
    // a binder cannot take an image
    l->SetType(ltBinder);
    // The text says that this layer cannot have an image.
    EXPECT_EQ(ErrorOf([&] { l->SetHasImage(true); }), "このレイヤは画像を持つことはできません");
    EXPECT_EQ(NYXGetBlendTypeOfLayerType(ltEffect), ltOpaque);
    EXPECT_EQ(NYXGetBlendTypeOfLayerType(ltScreen), ltScreen);
    // the primary layer starts opaque with an opaque neutral colour
    EXPECT_EQ(Primary->GetType(), ltOpaque);
    EXPECT_EQ(Primary->GetNeutralColor(), 0xFFFFFFFFu);
}

TEST_F(LayerTreeTest, AlphaFormConversion)
{
    tVEXNI_BaseLayer *l = Make("l", Primary);
    l->GetMainImage()->Independ();
    // A half transparent red. Its alpha 0x80 is what the last check of this test finds again after
    // both conversions.
    static_cast<vex_uint32 *>(l->GetMainImage()->GetScanLineForWrite(0))[0] = 0x80FF0000;
    l->SetType(ltAddAlpha);
    // The argument names the form the pixels are in, and the layer's type the form they are to
    // take. The type is therefore set first: here alpha pixels become those of ltAddAlpha, as the
    // bitmap's own conversion makes them.
    l->ConvertType(dfAlpha);
    tNYXBaseBitmap expected(1, 1);
    expected.SetPoint(0, 0, 0x80FF0000);
    expected.ConvertAlphaToAddAlpha();
    EXPECT_EQ(l->GetMainImage()->GetPoint(0, 0), expected.GetPoint(0, 0));
    EXPECT_EQ(l->GetImageModified(), true);
    l->SetType(ltAlpha);
    // Pixels already in the form of the type have nothing to convert, and the call is refused
    // rather than ignored.
    EXPECT_EQ(ErrorOf([&] { l->ConvertType(dfAlpha); }), "指定されたレイヤタイプ変換はできません");
    l->ConvertType(dfAddAlpha);
    EXPECT_EQ(l->GetMainImage()->GetPoint(0, 0) >> 24, 0x80u);
}

TEST_F(LayerTreeTest, VisibilityOpacityAndTheirUpdates)
{
    tVEXNI_BaseLayer *parent = Make("q", Primary, 10, 10, 50, 50);
    tVEXNI_BaseLayer *l = Make("l", parent, 5, 5, 20, 20, false);
    EXPECT_FALSE(l->GetNodeVisible());
    EXPECT_EQ(parent->GetVisibleChildrenCount(), 0);
    // TakeUpdates also empties the list, so this call drops the updates caused by making the
    // layers.
    TakeUpdates();
    l->SetVisible(true);
    EXPECT_TRUE(l->GetNodeVisible());
    EXPECT_EQ(parent->GetVisibleChildrenCount(), 1);
    // Updates are in the primary layer's coordinates: 10 + 5 = 15 for the left and top edge, 15 +
    // 20 = 35 for the right and bottom.
    EXPECT_EQ(TakeUpdates(), "15,15,35,35");
    // Opacity 0 counts as hidden for the parent's count, and the area the layer leaves has to be
    // drawn again. Setting 0 a second time changes nothing and must cause no update.
    l->SetOpacity(0);
    EXPECT_EQ(parent->GetVisibleChildrenCount(), 0);
    EXPECT_EQ(TakeUpdates(), "15,15,35,35");
    l->SetOpacity(0);
    EXPECT_EQ(TakeUpdates(), "");
    parent->SetVisible(false);
    TakeUpdates();
    EXPECT_FALSE(l->GetNodeVisible());
    EXPECT_TRUE(l->IsAncestorsVisible() == false);
    // behind an invisible parent nothing reaches the screen
    l->SetOpacity(255);
    EXPECT_EQ(TakeUpdates(), "");
}

// The lines the log receives while f runs, without their time stamps.
std::vector<std::string> LoggedBy(const std::function<void()> &f)
{
    // The callback is a lambda without captures and cannot refer to lines directly. A static
    // variable needs no capture, so it carries the address of the current list.
    static std::vector<std::string> *sink;
    std::vector<std::string> lines;
    sink = &lines;
    NYXSetOnLogCallback([](const ttstr &line) {
        std::string s = U8(line);
        // Cuts the line after its first space, which ends the time stamp. Further spaces stay, so
        // the indentation that shows a layer's depth survives: a stamp followed by "  ch" leaves "
        // ch".
        const std::size_t space = s.find(' ');
        sink->push_back(space == std::string::npos ? s : s.substr(space + 1));
    });
    f();
    // Has to happen before the function returns, because sink points to a local list.
    NYXSetOnLogCallback(nullptr);
    return lines;
}

std::string Hex(const void *p)
{
    char buf[24];
    // Sixteen upper-case digits after 0x, as the dump writes addresses: 0x1A2B becomes
    // 0x0000000000001A2B. That is 18 characters and the terminator, which fit the 24 of buf.
    std::snprintf(buf, sizeof(buf), "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return buf;
}

TEST_F(LayerTreeTest, DumpLines)
{
    // Made without position or size, it is 32x32 and invisible; moved to 10,20, its far corner is
    // 42,52.
    tVEXNI_BaseLayer *ch = Make("ch", Primary);
    ch->SetPosition(10, 20);
    // The province image is what puts the single "p" before the type in this layer's line.
    ch->AllocateProvinceImage();
    tVEXNI_BaseLayer *un = Make("", Primary, 0, 0, 4, 3);
    // A type without a name, together with the empty layer name, covers both fallback words,
    // "<noname>" and "unknown".
    un->SetType(static_cast<tNYXLayerType>(30));
    const std::vector<std::string> lines = LoggedBy([&] { Primary->Dump(0); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "p (object " + Hex(Primary->GetOwnerNoAddRef()) + ") (native " + Hex(Primary) +
                            ") (0,0)-(200,200) (200x200) visible index=0 ltOpaque");
    EXPECT_EQ(lines[1], "  ch (object " + Hex(ch->GetOwnerNoAddRef()) + ") (native " + Hex(ch) +
                            ") (10,20)-(42,52) (32x32) invisible index=0 p ltAlpha");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("  <noname> \\(object 0x[0-9A-F]{16}\\) \\(native 0x[0-9A-F]{16}\\) "
                                                      "\\(0,0\\)-\\(4,3\\) \\(4x3\\) visible index=1 unknown")))
        << lines[2];
    // the manager's table and the device print the same tree
    EXPECT_EQ(LoggedBy([&] { Device()->LogLayerTrees(); }), lines);
    // The names have no "lt"; the dump puts it before a known name, as in ltOpaque, but not before
    // "unknown".
    EXPECT_STREQ(NYXGetLayerTypeName(ltPsNormal), "PsNormal");
    EXPECT_STREQ(NYXGetLayerTypeName(-1), "unknown");
}

TEST(ActualColor, ScriptColoursToPixelColours)
{
    // The top byte decides. At 0 the colour passes through. From 0x01 to 0x7F red and blue change
    // places and the top byte is cleared: 0x01123456 gives 0x563412. From 0x80 on the low byte is
    // an index into the system colours: 0x80000018 is entry 24, and 0x80000019, one past the last,
    // gives black.
    struct tCase {
        vex_uint32 in, out;
    } cases[] = {
        {0x00123456, 0x00123456}, {0x00FFFFFF, 0x00FFFFFF}, {0x01123456, 0x00563412}, {0x7F0000FF, 0x00FF0000},
        {0x1FFFFFFF, 0x00FFFFFF}, {0x80000005, 0x00FFFFFF}, {0x80000001, 0x003A6EA5}, {0x80000018, 0x00FFFFE1},
        {0x80000019, 0x00000000}, {0x800000FF, 0x00000000}, {0xFF000000, 0x00D4D0C8},
    };
    for (const tCase &k : cases) EXPECT_EQ(NYXToActualColor(k.in), k.out) << std::hex << k.in;
    // Position n is the colour expected for 0x80000000 + n, so the order of this table is part of
    // the test.
    const vex_uint32 system[25] = {0xD4D0C8, 0x3A6EA5, 0x0A246A, 0x808080, 0xD4D0C8, 0xFFFFFF, 0x000000,
                                   0x000000, 0x000000, 0xFFFFFF, 0xD4D0C8, 0xD4D0C8, 0x808080, 0x0A246A,
                                   0xFFFFFF, 0xD4D0C8, 0x808080, 0x808080, 0x000000, 0xD4D0C8, 0xFFFFFF,
                                   0x404040, 0xD4D0C8, 0x000000, 0xFFFFE1};
    for (vex_uint32 n = 0; n < 25; n++) EXPECT_EQ(NYXToActualColor(0x80000000 + n), system[n]) << n;
    // The way back clears the top byte and does not swap red and blue.
    EXPECT_EQ(NYXFromActualColor(0xFF123456), 0x00123456u);
}

} // namespace
