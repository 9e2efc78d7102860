/*
 * Gives scripts trees of menu items and applies each change to a matching tree of platform items.
 * The base part holds the script-side links, the references and the delivery of clicks; the
 * derived part works on the platform item first and then updates the child list. A click runs from
 * the platform item's OnClick through a queued input event to FireClick, which posts onClick to
 * the script object; the native onClick method calls the action owner. Script calls enter through
 * a member table whose adapters turn objthis into the native item. The class object must exist
 * before items do, because its constructor registers the class ID used by the lookups.
 */
#include "NYXMenuItem.h"

#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "VEXArray.h"
#include "VEXCommandLineHost.h"
#include "NYXLayerClass.h"
#include "NYXMenuItemTree.h"
#include "NYXVisualFormHooks.h"
#include "NYXWindow.h"
#include "NYXWindowIntf.h"

#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// Stays -1 until the first class object is constructed; later class objects reuse the value.
vex_int32 MenuItemClassID = -1;

// Holds the item as a plain pointer and casts it back on delivery, so the item must outlive the
// queued event. That is why both Invalidate and the destructor cancel the item's input events.
class tNYXOnMenuItemClickInputEvent : public tNYXBaseInputEvent
{
public:
    explicit tNYXOnMenuItemClickInputEvent(tVEXNI_BaseMenuItem *item) : tNYXBaseInputEvent(item, ClassTag()) {}
    void Deliver() override { static_cast<tVEXNI_BaseMenuItem *>(GetOwner())->FireClick(); }
    static vex_uint32 ClassTag()
    {
        // Drawn once on first use, so all click events carry the same tag.
        static const vex_uint32 tag = NYXNewInputEventTag();
        return tag;
    }
};

// The null member name addresses the object itself instead of one of its members.
void InvalidateObject(iVEXDispatch2 *obj)
{
    if (obj)
        obj->InvalidateMember(0, nullptr, nullptr, obj);
}

} // namespace

// --- Base part ------------------------------------------------------------------------------------------

tVEXNI_BaseMenuItem::~tVEXNI_BaseMenuItem()
{
    // Covers an item that is destroyed without having been invalidated: a click still queued would
    // otherwise be delivered to freed memory.
    NYXCancelInputEvents(this);
}

// The type of the second argument decides the kind of item: an object makes the root of a window
// and must be a Window, and a null object raises the same error as a wrong one. Any other type is
// left to the derived class, which takes it as the caption.
vex_int32 tVEXNI_BaseMenuItem::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    tVEXVariantClosure action = params[0]->AsObjectClosure(); // references on both
    // Stored without another AddRef: the references taken above pass to the field, and Invalidate
    // gives them back.
    ActionOwner = action;
    // Kept without a reference, unlike the action owner and the window object.
    Owner = owner;
    if (numparams >= 2 && params[1]->Type() == VEX_TYPE_OBJECT) {
        iVEXDispatch2 *obj = params[1]->AsObjectNoAddRef();
        tVEXNI_BaseWindow *window =
            obj ? VEXGetNativeInstanceOf<tVEXNI_BaseWindow>(obj, NYXGetWindowClassID()) : nullptr;
        if (!window)
            NYXThrowExceptionMessage(NYXSpecifyWindow);
        OwnerWindow = window;
        WindowObject = obj; // keeps the window's native part while this item refers to it
        WindowObject->AddRef();
    }
    return VEX_STATUS_OK;
}

