// The list of wave buffers, the one fill thread that refills every playing buffer's device buffer every
// 60 ms and times label events, the decode threads, and the operations over the whole list.
//
// Label events reach the main thread through a sink: the fill thread posts message 1025 (one at a time)
// and the sink's handler queues the due "onLabel" events there.
#include "NYXWaveSoundBuffer.h"

#include "NYXAtExit.h"
#include "NYXMainThreadSink.h"
#include "NYXRandom.h"
#include "NYXTickCount.h"
#include "NYXWaveSoundOptions.h"

#include <algorithm>
#include <chrono>

namespace {

// Also the longest the fill thread sleeps while it is not parked.
constexpr vex_uint32 FillPeriod = 60;          // ms between refills
constexpr vex_uint32 LabelMessage = 1025;      // the sink message that fires due labels
constexpr vex_uint32 DecodeCaughtUpPeriod = 110; // ms of one decode pass once the ring is full

// The 32-bit millisecond clock of the fill thread.
vex_uint32 Time32()
{
    return static_cast<vex_uint32>(NYXGetTickCount());
}

// Guards the buffer list, the FillThread pointer and the label fields of the fill thread. It must
// allow a thread that holds it to take it again: NYXScheduleLabelEvent does so through
// ScheduleLabelEvent.
tNYXCriticalSection &ListLock()
{
    static auto *lock = new tNYXCriticalSection(); // used by threads until the process ends
    return *lock;
}

// Use it, and Listed below, only with ListLock held.
std::vector<tVEXNI_WaveSoundBuffer *> &Buffers()
{
    static std::vector<tVEXNI_WaveSoundBuffer *> list;
    return list;
}

bool Listed(tVEXNI_WaveSoundBuffer *buffer)
{
    const auto &list = Buffers();
    return std::find(list.begin(), list.end(), buffer) != list.end();
}

// Runs Execute for the refills, while HandleMessage answers its label messages through the sink.
// The two share the label fields under ListLock, and Event cuts a wait short when something
// changes.
class tNYXWaveSoundBufferThread : public tNYXThread
{
public:
    tNYXWaveSoundBufferThread();
    ~tNYXWaveSoundBufferThread() override;

    void ScheduleLabelEvent(vex_int32 delay);
    void Wake()
    {
        // The request is withdrawn before the event is set; the other way round, the woken thread
        // could still see it and park again.
        ParkRequested.store(false, std::memory_order_release);
        Event.Set();
    }
    void RequestPark() { ParkRequested.store(true, std::memory_order_release); }

protected:
    void Execute() override;

private:
    void HandleMessage(vex_uint32 message);

