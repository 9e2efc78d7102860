// The process's one MIDI output, the lock every MIDI player and sender shares, the short pause a reset
// message imposes on the next message, and NYXMIDIOutData, which sends raw MIDI bytes of a script or a
// plug-in.
#pragma once

#include "VEXTypes.h"

#include <functional>
#include <mutex>
#include <vector>

// Guards the MIDI buffer list, the players' steps and every NYXMIDIOutData call (recursive).
std::recursive_mutex &NYXGetMIDILock();

// Opens the output when it is closed (and the sound device with it); a failure leaves it closed and
// every sending a silent no-op. Call it without holding the MIDI lock.
void NYXOpenMIDIOut();
// Closes the output when open (notes stop at once).
void NYXCloseMIDIOut();
bool NYXIsMIDIOutOpen();

// The next message sent waits until ms have passed.
void NYXSetMIDIDelay(vex_int ms);
// Waits for a pending delay to end; nothing pending: returns at once.
void NYXWaitMIDIDelay();
// A short message packed as status | data1 << 8 | data2 << 16 (after the pending delay); nothing without
// an open output. Callers hold the MIDI lock.
void NYXSendMIDIShort(vex_uint32 msg);
// A long message (a system-exclusive one, F0 ... F7) as it stands.
void NYXSendMIDILong(const vex_uint8 *data, vex_int length);

// Sends the messages in data (running status honoured): see the MIDISoundBuffer class's midiOut. Raises
// "NYXMalformedMIDIMessage" for data beginning without a status, a message cut off by the end, and a
// system-exclusive message without its end byte (what went before stays sent).
void NYXMIDIOutData(const vex_uint8 *data, int length);

// --- for tests ----------------------------------------------------------------------------------------
// Each message sent to the open output, with the MIDI clock's tick when it went out.
using tNYXMIDITap = std::function<void(vex_uint64 tick, const std::vector<vex_uint8> &message)>;
void NYXSetMIDITap(tNYXMIDITap tap);
// The MIDI clock: the tick count in ms (NYXGetTickCount) and sleeping, unless a test puts its own in
// (both null: the real ones again). The players and the delay read this clock.
void NYXSetMIDIClock(vex_uint64 (*tick)(), void (*sleep)(vex_int ms));
vex_uint64 NYXGetMIDITick();
// Adds the synthesizer's next frames to sum (channels interleaved) as the device's mixer does, and gives
// its rate (0 and nothing added while the output is closed). Hold the device's mixer meanwhile
// (NYXHoldDirectSoundMixer), so that the synthesizer's time moves on here only.
vex_int NYXRenderMIDIOut(float *sum, vex_uint32 frames, vex_uint32 channels);
