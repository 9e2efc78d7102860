// Layers and input: hit test, the events a layer fires on its script object, focus search, the enabled
// state, the default key handling, and the cursor, hint, attention point and input-method mode that the
// layer manager passes on to the window.
#include "NYXEventIntf.h"
#include "NYXLayerIntf.h"
#include "NYXLayerManager.h"
#include "platform/NYXCursorFiles.h"

#include <vector>

namespace {

// Every event a layer fires is delivered at once; a mouse move is also dropped while events are
// suppressed.
constexpr vex_uint32 AtOnce = NYX_EPT_IMMEDIATE;
constexpr vex_uint32 AtOnceDiscardable = NYX_EPT_IMMEDIATE | NYX_EPT_DISCARDABLE;

// The event names, made once.
const ttstr &EventName(int which)
{
    // A function-local static is built on the first call and then shared, so later events reuse
    // the same strings and the returned reference stays valid. The order must match the ev
    // constants below, because the constant is used directly as the index; add a new event at the
    // same position in both lists.
    static const ttstr names[] = {
        ttstr(u"onClick"),           ttstr(u"onDoubleClick"),         ttstr(u"onMouseDown"),
        ttstr(u"onMouseUp"),         ttstr(u"onMouseMove"),           ttstr(u"onMouseEnter"),
        ttstr(u"onMouseLeave"),      ttstr(u"onMouseWheel"),          ttstr(u"onKeyDown"),
        ttstr(u"onKeyUp"),           ttstr(u"onKeyPress"),            ttstr(u"onBlur"),
        ttstr(u"onFocus"),           ttstr(u"onBeforeFocus"),         ttstr(u"onSearchPrevFocusable"),
        ttstr(u"onSearchNextFocusable"), ttstr(u"onNodeEnabled"),     ttstr(u"onNodeDisabled"),
        ttstr(u"onHitTest"),
    };
    return names[which];
}

// Indexes into the table of EventName: evClick is 0 and picks onClick, evHitTest is 18 and picks
// onHitTest.
enum
{
    evClick,
    evDoubleClick,
    evMouseDown,
    evMouseUp,
    evMouseMove,
    evMouseEnter,
    evMouseLeave,
    evMouseWheel,
    evKeyDown,
    evKeyUp,
    evKeyPress,
    evBlur,
    evFocus,
    evBeforeFocus,
    evSearchPrevFocusable,
    evSearchNextFocusable,
    evNodeEnabled,
    evNodeDisabled,
    evHitTest,
};

// A shift state goes to scripts as an unsigned 64-bit integer.
tVEXVariant ShiftArg(vex_uint32 shift)
{
    // Widening to 64 bits keeps the top bit from turning into a sign: 0x80000000 reaches the
    // script as 2147483648, not as a negative number.
    return tVEXVariant(static_cast<vex_int64>(shift));
}

constexpr vex_int KeyTab = 0x09, KeyReturn = 0x0D, KeyEscape = 0x1B, KeyLeft = 0x25, KeyUp = 0x26, KeyRight = 0x27,
                  KeyDown = 0x28;
// Modifier bits that the default key handling looks at. Other bits in a shift state are masked off
// first, so they don't change what a key does.
constexpr vex_uint32 ShiftKeys = NYX_SS_SHIFT | NYX_SS_ALT | NYX_SS_CTRL;

// Keeps the script objects of a list of layers alive while handlers run.
struct tHeldLayers
{
    // One reference is taken on the script object of each entry in Add and given back in the
    // destructor, so the list belongs in the scope that walks it. A layer without a script object
    // is listed but not held.
    std::vector<tVEXNI_BaseLayer *> Layers;
    ~tHeldLayers()
    {
        for (tVEXNI_BaseLayer *l : Layers)
            if (iVEXDispatch2 *o = l->GetOwnerNoAddRef()) o->Release();
    }
    void Add(tVEXNI_BaseLayer *l)
    {
        if (iVEXDispatch2 *o = l->GetOwnerNoAddRef()) o->AddRef();
        Layers.push_back(l);
    }
};

} // namespace