// Cuts all links of the item: queued events, children, window, children array and action owner.
// Released fields are cleared straight away, so a second run finds nothing left to release.
void tVEXNI_BaseMenuItem::Invalidate()
{
    NYXCancelSourceEvents(Owner);
    NYXCancelInputEvents(this);
    // Works on a copy because the loop takes entries out of ChildItems, and invalidating a child
    // can run other code that reaches the list.
    std::vector<tVEXNI_BaseMenuItem *> children;
    ChildItems.ForEach([&](void *p) { children.push_back(static_cast<tVEXNI_BaseMenuItem *>(p)); });
    for (tVEXNI_BaseMenuItem *child : children) {
        // The child is unlinked before it is invalidated, so whatever runs during its invalidation
        // already sees it without a parent.
        ChildItems.Remove(child);
        // Read while the child surely exists; the release below returns the reference that
        // AddChildItem took on this object.
        iVEXDispatch2 *obj = child->Owner;
        child->ParentItem = nullptr;
        InvalidateObject(obj); // the whole subtree, depth first
        if (obj)
            obj->Release(); // the child may be gone from here on
    }
    ChildItems.Compact();
    OwnerWindow = nullptr;
    if (WindowObject) {
        WindowObject->Release();
        WindowObject = nullptr;
    }
    ParentItem = nullptr;
    if (ChildrenArray) {
        ChildrenArray->Release();
        ChildrenArray = nullptr;
    }
    ChildrenArrayClear.Release();
    ChildrenArrayClear = tVEXVariantClosure{};
    ActionOwner.Release();
    ActionOwner = tVEXVariantClosure{};
    tVEXNativeInstance::Invalidate();
}

// An item without a parent is its own root. The walk ends because CheckNewChild lets no cycle
// arise.
tVEXNI_BaseMenuItem *tVEXNI_BaseMenuItem::GetRootItem()
{
    tVEXNI_BaseMenuItem *i = this;
    while (i->ParentItem)
        i = i->ParentItem;
    return i;
}

// The search starts with the item itself. In a free tree no item has a window, so the result is
// null and FireClick drops the click.
tVEXNI_BaseWindow *tVEXNI_BaseMenuItem::GetTreeWindow()
{
    for (tVEXNI_BaseMenuItem *i = this; i; i = i->ParentItem)
        if (i->OwnerWindow)
            return i->OwnerWindow;
    return nullptr;
}

// A child that already belongs to this item passes, which lets Insert move it. With A above B
// above C, adding A to C walks C, B, A, meets the child at A and raises the error.
void tVEXNI_BaseMenuItem::CheckNewChild(tVEXNI_BaseMenuItem *child)
{
    bool bad = !child || child->OwnerWindow || (child->ParentItem && child->ParentItem != this);
    for (tVEXNI_BaseMenuItem *i = this; i && !bad; i = i->ParentItem)
        bad = i == child; // the item itself or an ancestor: the tree would become a cycle
    if (bad)
        NYXThrowExceptionMessage(NYXInvalidParam);
}

// Adding a present child changes nothing, so one reference is held per child however often it is
// added. RemoveChildItem or Invalidate returns that reference.
void tVEXNI_BaseMenuItem::AddChildItem(tVEXNI_BaseMenuItem *child)
{
    if (ChildItems.Find(child) >= 0)
        return;
    ChildItems.Add(child);
    ChildrenArrayValid = false;
    if (child->Owner)
        child->Owner->AddRef();
    child->ParentItem = this;
}

// The release comes last because it may destroy the child; its parent link has to be cleared
// before that.
void tVEXNI_BaseMenuItem::RemoveChildItem(tVEXNI_BaseMenuItem *child)
{
    if (!ChildItems.Remove(child))
        return;
    ChildrenArrayValid = false;
    child->ParentItem = nullptr;
    if (child->Owner)
        child->Owner->Release();
}

