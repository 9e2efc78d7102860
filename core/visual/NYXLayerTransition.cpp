// Layer transitions: a layer (the destination) changes into the picture of a source layer through a
// handler made by a named provider. The handler is stepped before and after every drawing pass, draws
// area by area while the transition runs, and at the end the two layers may be exchanged.
//
// Script code may run inside a step (the tick callback, onPaint, the events of the exchange) and may stop
// the transition or invalidate either layer there: each step holds its own references and checks that its
// transition still runs after every such call.
#include "NYXEventHooks.h"
#include "NYXEventIntf.h"
#include "NYXMessages.h"
#include "NYXTickCount.h"
#include "VEXError.h"
#include "VEXInterface.h"
#include "NYXLayerIntf.h"
#include "NYXLayerComposite.h"
#include "NYXTransHandler.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

// ---- the state of one running transition -------------------------------------------------------

struct tNYXLayerTransState {
    // The idle callback: registered while a transition runs without "selfupdate".
    struct tIdle final : tNYXContinuousEventCallbackIntf {
        tNYXLayerTransState *State = nullptr;
        void OnContinuousCallback(vex_uint64 tick) override { State->OnIdle(tick); }
    };
    // The drawable a transition with children draws the layer into.
    struct tDrawable final : tNYXDrawable {
        tNYXLayerTransState *State = nullptr;
        tNYXDrawable *Inner = nullptr;
        tNYXBaseBitmap *Target = nullptr;
        tNYXRect TargetRect{0, 0, 0, 0};
        tNYXBaseBitmap *ProvideTargetBitmap(const tNYXRect &rect, tNYXRect &bmpArea) override
        {
            Target = Inner->ProvideTargetBitmap(rect, bmpArea);
            TargetRect = bmpArea;
            return Target;
        }
        tNYXLayerType GetSurfaceType() override { return Inner->GetSurfaceType(); }
        void AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea, tNYXLayerType type,
                             vex_int opacity) override
        {
            State->AcceptDrawnArea(destArea, bmp, bmpArea, type, opacity);
        }
    };

    explicit tNYXLayerTransState(tVEXNI_BaseLayer *owner) : Owner(owner)
    {
        Idle.State = this;
        Drawable.State = this;
    }
    ~tNYXLayerTransState()
    {
        if (IdleRegistered) NYXRemoveContinuousEventHook(&Idle);
        if (Handler) NYXTrans::Release(Handler);
        if (DestObject) DestObject->Release();
        if (SrcObject) SrcObject->Release();
        TickCallback.Release();
    }

    tVEXNI_BaseLayer *Owner;
    bool Running = false;
    bool Suspended = false; // counts as not in transition while the whole picture is captured
    bool WithChildren = false;
    bool SelfUpdate = false;
    bool TickByCallback = false;
    bool StopPending = false;
    bool IdleRegistered = false;
    vex_uint64 Tick = 0;
    iNYXDivisibleTransHandler *Handler = nullptr; // one reference
    vex_int32 Type = NYX_TRANS_SIMPLE;
    vex_int32 UpdateType = NYX_TRANS_UPDATE_PER_AREA;
    tVEXNI_BaseLayer *Src = nullptr;
    iVEXDispatch2 *DestObject = nullptr, *SrcObject = nullptr; // referenced
    tVEXVariantClosure TickCallback{nullptr, nullptr};         // referenced
    tNYXBaseBitmap *Src1Complete = nullptr, *Src2Complete = nullptr;
    tIdle Idle;
    tDrawable Drawable;

    void OnIdle(vex_uint64 tick);
    void AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea, tNYXLayerType type,
                         vex_int opacity);
};

