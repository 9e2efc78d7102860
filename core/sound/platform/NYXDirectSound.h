// The sound device as the wave layer and plug-ins see it: the device object, its primary and secondary
// buffers, and the 3D buffer and listener, as abstract classes of the component object model (the same
// operations in the same slots, the same status values and interface identifiers; no destructor slot,
// Release destroys). Our own implementation over SDL2 lies behind them (NYXDirectSoundDevice.h): the
// primary buffer is the SDL audio device, and every playing secondary buffer is mixed into it by our own
// mixer in the SDL callback.
#pragma once

#include "NYXIStream.h"
#include "platform/NYXWaveOutputFormat.h"

#include <cstddef>
#include <cstdint>

// --- status values -------------------------------------------------------------------------------------
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000A);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001E);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DSERR_GENERIC = E_FAIL;

// --- flags and limits ------------------------------------------------------------------------------------
constexpr std::uint32_t DSSCL_NORMAL = 1, DSSCL_PRIORITY = 2, DSSCL_EXCLUSIVE = 3, DSSCL_WRITEPRIMARY = 4;

constexpr std::uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr std::uint32_t DSBCAPS_STATIC = 0x2;
constexpr std::uint32_t DSBCAPS_LOCHARDWARE = 0x4;
constexpr std::uint32_t DSBCAPS_LOCSOFTWARE = 0x8;
constexpr std::uint32_t DSBCAPS_CTRL3D = 0x10;
constexpr std::uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr std::uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr std::uint32_t DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr std::uint32_t DSBCAPS_STICKYFOCUS = 0x4000;
constexpr std::uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr std::uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr std::uint32_t DSBPLAY_LOOPING = 0x1;
constexpr std::uint32_t DSBSTATUS_PLAYING = 0x1, DSBSTATUS_BUFFERLOST = 0x2, DSBSTATUS_LOOPING = 0x4;
constexpr std::uint32_t DSBLOCK_FROMWRITECURSOR = 0x1, DSBLOCK_ENTIREBUFFER = 0x2;

constexpr std::uint32_t DSBFREQUENCY_ORIGINAL = 0, DSBFREQUENCY_MIN = 100, DSBFREQUENCY_MAX = 200000;
constexpr std::int32_t DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0;
constexpr std::int32_t DSBPAN_LEFT = -10000, DSBPAN_CENTER = 0, DSBPAN_RIGHT = 10000;
constexpr std::uint32_t DSBSIZE_MIN = 4, DSBSIZE_MAX = 0x0FFFFFFF;

constexpr std::uint32_t DS3D_IMMEDIATE = 0, DS3D_DEFERRED = 1;

// Speaker configurations (the low byte of GetSpeakerConfig).
constexpr std::uint32_t DSSPEAKER_DIRECTOUT = 0, DSSPEAKER_HEADPHONE = 1, DSSPEAKER_MONO = 2, DSSPEAKER_QUAD = 3,
                        DSSPEAKER_STEREO = 4, DSSPEAKER_SURROUND = 5, DSSPEAKER_5POINT1 = 6, DSSPEAKER_7POINT1 = 7;

// --- records -------------------------------------------------------------------------------------------
// The buffer description: 24 bytes here (the format is an 8-byte pointer). dwSize 20 or 24 is accepted.
struct DSBUFFERDESC
{
    std::uint32_t dwSize;
    std::uint32_t dwFlags;
    std::uint32_t dwBufferBytes;
    std::uint32_t dwReserved;
    WAVEFORMATEX *lpwfxFormat;
};
static_assert(sizeof(DSBUFFERDESC) == 24 && offsetof(DSBUFFERDESC, lpwfxFormat) == 16);

struct DSBCAPS
{
    std::uint32_t dwSize; // 20
    std::uint32_t dwFlags;
    std::uint32_t dwBufferBytes;
    std::uint32_t dwUnlockTransferRate;
    std::uint32_t dwPlayCpuOverhead;
};

struct D3DVECTOR
{
    float x, y, z;
};

extern const NYXGUID IID_IDirectSound;            // {279AFA83-4981-11CE-A521-0020AF0BE560}
extern const NYXGUID IID_IDirectSoundBuffer;      // {279AFA85-4981-11CE-A521-0020AF0BE560}
extern const NYXGUID IID_IDirectSound3DListener;  // {279AFA84-4981-11CE-A521-0020AF0BE560}
extern const NYXGUID IID_IDirectSound3DBuffer;    // {279AFA86-4981-11CE-A521-0020AF0BE560}

// --- interfaces ----------------------------------------------------------------------------------------
class IDirectSoundBuffer;

// Operations marked "not supported" answer E_NOTIMPL.
class IDirectSound
{
public:
    virtual HRESULT QueryInterface(const NYXGUID &iid, void **out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    // A primary buffer (DSBCAPS_PRIMARYBUFFER, no format, no size) or a secondary one (format and size).
    // `outer` must be null.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer **out, void *outer) = 0;
    virtual HRESULT GetCaps(void *caps) = 0; // not supported
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **out) = 0; // not supported
    virtual HRESULT SetCooperativeLevel(void *window, std::uint32_t level) = 0;
    virtual HRESULT Compact() = 0;
    virtual HRESULT GetSpeakerConfig(std::uint32_t *config) = 0;
    virtual HRESULT SetSpeakerConfig(std::uint32_t config) = 0; // not supported
    virtual HRESULT Initialize(const NYXGUID *device) = 0;

protected:
    ~IDirectSound() = default;
};

