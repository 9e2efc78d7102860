// CD drives as the CD-DA buffer sees them: the drives in letter order, the default one, and a drive's
// audio device: open it, count its tracks, play from one track to the next, stop, ask its mode.
// Linux has no such provider; tests make folder drives (WYFR_TEST_CD_DRIVES="D=dir;E=dir": a folder holds
// track01.wav, track02.wav, ...; none is an empty drive) whose tracks play into a mixer voice of the
// sound device. WYFR_TEST_CD_DEFAULT_DRIVE holds the default drive's ordinal.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <memory>
#include <vector>

// Device modes, as the mode query answers them, and the error codes of the device operations (0: success).
enum : vex_int
{
    NYX_CD_MODE_STOP = 525,
    NYX_CD_MODE_PLAY = 526,
    NYX_CD_ERROR_NO_DISC = 1,
    NYX_CD_ERROR_BAD_TRACK,
    NYX_CD_ERROR_NO_DEVICE,
    NYX_CD_ERROR_UNREADABLE,
};
// The text of an error code.
ttstr NYXCDErrorText(vex_int code);

// The CD drive letters (upper case) in letter order.
std::vector<char> NYXGetCDDriveLetters();
// The default drive's ordinal; false when none is set (or it cannot be read).
bool NYXGetDefaultCDDriveOrdinal(vex_int &ordinal);

class tNYXCDDevice
{
public:
    virtual ~tNYXCDDevice() = default;
    virtual vex_int GetTrackCount() const = 0;
    // Plays track `from` up to the start of track `to` (to 0: to the end of the disc), at once.
    virtual vex_int Play(vex_int from, vex_int to) = 0;
    virtual vex_int Stop() = 0;
    virtual vex_int GetMode() = 0;
};

// The audio device of the drive with that letter; null and *error when it cannot be opened.
std::unique_ptr<tNYXCDDevice> NYXOpenCDDevice(char letter, vex_int *error);

// The gain of every CD voice, 0..1 (the system's CD volume); 1 again at exit.
void NYXSetCDVolumeGain(float gain);
float NYXGetCDVolumeGain();
