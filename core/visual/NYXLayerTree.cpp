// Layers: lifecycle, the tree (parent, children, exchange), sibling order, visibility, opacity, type and
// the tree dump.
#include "NYXLayerIntf.h"
#include "NYXFontClass.h"

#include "NYXEventIntf.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXStartupSettings.h"
#include "VEXArray.h"
#include "NYXLayerManager.h"
#include "NYXLayerTypeFacts.h"
#include "NYXTempBitmaps.h"
#include "NYXWindowIntf.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The source name that internal errors of layers report.
const vex_char *const LayerModuleName = u"core/visual/LayerIntf";

// Sixteen zero-padded digits give the same width on 32-bit and 64-bit builds. With "0x" and the
// terminator that takes 19 of the 24 bytes.
ttstr PointerText(const void *p)
{
    char buf[24];
    std::snprintf(buf, sizeof(buf), "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(p)));
    return ttstr(buf);
}

} // namespace

// The class is registered on the first call and the ID is kept in a function-local static, so
// later calls return the same value without registering again.
vex_int32 NYXGetLayerClassID()
{
    static const vex_int32 id = VEXRegisterNativeClass(u"Layer");
    return id;
}

// A value missing from the type table falls back to ltOpaque, so callers need no error path.
tNYXLayerType NYXGetBlendTypeOfLayerType(tNYXLayerType type)
{
    const tNYXLayerTypeFacts *facts = NYXFindLayerType(type);
    return facts ? facts->BlendType : ltOpaque;
}

const char *NYXGetLayerTypeName(vex_int type)
{
    const tNYXLayerTypeFacts *facts = NYXFindLayerType(type);
    return facts ? facts->Name : "unknown";
}

// --- Lifecycle -----------------------------------------------------------------------------------------

tVEXNI_BaseLayer::tVEXNI_BaseLayer()
{
    HoldAlpha = NYXDefaultHoldAlpha;
    // The shared holder is referenced before its empty bitmap is used to build MainImage. The
    // destructor gives this reference back as its last step, after the images are deleted.
    tNYXTempBitmapHolder::AddRef();
    MainImage = new tNYXBaseBitmap(tNYXTempBitmapHolder::Get()->GetEmptyBitmap());
    FontChanged = true;
    ResetClip();
    ImageModified = true;
    Font = MainImage->GetFont();
    // Face and DisplayType together decide DrawFace, so it is worked out here once instead of
    // being left unset until the first type change.
    UpdateDrawFace();
}

// Also covers a layer that never went through Invalidate. After Invalidate, Manager, FontObject
// and ChildrenArray are null and the hook flag is false, so those steps are skipped and nothing is
// released twice.
tVEXNI_BaseLayer::~tVEXNI_BaseLayer()
{
    if (CompactHookRegistered) NYXRemoveCompactEventHook(this);
    NYXDetachFontsFromLayer(this);
    delete MainImage;
    delete ProvinceImage;
    delete CacheBitmap;
    WindowObject.Release();
    if (ChildrenArray) ChildrenArray->Release();
    ArrayClearMethod.Release();
    if (FontObject) FontObject->Release();
    if (Manager) Manager->Release();
    tNYXTempBitmapHolder::Release();
}

// Takes the window and the parent. A void or null parent makes this layer the primary of a new
// manager; an object that is not a layer throws instead of being treated as no parent.
vex_int32 tVEXNI_BaseLayer::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner)
{
    if (numparams < 2) return VEX_STATUS_BAD_PARAM_COUNT;
    Owner = owner;
    const tVEXVariantClosure &wclo = params[0]->AsObjectClosureNoAddRef();
    auto *window = VEXGetNativeInstanceOf<tVEXNI_BaseWindow>(VEXClosureTarget(wclo), VEXRegisterNativeClass(u"Window"));
    if (!window) NYXThrowExceptionMessage(NYXSpecifyWindow);
    tVEXNI_BaseLayer *parent = nullptr;
    if (params[1]->Type() != VEX_TYPE_VOID) {
        iVEXDispatch2 *pobj = VEXClosureTarget(params[1]->AsObjectClosureNoAddRef());
        if (pobj) {
            parent = VEXGetNativeInstanceOf<tVEXNI_BaseLayer>(pobj, NYXGetLayerClassID());
            if (!parent) NYXThrowExceptionMessage(NYXSpecifyLayer);
        }
    }
    ConstructLayer(window, parent, owner);
    // the window object as given (both halves referenced), in place of the one ConstructLayer took
    WindowObject.Release();
    WindowObject = wclo;
    WindowObject.AddRef();
    return VEX_STATUS_OK;
}