namespace {
// What one step holds while it may call script code: the state, the handler and both script objects.
class tStepHold
{
public:
    explicit tStepHold(std::shared_ptr<tNYXLayerTransState> state) : State(std::move(state))
    {
        Handler = State->Handler;
        Dest = State->DestObject;
        Src = State->SrcObject;
        if (Handler) NYXTrans::AddRef(Handler);
        if (Dest) Dest->AddRef();
        if (Src) Src->AddRef();
    }
    ~tStepHold()
    {
        if (Handler) NYXTrans::Release(Handler);
        if (Src) Src->Release();
        if (Dest) Dest->Release();
    }
    tStepHold(const tStepHold &) = delete;
    tStepHold &operator=(const tStepHold &) = delete;
    bool Running() const { return State->Running; }
    tNYXLayerTransState &operator*() const { return *State; }
    tNYXLayerTransState *operator->() const { return State.get(); }

private:
    std::shared_ptr<tNYXLayerTransState> State;
    iNYXDivisibleTransHandler *Handler;
    iVEXDispatch2 *Dest, *Src;
};

bool IsVoid(const tVEXVariant &v) { return v.Type() == VEX_TYPE_VOID; }

// The option's value, void when missing or unreadable.
tVEXVariant ReadOption(const tVEXVariantClosure &options, const vex_char *name)
{
    tVEXVariant v;
    if (!options.Object) return v;
    vex_int32 status = options.Object->GetMember(0, name, nullptr, &v, options.ObjThis ? options.ObjThis : options.Object);
    if (VEXStatusFailed(status)) v.Clear();
    return v;
}
} // namespace

// ---- providers of the layer's pictures ---------------------------------------------------------

tNYXScanLineProviderForBaseBitmap *tVEXNI_BaseLayer::GetTransImageProvider(tNYXBaseBitmap *bitmap)
{
    if (!TransImageProvider) TransImageProvider = new tNYXScanLineProviderForBaseBitmap(bitmap, false);
    TransImageProvider->Attach(bitmap);
    return TransImageProvider;
}

tNYXScanLineProviderForBaseBitmap *tVEXNI_BaseLayer::GetTransDestProvider(tNYXBaseBitmap *bitmap)
{
    if (!TransDestProvider) TransDestProvider = new tNYXScanLineProviderForBaseBitmap(bitmap, false);
    TransDestProvider->Attach(bitmap);
    return TransDestProvider;
}

// ---- state queries -----------------------------------------------------------------------------

bool tVEXNI_BaseLayer::InTransition() const { return Trans && Trans->Running && !Trans->Suspended; }

bool tVEXNI_BaseLayer::InImageTransition() const { return InTransition() && Trans->Handler && !Trans->WithChildren; }

bool tVEXNI_BaseLayer::InTransitionWithChildren() const
{
    return InTransition() && Trans->Handler && Trans->WithChildren;
}

vex_int tVEXNI_BaseLayer::GetTransUpdateType() const { return Trans ? Trans->UpdateType : 0; }

vex_uint64 tVEXNI_BaseLayer::GetTransTick()
{
    if (!Trans || !Trans->TickByCallback) return NYXGetTickCount();
    const tVEXVariantClosure callback = Trans->TickCallback;
    callback.AddRef();
    tVEXVariant result;
    vex_int32 status;
    try {
        status = callback.Object->CallMember(0, nullptr, nullptr, &result, 0, nullptr,
                                             callback.ObjThis ? callback.ObjThis : callback.Object);
    } catch (...) {
        callback.Release();
        throw;
    }
    callback.Release();
    if (VEXStatusFailed(status)) return 0;
    return static_cast<vex_uint64>(result.AsInteger());
}

// ---- start -------------------------------------------------------------------------------------

namespace {
// Whether `to` can be reached from `from` by following next(layer, add) any number of times.
template <typename Next>
bool Reaches(tVEXNI_BaseLayer *from, const tVEXNI_BaseLayer *to, Next next)
{
    std::unordered_set<tVEXNI_BaseLayer *> seen;
    std::vector<tVEXNI_BaseLayer *> todo{from};
    auto add = [&](tVEXNI_BaseLayer *l) {
        if (l && seen.insert(l).second) todo.push_back(l);
    };
    seen.insert(from);
    while (!todo.empty()) {
        tVEXNI_BaseLayer *l = todo.back();
        todo.pop_back();
        if (l == to) return true;
        next(l, add);
    }
    return false;
}
} // namespace

bool tVEXNI_BaseLayer::TransitionWouldLoop(tVEXNI_BaseLayer *source, bool withchildren)
{
    if (source == this || (source->Trans && source->Trans->Src == this)) return true;
    // An image transition draws only the source's main image, so no drawing comes back here; a change
    // that comes back to where it started while it is passed on goes no further.
    if (!withchildren) return false;
    // A change travels up to the ancestors and on to the destinations of the transitions that use a
    // layer it passes as source; the new transition adds the way from source to this layer.
    const bool changes = Reaches(this, source, [](tVEXNI_BaseLayer *l, auto add) {
        add(l->Parent);
        for (tVEXNI_BaseLayer *d : l->TransDests) add(d);
    });
    if (changes) return true;
    // Drawing a layer draws its subtree and the sources of the transitions in it; the new transition
    // makes this layer's drawing draw the source.
    return Reaches(source, this, [](tVEXNI_BaseLayer *l, auto add) {
        l->ForEachChild([&](tVEXNI_BaseLayer *child) { add(child); });
        if (l->Trans) add(l->Trans->Src);
    });
}