// The same array object is returned each time and refilled only when a change has marked it stale.
// A script that kept the array therefore sees a change only after the children are asked for
// again.
iVEXDispatch2 *tVEXNI_BaseMenuItem::GetChildrenArrayNoAddRef()
{
    if (!ChildrenArray) {
        iVEXDispatch2 *array = VEXCreateArrayObject();
        tVEXVariant clear;
        if (array->GetMember(0, u"clear", nullptr, &clear, array) < 0 || clear.Type() != VEX_TYPE_OBJECT) {
            array->Release();
            NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/visual/MenuItemIntf"), 160);
        }
        ChildrenArray = array;
        // The local variant drops its own reference at the end of the block, so the stored closure
        // needs one for itself.
        ChildrenArrayClear = clear.AsObjectClosureNoAddRef();
        ChildrenArrayClear.AddRef();
        ChildrenArrayValid = false;
    }
    if (!ChildrenArrayValid) {
        // A method closure without a bound object is called on the array itself.
        iVEXDispatch2 *self = ChildrenArrayClear.ObjThis ? ChildrenArrayClear.ObjThis : ChildrenArray;
        ChildrenArrayClear.Object->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, self);
        // Counts the elements from 0. The array was just emptied, so each store has to create its
        // element, hence the create flag.
        vex_int n = 0;
        ChildItems.ForEach([&](void *p) {
            iVEXDispatch2 *obj = static_cast<tVEXNI_BaseMenuItem *>(p)->Owner;
            tVEXVariant v(obj, obj);
            ChildrenArray->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER, n++, &v, ChildrenArray);
        });
        // Set only after the last store: if a call above throws, the next request rebuilds the
        // array.
        ChildrenArrayValid = true;
    }
    return ChildrenArray;
}

// The conditions are tested at delivery and not when the click was queued, because the item may
// have been disabled, moved or invalidated in between.
void tVEXNI_BaseMenuItem::FireClick()
{
    if (!GetEnabledInclParents())
        return;
    tVEXNI_BaseWindow *window = GetTreeWindow();
    if (!window || !window->CanDeliverEvents() || !Owner)
        return;
    // Goes through the script object by event name instead of calling CallAction directly, so the
    // object's own onClick decides what happens.
    NYXPostEvent(Owner, Owner, ttstr(u"onClick"), 0, NYX_EPT_IMMEDIATE, 0, nullptr);
}

// Does nothing without an action owner, which is also the state after Invalidate. The value
// returned by the action goes to result.
void tVEXNI_BaseMenuItem::CallAction(tVEXVariant *result)
{
    if (!ActionOwner.Object || !Owner)
        return;
    iVEXDispatch2 *event = NYXCreateEventObject(u"onClick", Owner, Owner);
    tVEXVariant arg(event, event);
    // The variant holds its own reference to the event object, so the one from its creation can go
    // now.
    event->Release();
    tVEXVariant *args[] = {&arg};
    // the action owner may go while its action runs
    tVEXVariantClosure target = ActionOwner;
    target.AddRef();
    // An action owner given without a bound object serves as its own this.
    iVEXDispatch2 *self = target.ObjThis ? target.ObjThis : target.Object;
    try {
        target.Object->CallMember(0, u"action", nullptr, result, 1, args, self);
    } catch (...) {
        // The extra references are returned on this path too before the script's exception travels
        // on.
        target.Release();
        throw;
    }
    target.Release();
}

// --- Platform part --------------------------------------------------------------------------------------

tVEXNI_MenuItem::~tVEXNI_MenuItem()
{
    // Has nothing left to do after Invalidate; it matters for an item destroyed without it.
    ForgetPlatformItem();
}

// Null after Invalidate, and for a window's root while the hook supplies no item, so callers test
// the result before use.
tNYXPlatformMenuItem *tVEXNI_MenuItem::GetPlatformMenuItem() const
{
    if (PlatformMenuItem)
        return PlatformMenuItem;
    return OwnerWindow ? NYXVisualFormHooks.GetWindowMenuRootItem(OwnerWindow) : nullptr;
}

// The field is cleared before the delete, so nothing reached from the platform destructor can find
// the dying item here. OnClick goes first because it captures this object. The platform destructor
// itself unlinks the item from its parent and children.
void tVEXNI_MenuItem::ForgetPlatformItem()
{
    tNYXPlatformMenuItem *item = PlatformMenuItem;
    PlatformMenuItem = nullptr;
    if (item) {
        item->OnClick = nullptr;
        delete item;
    }
}