// The object of a layer as an event argument (null for no layer or a layer without one).
static tVEXVariant LayerArg(const tVEXNI_BaseLayer *layer)
{
    iVEXDispatch2 *obj = layer ? layer->GetOwnerNoAddRef() : nullptr;
    // The cast selects the object form of the variant, so a handler receives a null object rather
    // than some other kind of empty value.
    return obj ? tVEXVariant(obj, obj) : tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr));
}

// Posts one of the events to the layer's own object (nothing without one or once shutting down).
static void PostLayerEvent(iVEXDispatch2 *owner, bool shutdown, int which, vex_uint32 flags, vex_uint numargs,
                           tVEXVariant *args)
{
    if (!owner || shutdown) return;
    NYXPostEvent(owner, owner, EventName(which), 0, flags, numargs, args);
}

// --- Hit test --------------------------------------------------------------------------------------------

bool tVEXNI_BaseLayer::IsHitInternal(vex_int x, vex_int y)
{
    // Mask test: the point is moved from layer to image coordinates and the alpha there is
    // compared with the threshold. With ImageLeft at -10, x = 5 reads image column 15. The
    // subtraction is done in 64 bits so that extreme coordinates can't overflow before the range
    // check.
    if (HitType == htMask) {
        if (MainImage) {
            const vex_int64 ix = static_cast<vex_int64>(x) - ImageLeft, iy = static_cast<vex_int64>(y) - ImageTop;
            if (ix < 0 || iy < 0 || ix >= static_cast<vex_int64>(MainImage->GetWidth()) ||
                iy >= static_cast<vex_int64>(MainImage->GetHeight()))
                return false;
            // Alpha is the top byte of the pixel: 0x40FFFFFF gives 64, which hits at a threshold
            // of 64 and misses at 65. A threshold of 0 makes every pixel inside the image a hit.
            const vex_int alpha = static_cast<vex_int>(MainImage->GetPoint(static_cast<vex_int>(ix),
                                                                           static_cast<vex_int>(iy)) >> 24);
            return alpha >= HitThreshold;
        }
        // Without an image the layer counts as fully transparent (alpha 0), so it is hit only when
        // the threshold is 0 or less, and then only inside the layer's own size.
        if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight()) return false;
        return HitThreshold <= 0;
    }
    // Province test: any nonzero value in the province image is a hit. Without such an image, or
    // outside it, the point misses.
    if (HitType == htProvince) {
        if (!ProvinceImage) return false;
        const vex_int64 ix = static_cast<vex_int64>(x) - ImageLeft, iy = static_cast<vex_int64>(y) - ImageTop;
        if (ix < 0 || iy < 0 || ix >= static_cast<vex_int64>(ProvinceImage->GetWidth()) ||
            iy >= static_cast<vex_int64>(ProvinceImage->GetHeight()))
            return false;
        return ProvinceImage->GetPoint(static_cast<vex_int>(ix), static_cast<vex_int>(iy)) != 0;
    }
    // Any other hit type accepts every point; there is no bounds check here, so
    // GetMostFrontChildAt clips to the layer's rectangle before it asks.
    return true;
}

// The script can only veto a hit: a point that IsHitInternal rejects never reaches onHitTest. The
// answer travels through the member HitTestResult, set to true before the event so that the hit
// stands when the handler leaves it alone.
bool tVEXNI_BaseLayer::HitTest(vex_int x, vex_int y)
{
    const bool hit = IsHitInternal(x, y);
    if (!hit || !Owner || Shutdown) return hit;
    HitTestResult = true;
    tVEXVariant args[3] = {tVEXVariant(x), tVEXVariant(y), tVEXVariant(true)};
    PostLayerEvent(Owner, Shutdown, evHitTest, AtOnce, 3, args);
    return HitTestResult;
}