// Joins an existing tree or starts a new one. With a parent the layer shares the parent's manager
// and holds its own reference to it; without one it creates a manager, becomes its primary and
// registers the manager with the window.
void tVEXNI_BaseLayer::ConstructLayer(tVEXNI_BaseWindow *window, tVEXNI_BaseLayer *parent, iVEXDispatch2 *owner)
{
    Owner = owner;
    if (parent) {
        // Must come before SetParent, which refuses a parent whose manager differs from this
        // layer's. With Manager still null, the call would throw.
        Manager = parent->Manager;
        if (Manager) Manager->AddRef();
        SetParent(parent);
    } else {
        Manager = new tNYXLayerManager(window);
        Manager->BindPrimary(this);
        window->RegisterLayerManager(Manager->GetInterface());
        Type = DisplayType = ltOpaque;
        SetNeutralColor(0xFFFFFFFF);
        UpdateDrawFace();
        HitThreshold = 0;
    }
    WindowObject.Release();
    WindowObject = tVEXVariantClosure(window->GetOwnerObject(), nullptr); // the reference comes with it
}

// Takes the layer out of its tree and drops what it holds, in an order that matters: the manager
// is told first, while still reachable, then the children are parted, then the fonts, images,
// cache and script objects go.
void tVEXNI_BaseLayer::Invalidate()
{
    Shutdown = true;
    InvalidateTransitions();
    if (Owner) NYXCancelSourceEvents(Owner);
    // The primary is unbound and the manager unregistered from the window first, so that the
    // window no longer reaches this tree through the manager while it is taken apart.
    if (Manager && IsPrimary()) {
        Manager->UnbindPrimary();
        if (tVEXNI_BaseWindow *window = Manager->GetWindow()) window->UnregisterLayerManager(Manager->GetInterface());
    }
    // Parted while the manager is still known, so that it forgets the layer (focus, capture, the layer
    // under the mouse, a modal entry) before the layer goes away. A layer whose parent went first is out
    // of the tree already, but its manager may still remember it (made modal or focused since).
    if (Parent)
        Part();
    else if (Manager && !IsPrimary())
        Manager->NotifyLayerGone(this);
    // The field is cleared but the local pointer keeps the reference until the children are
    // parted. From here RemoveChild and NotifyChildrenChanged skip this layer's manager, which is
    // why InvalidateLayerList is called by hand below.
    tNYXLayerManager *manager = Manager;
    Manager = nullptr;
    // The children are only parted, not invalidated. Each one keeps its own manager reference, so
    // its Part can still notify the manager.
    ForEachChild([](tVEXNI_BaseLayer *child) { child->Part(); });
    ChildrenArrayValid = false;
    OrderIndicesValid = false;
    if (manager) {
        manager->InvalidateLayerList();
        manager->Release();
    }
    NYXInvalidateFontsOfLayer(this);
    if (FontObject) {
        FontObject->InvalidateMember(0, nullptr, nullptr, FontObject);
        FontObject->Release();
        FontObject = nullptr;
    }
    DeallocateImages();
    FreeCache();
    WindowObject.Release();
    WindowObject = tVEXVariantClosure();
    ReleaseChildrenArray();
    if (CompactHookRegistered) {
        NYXRemoveCompactEventHook(this);
        CompactHookRegistered = false;
    }
    // Cancelled a second time because the steps since the first call may have posted further
    // events for this owner.
    if (Owner) NYXCancelSourceEvents(Owner);
    tVEXNativeInstance::Invalidate();
}

// The cache goes only at level 10 or above, and only when CacheEnableCount is zero, so a cache
// that is still enabled survives compaction.
void tVEXNI_BaseLayer::OnCompact(vex_int level)
{
    if (level >= 10 && CacheEnableCount == 0 && CacheBitmap) FreeCache();
}

// The flag keeps the hook to one registration however often this is called. Invalidate and the
// destructor read the same flag to decide whether there is a hook to remove.
void tVEXNI_BaseLayer::RegisterCompactHook()
{
    if (CompactHookRegistered) return;
    NYXAddCompactEventHook(this);
    CompactHookRegistered = true;
}

// Null once Invalidate has cleared Manager, so callers have to check the result.
tVEXNI_BaseWindow *tVEXNI_BaseLayer::GetWindow() const
{
    return Manager ? Manager->GetWindow() : nullptr;
}

