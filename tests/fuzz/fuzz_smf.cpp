// Any bytes loaded as a standard MIDI file and played to the end on a clock that jumps 400 ms a step:
// the load ends in an engine error or a loaded buffer, and playing stays within the tracks' bytes.
#include "FuzzStorageFile.h"
#include "VEXError.h"
#include "sound/NYXMIDIOut.h"
#include "sound/NYXMIDISoundBuffer.h"

#include <cstddef>
#include <cstdint>

namespace {
vex_uint64 Tick = 0;
vex_uint64 ReadTick() { return Tick; }
void Sleep(vex_int ms) { Tick += vex_uint64(ms); }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const tFuzzStorageFile file("wyfr-fuzz-smf", "x.mid");
    NYXSetMIDIClock(ReadTick, Sleep);
    file.Write(data, size);
    tVEXNI_MIDISoundBuffer buffer;
    try
    {
        buffer.Open(ttstr(u"x.mid"));
    }
    catch (const eVEX &)
    {
        return 0;
    }
    if (!buffer.StartPlaying())
        return 0;
    for (int step = 0; step < 3000; step++)
    {
        Tick += 400;
        if (!buffer.Step())
            break;
    }
    buffer.StopPlaying();
    return 0;
}