// A window's root gets no platform item of its own and returns early; it uses the one the hook
// looks up.
vex_int32 tVEXNI_MenuItem::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner)
{
    const vex_int32 status = tVEXNI_BaseMenuItem::Construct(numparams, params, owner);
    if (status < 0 || OwnerWindow)
        return status < 0 ? status : VEX_STATUS_OK;
    PlatformMenuItem = new tNYXPlatformMenuItem();
    // Captures this as a plain pointer; ForgetPlatformItem clears the callback before this object
    // goes.
    PlatformMenuItem->OnClick = [this] { PostClickEvent(); };
    // Has to follow the creation of the platform item, since SetCaption writes to both. The
    // argument is no object here: the base would have taken it as the window or raised an error.
    if (numparams >= 2)
        SetCaption(ttstr(*params[1]));
    return VEX_STATUS_OK;
}

// The base runs first, so the children give up their platform items while the one above them still
// exists.
void tVEXNI_MenuItem::Invalidate()
{
    tVEXNI_BaseMenuItem::Invalidate();
    ForgetPlatformItem();
}

// An item without a platform item counts as disabled.
bool tVEXNI_MenuItem::GetEnabledInclParents()
{
    tNYXPlatformMenuItem *p = GetPlatformMenuItem();
    return p && p->IsEnabledInclParents();
}

// The check comes first because it rejects a null child, which the next line would dereference. If
// either side lacks a platform item, neither tree is changed, so the two stay in step.
void tVEXNI_MenuItem::Add(tVEXNI_BaseMenuItem *child)
{
    CheckNewChild(child);
    tNYXPlatformMenuItem *p = GetPlatformMenuItem(), *c = static_cast<tVEXNI_MenuItem *>(child)->GetPlatformMenuItem();
    if (!p || !c)
        return;
    p->Add(c);
    AddChildItem(child);
}

// Places a new child or moves one that is already here.
void tVEXNI_MenuItem::Insert(tVEXNI_BaseMenuItem *child, vex_int index)
{
    CheckNewChild(child);
    tNYXPlatformMenuItem *p = GetPlatformMenuItem(), *c = static_cast<tVEXNI_MenuItem *>(child)->GetPlatformMenuItem();
    if (!p || !c)
        return;
    const bool present = p->IndexOf(c) >= 0;
    // A move takes the child out before putting it back, so it has one position fewer. With three
    // children a new item may go to 0..3, but one of the three only to 0..2.
    if (index < 0 || index > p->GetCount() - (present ? 1 : 0))
        NYXThrowExceptionMessage(NYXInvalidParam);
    // The platform Insert ignores an item that has a parent, so a present child has to be moved
    // through SetMenuIndex.
    if (present)
        c->SetMenuIndex(index);
    else
        p->Insert(index, c);
    AddChildItem(child);
}

void tVEXNI_MenuItem::Remove(tVEXNI_BaseMenuItem *child)
{
    tNYXPlatformMenuItem *p = GetPlatformMenuItem(), *c = static_cast<tVEXNI_MenuItem *>(child)->GetPlatformMenuItem();
    if (!p || !c)
        return;
    // Membership is judged by the platform tree; an item from elsewhere raises an error and both
    // trees stay as they were.
    if (p->IndexOf(c) < 0)
        NYXThrowExceptionMessage(NYXNotChildMenuItem);
    p->Remove(c);
    // Last step, as it drops the reference on the child and may destroy it.
    RemoveChildItem(child);
}

// The text is also kept in the script item, so it can be read back while there is no platform
// item.
void tVEXNI_MenuItem::SetCaption(const ttstr &caption)
{
    Caption = caption;
    if (tNYXPlatformMenuItem *p = GetPlatformMenuItem())
        p->Caption = caption;
}

bool tVEXNI_MenuItem::GetVisible()
{
    if (OwnerWindow)
        return NYXVisualFormHooks.GetWindowMenuBarVisible(OwnerWindow);
    return PlatformMenuItem && PlatformMenuItem->Visible;
}

// For a window's root this switches the whole menu bar and leaves the Visible flag of its platform
// item alone.
void tVEXNI_MenuItem::SetVisible(bool visible)
{
    if (OwnerWindow)
        NYXVisualFormHooks.SetWindowMenuBarVisible(OwnerWindow, visible);
    else if (PlatformMenuItem)
        PlatformMenuItem->Visible = visible;
}