    tNYXThreadEvent Event;
    std::unique_ptr<tNYXMainThreadSink> Sink;
    std::atomic<bool> ParkRequested{false};
    // under the list lock
    bool LabelEventDue = false;
    // True from posting until HandleMessage runs, so at most one label message is under way.
    bool MessagePosted = false;
    vex_uint32 LabelEventTime = 0;
    vex_uint32 LastFillTime = 0;
};

tNYXWaveSoundBufferThread *FillThread = nullptr; // made and deleted on the main thread

tNYXWaveSoundBufferThread::tNYXWaveSoundBufferThread() : tNYXThread(true)
{
    // The sink is made before Resume, as Execute posts through it.
    Sink = std::make_unique<tNYXMainThreadSink>([this](vex_uint32 message) { HandleMessage(message); });
    SetPriority(5);
    Resume();
}

tNYXWaveSoundBufferThread::~tNYXWaveSoundBufferThread()
{
    SetPriority(3);
    // The thread must have ended before the sink goes, or a last pass could post to a deleted one.
    TerminateAndWait(Event);
    Sink.reset(); // messages still on their way are dropped
}

// Each pass posts a due label message, refills the enabled buffers if 60 ms have gone by, and then
// sleeps until the next refill or label. The list lock is held while filling, so a buffer cannot
// leave the list in the middle of its refill.
void tNYXWaveSoundBufferThread::Execute()
{
    while (!GetTerminated())
    {
        const vex_uint32 now = Time32();
        NYXPushEnvironNoise(&now, 4);
        bool needed = false, labeldue, posted;
        vex_uint32 labeltime;
        {
            tNYXCriticalSectionHolder lock(ListLock());
            // the message goes once the label time has come (a wake-up may come earlier)
            if (LabelEventDue && !MessagePosted && static_cast<vex_int32>(LabelEventTime - now) <= 0)
                MessagePosted = Sink->Post(LabelMessage);
            // A pass woken early does not refill: last fill at 1000 and now 1020 give 20, below
            // 60. The unsigned difference stays right when the clock wraps.
            const bool fill = now - LastFillTime >= FillPeriod;
            for (tVEXNI_WaveSoundBuffer *buffer : Buffers())
            {
                if (!buffer->GetFillEnabled())
                    continue;
                needed = true;
                if (fill)
                    buffer->FillNextL1Block(false, true);
            }
            if (fill)
                LastFillTime = now;
            labeldue = LabelEventDue;
            posted = MessagePosted;
            labeltime = LabelEventTime;
        }
        if (!needed && !labeldue && ParkRequested.load(std::memory_order_acquire))
        {
            // nothing plays: park until a buffer needs filling again
            Event.WaitFor(0);
            continue;
        }
        // The time the pass took comes off the wait: a pass of 10 ms leaves 50. A label due in 20
        // ms shortens that to 20.
        const vex_uint32 elapsed = Time32() - now;
        vex_int wait;
        if (elapsed >= FillPeriod)
        {
            wait = 1;
        }
        else
        {
            wait = static_cast<vex_int>(FillPeriod - elapsed);
            if (labeldue && !posted)
            {
                const vex_int until = static_cast<vex_int32>(labeltime - Time32());
                // At least 1, even for an overdue label, because 0 is the value the park above
                // waits with.
                if (until < wait)
                    wait = std::max(until, 1);
            }
        }
        Event.WaitFor(wait);
    }
}

// Fires the due labels of every listed buffer, then schedules the next message for the smallest
// delay any of them reports. With delays of 300 and 120 left, the next label time is 120 ms from
// now.
void tNYXWaveSoundBufferThread::HandleMessage(vex_uint32 message)
{
    if (message != LabelMessage || GetTerminated())
        return;
    tNYXCriticalSectionHolder lock(ListLock());
    MessagePosted = false;
    const vex_uint64 tick = NYXGetTickCount();
    vex_int32 next = NYXNoLabelPending;
    for (tVEXNI_WaveSoundBuffer *buffer : Buffers())
    {
        const vex_int32 d = buffer->FireDueLabels(tick);
        if (d != NYXNoLabelPending && (next == NYXNoLabelPending || d < next))
            next = d;
    }
    if (next == NYXNoLabelPending)
    {
        LabelEventDue = false;
    }
    else
    {
        LabelEventDue = true;
        LabelEventTime = static_cast<vex_uint32>(next) + Time32();
    }
    // The thread worked out its wait from the old label time, so it is woken to do so again.
    Event.Set();
}

void tNYXWaveSoundBufferThread::ScheduleLabelEvent(vex_int32 delay)
{
    if (delay == NYXNoLabelPending)
        return;
    const vex_uint32 t = Time32() + static_cast<vex_uint32>(delay);
    {
        tNYXCriticalSectionHolder lock(ListLock());
        if (!LabelEventDue)
        {
            LabelEventDue = true;
            LabelEventTime = t;
        }
        else if (static_cast<vex_int32>(LabelEventTime - t) > 0)
        {
            LabelEventTime = t;
        }
    }
    Event.Set(); // the wait is shortened at once
}

void DeleteFillThread()
{
    tNYXWaveSoundBufferThread *thread;
    {
        // The pointer is cleared under the lock, so other threads find either a whole thread
        // object or none.
        tNYXCriticalSectionHolder lock(ListLock());
        thread = FillThread;
        FillThread = nullptr;
    }
    delete thread; // outside the lock: the thread's last pass may still need it
}

void StopAllAtExit()
{
    // The fill thread goes first, so nothing refills the buffers while they are stopped.
    DeleteFillThread();
    NYXStopAllWaveBuffers(true);
}

void RefreshAll()
{
    NYXRefreshWaveBufferVolumes();
}

void StopAllWithEvents()
{
    NYXStopAllWaveBuffers(false);
}

void RegisterOnce()
{
    // The static makes the registration happen once, however many buffers are added.
    static const bool registered = [] {
        NYXAddAtExitHandler(1000, NYXShutDownDirectSound);
        NYXAddAtExitHandler(10, StopAllAtExit);
        NYXSetWaveBufferVolumeRefresher(RefreshAll);
        NYXSetWaveBufferStopper(StopAllWithEvents);
        return true;
    }();
    (void)registered;
}

} // namespace

