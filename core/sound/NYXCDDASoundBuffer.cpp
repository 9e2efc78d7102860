// The CD-DA buffer over the drive layer, and its script class.
#include "NYXCDDASoundBuffer.h"

#include "NYXEventAction.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "VEXError.h"
#include "platform/NYXCDDADrives.h"

#include <algorithm>

namespace {

bool CDVolumeOptionRead = false;

// "-cdvol": "mixer" (also when absent) or "direct"; both scale the CD voice here. Another value is
// reported and the default used.
void ReadCDVolumeOption()
{
    if (CDVolumeOptionRead)
        return;
    // Set before the value is looked at, so a bad one is reported once and not for every buffer
    // created.
    CDVolumeOptionRead = true;
    tVEXVariant value;
    if (!NYXGetCommandLine(u"-cdvol", &value))
        return;
    const ttstr mode(value);
    if (mode != u"mixer" && mode != u"direct")
        NYXAddImportantLog(NYXFormatMessage(NYXCommandLineParamIgnoredAndDefaultUsed, ttstr(u"-cdvol"), mode));
}

[[noreturn]] void RaiseCDError(vex_int code) { NYXThrowExceptionMessage(NYXMCIError, NYXCDErrorText(code)); }

char UpperASCII(vex_char c) { return c >= u'a' && c <= u'z' ? char(c - u'a' + u'A') : char(c); }

} // namespace

tVEXNI_CDDASoundBuffer::tVEXNI_CDDASoundBuffer() { ReadCDVolumeOption(); }

tVEXNI_CDDASoundBuffer::~tVEXNI_CDDASoundBuffer() = default;

void tVEXNI_CDDASoundBuffer::Invalidate()
{
    // The device is stopped before Close, which lets go of it and leaves nothing to stop.
    tVEXNI_BaseCDDASoundBuffer::Invalidate();
    StopDevice();
    Close();
}

void tVEXNI_CDDASoundBuffer::Open(const ttstr &giventext)
{
    ttstr text = giventext;
    const std::vector<char> letters = NYXGetCDDriveLetters();
    vex_int ordinal = -1;
    // "d:3" means track 3 in drive D, while a plain "3" takes the default drive. The ordinal is an
    // index into the list of drive letters, not the letter itself.
    if (text.GetLen() >= 2 && text[1] == u':')
    {
        const char wanted = UpperASCII(text[0]);
        for (size_t i = 0; i < letters.size() && ordinal < 0; i++)
            if (letters[i] == wanted)
                ordinal = vex_int(i);
        if (ordinal < 0)
        {
            // the open device stops and closes: it would play on, out of reach
            StopDevice();
            Close();
            SetStatus(ssUnload);
            NYXThrowExceptionMessage(NYXInvalidCDDADrive);
        }
        text = ttstr(text.c_str() + 2);
    }
    else
    {
        if (letters.empty())
            NYXThrowExceptionMessage(NYXCDDADriveNotFound);
        vex_int wanted = 0;
        NYXGetDefaultCDDriveOrdinal(wanted);
        // A default beyond the end of the list falls back to the first drive.
        ordinal = wanted < vex_int(letters.size()) ? wanted : 0;
    }
    const vex_int track = vex_int(text.AsInteger());

    // The stop has to come first: StopDevice does nothing once the status is ssUnload. Its error
    // is ignored here, unlike in Stop.
    StopDevice();
    SetStatus(ssStop);
    // For the drive already in use the device stays open and only the track changes.
    if (ordinal != DriveIndex)
    {
        Close();
        DriveIndex = ordinal;
        DriveName[0] = letters[size_t(ordinal)];
        DriveName[1] = ':';
        ApplyVolumeSettings();
        vex_int error = 0;
        Device = NYXOpenCDDevice(DriveName[0], &error);
        if (!Device)
        {
            SetStatus(ssUnload);
            // Without a drive index Play returns at once, and the next Open tries the device again
            // instead of taking it as already open.
            DriveIndex = -1;
            TrackCount = 0;
            RaiseCDError(error);
        }
        TrackCount = Device->GetTrackCount();
        // Needed again because Close may have set ssUnload above.
        SetStatus(ssStop);
    }
    Track = track;
}

void tVEXNI_CDDASoundBuffer::Play()
{
    if (GetStatus() == ssPlay || GetStatus() == ssUnload || DriveIndex == -1)
        return;
    if (vex_int error = PlayTrack())
        RaiseCDError(error);
    SetStatus(ssPlay);
}

vex_int tVEXNI_CDDASoundBuffer::PlayTrack()
{
    ApplyVolume();
    if (!Device)
        return NYX_CD_ERROR_NO_DEVICE;
    // Playback is bounded by the start of the next track. On a disc of 12, track 5 calls Play(5,
    // 6); track 12 has no successor and calls Play(12, 0).
    return Device->Play(Track, Track == TrackCount ? 0 : Track + 1);
}

void tVEXNI_CDDASoundBuffer::Stop()
{
    if (GetStatus() != ssPlay)
        return;
    if (vex_int error = StopDevice())
        RaiseCDError(error);
    SetStatus(ssStop);
}

vex_int tVEXNI_CDDASoundBuffer::StopDevice()
{
    if (DriveIndex == -1 || GetStatus() == ssUnload || !Device)
        return 0;
    return Device->Stop();
}

void tVEXNI_CDDASoundBuffer::Close()
{
    // The status changes only if something was open; the fields below are reset either way, so
    // closing twice does no harm.
    if (GetStatus() != ssUnload && DriveIndex != -1)
    {
        Device.reset();
        SetStatus(ssUnload);
    }
    Device.reset();
    TrackCount = 0;
    DriveIndex = -1;
}

void tVEXNI_CDDASoundBuffer::TimerBeatHandler()
{
    TickToggle = !TickToggle;
    // The device is asked for its mode on every second beat only. A device that has stopped while
    // the status is still ssPlay has reached the end by itself: looping starts the same track
    // again, otherwise the status follows.
    if (!TickToggle && GetStatus() == ssPlay && Device && Device->GetMode() == NYX_CD_MODE_STOP)
    {
        if (Looping)
            PlayTrack();
        else
            SetStatusAsync(ssStop);
    }
    tVEXNI_BaseCDDASoundBuffer::TimerBeatHandler();
}

void tVEXNI_CDDASoundBuffer::ApplyVolume()
{
    if (DriveIndex != -1)
        ApplyVolumeSettings();
}

void tVEXNI_CDDASoundBuffer::ApplyVolumeSettings()
{
    // Maps the combined volume linearly to a gain: 100000 gives 1.0 and 50000 gives 0.5.
    NYXSetCDVolumeGain(float(GetCombinedVolume()) * 0.00001f);
}

// --- the class ----------------------------------------------------------------------------------------

vex_int32 NYXCDDASoundBufferClassID = -1;

namespace {

class tVEXNC_CDDASoundBuffer : public tVEXNativeClass
{
public:
    tVEXNC_CDDASoundBuffer() : tVEXNativeClass(ttstr(u"CDDASoundBuffer"))
    {
        // The instance type and class ID passed here must belong to the same class as the objects
        // made by CreateNativeInstance.
        tNYXVolumePairMembers<tVEXNI_CDDASoundBuffer, NYXCDDASoundBufferClassID>::Register(this, u"CDDASoundBuffer");
    }
    tVEXNativeInstance *CreateNativeInstance() override { return new tVEXNI_CDDASoundBuffer(); }
};

} // namespace

tVEXNativeClass *NYXCreateCDDASoundBufferClassObject() { return new tVEXNC_CDDASoundBuffer(); }