bool tVEXNI_BaseLayer::IsPrimary() const
{
    return Manager && Manager->GetPrimaryLayer() == this;
}

// --- Parent and children -------------------------------------------------------------------------------

void tVEXNI_BaseLayer::SetParent(tVEXNI_BaseLayer *parent)
{
    // a descendant as parent would close a loop in the tree
    if (parent == this || (parent && parent->IsAncestor(this))) NYXThrowExceptionMessage(NYXCannotSetParentSelf);
    // Both checks run before Part, so a refused call leaves the layer where it was. Moving between
    // trees is refused because a layer keeps the manager it was constructed with.
    if (parent && parent->Manager != Manager) NYXThrowExceptionMessage(NYXCannotMoveToUnderOtherPrimaryLayer);
    // Passing the current parent again is not a no-op: the layer is parted and added anew, which
    // puts it last among its siblings. A null parent just detaches it.
    if (Parent) Part();
    Parent = parent;
    if (parent) parent->AddChild(this);
}

void tVEXNI_BaseLayer::Part()
{
    if (!Parent) return;
    Update(false); // the area it covered is drawn again
    // The manager hears of it while the layer is still linked to its parent. If the layer has no
    // manager of its own, the parent's is used.
    if (tNYXLayerManager *m = Manager ? Manager : Parent->Manager) m->NotifyLayerGone(this);
    Parent->RemoveChild(this);
    Parent = nullptr;
}

void tVEXNI_BaseLayer::AddChild(tVEXNI_BaseLayer *child)
{
    SetDrawCachesStale();
    if (Children.Find(child) < 0) Children.Add(child);
    // In absolute mode the list stays sorted by value, so a layer added at the end takes the value
    // of the previous last sibling plus one: after 10 and 40 it gets 41. An only child keeps the
    // value it had.
    if (AbsoluteOrderMode) {
        Children.Compact();
        const std::size_t count = Children.GetCount();
        if (count > 1) {
            auto *before = static_cast<tVEXNI_BaseLayer *>(Children.Get(count - 2));
            child->AbsoluteOrderIndex = before->GetAbsoluteOrderIndex() + 1;
        }
    }
    NotifyChildrenChanged();
}

void tVEXNI_BaseLayer::RemoveChild(tVEXNI_BaseLayer *child)
{
    // Skipped when this layer is itself being invalidated, since its Manager is already null by
    // then.
    if (Manager) Manager->NotifyLayerUnavailable(child);
    SetDrawCachesStale();
    Children.Remove(child);
    NotifyChildrenChanged();
}

// Walks up from the parent, so a layer is not its own ancestor. SetParent therefore tests for that
// case separately.
bool tVEXNI_BaseLayer::IsAncestor(const tVEXNI_BaseLayer *layer) const
{
    for (const tVEXNI_BaseLayer *p = Parent; p; p = p->Parent)
        if (p == layer) return true;
    return false;
}

// Finds the child of the given ancestor on the path down to this layer. For o > a > t,
// t->GetAncestorChild(o) is a; for a direct child it is the layer itself, and null if the ancestor
// is not above it.
tVEXNI_BaseLayer *tVEXNI_BaseLayer::GetAncestorChild(tVEXNI_BaseLayer *ancestor)
{
    for (tVEXNI_BaseLayer *c = this; c; c = c->Parent)
        if (c->Parent == ancestor) return c;
    return nullptr;
}

// A locked list is not compacted and may hold null slots, so the live entries are counted instead
// of taking the list's own size.
vex_int tVEXNI_BaseLayer::GetCount()
{
    if (!Children.IsLocked()) Children.Compact();
    vex_int n = 0;
    for (std::size_t i = 0; i < Children.GetCount(); i++)
        if (Children.Get(i)) n++;
    return n;
}

// The index counts live children only. For the slots A, null, B, index 1 is B; n advances only
// when the slot is not null. An index out of range gives null.
tVEXNI_BaseLayer *tVEXNI_BaseLayer::GetChildAt(vex_int index)
{
    if (!Children.IsLocked()) Children.Compact();
    vex_int n = 0;
    for (std::size_t i = 0; i < Children.GetCount(); i++) {
        auto *c = static_cast<tVEXNI_BaseLayer *>(Children.Get(i));
        if (c && n++ == index) return c;
    }
    return nullptr;
}

// Only marks things stale. The script array, the order indices and the manager's layer list are
// rebuilt when next asked for, so a run of changes costs one rebuild.
void tVEXNI_BaseLayer::NotifyChildrenChanged()
{
    ChildrenArrayValid = false;
    OrderIndicesValid = false;
    if (Manager) Manager->InvalidateLayerList();
}