// Takes the point in the parent's coordinates and converts it to its own before passing it down: x
// = 130 on a layer whose left edge is 100 becomes 30. A hidden layer, or a point outside the
// rectangle, rules out the whole subtree, so a child is never found beyond its parent's edges.
bool tVEXNI_BaseLayer::GetMostFrontChildAt(vex_int x, vex_int y, bool includedisabled,
                                           const tVEXNI_BaseLayer *excluded, tVEXNI_BaseLayer *&out)
{
    if (!Visible) return false;
    const vex_int64 lx = static_cast<vex_int64>(x) - Rect.left, ly = static_cast<vex_int64>(y) - Rect.top;
    if (lx < 0 || ly < 0 || lx >= GetWidth() || ly >= GetHeight()) return false;
    x = static_cast<vex_int>(lx);
    y = static_cast<vex_int>(ly);

    // front (last) to back; handlers may change the list, so the walk runs over a held copy
    tHeldLayers children;
    ForEachChild([&](tVEXNI_BaseLayer *child) { children.Add(child); });
    for (auto it = children.Layers.rbegin(); it != children.Layers.rend(); ++it)
        if ((*it)->GetMostFrontChildAt(x, y, includedisabled, excluded, out)) return true;

    // Children were tried first because they lie in front of their parent. The excluded layer
    // skips only itself; its children can still be found.
    if (this == excluded || !HitTest(x, y)) return false;
    // A disabled layer still ends the search: the return value is true but out is null, so the
    // point doesn't fall through to a layer behind. Callers must therefore check out as well as
    // the result.
    out = (!includedisabled && !IsNodeEnabled()) ? nullptr : this;
    return true;
}

tVEXNI_BaseLayer *tVEXNI_BaseLayer::GetLayerAt(vex_int x, vex_int y, bool excludeself, bool includedisabled)
{
    if (!Manager) return nullptr;
    // The manager searches from the primary layer, so the point has to be in the primary layer's
    // coordinates first.
    LocalToPrimary(x, y);
    return Manager->GetMostFrontLayerAt(x, y, includedisabled, excludeself ? this : nullptr);
}

// --- Events ------------------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::FireClick(vex_int x, vex_int y)
{
    tVEXVariant args[2] = {tVEXVariant(x), tVEXVariant(y)};
    PostLayerEvent(Owner, Shutdown, evClick, AtOnce, 2, args);
}

void tVEXNI_BaseLayer::FireDoubleClick(vex_int x, vex_int y)
{
    tVEXVariant args[2] = {tVEXVariant(x), tVEXVariant(y)};
    PostLayerEvent(Owner, Shutdown, evDoubleClick, AtOnce, 2, args);
}

void tVEXNI_BaseLayer::FireMouseDown(vex_int x, vex_int y, vex_int button, vex_uint32 shift)
{
    tVEXVariant args[4] = {tVEXVariant(x), tVEXVariant(y), tVEXVariant(button), ShiftArg(shift)};
    PostLayerEvent(Owner, Shutdown, evMouseDown, AtOnce, 4, args);
}

void tVEXNI_BaseLayer::FireMouseUp(vex_int x, vex_int y, vex_int button, vex_uint32 shift)
{
    tVEXVariant args[4] = {tVEXVariant(x), tVEXVariant(y), tVEXVariant(button), ShiftArg(shift)};
    PostLayerEvent(Owner, Shutdown, evMouseUp, AtOnce, 4, args);
}

void tVEXNI_BaseLayer::FireMouseMove(vex_int x, vex_int y, vex_uint32 shift)
{
    tVEXVariant args[3] = {tVEXVariant(x), tVEXVariant(y), ShiftArg(shift)};
    PostLayerEvent(Owner, Shutdown, evMouseMove, AtOnceDiscardable, 3, args);
}

void tVEXNI_BaseLayer::FireMouseEnter()
{
    PostLayerEvent(Owner, Shutdown, evMouseEnter, AtOnce, 0, nullptr);
}

void tVEXNI_BaseLayer::FireMouseLeave()
{
    PostLayerEvent(Owner, Shutdown, evMouseLeave, AtOnce, 0, nullptr);
}