vex_int tVEXNI_MenuItem::Popup(vex_uint32 flags, vex_int x, vex_int y)
{
    tNYXPlatformMenuItem *p = GetPlatformMenuItem();
    // CheckNewChild keeps an item with a window from becoming a child, so only the root of a tree
    // can have one.
    tVEXNI_BaseWindow *window = GetRootItem()->GetOwnerWindow();
    if (!p || !window)
        return 0;
    return NYXVisualFormHooks.TrackPopupMenu(window, p, flags, x, y);
}

// Only queues the click, so script code runs when the event is delivered and not inside the
// platform's callback.
void tVEXNI_MenuItem::PostClickEvent()
{
    NYXPostInputEvent(new tNYXOnMenuItemClickInputEvent(this), 0);
}

// --- Script class ---------------------------------------------------------------------------------------

namespace {

// Null when the object is not a MenuItem; the adapters below report that as a status code.
tVEXNI_MenuItem *Of(iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<tVEXNI_MenuItem>(objthis, MenuItemClassID);
}

// A missing object becomes a null of object type, not a void value.
tVEXVariant ObjectValue(iVEXDispatch2 *obj)
{
    return obj ? tVEXVariant(obj, obj) : tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr));
}

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(MenuItemClassID, numparams, params, objthis);
}

// The body is a template argument, so each instance is a plain function that fits the member
// table. Min is checked before the call, which lets a body read p[0] to p[Min - 1] untested;
// further arguments are ignored.
template <vex_int Min, void (*Body)(tVEXNI_MenuItem &, tVEXVariant *, tVEXVariant **)>
vex_int32 MethodOf(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_MenuItem *ni = Of(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < Min)
        return VEX_STATUS_BAD_PARAM_COUNT;
    Body(*ni, result, params);
    return VEX_STATUS_OK;
}

void AddBody(tVEXNI_MenuItem &ni, tVEXVariant *, tVEXVariant **p)
{
    ni.Add(NYXGetMenuItemNativeInstance(*p[0]));
}
void InsertBody(tVEXNI_MenuItem &ni, tVEXVariant *, tVEXVariant **p)
{
    // Resolved in its own statement because C++ leaves the order of evaluating arguments open; a
    // wrong child is thus reported before the index is converted.
    tVEXNI_MenuItem *child = NYXGetMenuItemNativeInstance(*p[0]);
    ni.Insert(child, NYXArgInt(*p[1]));
}
void RemoveBody(tVEXNI_MenuItem &ni, tVEXVariant *, tVEXVariant **p)
{
    ni.Remove(NYXGetMenuItemNativeInstance(*p[0]));
}
void PopupBody(tVEXNI_MenuItem &ni, tVEXVariant *result, tVEXVariant **p)
{
    const vex_int r = ni.Popup(static_cast<vex_uint32>(NYXArgInt(*p[0])), NYXArgInt(*p[1]), NYXArgInt(*p[2]));
    if (result)
        *result = static_cast<vex_int32>(r);
}
void OnClickBody(tVEXNI_MenuItem &ni, tVEXVariant *result, tVEXVariant **)
{
    ni.CallAction(result);
}