class IDirectSoundBuffer
{
public:
    virtual HRESULT QueryInterface(const NYXGUID &iid, void **out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual HRESULT GetCaps(DSBCAPS *caps) = 0;
    // Byte offsets of the play cursor and of the write cursor (one device period ahead); either may be null.
    virtual HRESULT GetCurrentPosition(std::uint32_t *play, std::uint32_t *write) = 0;
    // Copies min(size, the record's size) bytes of the format (18 for a plain one, 40 for an extensible
    // one); `written` (may be null) receives the bytes copied, or the bytes needed when format is null.
    virtual HRESULT GetFormat(WAVEFORMATEX *format, std::uint32_t size, std::uint32_t *written) = 0;
    virtual HRESULT GetVolume(std::int32_t *level) = 0;
    virtual HRESULT GetPan(std::int32_t *pan) = 0;
    virtual HRESULT GetFrequency(std::uint32_t *frequency) = 0;
    virtual HRESULT GetStatus(std::uint32_t *status) = 0;
    virtual HRESULT Initialize(IDirectSound *device, const DSBUFFERDESC *desc) = 0;
    // Locks bytes of a secondary buffer for writing; a region that runs past the end wraps into the second
    // region. While a buffer is locked the mixer does not read it, so Unlock soon.
    virtual HRESULT Lock(std::uint32_t offset, std::uint32_t bytes, void **region1, std::uint32_t *bytes1,
                         void **region2, std::uint32_t *bytes2, std::uint32_t flags) = 0;
    virtual HRESULT Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags) = 0;
    virtual HRESULT SetCurrentPosition(std::uint32_t position) = 0;
    // Primary buffer only: (re)opens the device with exactly this format.
    virtual HRESULT SetFormat(const WAVEFORMATEX *format) = 0;
    virtual HRESULT SetVolume(std::int32_t level) = 0;
    virtual HRESULT SetPan(std::int32_t pan) = 0;
    virtual HRESULT SetFrequency(std::uint32_t frequency) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void *region1, std::uint32_t bytes1, void *region2, std::uint32_t bytes2) = 0;
    virtual HRESULT Restore() = 0;

protected:
    ~IDirectSoundBuffer() = default;
};

// Of a secondary buffer made with DSBCAPS_CTRL3D. Only the position is used; the other operations keep
// their values and do not change the sound.
class IDirectSound3DBuffer
{
public:
    virtual HRESULT QueryInterface(const NYXGUID &iid, void **out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual HRESULT GetAllParameters(void *parameters) = 0; // not supported
    virtual HRESULT GetConeAngles(std::uint32_t *inside, std::uint32_t *outside) = 0;
    virtual HRESULT GetConeOrientation(D3DVECTOR *orientation) = 0;
    virtual HRESULT GetConeOutsideVolume(std::int32_t *level) = 0;
    virtual HRESULT GetMaxDistance(float *distance) = 0;
    virtual HRESULT GetMinDistance(float *distance) = 0;
    virtual HRESULT GetMode(std::uint32_t *mode) = 0;
    virtual HRESULT GetPosition(D3DVECTOR *position) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR *velocity) = 0;
    virtual HRESULT SetAllParameters(const void *parameters, std::uint32_t apply) = 0; // not supported
    virtual HRESULT SetConeAngles(std::uint32_t inside, std::uint32_t outside, std::uint32_t apply) = 0;
    virtual HRESULT SetConeOrientation(float x, float y, float z, std::uint32_t apply) = 0;
    virtual HRESULT SetConeOutsideVolume(std::int32_t level, std::uint32_t apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, std::uint32_t apply) = 0;
    virtual HRESULT SetMinDistance(float distance, std::uint32_t apply) = 0;
    virtual HRESULT SetMode(std::uint32_t mode, std::uint32_t apply) = 0;
    // DS3D_DEFERRED: takes effect at the listener's CommitDeferredSettings.
    virtual HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, std::uint32_t apply) = 0;

protected:
    ~IDirectSound3DBuffer() = default;
};

// Of the primary buffer of a device whose primary was made with DSBCAPS_CTRL3D. Positions are heard
// relative to the listener's position.
class IDirectSound3DListener
{
public:
    virtual HRESULT QueryInterface(const NYXGUID &iid, void **out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual HRESULT GetAllParameters(void *parameters) = 0; // not supported
    virtual HRESULT GetDistanceFactor(float *factor) = 0;
    virtual HRESULT GetDopplerFactor(float *factor) = 0;
    virtual HRESULT GetOrientation(D3DVECTOR *front, D3DVECTOR *top) = 0;
    virtual HRESULT GetPosition(D3DVECTOR *position) = 0;
    virtual HRESULT GetRolloffFactor(float *factor) = 0;
    virtual HRESULT GetVelocity(D3DVECTOR *velocity) = 0;
    virtual HRESULT SetAllParameters(const void *parameters, std::uint32_t apply) = 0; // not supported
    virtual HRESULT SetDistanceFactor(float factor, std::uint32_t apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, std::uint32_t apply) = 0;
    virtual HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, std::uint32_t apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, std::uint32_t apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, std::uint32_t apply) = 0;
    // Applies every deferred position of the device's 3D buffers and of the listener.
    virtual HRESULT CommitDeferredSettings() = 0;

protected:
    ~IDirectSound3DListener() = default;
};

// A status is a failure when negative.
constexpr bool NYXFailed(HRESULT hr) { return hr < 0; }