void tVEXNI_BaseLayer::FireMouseWheel(vex_uint32 shift, vex_int delta, vex_int x, vex_int y)
{
    tVEXVariant args[4] = {ShiftArg(shift), tVEXVariant(delta), tVEXVariant(x), tVEXVariant(y)};
    PostLayerEvent(Owner, Shutdown, evMouseWheel, AtOnce, 4, args);
}

void tVEXNI_BaseLayer::FireKeyDown(vex_int key, vex_uint32 shift)
{
    tVEXVariant args[3] = {tVEXVariant(key), ShiftArg(shift), tVEXVariant(true)};
    PostLayerEvent(Owner, Shutdown, evKeyDown, AtOnce, 3, args);
}

void tVEXNI_BaseLayer::FireKeyUp(vex_int key, vex_uint32 shift)
{
    tVEXVariant args[3] = {tVEXVariant(key), ShiftArg(shift), tVEXVariant(true)};
    PostLayerEvent(Owner, Shutdown, evKeyUp, AtOnce, 3, args);
}

void tVEXNI_BaseLayer::FireKeyPress(char16_t key)
{
    const vex_char text[2] = {key, 0};
    // The character is passed as a string of length 1, not as a number.
    tVEXVariant args[2] = {tVEXVariant(ttstr(text, 1)), tVEXVariant(true)};
    PostLayerEvent(Owner, Shutdown, evKeyPress, AtOnce, 2, args);
}

void tVEXNI_BaseLayer::FireBlur(tVEXNI_BaseLayer *newfocus)
{
    tVEXVariant arg = LayerArg(newfocus);
    PostLayerEvent(Owner, Shutdown, evBlur, AtOnce, 1, &arg);
}

void tVEXNI_BaseLayer::FireFocus(tVEXNI_BaseLayer *oldfocus, bool direction)
{
    tVEXVariant args[2] = {LayerArg(oldfocus), tVEXVariant(direction)};
    PostLayerEvent(Owner, Shutdown, evFocus, AtOnce, 2, args);
}

// Returns the layer that should really get the focus. FocusSearchResult starts as this layer, so
// without a script object or a change by the handler the focus goes where it was headed; the
// caller has to use the returned layer, not the one it asked.
tVEXNI_BaseLayer *tVEXNI_BaseLayer::FireBeforeFocus(tVEXNI_BaseLayer *oldfocus, bool direction)
{
    FocusSearchResult = this;
    tVEXVariant args[3] = {LayerArg(this), LayerArg(oldfocus), tVEXVariant(direction)};
    PostLayerEvent(Owner, Shutdown, evBeforeFocus, AtOnce, 3, args);
    return FocusSearchResult;
}

// --- Focus -------------------------------------------------------------------------------------------------

bool tVEXNI_BaseLayer::Focus(bool direction)
{
    return Manager ? Manager->MoveFocusTo(this, direction) : false;
}

bool tVEXNI_BaseLayer::IsFocused() const
{
    return Manager && Manager->GetFocusedLayer() == this;
}

tVEXNI_BaseLayer *tVEXNI_BaseLayer::FocusPrev()
{
    return Manager ? Manager->FocusPrev() : nullptr;
}

tVEXNI_BaseLayer *tVEXNI_BaseLayer::FocusNext()
{
    return Manager ? Manager->FocusNext() : nullptr;
}

// Depth first, the layer itself before its children. ForEachChild has no early exit here, so once
// something is found the remaining children are visited but not searched.
tVEXNI_BaseLayer *tVEXNI_BaseLayer::SearchFirstFocusable(bool ignorechain)
{
    if (IsNodeFocusable() && (ignorechain || JoinFocusChain)) return this;
    tVEXNI_BaseLayer *found = nullptr;
    ForEachChild([&](tVEXNI_BaseLayer *child) {
        if (!found) found = child->SearchFirstFocusable(ignorechain);
    });
    return found;
}