void tVEXNI_BaseLayer::StartTransition(const ttstr &name, bool withchildren, const tVEXVariantClosure &options,
                                       tVEXNI_BaseLayer *source)
{
    if (Trans) NYXThrowExceptionMessage(NYXCurrentTransitionMustBeStopping);
    if (source && TransitionWouldLoop(source, withchildren)) NYXThrowExceptionMessage(NYXTransitionMutualSource);

    iNYXTransHandlerProvider *provider = NYXGetTransHandlerProvider(name);
    iNYXSimpleOptionProvider *optionprovider = nullptr;
    iNYXBaseTransHandler *made = nullptr;
    auto state = std::make_shared<tNYXLayerTransState>(this);
    try {
        NYXCheckTransTable(provider, sizeof(tNYXTransHandlerProviderTable));
        tVEXVariant selfupdate = ReadOption(options, u"selfupdate");
        state->SelfUpdate = !IsVoid(selfupdate) && selfupdate.AsInteger() != 0;
        tVEXVariant callback = ReadOption(options, u"callback");
        if (!IsVoid(callback)) {
            state->TickCallback = callback.AsObjectClosureNoAddRef();
            state->TickCallback.AddRef();
            state->TickByCallback = true;
        }
        optionprovider = new tNYXSimpleOptionProvider(options);

        vex_uint w1, h1, w2 = 0, h2 = 0;
        if (withchildren) {
            w1 = static_cast<vex_uint>(std::max(GetWidth(), 0));
            h1 = static_cast<vex_uint>(std::max(GetHeight(), 0));
            if (source) {
                w2 = static_cast<vex_uint>(std::max(source->GetWidth(), 0));
                h2 = static_cast<vex_uint>(std::max(source->GetHeight(), 0));
            }
        } else {
            w1 = MainImage ? MainImage->GetWidth() : 0;
            h1 = MainImage ? MainImage->GetHeight() : 0;
            if (source && source->MainImage) {
                w2 = source->MainImage->GetWidth();
                h2 = source->MainImage->GetHeight();
            }
        }
        int32_t type = -1, updatetype = -1;
        const int32_t status = provider->Table->StartTransition(provider, optionprovider, NYXGetSimpleImageProvider(),
                                                                DisplayType, w1, h1, w2, h2, &type, &updatetype, &made);
        if (status < 0)
            NYXThrowExceptionMessage(NYXTransHandlerError, u"iNYXTransHandlerProvider::StartTransition failed");
        if (!made) NYXThrowExceptionMessage(NYXTransHandlerError, u"iNYXTransHandlerProvider::StartTransition failed");
        // The handler is ours from here on.
        state->Handler = reinterpret_cast<iNYXDivisibleTransHandler *>(made);
        NYXCheckTransTable(state->Handler, sizeof(tNYXDivisibleTransHandlerTable));
        if (updatetype < 0 || updatetype > 2) NYXThrowExceptionMessage(NYXTransHandlerError, u"Unknown update type");
        if (type != NYX_TRANS_SIMPLE && type != NYX_TRANS_EXCHANGE)
            NYXThrowExceptionMessage(NYXTransHandlerError, u"Unknown transition type");
        if (updatetype == NYX_TRANS_UPDATE_GIVE)
            NYXThrowExceptionMessage(NYXTransHandlerError, u"Update type of tutGiveUpdate is not yet supported");
        if (type == NYX_TRANS_EXCHANGE && !source) NYXThrowExceptionMessage(NYXSpecifyTransitionSource);
        if (!withchildren && (!MainImage || (source && !source->MainImage)))
            NYXThrowExceptionMessage(NYXTransitionSourceAndDestinationMustHaveImage);
        // An exchange moves each layer to the other's place: both must be in this tree.
        if (type == NYX_TRANS_EXCHANGE && source->Manager != Manager)
            NYXThrowExceptionMessage(NYXCannotMoveToUnderOtherPrimaryLayer);
        state->Type = type;
        state->UpdateType = updatetype;
    } catch (...) {
        // state releases the handler and the callback.
        if (optionprovider) NYXTrans::Release(optionprovider);
        NYXTrans::Release(provider);
        throw;
    }
    NYXTrans::Release(optionprovider);
    NYXTrans::Release(provider);

    state->WithChildren = withchildren;
    if (withchildren) {
        IncCacheEnableCount();
        if (source) source->IncCacheEnableCount();
    }
    state->Src = source;
    if (source) source->TransDests.push_back(this);
    state->DestObject = Owner;
    if (Owner) Owner->AddRef();
    state->SrcObject = source ? source->Owner : nullptr;
    if (state->SrcObject) state->SrcObject->AddRef();
    Trans = state;
    state->Running = true;
    if (!state->SelfUpdate) {
        NYXAddContinuousEventHook(&state->Idle);
        state->IdleRegistered = true;
    }
    NYXStartTickWatch();

    if (state->TickByCallback) {
        // The handler's time starts at 0.
        state->Tick = 0;
        tStepHold hold(state);
        state->Handler->Table->BeginStep(state->Handler, 0);
        state->Handler->Table->EndStep(state->Handler);
    } else {
        state->Tick = NYXGetTickCount();
    }
    state->StopPending = false;
    Update(true);
}