// Minus one marks the count as unknown, as zero is a valid count. Needed after a change to a
// child's visibility, opacity, type or position as well as to the list itself.
void tVEXNI_BaseLayer::SetDrawCachesStale()
{
    VisibleChildrenCount = -1;
    DrawRegionsValid = false;
    if (Manager) Manager->SetExcludeRectsStale();
}

// A child with opacity 0 is not counted even if Visible is set. The result is kept until
// SetDrawCachesStale resets it, so code that changes either property must call that on the parent.
vex_int tVEXNI_BaseLayer::GetVisibleChildrenCount()
{
    if (VisibleChildrenCount < 0) {
        if (!Children.IsLocked()) Children.Compact();
        vex_int n = 0;
        for (std::size_t i = 0; i < Children.GetCount(); i++) {
            auto *c = static_cast<tVEXNI_BaseLayer *>(Children.Get(i));
            if (c && c->Visible && c->Opacity != 0) n++;
        }
        VisibleChildrenCount = n;
    }
    return VisibleChildrenCount;
}

void tVEXNI_BaseLayer::ReleaseChildrenArray()
{
    if (ChildrenArray) {
        ChildrenArray->Release();
        ChildrenArray = nullptr;
    }
    ArrayClearMethod.Release();
    ArrayClearMethod = tVEXVariantClosure();
    ChildrenArrayValid = false;
}

// The same array object is reused and refilled, so a script that kept it sees its contents change
// after the next refill. The layer owns the reference; a caller that wants to keep the array must
// add its own.
iVEXDispatch2 *tVEXNI_BaseLayer::GetChildrenArrayObjectNoAddRef()
{
    if (!ChildrenArray) {
        iVEXDispatch2 *array = VEXCreateArrayObject();
        tVEXVariant clear;
        if (array->GetMember(0, u"clear", nullptr, &clear, array) < 0 || clear.Type() != VEX_TYPE_OBJECT) {
            array->Release();
            NYXThrowExceptionMessage(NYXInternalError, ttstr(LayerModuleName), 616);
        }
        // Stored only once its clear method is known, so a failure above leaves ChildrenArray null
        // and the next call starts over.
        ChildrenArray = array;
        ArrayClearMethod = clear.AsObjectClosureNoAddRef();
        // The local variant drops its reference at the end of this block, so the kept closure
        // needs one of its own.
        ArrayClearMethod.AddRef();
        ChildrenArrayValid = false;
    }
    if (!ChildrenArrayValid) {
        iVEXDispatch2 *self = ArrayClearMethod.ObjThis ? ArrayClearMethod.ObjThis : ChildrenArray;
        ArrayClearMethod.Object->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, self);
        vex_int n = 0;
        ForEachChild([&](tVEXNI_BaseLayer *child) {
            tVEXVariant v(child->Owner, child->Owner);
            ChildrenArray->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER, n++, &v, ChildrenArray);
        });
        ChildrenArrayValid = true;
    }
    return ChildrenArray;
}