// The focus search in one direction, then the script's say.
static tVEXNI_BaseLayer *SearchFocusable(tVEXNI_BaseLayer *self, bool forward)
{
    tVEXNI_BaseLayer *start = forward ? self->GetNextInTree(true) : self->GetPrevInTree(true);
    tVEXNI_BaseLayer *result = nullptr;
    // Walks the tree until a layer qualifies or the walk is back at its start. A start equal to
    // self means there is no other layer to offer. The walk may pass over self, which is then a
    // candidate like the others.
    if (start && start != self) {
        tVEXNI_BaseLayer *l = start;
        do {
            if (l->IsNodeFocusable() && l->GetJoinFocusChain()) {
                result = l;
                break;
            }
            l = forward ? l->GetNextInTree(true) : l->GetPrevInTree(true);
        } while (l && l != start);
    }
    return result;
}

// The result, offered to the script's handler (which may store another layer).
static tVEXNI_BaseLayer *FindFocusable(tVEXNI_BaseLayer *self, bool forward)
{
    tVEXNI_BaseLayer *result = SearchFocusable(self, forward);
    // The result is stored before the event because the handler may replace it, and it is read
    // back afterwards. FireBeforeFocus uses the same member, so its value is good only until the
    // next search or focus event.
    self->SetFocusSearchResult(result);
    if (!result || result->GetOwnerNoAddRef()) {
        tVEXVariant arg = LayerArg(result);
        PostLayerEvent(self->GetOwnerNoAddRef(), self->IsShutdown(),
                       forward ? evSearchNextFocusable : evSearchPrevFocusable, AtOnce, 1, &arg);
    }
    return self->GetFocusSearchResult();
}

// More than a getter: it overwrites FocusSearchResult and fires the search event, so script code
// may run during the call. The same holds for GetNextFocusable.
tVEXNI_BaseLayer *tVEXNI_BaseLayer::GetPrevFocusable()
{
    return FindFocusable(this, false);
}

tVEXNI_BaseLayer *tVEXNI_BaseLayer::GetNextFocusable()
{
    return FindFocusable(this, true);
}

void tVEXNI_BaseLayer::SetFocusable(bool b)
{
    if (b == Focusable) return;
    // Compares the effective state, not just the flag: on a hidden or disabled layer both values
    // are false and the focus is left alone.
    const bool before = IsNodeFocusable();
    Focusable = b;
    const bool after = IsNodeFocusable();
    if (before && !after && Manager && Manager->GetFocusedLayer() == this) {
        // Focusable is already false here, so the search itself skips this layer; next can still
        // be this layer if the handler stores it. In that case, or when the move fails, the focus
        // is cleared.
        tVEXNI_BaseLayer *next = GetNextFocusable();
        if (next == this || !Manager->MoveFocusTo(next, true)) Manager->MoveFocusTo(nullptr, true);
    }
}

void tVEXNI_BaseLayer::SetMode()
{
    if (Manager) Manager->SetMode(this);
}

void tVEXNI_BaseLayer::RemoveMode()
{
    if (Manager) Manager->RemoveMode(this);
}

// --- Enabled state ---------------------------------------------------------------------------------------

bool tVEXNI_BaseLayer::IsAncestorsEnabled() const
{
    for (const tVEXNI_BaseLayer *l = Parent; l; l = l->Parent)
        if (!l->Enabled) return false;
    return true;
}

bool tVEXNI_BaseLayer::IsAncestorsVisibleAndEnabled() const
{
    for (const tVEXNI_BaseLayer *l = Parent; l; l = l->Parent)
        if (!l->Enabled || !l->Visible) return false;
    return true;
}

bool tVEXNI_BaseLayer::IsDisabledByMode() const
{
    return Manager && Manager->IsDisabledByMode(this);
}

// Visibility plays no part here, unlike in IsNodeFocusable: a hidden layer can be enabled but
// can't take the focus.
bool tVEXNI_BaseLayer::IsNodeEnabled() const
{
    return Enabled && IsAncestorsEnabled() && !IsDisabledByMode();
}