// --- The list -----------------------------------------------------------------------------------------

void NYXAddWaveBuffer(tVEXNI_WaveSoundBuffer *buffer)
{
    RegisterOnce();
    tNYXCriticalSectionHolder lock(ListLock());
    if (!Listed(buffer))
        Buffers().push_back(buffer);
}

void NYXRemoveWaveBuffer(tVEXNI_WaveSoundBuffer *buffer)
{
    bool empty;
    {
        tNYXCriticalSectionHolder lock(ListLock());
        auto &list = Buffers();
        auto it = std::find(list.begin(), list.end(), buffer);
        if (it == list.end())
            return;
        list.erase(it);
        empty = list.empty();
    }
    // Without buffers there is nothing to fill; NYXEnsureWaveFillThread makes a new thread when
    // one is needed.
    if (empty)
        DeleteFillThread();
}

// Stops each buffer and frees its device buffer without holding the list lock, so handlers run by
// Stop may change the list. With suppressevents, event delivery is switched off for the duration
// and then put back as it was.
void NYXStopAllWaveBuffers(bool suppressevents)
{
    // a snapshot, each buffer's object held: status handlers may make or free buffers meanwhile
    std::vector<std::pair<tVEXNI_WaveSoundBuffer *, iVEXDispatch2 *>> snapshot;
    {
        tNYXCriticalSectionHolder lock(ListLock());
        for (tVEXNI_WaveSoundBuffer *buffer : Buffers())
        {
            iVEXDispatch2 *owner = buffer->GetOwnerObject();
            if (owner)
                owner->AddRef();
            snapshot.emplace_back(buffer, owner);
        }
    }
    for (auto &[buffer, owner] : snapshot)
    {
        // An earlier buffer's handler may have removed this one since the snapshot, so it is
        // looked up again before it is touched.
        bool listed;
        {
            tNYXCriticalSectionHolder lock(ListLock());
            listed = Listed(buffer);
        }
        if (listed)
        {
            const bool could = buffer->GetCanDeliverEvents();
            if (suppressevents)
                buffer->SetCanDeliverEvents(false);
            buffer->Stop();
            buffer->FreeDSBuffer();
            if (buffer->GetOwnerObject()) // not invalidated by a handler
                buffer->SetCanDeliverEvents(could);
        }
    }
    for (auto &entry : snapshot)
        if (entry.second)
            entry.second->Release();
}

void NYXRefreshWaveBufferVolumes()
{
    tNYXCriticalSectionHolder lock(ListLock());
    for (tVEXNI_WaveSoundBuffer *buffer : Buffers())
        buffer->ApplyVolumeAndPan();
}