// ---- stop --------------------------------------------------------------------------------------

void tVEXNI_BaseLayer::RequestStopTransition()
{
    if (!Trans) return;
    if (NYXGetBreathing())
        Trans->StopPending = true;
    else
        StopTransition();
}

void tVEXNI_BaseLayer::StopTransition()
{
    if (!Trans || !Trans->Running) return;
    // The whole state leaves the layer first: a transition started by the handlers run below is a new
    // one and stays.
    std::shared_ptr<tNYXLayerTransState> state = std::move(Trans);
    Trans.reset();
    tStepHold hold(state);
    state->Running = false;
    state->StopPending = false;
    if (state->IdleRegistered) {
        NYXRemoveContinuousEventHook(&state->Idle);
        state->IdleRegistered = false;
    }
    tVEXNI_BaseLayer *src = state->Src;
    if (src) {
        auto &dests = src->TransDests;
        dests.erase(std::remove(dests.begin(), dests.end(), this), dests.end());
    }
    if (state->WithChildren) {
        DecCacheEnableCount();
        if (src) src->DecCacheEnableCount();
    }
    if (state->Type == NYX_TRANS_EXCHANGE && src && !Shutdown && !src->Shutdown && src->Manager == Manager) {
        const vex_int dl = GetLeft(), dt = GetTop(), sl = src->GetLeft(), st = src->GetTop();
        const bool dv = GetVisible(), sv = src->GetVisible();
        Exchange(src, !state->WithChildren);
        SetPosition(sl, st);
        src->SetPosition(dl, dt);
        SetVisible(sv);
        src->SetVisible(dv);
    }
    const bool fire = src && !src->Shutdown;
    state->Src = nullptr;
    if (state->Handler) {
        NYXTrans::Release(state->Handler);
        state->Handler = nullptr;
    }
    if (Owner && !Shutdown && fire) {
        tVEXVariant args[2] = {tVEXVariant(state->DestObject, state->DestObject),
                               tVEXVariant(state->SrcObject, state->SrcObject)};
        NYXPostEvent(Owner, Owner, u"onTransitionCompleted", 0, NYX_EPT_IMMEDIATE, 2, args);
    }
    // The references go with the state when its last holder lets it go.
}

void tVEXNI_BaseLayer::InvalidateTransitions()
{
    StopTransition();
    // Copied: each stop takes its layer off the list.
    const std::vector<tVEXNI_BaseLayer *> dests = TransDests;
    for (tVEXNI_BaseLayer *dest : dests) dest->StopTransition();
    TransDests.clear();
    if (TransDestProvider) NYXTrans::Release(TransDestProvider);
    if (TransImageProvider) NYXTrans::Release(TransImageProvider);
    TransDestProvider = TransImageProvider = nullptr;
}

// ---- idle passes -------------------------------------------------------------------------------

