// CDDASoundBuffer: plays one track of an audio CD. The drive is chosen by letter ("e:5") or is the
// default drive ("5"); the end of a track is found by asking the device's mode every second timer tick.
// The volume scales the CD voice ("-cdvol": "mixer", or "direct", which takes the same way here).
#pragma once

#include "NYXSoundBuffer.h"

#include <memory>

class tNYXCDDevice;

class tVEXNI_BaseCDDASoundBuffer : public tVEXNI_VolumePairSoundBuffer
{
};

class tVEXNI_CDDASoundBuffer : public tVEXNI_BaseCDDASoundBuffer
{
public:
    tVEXNI_CDDASoundBuffer();
    ~tVEXNI_CDDASoundBuffer() override;
    void Invalidate() override;

    // "e:5" (drive E:, track 5), or "5" on the default drive.
    void Open(const ttstr &text);
    void Play();
    void Stop();
    void TimerBeatHandler() override;

protected:
    // The CD voices' gain: the combined volume / 100000, once a drive is open.
    void ApplyVolume() override;

private:
    vex_int PlayTrack();
    vex_int StopDevice();
    void Close();
    void ApplyVolumeSettings();

    vex_int DriveIndex = -1;
    vex_int TrackCount = 0;
    char DriveName[3] = {};
    vex_int Track = 0;
    std::unique_ptr<tNYXCDDevice> Device;
    bool TickToggle = false;
};

// The CDDASoundBuffer class object (the global class table's row).
tVEXNativeClass *NYXCreateCDDASoundBufferClassObject();
