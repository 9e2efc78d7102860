// The script class MenuItem: trees of menu items, each script item mirroring one platform menu item
// (NYXMenuItemTree.h). The root item made for a window stands for the window form's menu bar; any other
// item may also be the root of a free tree shown as a popup menu. A click on a platform item is queued
// as an input event and fired as "onClick" on the item's object; the default onClick passes an event
// object to the "action" member of the object given first at construction.
#pragma once

#include "VEXNative.h"
#include "NYXObjectList.h"

class tNYXPlatformMenuItem;
class tVEXNI_BaseWindow;

class tVEXNI_BaseMenuItem : public tVEXNativeInstance
{
public:
    ~tVEXNI_BaseMenuItem() override;
    // (action owner object, [window object or caption]).
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner) override;
    void Invalidate() override;

    virtual bool GetEnabledInclParents() = 0;
    // Add, Insert and Remove refuse with NYXInvalidParam what would break the tree: the item itself or one
    // of its ancestors, an item with another parent, a window's root item, an index outside 0..children.
    virtual void Add(tVEXNI_BaseMenuItem *child) = 0;
    virtual void Insert(tVEXNI_BaseMenuItem *child, vex_int index) = 0;
    virtual void Remove(tVEXNI_BaseMenuItem *child) = 0;

    iVEXDispatch2 *GetOwnerNoAddRef() const { return Owner; }
    tVEXNI_BaseMenuItem *GetParent() const { return ParentItem; }
    tVEXNI_BaseMenuItem *GetRootItem();
    tVEXNI_BaseWindow *GetOwnerWindow() const { return OwnerWindow; }
    // The window of the tree: the first item with a window, walking up; null when none.
    tVEXNI_BaseWindow *GetTreeWindow();
    // The children as a script Array (one kept array, rebuilt in place after changes; no reference added).
    iVEXDispatch2 *GetChildrenArrayNoAddRef();
    // The queued click: "onClick" at once on the item's object when the item and its parents are
    // enabled and the tree's window takes input.
    void FireClick();
    // The default onClick: the action owner's "action" with an event object.
    void CallAction(tVEXVariant *result);

protected:
    tVoidObjectList ChildItems;
    tVEXNI_BaseWindow *OwnerWindow = nullptr;
    iVEXDispatch2 *WindowObject = nullptr; // referenced
    iVEXDispatch2 *Owner = nullptr;
    tVEXVariantClosure ActionOwner{};
    tVEXNI_BaseMenuItem *ParentItem = nullptr;
    bool ChildrenArrayValid = false;
    iVEXDispatch2 *ChildrenArray = nullptr;
    tVEXVariantClosure ChildrenArrayClear{};

    // Raises NYXInvalidParam when child may not become a child of this item.
    void CheckNewChild(tVEXNI_BaseMenuItem *child);
    // The list side of Add/Insert and Remove.
    void AddChildItem(tVEXNI_BaseMenuItem *child);
    void RemoveChildItem(tVEXNI_BaseMenuItem *child);
};

class tVEXNI_MenuItem : public tVEXNI_BaseMenuItem
{
public:
    ~tVEXNI_MenuItem() override;
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner) override;
    void Invalidate() override;
    bool GetEnabledInclParents() override;
    void Add(tVEXNI_BaseMenuItem *child) override;
    void Insert(tVEXNI_BaseMenuItem *child, vex_int index) override;
    void Remove(tVEXNI_BaseMenuItem *child) override;

    // The item's own platform item, or for a root made for a window the root of that window's menu bar
    // (looked up each time: the form owns it and may go first); null when there is none.
    tNYXPlatformMenuItem *GetPlatformMenuItem() const;
    const ttstr &GetCaption() const { return Caption; }
    void SetCaption(const ttstr &caption);
    // A root made for a window: the window's menu bar visibility; else the item's.
    bool GetVisible();
    void SetVisible(bool visible);
    // Shows the tree below this item as a popup menu (see NYXTrackPopupMenu); 0 without window.
    vex_int Popup(vex_uint32 flags, vex_int x, vex_int y);
    // Queues the click event of this item.
    void PostClickEvent();

private:
    tNYXPlatformMenuItem *PlatformMenuItem = nullptr; // owned; none for a window's root
    ttstr Caption;
    void ForgetPlatformItem();
};

class tVEXNC_MenuItem : public tVEXNativeClass
{
public:
    tVEXNC_MenuItem();
    tVEXNativeInstance *CreateNativeInstance() override;
};

// The class object for the global object (members, then "HMENU"); one reference for the caller.
tVEXNativeClass *NYXCreateMenuItemClassObject();
vex_int32 NYXGetMenuItemClassID();
// A new root item for a window (both arguments the window object); one reference for the caller.
iVEXDispatch2 *NYXCreateMenuItemObject(iVEXDispatch2 *windowObject);
// The item behind a script value; NYXSpecifyMenuItem for anything else.
tVEXNI_MenuItem *NYXGetMenuItemNativeInstance(const tVEXVariant &value);
class tVEXCommandLineHost;
void NYXAddMenuItemToCommandLineHost(tVEXCommandLineHost &host);

// The root item object of a window (its `menu`), made on first use; no reference for the caller.
// NYXInternalError for a window without script object.
iVEXDispatch2 *NYXGetWindowMenuObjectNoAddRef(tVEXNI_BaseWindow *window);
// The window is invalidated: its root item (and the tree below it) is invalidated and released.
void NYXReleaseWindowMenuObject(tVEXNI_BaseWindow *window);
// The getter of the Window class's read-only property "menu".
vex_int32 NYXGetWindowMenuProperty(tVEXVariant *result, iVEXDispatch2 *objthis);