// --- Exchange ------------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::Exchange(tVEXNI_BaseLayer *target, bool alsochildren)
{
    tVEXNI_BaseLayer *const t = this, *const o = target;
    if (t == o || !o) return;
    // refused before anything moves: a half-done exchange would leave both layers out of their trees
    if (t->Manager != o->Manager) NYXThrowExceptionMessage(NYXCannotMoveToUnderOtherPrimaryLayer);

    // A: o's child on the way down to t; B: t's child on the way down to o.
    const bool oAboveT = t->IsAncestor(o), tAboveO = o->IsAncestor(t);
    tVEXNI_BaseLayer *const a = oAboveT ? t->GetAncestorChild(o) : nullptr;
    tVEXNI_BaseLayer *const b = tAboveO ? o->GetAncestorChild(t) : nullptr;
    tVEXNI_BaseLayer *const tParent = t->Parent, *const oParent = o->Parent;
    const bool tPrimary = t->IsPrimary(), oPrimary = o->IsPrimary();
    const bool tParentAbs = tParent ? tParent->AbsoluteOrderMode : true;
    const bool oParentAbs = oParent ? oParent->AbsoluteOrderMode : true;
    // Modes and places are read before anything is parted, because a layer without a parent
    // reports order 0. A missing parent counts as absolute mode.
    const vex_int tOrder = t->GetAbsoluteOrderIndex(), oOrder = o->GetAbsoluteOrderIndex();
    tNYXLayerManager *const manager = t->Manager;

    // Unbound before the moves and bound to the other layer after them, so neither of the two is
    // the primary while they change places.
    if (manager && (tPrimary || oPrimary)) manager->UnbindPrimary();
    t->Part();
    o->Part();
    // The layer in between must be cut loose as well. For P > o > a > t, o is to go under a, and
    // SetParent would refuse that while a is still below o.
    if (a && a != t) a->Part();
    if (b && b != o) b->Part();

    struct tMoved {
        tVEXNI_BaseLayer *Layer;
        vex_int Order;
    };
    std::vector<tMoved> tChildren, oChildren;
    if (alsochildren) {
        // Collects the children first and parts them in a second loop, since parting changes the
        // list being walked. Their order values are read before that too. The in-between layer has
        // been parted already, so it is not among them.
        auto take = [](tVEXNI_BaseLayer *l, std::vector<tMoved> &out) {
            l->Children.Compact();
            for (std::size_t i = 0; i < l->Children.GetCount(); i++) {
                auto *c = static_cast<tVEXNI_BaseLayer *>(l->Children.Get(i));
                if (c) out.push_back({c, c->GetAbsoluteOrderIndex()});
            }
            for (const tMoved &m : out) m.Layer->Part();
        };
        take(t, tChildren);
        take(o, oChildren);
    }

    // For P > o > a > t, t goes under P and o under a; once a is put under t below, the result is
    // P > t > a > o. If t was directly under o, its old parent is o itself, so o goes under t
    // instead.
    if (oAboveT) {
        t->SetParent(oParent);
        o->SetParent(tParent == o ? t : tParent);
    } else if (tAboveO) {
        t->SetParent(oParent == t ? o : oParent);
        o->SetParent(tParent);
    } else {
        t->SetParent(oParent);
        o->SetParent(tParent);
    }

    if (alsochildren) {
        // Setting an absolute index switches the parent to absolute mode, so the values are
        // restored only if both layers already order that way. Otherwise the children simply keep
        // the sequence in which they were collected.
        const bool keepAbs = t->AbsoluteOrderMode && o->AbsoluteOrderMode;
        for (const tMoved &m : tChildren) m.Layer->SetParent(o);
        for (const tMoved &m : oChildren) m.Layer->SetParent(t);
        if (keepAbs) {
            for (const tMoved &m : tChildren) m.Layer->SetAbsoluteOrderIndex(m.Order);
            for (const tMoved &m : oChildren) m.Layer->SetAbsoluteOrderIndex(m.Order);
        }
    }

    if (a && a != t) a->SetParent(t);
    if (b && b != o) b->SetParent(o);

    if (manager) {
        if (tPrimary) manager->BindPrimary(o);
        if (oPrimary) manager->BindPrimary(t);
    }

    // order: two layers now side by side in index order swap their old places; otherwise each gets its
    // old value back where the new parent orders the same way as the old one
    if (t->Parent && t->Parent == o->Parent && !t->Parent->AbsoluteOrderMode && !tParentAbs && !oParentAbs) {
        // The lower place is filled first, so that the second move does not shift it. With t at 1
        // and o at 3 in w,t,x,o,y, the list is now w,x,y,t,o; o to 1 gives w,o,x,y,t and t to 3
        // gives w,o,x,t,y. The other way round, t would end at 4.
        if (tOrder >= oOrder) {
            t->SetOrderIndex(oOrder);
            o->SetOrderIndex(tOrder);
        } else {
            o->SetOrderIndex(tOrder);
            t->SetOrderIndex(oOrder);
        }
    } else {
        auto restore = [](tVEXNI_BaseLayer *l, bool oldAbs, vex_int order) {
            // A value from one ordering mode means nothing in the other, and setting it would also
            // switch the new parent's mode.
            if (!l->Parent || l->Parent->AbsoluteOrderMode != oldAbs) return;
            if (oldAbs)
                l->SetAbsoluteOrderIndex(order);
            else
                l->SetOrderIndex(order);
        };
        restore(t, tParentAbs, tOrder);
        restore(o, oParentAbs, oOrder);
    }
}

// --- Order ---------------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::RecreateOrderIndex()
{
    vex_int n = 0;
    for (std::size_t i = 0; i < Children.GetCount(); i++)
        if (auto *c = static_cast<tVEXNI_BaseLayer *>(Children.Get(i))) c->OrderIndex = n++;
    OrderIndicesValid = true;
}