// Without a result slot the reader is not called at all.
template <tVEXVariant (*Read)(tVEXNI_MenuItem &)>
vex_int32 Get(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    tVEXNI_MenuItem *ni = Of(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (result)
        *result = Read(*ni);
    return VEX_STATUS_OK;
}
template <void (*Write)(tVEXNI_MenuItem &, const tVEXVariant &)>
vex_int32 Set(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    tVEXNI_MenuItem *ni = Of(objthis);
    if (!ni)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    Write(*ni, *value);
    return VEX_STATUS_OK;
}
// A wrong kind of object is reported as such, ahead of the refusal to write.
vex_int32 ReadOnly(const tVEXVariant *, iVEXDispatch2 *objthis)
{
    return Of(objthis) ? VEX_STATUS_ACCESS_DENIED : VEX_STATUS_NATIVE_CLASS_CRASH;
}

// A field of the platform item (the neutral value without one).
template <typename T, T tNYXPlatformMenuItem::*Field>
tVEXVariant ReadField(tVEXNI_MenuItem &ni)
{
    tNYXPlatformMenuItem *p = ni.GetPlatformMenuItem();
    return p ? tVEXVariant(static_cast<vex_int32>(p->*Field)) : tVEXVariant(static_cast<vex_int32>(0));
}
// The value is converted before the platform item is tested, so a conversion error shows up with
// or without one. A group number keeps only its low 8 bits: 257 is stored as 1.
template <typename T, T tNYXPlatformMenuItem::*Field>
void WriteField(tVEXNI_MenuItem &ni, const tVEXVariant &v)
{
    tNYXPlatformMenuItem *p = ni.GetPlatformMenuItem();
    T value;
    if constexpr (std::is_same_v<T, bool>)
        value = static_cast<bool>(v);
    else
        value = static_cast<T>(v.AsInteger());
    if (p)
        p->*Field = value;
}

tVEXVariant ReadCaption(tVEXNI_MenuItem &ni) { return ni.GetCaption(); }
void WriteCaption(tVEXNI_MenuItem &ni, const tVEXVariant &v) { ni.SetCaption(ttstr(v)); }
tVEXVariant ReadChecked(tVEXNI_MenuItem &ni)
{
    return static_cast<vex_int32>(ni.GetPlatformMenuItem() && ni.GetPlatformMenuItem()->GetChecked());
}
// Uses SetChecked instead of the field because checking a radio item also has to uncheck the
// others of its group.
void WriteChecked(tVEXNI_MenuItem &ni, const tVEXVariant &v)
{
    const bool b = static_cast<bool>(v);
    if (ni.GetPlatformMenuItem())
        ni.GetPlatformMenuItem()->SetChecked(b);
}
tVEXVariant ReadShortCut(tVEXNI_MenuItem &ni)
{
    return NYXShortCutToText(ni.GetPlatformMenuItem() ? ni.GetPlatformMenuItem()->ShortCut : 0);
}
// Text that names no known key converts to 0, which removes the short cut without an error.
void WriteShortCut(tVEXNI_MenuItem &ni, const tVEXVariant &v)
{
    const vex_uint16 sc = NYXTextToShortCut(ttstr(v));
    if (ni.GetPlatformMenuItem())
        ni.GetPlatformMenuItem()->ShortCut = sc;
}
tVEXVariant ReadVisible(tVEXNI_MenuItem &ni) { return static_cast<vex_int32>(ni.GetVisible()); }
void WriteVisible(tVEXNI_MenuItem &ni, const tVEXVariant &v) { ni.SetVisible(static_cast<bool>(v)); }
tVEXVariant ReadParent(tVEXNI_MenuItem &ni)
{
    return ObjectValue(ni.GetParent() ? ni.GetParent()->GetOwnerNoAddRef() : nullptr);
}
tVEXVariant ReadChildren(tVEXNI_MenuItem &ni)
{
    return ObjectValue(ni.GetChildrenArrayNoAddRef());
}
tVEXVariant ReadRoot(tVEXNI_MenuItem &ni) { return ObjectValue(ni.GetRootItem()->GetOwnerNoAddRef()); }
// Gives the item's own window, not that of its tree, so an item below a window's root yields null.
tVEXVariant ReadWindow(tVEXNI_MenuItem &ni)
{
    return ObjectValue(ni.GetOwnerWindow() ? ni.GetOwnerWindow()->GetOwnerNoAddRef() : nullptr);
}
// The value 0 stands for the first child as well as for an item without a parent.
tVEXVariant ReadIndex(tVEXNI_MenuItem &ni)
{
    return static_cast<vex_int32>(ni.GetPlatformMenuItem() ? ni.GetPlatformMenuItem()->GetMenuIndex() : 0);
}
// An index out of range is clamped by the platform item here, whereas insert raises an error for
// it.
void WriteIndex(tVEXNI_MenuItem &ni, const tVEXVariant &v)
{
    const vex_int index = NYXArgInt(v);
    if (ni.GetPlatformMenuItem())
        ni.GetPlatformMenuItem()->SetMenuIndex(index);
}
tVEXVariant ReadHMENU(tVEXNI_MenuItem &ni)
{
    return static_cast<vex_int64>(ni.GetPlatformMenuItem() ? ni.GetPlatformMenuItem()->GetId() : 0);
}

// Reader and writer are template arguments because a row stores plain function pointers.
template <tVEXVariant (*Read)(tVEXNI_MenuItem &), void (*Write)(tVEXNI_MenuItem &, const tVEXVariant &)>
constexpr tNYXClassMemberRow Property(const vex_char *name)
{
    return {name, cmkProperty, nullptr, Get<Read>, Set<Write>};
}
template <tVEXVariant (*Read)(tVEXNI_MenuItem &)>
constexpr tNYXClassMemberRow ReadOnlyProperty(const vex_char *name)
{
    return {name, cmkProperty, nullptr, Get<Read>, ReadOnly};
}

using tGroup = vex_uint8;

// Each row gives name, kind, method, getter and setter. The number in MethodOf is the least count
// of arguments the script must pass.
constexpr tNYXClassMemberRow MenuItemMembers[] = {
    {u"finalize", cmkMethod, VEXNativeNoOperation, nullptr, nullptr},
    {u"MenuItem", cmkConstructor, Constructor, nullptr, nullptr},
    {u"add", cmkMethod, MethodOf<1, AddBody>, nullptr, nullptr},
    {u"insert", cmkMethod, MethodOf<2, InsertBody>, nullptr, nullptr},
    {u"remove", cmkMethod, MethodOf<1, RemoveBody>, nullptr, nullptr},
    {u"popup", cmkMethod, MethodOf<3, PopupBody>, nullptr, nullptr},
    {u"onClick", cmkMethod, MethodOf<0, OnClickBody>, nullptr, nullptr},
    Property<ReadCaption, WriteCaption>(u"caption"),
    Property<ReadChecked, WriteChecked>(u"checked"),
    Property<ReadField<bool, &tNYXPlatformMenuItem::Enabled>, WriteField<bool, &tNYXPlatformMenuItem::Enabled>>(
        u"enabled"),
    Property<ReadField<tGroup, &tNYXPlatformMenuItem::GroupIndex>,
             WriteField<tGroup, &tNYXPlatformMenuItem::GroupIndex>>(u"group"),
    Property<ReadField<bool, &tNYXPlatformMenuItem::RadioItem>, WriteField<bool, &tNYXPlatformMenuItem::RadioItem>>(
        u"radio"),
    Property<ReadShortCut, WriteShortCut>(u"shortcut"),
    Property<ReadVisible, WriteVisible>(u"visible"),
    ReadOnlyProperty<ReadParent>(u"parent"),
    ReadOnlyProperty<ReadChildren>(u"children"),
    ReadOnlyProperty<ReadRoot>(u"root"),
    ReadOnlyProperty<ReadWindow>(u"window"),
    Property<ReadIndex, WriteIndex>(u"index"),
};

// Added by NYXCreateMenuItemClassObject after construction; the constructor of the class alone
// does not register it.
constexpr tNYXClassMemberRow HMENURow[] = {ReadOnlyProperty<ReadHMENU>(u"HMENU")};

} // namespace