bool tVEXNI_BaseLayer::IsNodeFocusable() const
{
    return Focusable && Visible && Enabled && IsAncestorsVisibleAndEnabled() && !IsDisabledByMode();
}

// First half of a pair: records the effective state of the whole subtree before a change, for
// NotifyNodeEnabledState to compare with afterwards. Run after the change, it would hide the
// difference and no event would fire.
void tVEXNI_BaseLayer::SaveEnabledWork()
{
    NodeEnabledState = IsNodeEnabled();
    ForEachChild([](tVEXNI_BaseLayer *child) { child->SaveEnabledWork(); });
}

void tVEXNI_BaseLayer::NotifyNodeEnabledState()
{
    const bool now = IsNodeEnabled();
    if (now != NodeEnabledState) {
        // Stored before the event, so a handler that causes another pass compares with the new
        // state and doesn't get the same event twice.
        NodeEnabledState = now;
        PostLayerEvent(Owner, Shutdown, now ? evNodeEnabled : evNodeDisabled, AtOnce, 0, nullptr);
    }
    ForEachChild([](tVEXNI_BaseLayer *child) { child->NotifyNodeEnabledState(); });
}

void tVEXNI_BaseLayer::SetEnabled(bool b)
{
    if (Enabled == b) return;
    if (!Manager) {
        Enabled = b;
        return;
    }
    // The lock must be taken before the flag changes. It lasts to the end of the function, so the
    // manager hears of the unavailable layer while it is still held.
    tNYXLayerManager::tEnabledLock lock(Manager);
    Enabled = b;
    if (!b) Manager->NotifyLayerUnavailable(this);
}

// --- Default keys ------------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::DefaultKeyDown(vex_int key, vex_uint32 shift)
{
    if (!Manager) return;
    // True when none of Shift, Alt and Ctrl is down. Going backwards with Tab needs Shift alone:
    // Ctrl+Shift+Tab matches neither Tab case.
    const bool plain = (shift & ShiftKeys) == 0;
    if ((key == KeyTab || key == KeyRight || key == KeyDown) && plain) {
        Manager->FocusNext();
    } else if ((key == KeyTab && (shift & ShiftKeys) == NYX_SS_SHIFT) || key == KeyLeft || key == KeyUp) {
        Manager->FocusPrev();
    } else if ((key == KeyReturn || key == KeyEscape) && plain && Parent && Parent->IsNodeEnabled()) {
        // Return and Escape climb to the parent by firing its own key event, but only while the
        // parent is effectively enabled.
        Parent->FireKeyDown(key, shift);
    }
}

void tVEXNI_BaseLayer::DefaultKeyUp(vex_int key, vex_uint32 shift)
{
    if (!Manager) return;
    if ((key == KeyReturn || key == KeyEscape) && (shift & ShiftKeys) == 0 && Parent && Parent->IsNodeEnabled())
        Parent->FireKeyUp(key, shift);
}

void tVEXNI_BaseLayer::DefaultKeyPress(char16_t key)
{
    if (!Manager) return;
    // The carriage return and escape characters have the same values as the key codes, 0x0D and
    // 0x1B, so the constants serve here too. No shift state comes with a character, so none is
    // checked.
    if ((key == KeyReturn || key == KeyEscape) && Parent && Parent->IsNodeEnabled()) Parent->FireKeyPress(key);
}

void tVEXNI_BaseLayer::ReleaseCapture()
{
    if (Manager) Manager->ReleaseCapture();
}

// --- Cursor, hint, attention point, input method ---------------------------------------------------------

vex_int tVEXNI_BaseLayer::GetEffectiveCursor() const
{
    // A cursor of 0 means "not set" and defers to the nearest ancestor that has one; 0 comes back
    // only when the whole chain is unset.
    for (const tVEXNI_BaseLayer *l = this; l; l = l->Parent)
        if (l->Cursor != 0) return l->Cursor;
    return 0;
}