// Read from the number the parent last assigned, after renumbering if the list has changed. A
// layer without a parent reports 0.
vex_int tVEXNI_BaseLayer::GetOrderIndex()
{
    if (!Parent) return 0;
    if (!Parent->OrderIndicesValid) Parent->RecreateOrderIndex();
    return OrderIndex;
}

// Both arguments are places in the compacted list. Only siblings between them change sides with
// the moved layer, so just their overlaps with it are redrawn: for a move from 1 to 3, those at 2
// and 3.
void tVEXNI_BaseLayer::ChildChangeOrder(vex_int from, vex_int to)
{
    if (from == to) return;
    Children.Compact();
    auto *moved = static_cast<tVEXNI_BaseLayer *>(Children.Get(from));
    tNYXComplexRect region;
    const vex_int lo = std::min(from, to), hi = std::max(from, to);
    for (vex_int i = lo; i <= hi; i++) {
        if (i == from) continue;
        auto *c = static_cast<tVEXNI_BaseLayer *>(Children.Get(i));
        tNYXRect overlap;
        if (c && NYXIntersectRect(&overlap, moved->Rect, c->Rect)) region.Or(overlap);
    }
    Children.Move(from, to);
    if (!region.IsEmpty()) UpdateByRegion(region);
    NotifyChildrenChanged();
}

// Switches the parent back to index order, so the siblings' absolute values are no longer used.
// The index is clamped: among five children, 9 becomes 4 and -3 becomes 0.
void tVEXNI_BaseLayer::SetOrderIndex(vex_int index)
{
    if (!Parent) NYXThrowExceptionMessage(NYXCannotMovePrimaryOrSiblingless);
    Parent->AbsoluteOrderMode = false;
    Parent->Children.Compact();
    const vex_int count = static_cast<vex_int>(Parent->Children.GetCount());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    index = std::clamp(index, 0, std::max(count - 1, 0));
    Parent->ChildChangeOrder(GetOrderIndex(), index);
    Parent->SetDrawCachesStale();
}

void tVEXNI_BaseLayer::BringToBack()
{
    SetOrderIndex(0);
}

void tVEXNI_BaseLayer::BringToFront()
{
    // Tested here as well as in SetOrderIndex, because Parent is used to work out the argument.
    if (!Parent) NYXThrowExceptionMessage(NYXCannotMovePrimaryOrSiblingless);
    SetOrderIndex(Parent->GetCount() - 1);
}

void tVEXNI_BaseLayer::MoveBefore(tVEXNI_BaseLayer *sibling)
{
    MoveNextTo(sibling, true);
}

void tVEXNI_BaseLayer::MoveBehind(tVEXNI_BaseLayer *sibling)
{
    MoveNextTo(sibling, false);
}

// Puts this layer directly in front of the sibling or directly behind it. Both must have the same
// parent, and the parent is switched to index order.
void tVEXNI_BaseLayer::MoveNextTo(tVEXNI_BaseLayer *sibling, bool before)
{
    if (Parent) Parent->AbsoluteOrderMode = false;
    if (!Parent || Parent->GetCount() <= 1) NYXThrowExceptionMessage(NYXCannotMovePrimaryOrSiblingless);
    if (sibling == this || !sibling || sibling->Parent != Parent)
        NYXThrowExceptionMessage(NYXCannotMoveNextToSelfOrNotSiblings);
    const vex_int a = GetOrderIndex(), b = sibling->GetOrderIndex();
    // Taking the layer out shifts later siblings down by one. From 4 in front of a sibling at 1,
    // the target is 2. From 0 in front of one at 3, that sibling drops to 2, so the target is 3;
    // behind it, the target is 2 and the sibling ends at 3 again.
    if (before)
        Parent->ChildChangeOrder(a, a >= b ? b + 1 : b); // one place in front of the sibling
    else
        Parent->ChildChangeOrder(a, a < b ? b - 1 : b); // one place behind it
    // ChildChangeOrder refreshes the order data but not the draw caches, which depend on the
    // stacking too.
    Parent->SetDrawCachesStale();
}

vex_int tVEXNI_BaseLayer::GetAbsoluteOrderIndex()
{
    if (!Parent) return 0;
    if (Parent->AbsoluteOrderMode) return AbsoluteOrderIndex;
    return GetOrderIndex();
}

