// NYXMIDIOutData and the delay; the output itself is the platform half's.
#include "NYXMIDIOut.h"

#include "NYXMessages.h"
#include "NYXTickCount.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Splits raw MIDI bytes into single messages for the output and keeps the pause that one message
// can impose on the next. The pause is stored as a deadline on the MIDI clock, so setting it
// returns at once and a later wait sleeps just for what is left of it. Tick source and sleeper are
// replaced together, so that the deadline and the sleep follow the same clock. The pause variables
// have no protection of their own and rely on the MIDI lock.
bool DelayPending = false; // under the MIDI lock
vex_uint64 DelayDeadline = 0;

std::atomic<vex_uint64 (*)()> TickSource{nullptr};
std::atomic<void (*)(vex_int)> Sleeper{nullptr};

[[noreturn]] void Malformed() { NYXThrowExceptionMessage(NYXMalformedMIDIMessage); }

} // namespace

std::recursive_mutex &NYXGetMIDILock()
{
    // A function-local static is built on first use, so initializers of other static objects can
    // already take this lock.
    static std::recursive_mutex lock;
    return lock;
}

void NYXSetMIDIClock(vex_uint64 (*tick)(), void (*sleep)(vex_int ms))
{
    TickSource = tick;
    Sleeper = sleep;
}

vex_uint64 NYXGetMIDITick()
{
    vex_uint64 (*tick)() = TickSource.load();
    return tick ? tick() : NYXGetTickCount();
}

void NYXSetMIDIDelay(vex_int ms)
{
    DelayPending = true;
    DelayDeadline = NYXGetMIDITick() + vex_uint64(std::max(ms, 0));
}

void NYXWaitMIDIDelay()
{
    if (!DelayPending)
        return;
    // Cleared before the sleep, so one pause holds back one message and not those after it.
    DelayPending = false;
    // The unsigned difference read as signed makes a passed deadline negative: deadline 1050 at
    // tick 1060 gives -10, and nothing sleeps.
    const vex_int64 remaining = vex_int64(DelayDeadline - NYXGetMIDITick());
    if (remaining <= 0)
        return;
    if (void (*sleep)(vex_int) = Sleeper.load())
        sleep(vex_int(remaining));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(remaining));
}

void NYXMIDIOutData(const vex_uint8 *data, int length)
{
    NYXOpenMIDIOut(); // outside the lock: opening may take a while and starts the sound device
    if (!NYXIsMIDIOutOpen() || length <= 0 || !data)
        return;
    std::lock_guard lock(NYXGetMIDILock());
    vex_uint8 status = 0;
    int i = 0;
    auto need = [&](int count) {
        if (count > length - i)
            Malformed();
    };
    while (i < length)
    {
        bool fresh = false;
        if (data[i] & 0x80)
        {
            status = data[i++];
            fresh = true;
        }
        else if (!status)
            Malformed();
        vex_uint32 msg = status;
        if (status < 0xC0 || (status >= 0xE0 && status < 0xF0) || status == 0xF2)
        {
            need(2);
            // The bytes 90 3C 40 are packed to 0x403C90.
            msg |= vex_uint32(data[i]) << 8 | vex_uint32(data[i + 1]) << 16;
            i += 2;
        }
        else if (status < 0xE0 || status == 0xF1 || status == 0xF3)
        {
            need(1);
            msg |= vex_uint32(data[i]) << 8;
            i += 1;
        }
        else if (status == 0xF0)
        {
            // up to the F7 inclusive; by running status the data bytes follow without their F0
            int end = i;
            while (end < length && data[end] != 0xF7)
                end++;
            if (end >= length)
                Malformed();
            std::vector<vex_uint8> message(1, 0xF0);
            message.insert(message.end(), data + i, data + end + 1);
            NYXSendMIDILong(message.data(), vex_int(message.size()));
            i = end + 1;
            continue;
        }
        else if (status == 0xFF)
        {
            need(1);
            // FF sends nothing: it takes one byte, and 00 there asks for a 50 ms pause.
            if (data[i] == 0x00)
                NYXSetMIDIDelay(50);
            i += 1;
            continue;
        }
        else if (!fresh)
            Malformed(); // a data byte where the status in force takes none (it would never be consumed)
        else if (status == 0xF7)
            continue;
        NYXSendMIDIShort(msg);
    }
}