// Makes the thread or wakes the parked one. A new thread's first pass waits for the list lock
// until this returns.
void NYXEnsureWaveFillThread()
{
    tNYXCriticalSectionHolder lock(ListLock());
    if (!FillThread)
        FillThread = new tNYXWaveSoundBufferThread();
    FillThread->Wake();
}

// Asks the thread to park once no buffer needs filling. The thread is not woken for it: it sees
// the request at the end of a later pass, and parks only if no label is due either.
void NYXCheckWaveFillThreadSuspend()
{
    {
        tNYXCriticalSectionHolder lock(ListLock());
        if (!FillThread)
            return;
        for (tVEXNI_WaveSoundBuffer *buffer : Buffers())
            if (buffer->GetFillEnabled())
                return;
        FillThread->RequestPark();
    }
    NYXRestartPrimaryStopTimer();
}

void NYXScheduleLabelEvent(vex_int32 delay)
{
    if (delay == NYXNoLabelPending)
        return;
    // Held across the call, so the thread object cannot be deleted in between. Without a fill
    // thread the request is dropped.
    tNYXCriticalSectionHolder lock(ListLock());
    if (FillThread)
        FillThread->ScheduleLabelEvent(delay);
}

bool NYXHasWaveFillThread()
{
    tNYXCriticalSectionHolder lock(ListLock());
    return FillThread != nullptr;
}

// --- Decode thread ------------------------------------------------------------------------------------

tNYXWaveSoundBufferDecodeThread::tNYXWaveSoundBufferDecodeThread(tVEXNI_WaveSoundBuffer *owner)
    : tNYXThread(true), Owner(owner)
{
    SetPriority(NYXGetWaveSoundOptions().HighDecodePriority);
    Resume();
}

tNYXWaveSoundBufferDecodeThread::~tNYXWaveSoundBufferDecodeThread()
{
    SetPriority(NYXGetWaveSoundOptions().HighDecodePriority);
    Decoding = false;
    TerminateAndWait(Event);
}

void tNYXWaveSoundBufferDecodeThread::Start()
{
    SetPriority(NYXGetWaveSoundOptions().HighDecodePriority);
    Decoding = true;
    Event.Set();
}

// When this returns, no block is being decoded and none will begin until Start: the flag is
// cleared under BlockLock, and Execute checks it again under the same lock.
void tNYXWaveSoundBufferDecodeThread::Stop()
{
    if (!Decoding)
        return;
    SetPriority(NYXGetWaveSoundOptions().HighDecodePriority);
    Event.Set();
    tNYXCriticalSectionHolder lock(BlockLock); // waits for the block in progress
    Decoding = false;
}

// Decodes block after block while Decoding is set, then waits for Start or the end of the thread.
// The priority drops after a decoded block, and Start and Stop raise it again.
void tNYXWaveSoundBufferDecodeThread::Execute()
{
    const tNYXWaveSoundOptions &options = NYXGetWaveSoundOptions();
    while (!GetTerminated())
    {
        vex_uint32 start = Time32();
        while (Decoding && !GetTerminated())
        {
            bool decoded;
            {
                tNYXCriticalSectionHolder lock(BlockLock);
                // Stop may have cleared the flag between the loop's test and taking the lock.
                if (!Decoding)
                    break;
                decoded = Owner->DecodeL2Block(false, true);
            }
            if (GetTerminated())
                return;
            const vex_uint32 now = Time32();
            NYXPushEnvironNoise(&now, 4);
            if (!decoded)
            {
                // the ring is full: one pass per 110 ms
                if (now - start < DecodeCaughtUpPeriod)
                    Event.WaitFor(static_cast<vex_int>(start + DecodeCaughtUpPeriod - now));
            }
            else
            {
                // The pause falls outside BlockLock, which gives a waiting Stop its chance to take
                // the lock.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (!GetTerminated())
                    SetPriority(options.LowDecodePriority);
            }
            start = now;
        }
        if (GetTerminated())
            return;
        Event.WaitFor(0);
    }
}