void tNYXLayerTransState::OnIdle(vex_uint64 tick)
{
    tVEXNI_BaseLayer *layer = Owner;
    std::shared_ptr<tNYXLayerTransState> self = layer->Trans;
    if (self.get() != this) return;
    tStepHold hold(self);
    if (StopPending) {
        if (!NYXGetBreathing()) layer->StopTransition();
        return;
    }
    Tick = TickByCallback ? layer->GetTransTick() : tick;
    if (!hold.Running()) return;
    if (!layer->GetNodeVisible()) {
        layer->RequestStopTransition();
        return;
    }
    if (layer->MainImage || !WithChildren || UpdateType != NYX_TRANS_UPDATE_PER_AREA || layer->DisplayType == ltOpaque) {
        layer->Update(true);
    } else {
        layer->UpdateChildren(true);
        if (Src) Src->UpdateChildren(true);
    }
}

// ---- drawing passes ----------------------------------------------------------------------------

void tVEXNI_BaseLayer::TransBeforeCompletion()
{
    if (!InTransition() || !Trans->Handler) return;
    tStepHold hold(Trans);
    if (hold->SelfUpdate) {
        const vex_uint64 tick = GetTransTick();
        if (!hold.Running()) return;
        hold->Tick = tick;
    }
    if (hold->Handler->Table->BeginStep(hold->Handler, hold->Tick) != VEX_STATUS_TRUE) {
        RequestStopTransition();
        if (!hold.Running()) return;
    }
    if (hold->WithChildren && hold->UpdateType == NYX_TRANS_UPDATE_WHOLE) {
        hold->Suspended = true;
        try {
            hold->Src1Complete = Complete();
        } catch (...) {
            hold->Suspended = false;
            throw;
        }
        hold->Suspended = false;
        if (!hold.Running()) return;
        hold->Src2Complete = hold->Src ? hold->Src->Complete() : nullptr;
    }
}

void tVEXNI_BaseLayer::TransAfterCompletion()
{
    if (!InTransition() || !Trans->Handler) return;
    tStepHold hold(Trans);
    if (hold->Handler->Table->EndStep(hold->Handler) != VEX_STATUS_TRUE) RequestStopTransition();
}

void tVEXNI_BaseLayer::PassChangeToTransitions(const tNYXRect &rect)
{
    tNYXComplexRect region;
    region.Or(rect);
    PassChangeToTransitions(region);
}

void tVEXNI_BaseLayer::PassChangeToTransitions(const tNYXComplexRect &region)
{
    // A change that comes back here while it is passed on (the tree was changed under a running
    // transition so that the destination's changes reach its source) goes no further: each destination
    // has it already.
    if (PassingChange) return;
    PassingChange = true;
    try {
        const std::vector<tVEXNI_BaseLayer *> dests = TransDests;
        for (tVEXNI_BaseLayer *dest : dests) {
            if (!dest->InTransition() || !dest->Trans->SelfUpdate) continue;
            if (dest->Trans->UpdateType == NYX_TRANS_UPDATE_WHOLE) {
                dest->Update(true);
            } else {
                tNYXComplexRect copy = region;
                dest->UpdateByRegion(copy, true);
            }
        }
    } catch (...) {
        PassingChange = false;
        throw;
    }
    PassingChange = false;
}

// ---- drawing the frames ------------------------------------------------------------------------

void tVEXNI_BaseLayer::TransitionDrawSelf(tNYXBaseBitmap *target, vex_int x, vex_int y, const tNYXRect &rect)
{
    if (!InTransition() || !Trans->Handler || !MainImage) return;
    tStepHold hold(Trans);
    tNYXDivisibleData order{};
    order.Left = rect.left;
    order.Top = rect.top;
    order.Width = rect.right - rect.left;
    order.Height = rect.bottom - rect.top;
    order.Dest = GetTransDestProvider(target);
    order.DestLeft = x;
    order.DestTop = y;
    order.Src1 = GetTransImageProvider(MainImage);
    order.Src1Left = rect.left;
    order.Src1Top = rect.top;
    tVEXNI_BaseLayer *src = hold->Src;
    if (src && src->MainImage) {
        order.Src2 = src->GetTransImageProvider(src->MainImage);
        order.Src2Left = rect.left;
        order.Src2Top = rect.top;
    }
    ImageModified = true;
    hold->Handler->Table->ProcessArea(hold->Handler, &order);
    if (order.Dest == order.Src1 && order.Src1)
        target->CopyRect(x, y, MainImage, {order.Src1Left, order.Src1Top, order.Src1Left + order.Width, order.Src1Top + order.Height});
    else if (order.Dest == order.Src2 && order.Src2)
        target->CopyRect(x, y, src->MainImage,
                         {order.Src2Left, order.Src2Top, order.Src2Left + order.Width, order.Src2Top + order.Height});
}