// The ID is registered once and shared, so items made through any class object are accepted by the
// same lookups.
tVEXNC_MenuItem::tVEXNC_MenuItem() : tVEXNativeClass(ttstr(u"MenuItem"))
{
    if (MenuItemClassID < 0)
        MenuItemClassID = VEXRegisterNativeClass(u"MenuItem");
    SetClassID(MenuItemClassID);
    NYXRegisterClassMembers(this, MenuItemMembers, u"MenuItem");
}

tVEXNativeInstance *tVEXNC_MenuItem::CreateNativeInstance()
{
    return new tVEXNI_MenuItem();
}

tVEXNativeClass *NYXCreateMenuItemClassObject()
{
    tVEXNativeClass *cls = new tVEXNC_MenuItem();
    NYXRegisterClassMembers(cls, HMENURow, u"MenuItem");
    NYXVisualFormHooks.InstallMenuOverlay();
    return cls;
}

vex_int32 NYXGetMenuItemClassID()
{
    return MenuItemClassID;
}

iVEXDispatch2 *NYXCreateMenuItemObject(iVEXDispatch2 *windowObject)
{
    tVEXNC_MenuItem *cls = VEXGetSharedClassObject<tVEXNC_MenuItem>();
    // Passed as both action owner and window. The closure has no bound object, so CallAction runs
    // the window's action with the window as this.
    tVEXVariant arg(windowObject, nullptr);
    tVEXVariant *params[] = {&arg, &arg};
    iVEXDispatch2 *item = nullptr;
    const vex_int32 status = cls->CreateInstance(0, nullptr, nullptr, &item, 2, params, nullptr);
    // A success status without an object is treated as a failure too, so the caller never receives
    // null.
    if (status < 0 || !item)
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"NYXCreateMenuItemObject"), __LINE__);
    return item;
}