// Switching on seeds the values from the present order, 0, 1, 2 and so on, so no layer moves.
// Switching off needs no work, because the list itself already holds the order.
void tVEXNI_BaseLayer::SetAbsoluteOrderMode(bool on)
{
    if (AbsoluteOrderMode == on) return;
    AbsoluteOrderMode = on;
    if (on) {
        ForEachChild([](tVEXNI_BaseLayer *child) { child->AbsoluteOrderIndex = child->GetOrderIndex(); });
    }
}

// Keeps the siblings sorted by ascending value, and places this layer ahead of others with the
// same value. The parent is switched to absolute mode if it was not in it.
void tVEXNI_BaseLayer::SetAbsoluteOrderIndex(vex_int value)
{
    if (!Parent) NYXThrowExceptionMessage(NYXCannotMovePrimaryOrSiblingless);
    Parent->SetAbsoluteOrderMode(true);
    Parent->Children.Compact();
    // the place before the first sibling whose value is equal or greater
    vex_int n = 0;
    for (std::size_t i = 0; i < Parent->Children.GetCount(); i++) {
        auto *c = static_cast<tVEXNI_BaseLayer *>(Parent->Children.Get(i));
        if (!c) continue;
        if (c->AbsoluteOrderIndex >= value) break;
        n++;
    }
    const vex_int a = GetOrderIndex();
    // The scan counts this layer as well when its old value is lower, hence the minus one. For 10,
    // 20, 30, changing 10 to 25 gives n = 2 and a target of 1, so the order is 20, 25, 30.
    // Changing 30 to 15 gives n = 1, used as it is.
    Parent->ChildChangeOrder(a, a < n ? n - 1 : n);
    // Stored after the search, which relies on the old values still being in sorted order.
    AbsoluteOrderIndex = value;
    Parent->SetDrawCachesStale();
}

vex_int tVEXNI_BaseLayer::GetTreeIndex()
{
    if (!Manager) return 0;
    // Called for its effect on TreeIndex; the returned list is not needed here.
    Manager->GetAllLayers();
    return TreeIndex;
}

// Numbers the tree depth first, a parent before its children. A root with children A and B, where
// A has a child C, gives root 0, A 1, C 2, B 3. With a counter from 0 and an empty list, TreeIndex
// is also the position in the list.
void tVEXNI_BaseLayer::BuildTreeList(vex_int &counter, std::vector<tVEXNI_BaseLayer *> &list)
{
    TreeIndex = counter++;
    list.push_back(this);
    ForEachChild([&](tVEXNI_BaseLayer *child) { child->BuildTreeList(counter, list); });
}

tVEXNI_BaseLayer *tVEXNI_BaseLayer::GetPrevInTree(bool loop)
{
    if (!Manager) return nullptr;
    const std::vector<tVEXNI_BaseLayer *> &all = Manager->GetAllLayers();
    const vex_int n = static_cast<vex_int>(all.size());
    // A layer that has left the tree can still carry its old TreeIndex, so the entry at that place
    // must be this very layer before its neighbours are used.
    if (n == 0 || TreeIndex < 0 || TreeIndex >= n || all[TreeIndex] != this) return nullptr;
    if (TreeIndex == 0) return loop ? all[n - 1] : nullptr;
    return all[TreeIndex - 1];
}

tVEXNI_BaseLayer *tVEXNI_BaseLayer::GetNextInTree(bool loop)
{
    if (!Manager) return nullptr;
    const std::vector<tVEXNI_BaseLayer *> &all = Manager->GetAllLayers();
    const vex_int n = static_cast<vex_int>(all.size());
    if (n == 0 || TreeIndex < 0 || TreeIndex >= n || all[TreeIndex] != this) return nullptr;
    // With loop set, the last layer wraps round to the first; in a tree of one layer the result is
    // the layer itself.
    if (TreeIndex == n - 1) return loop ? all[0] : nullptr;
    return all[TreeIndex + 1];
}

// --- Visibility, opacity, type -------------------------------------------------------------------------

void tVEXNI_BaseLayer::SetVisible(bool visible)
{
    if (Visible == visible) return;
    if (!visible && IsPrimary()) NYXThrowExceptionMessage(NYXCannotSetPrimaryInvisible);
    // The update runs before hiding but after showing, so in both cases it is requested while the
    // layer is marked visible.
    if (!visible) Update(false);
    Visible = visible;
    if (visible) Update(false);
    if (Parent) Parent->SetDrawCachesStale();
    // Sent only after the flag is cleared, so the manager already finds the layer hidden when it
    // reacts.
    if (!visible && Manager) Manager->NotifyLayerUnavailable(this);
}