void tVEXNI_BaseLayer::SetCursorByStorage(const ttstr &storage)
{
    Cursor = NYXLoadCursorFromStorage(storage);
    if (Manager) Manager->SetCursorForLayer(this, GetEffectiveCursor());
}

void tVEXNI_BaseLayer::SetCursorByNumber(vex_int cursor)
{
    Cursor = cursor;
    // Passes the effective cursor rather than the argument, because setting 0 makes the layer fall
    // back to an ancestor's cursor.
    if (Manager) Manager->SetCursorForLayer(this, GetEffectiveCursor());
}

void tVEXNI_BaseLayer::RefreshCursor()
{
    if (Manager) Manager->SetCursorForLayer(this, GetEffectiveCursor());
}

// The mouse position in a layer's own coordinates ((0, 0) without a manager).
static void GetLocalCursorPos(tVEXNI_BaseLayer *layer, vex_int &x, vex_int &y)
{
    x = y = 0;
    if (tNYXLayerManager *manager = layer->GetManager()) {
        manager->GetCursorPos(x, y);
        layer->PrimaryToLocal(x, y);
    }
}

vex_int tVEXNI_BaseLayer::GetCursorX()
{
    vex_int x, y;
    GetLocalCursorPos(this, x, y);
    return x;
}

vex_int tVEXNI_BaseLayer::GetCursorY()
{
    vex_int x, y;
    GetLocalCursorPos(this, x, y);
    return y;
}

// Only remembers x; the pointer moves when SetCursorY is called. Setting x to 40 and then y to 20
// moves once, to (40, 20), so x has to be set first. Setting y alone reuses the last x stored
// here.
void tVEXNI_BaseLayer::SetCursorX(vex_int x)
{
    PendingCursorX = x;
}

void tVEXNI_BaseLayer::SetCursorY(vex_int y)
{
    SetCursorPos(PendingCursorX, y);
}

void tVEXNI_BaseLayer::SetCursorPos(vex_int x, vex_int y)
{
    if (!Manager) return;
    LocalToPrimary(x, y);
    Manager->SetCursorPos(x, y);
}

// Climbs while layers defer to their parent and stops at the first that doesn't, or at the root.
// Unlike the cursor search, an empty hint on that layer is returned as it is. The reference points
// into that layer, so it must not outlive it.
const ttstr &tVEXNI_BaseLayer::GetEffectiveHint() const
{
    const tVEXNI_BaseLayer *l = this;
    while (l->ShowParentHint && l->Parent) l = l->Parent;
    return l->Hint;
}

void tVEXNI_BaseLayer::SetHint(const ttstr &hint)
{
    // Setting a hint ends the deferral to the parent, even when the new hint is empty; that is how
    // a layer can suppress its parent's hint.
    ShowParentHint = false;
    Hint = hint;
    if (Manager) Manager->SetHintForLayer(this, Hint);
}

void tVEXNI_BaseLayer::ShowHint()
{
    if (Manager) Manager->SetHintForLayer(this, GetEffectiveHint());
}

void tVEXNI_BaseLayer::SetAttentionLeft(vex_int x)
{
    SetAttentionPos(x, AttentionTop);
}

void tVEXNI_BaseLayer::SetAttentionTop(vex_int y)
{
    SetAttentionPos(AttentionLeft, y);
}

void tVEXNI_BaseLayer::SetAttentionPos(vex_int x, vex_int y)
{
    // Both coordinates are stored before the manager is told, since it receives only the layer.
    // SetAttentionLeft and SetAttentionTop come through here with the other coordinate unchanged.
    AttentionLeft = x;
    AttentionTop = y;
    if (Manager) Manager->AttentionPointChanged(this);
}

void tVEXNI_BaseLayer::SetUseAttention(bool b)
{
    UseAttention = b;
    if (Manager) Manager->AttentionPointChanged(this);
}

void tVEXNI_BaseLayer::SetImeMode(vex_int mode)
{
    // Stored first, because the manager is handed the layer and not the mode. Without a manager
    // the value is just kept.
    ImeMode = mode;
    if (Manager) Manager->ImeModeChanged(this);
}