// Raises an error instead of returning null, so callers use the result untested.
tVEXNI_MenuItem *NYXGetMenuItemNativeInstance(const tVEXVariant &value)
{
    iVEXDispatch2 *obj = value.Type() == VEX_TYPE_OBJECT ? value.AsObjectNoAddRef() : nullptr;
    tVEXNI_MenuItem *ni = obj ? VEXGetNativeInstanceOf<tVEXNI_MenuItem>(obj, MenuItemClassID) : nullptr;
    if (!ni)
        NYXThrowExceptionMessage(NYXSpecifyMenuItem);
    return ni;
}

namespace {

// Kept for the whole process: windows may be released during the engine's shutdown.
std::unordered_map<tVEXNI_BaseWindow *, iVEXDispatch2 *> &WindowMenus()
{
    // Each entry holds the one reference that came with the new menu object;
    // NYXReleaseWindowMenuObject gives it back.
    static auto *map = new std::unordered_map<tVEXNI_BaseWindow *, iVEXDispatch2 *>();
    return *map;
}

} // namespace

iVEXDispatch2 *NYXGetWindowMenuObjectNoAddRef(tVEXNI_BaseWindow *window)
{
    auto it = WindowMenus().find(window);
    if (it != WindowMenus().end())
        return it->second;
    // The root item is constructed from the window's script object, so without one no menu can be
    // made.
    if (!window->GetOwnerNoAddRef())
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"tVEXNI_BaseWindow::GetMenuItemObjectNoAddRef"), __LINE__);
    iVEXDispatch2 *menu = NYXCreateMenuItemObject(window->GetOwnerNoAddRef());
    // Stored only after creation has succeeded; a failure throws and leaves no entry, and the next
    // request tries again.
    WindowMenus()[window] = menu;
    return menu;
}

void NYXReleaseWindowMenuObject(tVEXNI_BaseWindow *window)
{
    auto it = WindowMenus().find(window);
    if (it == WindowMenus().end())
        return;
    iVEXDispatch2 *menu = it->second;
    // Removed before the invalidation, because code running during it may reach this map and must
    // not find the dying menu. The local pointer keeps the reference until the release.
    WindowMenus().erase(it);
    InvalidateObject(menu);
    menu->Release();
}

vex_int32 NYXGetWindowMenuProperty(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    auto *window = VEXGetNativeInstanceOf<tVEXNI_BaseWindow>(objthis, NYXGetWindowClassID());
    if (!window)
        return VEX_STATUS_NATIVE_CLASS_CRASH;
    // Looked up before result is tested, so the menu is created even when the caller wants no
    // value.
    iVEXDispatch2 *menu = NYXGetWindowMenuObjectNoAddRef(window);
    if (result)
        *result = tVEXVariant(menu, menu);
    return VEX_STATUS_OK;
}

void NYXAddMenuItemToCommandLineHost(tVEXCommandLineHost &host)
{
    tVEXNativeClass *cls = NYXCreateMenuItemClassObject();
    host.SetGlobal(u"MenuItem", cls);
    // Returns the reference that came with the new class object.
    cls->Release();
}