bool tVEXNI_BaseLayer::IsAncestorsVisible() const
{
    for (const tVEXNI_BaseLayer *p = Parent; p; p = p->Parent)
        if (!p->Visible) return false;
    return true;
}

// Opacity plays no part here: a fully transparent layer still counts as visible if the flags up to
// the root are set.
bool tVEXNI_BaseLayer::GetNodeVisible() const
{
    return Visible && IsAncestorsVisible();
}

void tVEXNI_BaseLayer::SetOpacity(vex_int opacity)
{
    if (Opacity == opacity) return;
    // The primary has to stay at 255, just as it cannot be hidden.
    if (opacity != 255 && IsPrimary()) NYXThrowExceptionMessage(NYXCannotSetPrimaryInvisible);
    Opacity = opacity;
    if (Parent) Parent->SetDrawCachesStale();
    // a layer without an image passes its children straight through only at full opacity
    DrawRegionsValid = false;
    Update(false);
}

void tVEXNI_BaseLayer::SetType(tNYXLayerType type)
{
    if (Type == type) return;
    Type = type;
    // a value that is no layer type changes nothing else
    if (const tNYXLayerTypeFacts *facts = NYXFindLayerType(type)) {
        SetNeutralColor(facts->NeutralColor);
        if (facts->HasImage) {
            DisplayType = type;
            CanHaveImage = true;
            // Coming from a type without an image there is no bitmap left, so a new one is made;
            // otherwise the present image is kept.
            if (!MainImage) AllocateImage();
        } else {
            // Types without an image are shown as ltBinder whatever Type says, and their images
            // are freed, so the old pixels do not come back when the type is changed again.
            DisplayType = ltBinder;
            CanHaveImage = false;
            DeallocateImages();
        }
    }
    // Must follow the change of DisplayType, from which an automatic face is derived.
    for (tVEXNI_BaseLayer *l = this; l; l = l->Parent) l->UpdateDrawFace();
    DrawRegionsValid = false;
    // the parent's draw regions and the covers depend on the type of its children
    if (Parent) Parent->SetDrawCachesStale();
    Update(false);
}

void tVEXNI_BaseLayer::SetFace(tNYXDrawFace face)
{
    Face = face;
    UpdateDrawFace();
}

// An explicit Face wins; dfAuto follows DisplayType. Code that changes either one has to call this
// again, or DrawFace stays behind.
void tVEXNI_BaseLayer::UpdateDrawFace()
{
    if (Face != dfAuto) {
        DrawFace = Face;
        return;
    }
    DrawFace = NYXGetLayerTypeFace(DisplayType);
}

// DrawFace is the target and the argument names the form the pixels are in now, so the type or
// face is set first and the image converted after. Only the two directions between dfAlpha and
// dfAddAlpha are accepted; equal forms throw as well.
void tVEXNI_BaseLayer::ConvertType(tNYXDrawFace from)
{
    if (!MainImage) NYXThrowExceptionMessage(NYXNotDrawableLayerType);
    if (DrawFace == dfAddAlpha && from == dfAlpha)
        MainImage->ConvertAlphaToAddAlpha();
    else if (DrawFace == dfAlpha && from == dfAddAlpha)
        MainImage->ConvertAddAlphaToAlpha();
    else
        NYXThrowExceptionMessage(NYXCannotConvertLayerTypeUsingGivenDirection);
    ImageModified = true;
    Update(false);
}

// --- Dump ----------------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::Dump(vex_int depth)
{
    std::string line(static_cast<std::size_t>(std::max(depth, 0)) * 2, ' ');
    ttstr text(line.c_str());
    text += Name.IsEmpty() ? ttstr(u"<noname>") : Name;
    text += ttstr(u" (object ") + PointerText(Owner) + u")";
    text += ttstr(u" (native ") + PointerText(this) + u")";
    // Seven 32-bit numbers of up to 11 characters plus 29 of fixed text come to 106, so the line
    // fits with its terminator.
    char buf[128];
    std::snprintf(buf, sizeof(buf), " (%d,%d)-(%d,%d) (%dx%d) %s index=%d", Rect.left, Rect.top, Rect.right,
                  Rect.bottom, GetWidth(), GetHeight(), Visible ? "visible" : "invisible", GetAbsoluteOrderIndex());
    text += ttstr(buf);
    if (ProvinceImage) text += u" p";
    text += u" ";
    text += ttstr(NYXGetLayerTypeName(Type));
    NYXAddLog(text);
    ForEachChild([&](tVEXNI_BaseLayer *child) { child->Dump(depth + 1); });
}