tNYXDrawable *tVEXNI_BaseLayer::SetupTransDrawable(tNYXDrawable *inner)
{
    if (!InTransitionWithChildren()) return inner;
    Trans->Drawable.Inner = inner;
    Trans->Drawable.Target = nullptr;
    Trans->Drawable.TargetRect = {0, 0, 0, 0};
    return &Trans->Drawable;
}

void tNYXLayerTransState::AcceptDrawnArea(const tNYXRect &destArea, tNYXBaseBitmap *bmp, const tNYXRect &bmpArea,
                                          tNYXLayerType type, vex_int opacity)
{
    tVEXNI_BaseLayer *layer = Owner;
    if (!Running || Suspended || !Handler) return;
    std::shared_ptr<tNYXLayerTransState> self = layer->Trans;
    if (self.get() != this) return;
    tStepHold hold(self);
    tNYXDivisibleData order{};
    // The area in the owner's coordinates; the destination area comes in its parent's.
    order.Left = destArea.left - layer->GetLeft();
    order.Top = destArea.top - layer->GetTop();
    order.Width = bmpArea.right - bmpArea.left;
    order.Height = bmpArea.bottom - bmpArea.top;
    tNYXBaseBitmap *src1 = UpdateType == NYX_TRANS_UPDATE_WHOLE && Src1Complete ? Src1Complete : bmp;
    if (src1 == Src1Complete) {
        order.Src1Left = order.Left;
        order.Src1Top = order.Top;
    } else {
        order.Src1Left = bmpArea.left;
        order.Src1Top = bmpArea.top;
    }
    order.Src1 = layer->GetTransImageProvider(src1);
    layer->ImageModified = true;
    tNYXBaseBitmap *src2 = nullptr;
    if (Src) {
        if (UpdateType == NYX_TRANS_UPDATE_WHOLE) {
            src2 = Src2Complete;
        } else {
            // Refreshed for the work order's rectangle, in the owner's coordinates.
            src2 = Src->Complete({order.Left, order.Top, order.Left + order.Width, order.Top + order.Height});
            if (!hold.Running()) return;
        }
        if (src2) {
            order.Src2 = Src->GetTransImageProvider(src2);
            order.Src2Left = order.Left;
            order.Src2Top = order.Top;
        }
    }
    tNYXTempBitmapScope temporary;
    tNYXBaseBitmap *dest = nullptr;
    if (Drawable.Target && Drawable.Target != bmp) {
        dest = Drawable.Target;
        order.DestLeft = Drawable.TargetRect.left;
        order.DestTop = Drawable.TargetRect.top;
    } else if (layer->WritesStraightInto(Drawable.Inner)) {
        // The frame straight into the drawable's bitmap; never into one of the pictures it reads.
        tNYXRect area;
        dest = Drawable.Inner->ProvideTargetBitmap(destArea, area);
        if (dest == bmp || dest == src1 || dest == src2) dest = nullptr;
        order.DestLeft = area.left;
        order.DestTop = area.top;
    }
    if (!dest) {
        dest = temporary.Take(order.Width, order.Height);
        if (!dest) return;
        order.DestLeft = 0;
        order.DestTop = 0;
    }
    order.Dest = layer->GetTransDestProvider(dest);
    iNYXScanLineProvider *const destprovider = order.Dest;
    Handler->Table->ProcessArea(Handler, &order);
    if (!hold.Running()) return;
    // The result: what the handler wrote, or one of the sources unchanged.
    tNYXBaseBitmap *picture = nullptr;
    vex_int px = 0, py = 0;
    if (order.Dest == destprovider)
        picture = dest, px = order.DestLeft, py = order.DestTop;
    else if (order.Dest == order.Src1)
        picture = src1, px = order.Src1Left, py = order.Src1Top;
    else if (order.Dest == order.Src2 && src2)
        picture = src2, px = order.Src2Left, py = order.Src2Top;
    if (picture)
        Drawable.Inner->AcceptDrawnArea(destArea, picture, {px, py, px + order.Width, py + order.Height}, type, opacity);
}
