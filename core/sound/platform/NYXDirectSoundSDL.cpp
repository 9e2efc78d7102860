// The sound device over SDL2. The primary buffer is the SDL audio device: setting its format (re)opens the
// device with exactly that format (SDL converts for the hardware), in 512-frame periods. Secondary buffers
// are blocks of memory; the SDL callback mixes every playing one into the period with our mixer.
//
// Locks: a device lock (opening, closing, pausing the SDL device; never taken by the callback), then the
// list lock (the list of secondary buffers, the listener), then a buffer's own lock. The callback takes a
// snapshot of the list under the list lock and mixes each buffer under its own lock, waiting while a
// writer has it locked.
#include "platform/NYXDirectSoundSDL.h"

#include "NYXLog.h"
#include "NYXSoundMixer.h"
#include "platform/NYXPrimaryFormat.h"
#include "platform/NYXSoundServer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

// QueryInterface compares the requested identifier with these by value, so callers must use the
// same bytes.
const NYXGUID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const NYXGUID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const NYXGUID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const NYXGUID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

namespace {

// --- injected results ------------------------------------------------------------------------------------

struct tInjection
{
    std::atomic<vex_int> Times{0};
    std::atomic<HRESULT> Result{DS_OK};
};
// Indexed by the integer value of tNYXDirectSoundInjection, so the size must cover every
// enumerator; a fifth operation needs a fifth entry.
std::array<tInjection, 4> Injections;

// --- formats --------------------------------------------------------------------------------------------

constexpr vex_uint32 PeriodFrames = 512;

// The device period: 512 frames; the drivers that pace themselves in whole milliseconds (dummy, disk) get
// 10 ms, so that their clock keeps time with the wall clock.
vex_uint32 PeriodFramesAt(vex_uint32 rate)
{
    const char *driver = SDL_GetCurrentAudioDriver();
    const bool wholems = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "disk") == 0);
    // A period is kept at 512 frames when it lasts whole milliseconds: at 32000 Hz it is exactly
    // 16 ms. At 44100 Hz, 512000 / 44100 leaves a remainder, so a driver that paces in
    // milliseconds gets 441 frames. The rate must not be 0, which ReadFormat has ruled out for
    // callers.
    return wholems && PeriodFrames * 1000 % rate != 0 ? std::max<vex_uint32>(rate / 100, 1) : PeriodFrames;
}

// What a format record says, checked.
struct tFormatInfo
{
    vex_uint32 Rate = 0;
    vex_uint32 Channels = 0;
    vex_uint32 Bits = 0;
    vex_uint32 BlockAlign = 0;
    vex_uint32 Mask = 0; // 0: the usual layout of the channel count
    bool IsFloat = false;
};

// Reads and checks a format; the record is copied into `copy` (40 bytes for an extensible one, else 18
// followed by zeros). False for a format that does not describe interleaved PCM or float samples.
bool ReadFormat(const WAVEFORMATEX *format, tFormatInfo &info, WAVEFORMATEXTENSIBLE &copy)
{
    if (!format)
        return false;
    // Clearing the whole record leaves the mask and subformat of a plain format at zero. On a
    // false return info and copy may be partly filled, so callers must not use them.
    std::memset(&copy, 0, sizeof(copy));
    const bool extensible = format->wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    if (extensible)
    {
        // An extensible record has 22 bytes after the first 18. With a smaller cbSize the 40-byte
        // copy below would read past the caller's record.
        if (format->cbSize < 22)
            return false;
        std::memcpy(&copy, format, sizeof(WAVEFORMATEXTENSIBLE));
    }
    else
    {
        std::memcpy(&copy.Format, format, sizeof(WAVEFORMATEX));
        // Any extra bytes behind the plain record are not copied, so the copy must not announce
        // them.
        copy.Format.cbSize = 0;
    }
    info = {};
    info.Rate = copy.Format.nSamplesPerSec;
    info.Channels = copy.Format.nChannels;
    info.Bits = copy.Format.wBitsPerSample;
    switch (copy.Format.wFormatTag)
    {
    case WAVE_FORMAT_PCM:
        break;
    case WAVE_FORMAT_IEEE_FLOAT:
        info.IsFloat = true;
        break;
    case WAVE_FORMAT_EXTENSIBLE:
        if (copy.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
            info.IsFloat = true;
        else if (!(copy.SubFormat == KSDATAFORMAT_SUBTYPE_PCM))
            return false;
        if (copy.wValidBitsPerSample == 0 || copy.wValidBitsPerSample > info.Bits)
            return false;
        // The mask counts only if it names one speaker per channel: 0x3F has six bits and fits 6
        // channels, but with 2 channels it is dropped and the usual layout applies. A mismatch
        // does not refuse the format.
        if (copy.dwChannelMask && static_cast<vex_uint32>(std::popcount(copy.dwChannelMask)) == info.Channels)
            info.Mask = copy.dwChannelMask;
        break;
    default:
        return false;
    }
    if (info.IsFloat ? info.Bits != 32 : (info.Bits != 8 && info.Bits != 16 && info.Bits != 24 && info.Bits != 32))
        return false;
    if (info.Channels < 1 || info.Channels > 32)
        return false;
    if (info.Rate < DSBFREQUENCY_MIN || info.Rate > DSBFREQUENCY_MAX)
        return false;
    // The frame size is computed, not taken on trust: 16-bit stereo gives 2 * 2 = 4, and a record
    // that states another nBlockAlign is refused. Position arithmetic and the mixer rely on this
    // value.
    info.BlockAlign = info.Bits / 8 * info.Channels;
    return copy.Format.nBlockAlign == info.BlockAlign;
}

// The SDL sample format of a device format; 0 when SDL cannot hold it (24-bit samples, other counts of
// channels than 1, 2, 4, 6 and 8).
SDL_AudioFormat SDLFormatOf(const tFormatInfo &info)
{
    switch (info.Channels)
    {
    case 1:
    case 2:
    case 4:
    case 6:
    case 8:
        break;
    default:
        return 0;
    }
    // The SYS formats are in the machine's own byte order, which lets Mix write native floats and
    // integers straight into SDL's stream.
    if (info.IsFloat)
        return AUDIO_F32SYS;
    switch (info.Bits)
    {
    case 8:
        return AUDIO_U8;
    case 16:
        return AUDIO_S16SYS;
    case 32:
        return AUDIO_S32SYS;
    default:
        return 0;
    }
}

HRESULT CopyFormat(const WAVEFORMATEXTENSIBLE &format, WAVEFORMATEX *out, std::uint32_t size, std::uint32_t *written)
{
    const std::uint32_t needed = format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? 40 : 18;
    // A null out asks for the size alone, so written is required then. With a buffer that is too
    // small nothing is copied, but the needed size is still reported.
    if (!out)
    {
        if (!written)
            return DSERR_INVALIDPARAM;
        *written = needed;
        return DS_OK;
    }
    if (size < needed)
    {
        if (written)
            *written = needed;
        return DSERR_INVALIDPARAM;
    }
    std::memcpy(out, &format, needed);
    if (written)
        *written = needed;
    return DS_OK;
}

HRESULT FillCaps(DSBCAPS *caps, std::uint32_t flags, std::uint32_t bytes)
{
    // The caller must set dwSize beforehand; a smaller value means a record too short to be
    // overwritten with a whole DSBCAPS.
    if (!caps || caps->dwSize < sizeof(DSBCAPS))
        return DSERR_INVALIDPARAM;
    *caps = {sizeof(DSBCAPS), flags, bytes, 0, 0};
    return DS_OK;
}

// --- 3D -------------------------------------------------------------------------------------------------

// The level and pan that place a sound at `position` for a listener at `listener`: gain 1/max(1, distance)
// and a constant-power pan from x / distance, folded into a level and a one-sided pan (1/100 dB).
void Place3D(const D3DVECTOR &position, const D3DVECTOR &listener, vex_int32 &level, vex_int32 &pan)
{
    const double dx = double(position.x) - listener.x, dy = double(position.y) - listener.y,
                 dz = double(position.z) - listener.z;
    const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double gain = 1.0 / std::max(1.0, distance);
    // Only the sideways part of the direction pans; y and z act through the distance, so a sound
    // in front and one behind come out alike. At distance 0 the sound is centred.
    const double x = distance > 0 ? std::clamp(dx / distance, -1.0, 1.0) : 0.0;
    const double angle = (x + 1) * std::numbers::pi / 4;
    const double left = gain * std::cos(angle), right = gain * std::sin(angle);
    auto db = [](double g) { return g <= 0 ? -10000.0 : std::max(-10000.0, 2000 * std::log10(g)); };
    // For a sound at (2, 0, 0) and a listener at the origin the gain is 0.5 and x is 1, so the
    // right side gets everything: level is 2000 * log10(0.5), about -602, and pan is 10000. A
    // centred sound within distance 1 gets level -301 and pan 0, because constant power gives each
    // side 0.707. The louder side is at least 0.707 of the gain, so it can serve as divisor.
    const double louder = std::max(left, right);
    level = static_cast<vex_int32>(std::lround(db(louder)));
    const double side = db(std::min(left, right) / louder);
    pan = static_cast<vex_int32>(std::lround(left >= right ? side : -side));
}

// --- without a device ------------------------------------------------------------------------------------

void LogOutputDiscarded()
{
    NYXAddImportantLog(u"Warning: no audio device could be opened; sound output is discarded.");
}

// --- the voices -------------------------------------------------------------------------------------------

// Process-wide, so that they outlive a closed and reopened device; a pass mixes them under the lock.
// Never freed: the audio thread may still be mixing while the process ends.
struct tVoiceList
{
    std::mutex Lock;
    std::vector<tNYXMixerVoice *> Voices;
};
tVoiceList &VoiceList()
{
    static tVoiceList *list = new tVoiceList();
    return *list;
}
// Says whether the voice list has entries, so that Open and UpdateRunning can ask without the
// list's lock, which the audio thread holds while voices mix. It is written under that lock.
std::atomic<bool> HasVoices{false};

// Whether the application has the focus (and is not minimised): buffers made without global focus are
// silent while it has not, and go on playing.
std::atomic<bool> ApplicationFocused{true};

// --- the objects ------------------------------------------------------------------------------------------

class tSecondaryBuffer;
class tPrimaryBuffer;

// What the device object and its buffers share; lives while any of them does.
class tDeviceCore
{
public:
    // The core holds its own count on the audio subsystem, given back in the destructor after the
    // device is closed. A buffer that outlives the device object therefore still has SDL's audio
    // beneath it.
    tDeviceCore() { SDL_InitSubSystem(SDL_INIT_AUDIO); }
    ~tDeviceCore()
    {
        CloseDevice();
        NYXQuitSDLAudioWithinLimit();
    }

    // (Re)opens the SDL device with this format; falls back on the dummy driver when no device opens.
    HRESULT Open(const WAVEFORMATEXTENSIBLE &format, const tFormatInfo &info);
    // Opens the device with 44100 Hz, 16 bits, stereo when nothing has opened it.
    void EnsureOpen();
    // Runs the device while the primary buffer plays or any secondary buffer does, else pauses it.
    void UpdateRunning();
    // Records the wish only; UpdateRunning decides, since a secondary buffer or a voice may need
    // the device after the primary stops.
    void SetPrimaryPlaying(bool playing)
    {
        {
            std::lock_guard lock(DeviceLock);
            PrimaryPlaying = playing;
        }
        UpdateRunning();
    }

    // The list does not own the buffers: each one enters itself in its constructor and leaves in
    // Destroy.
    void AddBuffer(tSecondaryBuffer *buffer);
    void RemoveBuffer(tSecondaryBuffer *buffer);
    void CommitDeferred();

    // The frames of one period of the open device, and its rate (0 while closed).
    vex_uint32 GetPeriodFrames() const { return Period.load(); }
    vex_uint32 GetRate() const { return Rate.load(); }
    // Points into the core, so the caller must hold DeviceLock while using it. The last format
    // opened stays available after the device is closed.
    const WAVEFORMATEXTENSIBLE *GetFormat() const { return HasFormat ? &Format : nullptr; }

    // While held, every period is silence and no buffer moves on; holding waits for a running period to end.
    // No lock is kept, so the holder may go on calling anything.
    void Hold(bool hold)
    {
        // The count goes up before the wait, so a pass that starts in the meantime already takes
        // an empty snapshot. Letting go more often than holding leaves the count at 0.
        std::unique_lock lock(ListLock);
        if (!hold)
        {
            Holds = std::max(Holds - 1, 0);
            return;
        }
        Holds++;
        MixDone.wait(lock, [this] { return !Mixing; });
    }
    bool OutputFormat(vex_int *rate, vex_int *channels, vex_uint16 *format)
    {
        // When no device is open the three outputs are left untouched.
        std::lock_guard lock(DeviceLock);
        if (!Device)
            return false;
        *rate = static_cast<vex_int>(Obtained.freq);
        *channels = Obtained.channels;
        *format = Obtained.format;
        return true;
    }

    // Recursive because EnsureOpen calls Open while holding it, and Open takes it again.
    std::recursive_mutex DeviceLock;
    tPrimaryBuffer *Primary = nullptr; // under DeviceLock; the primary clears it when destroyed

    // under ListLock
    std::mutex ListLock;
    D3DVECTOR ListenerPosition{0, 0, 0}, PendingListenerPosition{0, 0, 0};
    bool ListenerPending = false;

private:
    // Closes the device (under DeviceLock or in the destructor), waiting a limited time for a sound server.
    void CloseDevice();
    static void SDLCALL Callback(void *userdata, Uint8 *stream, int len);
    void Mix(Uint8 *stream, int len);
    bool AnySecondaryPlaying();

    // 0 stands for closed; SDL does not hand out 0 as a valid device.
    SDL_AudioDeviceID Device = 0;
    SDL_AudioSpec Obtained{};
    WAVEFORMATEXTENSIBLE Format{};
    bool HasFormat = false;
    // Mix reads Info and Layout without a lock. Open changes them after closing the old device and
    // before opening the new one.
    tFormatInfo Info;
    tNYXSpeakerLayout Layout{2, 0x3};
    // Running is the state last wanted of SDL, so UpdateRunning calls SDL_PauseAudioDevice just
    // when it changes.
    bool PrimaryPlaying = false, Running = false;
    // Atomic because a buffer's GetCurrentPosition reads them without DeviceLock.
    std::atomic<vex_uint32> Period{0}, Rate{0};

    std::vector<tSecondaryBuffer *> Buffers;  // under ListLock
    bool Mixing = false;                      // under ListLock: a pass reads the snapshot
    vex_int Holds = 0;                        // under ListLock
    std::condition_variable MixDone;
    std::vector<tSecondaryBuffer *> Snapshot; // the callback's; grown by AddBuffer between passes
    std::vector<float> Sum;                   // the callback's
};

// Reference counting shared by the objects: a count that reaches 0 destroys.
class tRefCounted
{
public:
    // The count starts at 1, so whoever creates the object owns the first reference and does not
    // call this for it.
    std::uint32_t AddRefCount() { return ++RefCount; }
    // Adds a reference unless the object is already on its way out.
    bool TryAddRef()
    {
        // A failed exchange reloads n, so the loop ends either with the reference taken or on
        // seeing 0. CreateSoundBuffer needs this: Core->Primary can still point to a primary
        // buffer whose last reference is gone while its Destroy waits for DeviceLock.
        std::uint32_t n = RefCount.load();
        while (n)
            if (RefCount.compare_exchange_weak(n, n + 1))
                return true;
        return false;
    }
    // The answer of QueryInterface: the interface with a reference, or E_NOINTERFACE for none.
    HRESULT Answer(void *iface, void **out)
    {
        // The caller passes the pointer already cast to the wanted interface, since the bases of
        // one object lie at different addresses. For an unknown interface out receives null.
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = iface;
        if (!iface)
            return E_NOINTERFACE;
        AddRefCount();
        return S_OK;
    }
    std::uint32_t ReleaseCount()
    {
        // The result is kept in a local because Destroy deletes the object, after which no member
        // may be read.
        const std::uint32_t n = --RefCount;
        if (n == 0)
            Destroy();
        return n;
    }

protected:
    virtual ~tRefCounted() = default;
    virtual void Destroy() { delete this; }

private:
    std::atomic<std::uint32_t> RefCount{1};
};

// A ring of sample memory with a play position that the audio thread advances. Lock leaves
// WriterLocks raised but does not keep the mutex; until the matching Unlock the mixer waits in
// MixInto, so a writer that holds on too long stalls all sound. Both interfaces share one
// reference count.
class tSecondaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DBuffer, public tRefCounted
{
public:
    tSecondaryBuffer(std::shared_ptr<tDeviceCore> core, const DSBUFFERDESC &desc, const WAVEFORMATEXTENSIBLE &format,
                     const tFormatInfo &info)
        : Core(std::move(core)), Flags(desc.dwFlags), Format(format), Info(info),
          Bytes(desc.dwBufferBytes / info.BlockAlign * info.BlockAlign), Data(Bytes, SilenceByte())
    {
        // Comes last, when all members exist, because the audio thread may mix the buffer from
        // here on. Bytes has been rounded down to whole frames: 1001 bytes of 4-byte frames become
        // 1000.
        Core->AddBuffer(this);
    }

    // --- IUnknown
    HRESULT QueryInterface(const NYXGUID &iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
            return Answer(static_cast<IDirectSoundBuffer *>(this), out);
        return Answer(iid == IID_IDirectSound3DBuffer && (Flags & DSBCAPS_CTRL3D)
                          ? static_cast<IDirectSound3DBuffer *>(this)
                          : nullptr,
                      out);
    }
    std::uint32_t AddRef() override { return AddRefCount(); }
    std::uint32_t Release() override { return ReleaseCount(); }

    // --- IDirectSoundBuffer
    HRESULT GetCaps(DSBCAPS *caps) override { return FillCaps(caps, Flags, Bytes); }
    HRESULT GetCurrentPosition(std::uint32_t *play, std::uint32_t *write) override
    {
        std::lock_guard lock(Lock_);
        // The upper half of Position is the whole frame number: at 100.5 frames of 4 bytes the
        // play cursor is byte 400. The modulo keeps it inside the buffer.
        const std::uint32_t p = static_cast<std::uint32_t>(Position >> 32) * Info.BlockAlign % Bytes;
        if (play)
            *play = p;
        if (write)
        {
            // While playing, the write cursor runs ahead by what one device period consumes,
            // rounded up to a frame. With a period of 512 at 44100 Hz, a buffer playing at 22050
            // Hz is 256 frames ahead, or 1024 bytes at 4 bytes a frame. A stopped buffer has both
            // cursors at the same place.
            std::uint32_t w = p;
            if (Playing)
            {
                // one device period at the rate the buffer plays at
                const vex_uint64 devrate = std::max<vex_uint32>(1, Core->GetRate());
                const vex_uint64 period = std::max<vex_uint32>(Core->GetPeriodFrames(), 1);
                const vex_uint64 frames = (period * EffectiveRate() + devrate - 1) / devrate;
                w = static_cast<std::uint32_t>((p + frames * Info.BlockAlign) % Bytes);
            }
            *write = w;
        }
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX *format, std::uint32_t size, std::uint32_t *written) override
    {
        return CopyFormat(Format, format, size, written);
    }
    HRESULT GetVolume(std::int32_t *level) override
    {
        if (!level)
            return DSERR_INVALIDPARAM;
        if (!(Flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard lock(Lock_);
        *level = Level;
        return DS_OK;
    }
    HRESULT GetPan(std::int32_t *pan) override
    {
        if (!pan)
            return DSERR_INVALIDPARAM;
        if (!(Flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        std::lock_guard lock(Lock_);
        *pan = Pan;
        return DS_OK;
    }
    HRESULT GetFrequency(std::uint32_t *frequency) override
    {
        if (!frequency)
            return DSERR_INVALIDPARAM;
        if (!(Flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        // Gives the rate really in use, so after DSBFREQUENCY_ORIGINAL it is the rate of the
        // format and not 0.
        std::lock_guard lock(Lock_);
        *frequency = EffectiveRate();
        return DS_OK;
    }
    HRESULT GetStatus(std::uint32_t *status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        // Looping is reported only together with playing, although the flag itself survives a
        // Stop.
        std::lock_guard lock(Lock_);
        *status = (Playing ? DSBSTATUS_PLAYING : 0) | (Playing && Looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }
    HRESULT Initialize(IDirectSound *, const DSBUFFERDESC *) override { return E_NOTIMPL; }
    HRESULT Lock(std::uint32_t offset, std::uint32_t bytes, void **region1, std::uint32_t *bytes1, void **region2,
                 std::uint32_t *bytes2, std::uint32_t flags) override
    {
        HRESULT injected;
        if (NYXTakeDirectSoundInjection(tNYXDirectSoundInjection::Lock, &injected))
            return injected;
        if (!region1 || !bytes1)
            return DSERR_INVALIDPARAM;
        // Must come before the mutex is taken below: GetCurrentPosition takes the same mutex,
        // which is not recursive.
        if (flags & DSBLOCK_FROMWRITECURSOR)
            GetCurrentPosition(nullptr, &offset);
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = Bytes;
        if (offset >= Bytes || bytes == 0 || bytes > Bytes)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(Lock_); // waits while the mixer reads the buffer
        // The count stays raised after the return and keeps the mixer off until Unlock. A range
        // past the end wraps: in a buffer of 1000 bytes, 300 bytes from offset 900 give 100 bytes
        // there and 200 at the start. Without region2 the caller gets just the first 100.
        WriterLocks++;
        const std::uint32_t first = std::min(bytes, Bytes - offset);
        *region1 = Data.data() + offset;
        *bytes1 = first;
        if (region2)
            *region2 = bytes > first ? Data.data() : nullptr;
        if (bytes2)
            *bytes2 = region2 && bytes > first ? bytes - first : 0;
        return DS_OK;
    }
    HRESULT Play(std::uint32_t, std::uint32_t, std::uint32_t flags) override
    {
        // The device is opened before the buffer's mutex is taken, and UpdateRunning runs after it
        // is released, since that call asks every buffer whether it plays and takes the same
        // mutex. The position is left alone, so Play resumes after Stop, and on a playing buffer
        // it changes only the looping.
        Core->EnsureOpen();
        {
            std::lock_guard lock(Lock_);
            Playing = true;
            Looping = flags & DSBPLAY_LOOPING;
        }
        Core->UpdateRunning();
        return DS_OK;
    }
    HRESULT SetCurrentPosition(std::uint32_t position) override
    {
        if (position >= Bytes)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(Lock_);
        // Rounds down to a whole frame and clears the fraction: byte 10 with 4-byte frames becomes
        // frame 2, which is byte 8.
        Position = static_cast<vex_uint64>(position / Info.BlockAlign) << 32;
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX *) override { return DSERR_INVALIDCALL; }
    HRESULT SetVolume(std::int32_t level) override
    {
        if (!(Flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (level < DSBVOLUME_MIN || level > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(Lock_);
        Level = level;
        return DS_OK;
    }
    HRESULT SetPan(std::int32_t pan) override
    {
        if (!(Flags & DSBCAPS_CTRLPAN))
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(Lock_);
        Pan = pan;
        return DS_OK;
    }
    HRESULT SetFrequency(std::uint32_t frequency) override
    {
        if (!(Flags & DSBCAPS_CTRLFREQUENCY))
            return DSERR_CONTROLUNAVAIL;
        if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(Lock_);
        // DSBFREQUENCY_ORIGINAL is stored as it comes; EffectiveRate turns it into the rate of the
        // format.
        Frequency = frequency;
        return DS_OK;
    }
    HRESULT Stop() override
    {
        {
            std::lock_guard lock(Lock_);
            Playing = false;
        }
        Core->UpdateRunning();
        return DS_OK;
    }
    HRESULT Unlock(void *region1, std::uint32_t, void *, std::uint32_t) override
    {
        std::lock_guard lock(Lock_);
        // An Unlock without a Lock is refused, which keeps the count from going negative.
        if (!WriterLocks)
            return DSERR_INVALIDCALL;
        // The lock is given back before region1 is checked, so even a call that fails with a wrong
        // pointer lets the waiting mixer go on.
        WriterLocks--;
        Unlocked.notify_all();
        const auto *p = static_cast<const vex_uint8 *>(region1);
        return p >= Data.data() && p < Data.data() + Bytes ? DS_OK : DSERR_INVALIDPARAM;
    }
    // The samples lie in ordinary memory and cannot be lost, so there is nothing to bring back.
    HRESULT Restore() override { return DS_OK; }

    // --- IDirectSound3DBuffer
    HRESULT GetAllParameters(void *) override { return E_NOTIMPL; }
    HRESULT GetConeAngles(std::uint32_t *inside, std::uint32_t *outside) override
    {
        std::lock_guard lock(Lock_);
        if (inside)
            *inside = ConeInside;
        if (outside)
            *outside = ConeOutside;
        return DS_OK;
    }
    HRESULT GetConeOrientation(D3DVECTOR *orientation) override { return Get(ConeOrientation, orientation); }
    HRESULT GetConeOutsideVolume(std::int32_t *level) override { return Get(ConeOutsideVolume, level); }
    HRESULT GetMaxDistance(float *distance) override { return Get(MaxDistance, distance); }
    HRESULT GetMinDistance(float *distance) override { return Get(MinDistance, distance); }
    HRESULT GetMode(std::uint32_t *mode) override { return Get(Mode, mode); }
    HRESULT GetPosition(D3DVECTOR *position) override { return Get(Position3D, position); }
    HRESULT GetVelocity(D3DVECTOR *velocity) override { return Get(Velocity, velocity); }
    HRESULT SetAllParameters(const void *, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT SetConeAngles(std::uint32_t inside, std::uint32_t outside, std::uint32_t) override
    {
        std::lock_guard lock(Lock_);
        ConeInside = inside;
        ConeOutside = outside;
        return DS_OK;
    }
    HRESULT SetConeOrientation(float x, float y, float z, std::uint32_t) override
    {
        return Set(ConeOrientation, D3DVECTOR{x, y, z});
    }
    HRESULT SetConeOutsideVolume(std::int32_t level, std::uint32_t) override { return Set(ConeOutsideVolume, level); }
    HRESULT SetMaxDistance(float distance, std::uint32_t) override { return Set(MaxDistance, distance); }
    HRESULT SetMinDistance(float distance, std::uint32_t) override { return Set(MinDistance, distance); }
    HRESULT SetMode(std::uint32_t mode, std::uint32_t) override { return Set(Mode, mode); }
    HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) override
    {
        std::lock_guard lock(Lock_);
        // An immediate position also cancels an earlier deferred one, because the pending flag is
        // cleared along with it. A second deferred position replaces the first.
        PendingPosition3D = {x, y, z};
        HasPendingPosition = apply == DS3D_DEFERRED;
        if (!HasPendingPosition)
            Position3D = PendingPosition3D;
        return DS_OK;
    }
    HRESULT SetVelocity(float x, float y, float z, std::uint32_t) override { return Set(Velocity, D3DVECTOR{x, y, z}); }

    // --- the mixer's side
    // Adds this buffer into the sum when it plays (the callback; the list lock is not held).
    void MixInto(float *sum, vex_uint32 frames, vex_uint32 devicerate, const tNYXSpeakerLayout &layout,
                 const D3DVECTOR &listener)
    {
        // The wait releases the mutex, which lets Unlock in to lower the count. The playing test
        // comes after it, so a Stop made during the wait is honoured.
        std::unique_lock lock(Lock_);
        Unlocked.wait(lock, [this] { return WriterLocks == 0; });
        if (!Playing)
            return;
        tNYXMixSource source;
        source.Data = Data.data();
        source.Frames = Bytes / Info.BlockAlign;
        source.Channels = Info.Channels;
        source.BitsPerSample = Info.Bits;
        source.IsFloat = Info.IsFloat;
        source.ChannelMask = Info.Mask;
        source.Position = Position;
        source.Step = NYXMixStep(EffectiveRate(), devicerate);
        source.Looping = Looping;
        source.Level = Level;
        source.Pan = Pan;
        // a sticky buffer is taken for a global one: there is no telling whether the program with the
        // focus plays sound itself
        const bool muted = !(Flags & (DSBCAPS_GLOBALFOCUS | DSBCAPS_STICKYFOCUS)) &&
                           !ApplicationFocused.load(std::memory_order_relaxed);
        // The placement replaces the pan, which is why a buffer cannot ask for both 3D and pan
        // control. The levels add up in 1/100 dB with a floor: -6000 and -5000 give -10000.
        if (Flags & DSBCAPS_CTRL3D)
        {
            vex_int32 level3d, pan3d;
            Place3D(Position3D, listener, level3d, pan3d);
            source.Level = std::max(-10000, Level + level3d);
            source.Pan = pan3d;
        }
        // A muted buffer is still mixed, at the lowest level, so that its position moves on and it
        // is at the right place when the focus returns.
        if (muted)
            source.Level = DSBVOLUME_MIN;
        // A buffer that does not loop ends here and goes back to its start, unlike Stop, which
        // keeps the position. The device is not paused from here, because the callback must not
        // take DeviceLock; the next UpdateRunning notices that nothing plays.
        if (!NYXMixSource(sum, frames, layout, source) && !Looping)
        {
            Playing = false;
            Position = 0;
            return;
        }
        Position = source.Position;
    }
    bool IsPlaying()
    {
        std::lock_guard lock(Lock_);
        return Playing;
    }
    // Called by CommitDeferred with the list lock held, which fits the order of list lock before
    // buffer lock.
    void CommitPosition()
    {
        std::lock_guard lock(Lock_);
        if (HasPendingPosition)
            Position3D = PendingPosition3D;
        HasPendingPosition = false;
    }

private:
    ~tSecondaryBuffer() override = default;
    void Destroy() override
    {
        Core->RemoveBuffer(this); // returns once the mixer no longer reads it
        delete this;
    }

    // 8-bit samples are unsigned with their middle at 0x80; the other formats are signed or float,
    // where silence is 0.
    vex_uint8 SilenceByte() const { return Info.Bits == 8 ? 0x80 : 0; }
    vex_uint32 EffectiveRate() const { return Frequency ? Frequency : Info.Rate; }

    template <class T> HRESULT Get(const T &field, T *out)
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(Lock_);
        *out = field;
        return DS_OK;
    }
    template <class T> HRESULT Set(T &field, const T &value)
    {
        std::lock_guard lock(Lock_);
        field = value;
        return DS_OK;
    }

    // The order of these members matters: Bytes is computed from Info, and Data from Bytes and
    // Info, so Info must be declared before both.
    std::shared_ptr<tDeviceCore> Core;
    const std::uint32_t Flags;
    const WAVEFORMATEXTENSIBLE Format;
    const tFormatInfo Info;
    const std::uint32_t Bytes;
    std::vector<vex_uint8> Data;

    // under Lock_
    std::mutex Lock_;
    std::condition_variable Unlocked;
    vex_int WriterLocks = 0;
    bool Playing = false, Looping = false;
    vex_uint64 Position = 0; // 32.32 frames
    std::uint32_t Frequency = 0;
    std::int32_t Level = 0, Pan = 0;
    D3DVECTOR Position3D{0, 0, 0}, PendingPosition3D{0, 0, 0}, ConeOrientation{0, 0, 1}, Velocity{0, 0, 0};
    bool HasPendingPosition = false;
    std::uint32_t ConeInside = 360, ConeOutside = 360, Mode = 0;
    std::int32_t ConeOutsideVolume = 0;
    float MinDistance = 1, MaxDistance = 1e9f;
};

// Stands for the SDL device and holds no samples: its format is the device's and its cursors stay
// at 0. The listener's position is kept in the core, where the mixer copies it under the list lock
// at the start of each pass.
class tPrimaryBuffer final : public IDirectSoundBuffer, public IDirectSound3DListener, public tRefCounted
{
public:
    tPrimaryBuffer(std::shared_ptr<tDeviceCore> core, std::uint32_t flags) : Core(std::move(core)), Flags(flags) {}

    // --- IUnknown
    HRESULT QueryInterface(const NYXGUID &iid, void **out) override
    {
        if (iid == IID_IUnknown || iid == IID_IDirectSoundBuffer)
            return Answer(static_cast<IDirectSoundBuffer *>(this), out);
        return Answer(iid == IID_IDirectSound3DListener && (Flags & DSBCAPS_CTRL3D)
                          ? static_cast<IDirectSound3DListener *>(this)
                          : nullptr,
                      out);
    }
    std::uint32_t AddRef() override { return AddRefCount(); }
    std::uint32_t Release() override { return ReleaseCount(); }

    // --- IDirectSoundBuffer
    HRESULT GetCaps(DSBCAPS *caps) override { return FillCaps(caps, Flags, 0); }
    HRESULT GetCurrentPosition(std::uint32_t *play, std::uint32_t *write) override
    {
        if (play)
            *play = 0;
        if (write)
            *write = 0;
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX *format, std::uint32_t size, std::uint32_t *written) override
    {
        // The lock covers the copy, because the format is read directly from the core. Before any
        // format was set the answer is the fallback, which is also what EnsureOpen would open.
        std::lock_guard lock(Core->DeviceLock);
        const WAVEFORMATEXTENSIBLE *current = Core->GetFormat();
        return current ? CopyFormat(*current, format, size, written) : CopyFormat(NYXPrimaryFallbackFormat(), format, size, written);
    }
    HRESULT GetVolume(std::int32_t *) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(std::int32_t *) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(std::uint32_t *) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetStatus(std::uint32_t *status) override
    {
        if (!status)
            return DSERR_INVALIDPARAM;
        *status = Playing.load() ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
        return DS_OK;
    }
    HRESULT Initialize(IDirectSound *, const DSBUFFERDESC *) override { return E_NOTIMPL; }
    HRESULT Lock(std::uint32_t, std::uint32_t, void **, std::uint32_t *, void **, std::uint32_t *,
                 std::uint32_t) override
    {
        return DSERR_PRIOLEVELNEEDED; // the device's own samples are never written directly
    }
    HRESULT Play(std::uint32_t, std::uint32_t, std::uint32_t flags) override
    {
        // The primary buffer has no end to play to, so a request without looping is refused.
        if (!(flags & DSBPLAY_LOOPING))
            return DSERR_INVALIDPARAM;
        Core->EnsureOpen();
        Playing = true;
        Core->SetPrimaryPlaying(true);
        return DS_OK;
    }
    HRESULT SetCurrentPosition(std::uint32_t) override { return DSERR_INVALIDCALL; }
    HRESULT SetFormat(const WAVEFORMATEX *format) override
    {
        HRESULT injected;
        if (NYXTakeDirectSoundInjection(tNYXDirectSoundInjection::SetFormat, &injected))
            return injected;
        tFormatInfo info;
        WAVEFORMATEXTENSIBLE copy;
        if (!format)
            return DSERR_INVALIDPARAM;
        // Checked before Core->Open, which begins by closing the current device: a format that
        // cannot work leaves the running device as it was. 24-bit samples are refused here, though
        // a secondary buffer may have them.
        if (!ReadFormat(format, info, copy) || !SDLFormatOf(info))
            return DSERR_BADFORMAT;
        return Core->Open(copy, info);
    }
    HRESULT SetVolume(std::int32_t) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(std::int32_t) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(std::uint32_t) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Stop() override
    {
        Playing = false;
        Core->SetPrimaryPlaying(false);
        return DS_OK;
    }
    HRESULT Unlock(void *, std::uint32_t, void *, std::uint32_t) override { return DSERR_INVALIDCALL; }
    HRESULT Restore() override { return DS_OK; }

    // --- IDirectSound3DListener
    HRESULT GetAllParameters(void *) override { return E_NOTIMPL; }
    HRESULT GetDistanceFactor(float *factor) override { return Get(DistanceFactor, factor); }
    HRESULT GetDopplerFactor(float *factor) override { return Get(DopplerFactor, factor); }
    HRESULT GetOrientation(D3DVECTOR *front, D3DVECTOR *top) override
    {
        std::lock_guard lock(Core->ListLock);
        if (front)
            *front = Front;
        if (top)
            *top = Top;
        return DS_OK;
    }
    HRESULT GetPosition(D3DVECTOR *position) override { return Get(Core->ListenerPosition, position); }
    HRESULT GetRolloffFactor(float *factor) override { return Get(RolloffFactor, factor); }
    HRESULT GetVelocity(D3DVECTOR *velocity) override { return Get(Velocity, velocity); }
    HRESULT SetAllParameters(const void *, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT SetDistanceFactor(float factor, std::uint32_t) override { return Set(DistanceFactor, factor); }
    HRESULT SetDopplerFactor(float factor, std::uint32_t) override { return Set(DopplerFactor, factor); }
    HRESULT SetOrientation(float fx, float fy, float fz, float tx, float ty, float tz, std::uint32_t) override
    {
        std::lock_guard lock(Core->ListLock);
        Front = {fx, fy, fz};
        Top = {tx, ty, tz};
        return DS_OK;
    }
    HRESULT SetPosition(float x, float y, float z, std::uint32_t apply) override
    {
        std::lock_guard lock(Core->ListLock);
        Core->PendingListenerPosition = {x, y, z};
        // As with a buffer's position, an immediate change discards one that is still waiting for
        // CommitDeferredSettings.
        Core->ListenerPending = apply == DS3D_DEFERRED;
        if (!Core->ListenerPending)
            Core->ListenerPosition = Core->PendingListenerPosition;
        return DS_OK;
    }
    HRESULT SetRolloffFactor(float factor, std::uint32_t) override { return Set(RolloffFactor, factor); }
    HRESULT SetVelocity(float x, float y, float z, std::uint32_t) override { return Set(Velocity, D3DVECTOR{x, y, z}); }
    HRESULT CommitDeferredSettings() override
    {
        // Commits the listener and every secondary buffer of the core together, whichever of them
        // has a deferred position.
        Core->CommitDeferred();
        return DS_OK;
    }

private:
    ~tPrimaryBuffer() override = default;
    void Destroy() override
    {
        {
            std::lock_guard lock(Core->DeviceLock);
            // CreateSoundBuffer may already have put a new primary buffer here after finding this
            // one's count at 0; that pointer must stay.
            if (Core->Primary == this)
                Core->Primary = nullptr;
        }
        if (Playing.load())
            Core->SetPrimaryPlaying(false);
        delete this;
    }

    template <class T> HRESULT Get(const T &field, T *out)
    {
        if (!out)
            return DSERR_INVALIDPARAM;
        std::lock_guard lock(Core->ListLock);
        *out = field;
        return DS_OK;
    }
    template <class T> HRESULT Set(T &field, const T &value)
    {
        std::lock_guard lock(Core->ListLock);
        field = value;
        return DS_OK;
    }

    std::shared_ptr<tDeviceCore> Core;
    const std::uint32_t Flags;
    std::atomic<bool> Playing{false};
    // under the list lock
    float DistanceFactor = 1, DopplerFactor = 1, RolloffFactor = 1;
    D3DVECTOR Front{0, 0, 1}, Top{0, 1, 0}, Velocity{0, 0, 0};
};

// Makes the buffers and shares the core with them by shared_ptr, so releasing the device object
// while buffers remain does not close the SDL device under them.
class tDirectSound final : public IDirectSound, public tRefCounted
{
public:
    tDirectSound() : Core(std::make_shared<tDeviceCore>()) {}

    HRESULT QueryInterface(const NYXGUID &iid, void **out) override
    {
        return Answer(iid == IID_IUnknown || iid == IID_IDirectSound ? static_cast<IDirectSound *>(this) : nullptr, out);
    }
    std::uint32_t AddRef() override { return AddRefCount(); }
    std::uint32_t Release() override { return ReleaseCount(); }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer **out, void *outer) override
    {
        HRESULT injected;
        if (NYXTakeDirectSoundInjection(tNYXDirectSoundInjection::CreateSoundBuffer, &injected))
            return injected;
        // Both the 20-byte description and the full one are accepted; any other size means a
        // record this code cannot read. Aggregation through outer is not supported.
        if (!desc || !out || outer || (desc->dwSize != 20 && desc->dwSize != sizeof(DSBUFFERDESC)))
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER)
        {
            // The primary buffer takes its format from a later SetFormat and has no memory, so a
            // size or format here is an error.
            if (desc->dwBufferBytes || desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            std::lock_guard lock(Core->DeviceLock);
            // A core has one primary buffer at a time. A second request shares it with a new
            // reference, and it keeps the flags it was first made with.
            if (Core->Primary && Core->Primary->TryAddRef())
                *out = Core->Primary;
            else
                *out = Core->Primary = new tPrimaryBuffer(Core, desc->dwFlags);
            return DS_OK;
        }
        // A 3D buffer's pan is computed from its position, so a pan set by the caller would have
        // no place.
        if ((desc->dwFlags & DSBCAPS_CTRL3D) && (desc->dwFlags & DSBCAPS_CTRLPAN))
            return DSERR_INVALIDPARAM;
        tFormatInfo info;
        WAVEFORMATEXTENSIBLE copy;
        // A null format ends here as well, since ReadFormat answers false for it. SDLFormatOf is
        // not asked: our mixer reads the samples, so 24-bit ones and unusual channel counts are
        // allowed.
        if (!ReadFormat(desc->lpwfxFormat, info, copy))
            return DSERR_BADFORMAT;
        // Demanding at least one frame keeps Bytes above 0 after its rounding, and
        // GetCurrentPosition divides by Bytes.
        if (desc->dwBufferBytes < std::max(DSBSIZE_MIN, info.BlockAlign) || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        *out = new tSecondaryBuffer(Core, *desc, copy, info);
        return DS_OK;
    }
    HRESULT GetCaps(void *) override { return E_NOTIMPL; }
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer *, IDirectSoundBuffer **) override { return E_NOTIMPL; }
    HRESULT SetCooperativeLevel(void *, std::uint32_t level) override
    {
        return level >= DSSCL_NORMAL && level <= DSSCL_WRITEPRIMARY ? DS_OK : DSERR_INVALIDPARAM;
    }
    HRESULT Compact() override { return DS_OK; }
    HRESULT GetSpeakerConfig(std::uint32_t *config) override
    {
        if (!config)
            return DSERR_INVALIDPARAM;
        SDL_AudioSpec info{};
        char *name = nullptr;
        // Without information on the default output stereo is assumed and the call still succeeds.
        // On success SDL allocates the name, which must be freed here.
        if (SDL_GetDefaultAudioInfo(&name, &info, 0) != 0)
        {
            *config = DSSPEAKER_STEREO;
            return DS_OK;
        }
        SDL_free(name);
        *config = NYXSpeakerConfigOfChannels(info.channels);
        return DS_OK;
    }
    HRESULT SetSpeakerConfig(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Initialize(const NYXGUID *) override { return DS_OK; }

    tDeviceCore &GetCore() { return *Core; }

private:
    ~tDirectSound() override = default;
    std::shared_ptr<tDeviceCore> Core;
};

// --- the core ----------------------------------------------------------------------------------------------

HRESULT tDeviceCore::Open(const WAVEFORMATEXTENSIBLE &format, const tFormatInfo &info)
{
    std::lock_guard lock(DeviceLock);
    // The old device goes first even if the new one then fails to open; in that case Device,
    // Period and Rate stay at 0.
    CloseDevice();
    if (NYXAudioLeft())
        return DSERR_NODRIVER; // SDL's audio waits for a sound server on another thread
    // The final 0 of SDL_OpenAudioDevice allows no changes, so SDL converts whatever differs, and
    // rate, sample format and channels are the ones asked for. Mix relies on that when it writes
    // by Info.
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(info.Rate);
    want.format = SDLFormatOf(info);
    want.channels = static_cast<Uint8>(info.Channels);
    want.samples = PeriodFramesAt(info.Rate);
    want.callback = Callback;
    want.userdata = this;
    // Set before the opening, because the callback works from them once the device runs.
    Info = info;
    Layout = {info.Channels, info.Mask ? info.Mask : NYXUsualChannelMask(info.Channels)};
    // A sound server that does not answer would hold the opening for as long as it does not.
    if (NYXSoundServerAnswers(SDL_GetCurrentAudioDriver()))
        Device = SDL_OpenAudioDevice(nullptr, 0, &want, &Obtained, 0);
    if (!Device)
    {
        const char *driver = SDL_GetCurrentAudioDriver();
        // SDL_AudioInit replaces the current driver, so the period is worked out again below: at
        // 44100 Hz it goes from 512 to 441 frames. If the dummy driver was already in use, a
        // second attempt would be no different and is left out.
        if (driver && std::strcmp(driver, "dummy") != 0 && SDL_AudioInit("dummy") == 0)
        {
            LogOutputDiscarded();
            want.samples = PeriodFramesAt(info.Rate);
            Device = SDL_OpenAudioDevice(nullptr, 0, &want, &Obtained, 0);
        }
        if (!Device)
            return DSERR_NODRIVER;
    }
    Format = format;
    HasFormat = true;
    // Sized for a whole period, so that the callback normally has no need to allocate: 512 stereo
    // frames take 1024 floats. SDL opens devices paused, so no pass runs before the call to
    // SDL_PauseAudioDevice below.
    Sum.assign(static_cast<std::size_t>(std::max<Uint16>(Obtained.samples, 1)) * info.Channels, 0.0f);
    Period = Obtained.samples;
    Rate = info.Rate;
    // Buffers and voices may have been playing while the format was changed or the device was
    // closed, so the state is worked out anew. The new device is told it in either case.
    Running = PrimaryPlaying || AnySecondaryPlaying() || HasVoices.load();
    SDL_PauseAudioDevice(Device, Running ? 0 : 1);
    return DS_OK;
}

void tDeviceCore::CloseDevice()
{
    // The fields are cleared first, so the core counts as closed even if SDL takes longer. The
    // closing call gets the identifier by value, because it may still be under way when this
    // object is gone.
    const SDL_AudioDeviceID device = Device;
    Device = 0;
    Period = 0;
    Rate = 0;
    if (!device || NYXAudioLeft())
        return;
    // Paused, the callback no longer runs (SDL checks under the device lock, which its audio thread does not
    // hold while it waits for the server): the core may go while the closing still waits.
    SDL_PauseAudioDevice(device, 1);
    NYXCallAudioWithinLimit([device] { SDL_CloseAudioDevice(device); });
}

void tDeviceCore::EnsureOpen()
{
    std::lock_guard lock(DeviceLock);
    if (Device)
        return;
    // The result of Open is not handed on. A buffer started while no device could be opened stays
    // marked as playing, and the next successful Open takes that into account.
    const WAVEFORMATEXTENSIBLE format = NYXPrimaryFallbackFormat();
    tFormatInfo info;
    WAVEFORMATEXTENSIBLE copy;
    if (ReadFormat(&format.Format, info, copy))
        Open(copy, info);
}

void tDeviceCore::UpdateRunning()
{
    // Takes the device lock, then the list lock and each buffer's lock through
    // AnySecondaryPlaying, so the caller must hold neither of the latter two. Keeping DeviceLock
    // throughout makes Running and the state of the SDL device change together.
    std::lock_guard lock(DeviceLock);
    const bool run = PrimaryPlaying || AnySecondaryPlaying() || HasVoices.load();
    if (Device && run != Running)
        SDL_PauseAudioDevice(Device, run ? 0 : 1);
    Running = run;
}

bool tDeviceCore::AnySecondaryPlaying()
{
    std::lock_guard lock(ListLock);
    return std::any_of(Buffers.begin(), Buffers.end(), [](tSecondaryBuffer *b) { return b->IsPlaying(); });
}

void tDeviceCore::AddBuffer(tSecondaryBuffer *buffer)
{
    std::unique_lock lock(ListLock);
    // A pass walks the snapshot without the lock, so its storage must not move while one runs.
    // With room for 4, a fifth buffer raises the capacity to 10.
    MixDone.wait(lock, [this] { return !Mixing; }); // the callback must not allocate: grow its snapshot here
    Buffers.push_back(buffer);
    if (Snapshot.capacity() < Buffers.size())
        Snapshot.reserve(Buffers.size() * 2);
}

void tDeviceCore::RemoveBuffer(tSecondaryBuffer *buffer)
{
    std::unique_lock lock(ListLock);
    // Taken out before the wait: the wait releases the lock and another pass may begin, but its
    // snapshot no longer contains this buffer.
    std::erase(Buffers, buffer);
    MixDone.wait(lock, [this] { return !Mixing; });
}

void tDeviceCore::CommitDeferred()
{
    // The list lock keeps the buffers alive during the loop, since Destroy has to take it in
    // RemoveBuffer before deleting.
    std::lock_guard lock(ListLock);
    if (ListenerPending)
        ListenerPosition = PendingListenerPosition;
    ListenerPending = false;
    for (tSecondaryBuffer *b : Buffers)
        b->CommitPosition();
}

void SDLCALL tDeviceCore::Callback(void *userdata, Uint8 *stream, int len)
{
    static_cast<tDeviceCore *>(userdata)->Mix(stream, len);
}

void tDeviceCore::Mix(Uint8 *stream, int len)
{
    // Runs on SDL's audio thread. For 16-bit stereo a length of 2048 bytes is 512 frames and 1024
    // samples.
    const vex_uint32 framebytes = Info.BlockAlign;
    const vex_uint32 frames = static_cast<vex_uint32>(len) / framebytes;
    const vex_uint32 samples = frames * Info.Channels;
    if (Sum.size() < samples)
        Sum.resize(samples); // only when SDL asks for more than the period it promised
    std::fill_n(Sum.begin(), samples, 0.0f);

    // Buffers leaving the list while the pass runs wait for its end before they are destroyed.
    D3DVECTOR listener;
    bool held = false;
    {
        // The list is copied and the lock let go, because MixInto can wait for a writer and other
        // threads need the list meanwhile. The copy fits in the capacity AddBuffer reserved, so it
        // does not allocate. Mixing is what protects the copied pointers from then on.
        std::lock_guard lock(ListLock);
        held = Holds > 0;
        if (Holds)
            Snapshot.clear();
        else
            Snapshot.assign(Buffers.begin(), Buffers.end());
        listener = ListenerPosition;
        Mixing = true;
    }
    for (tSecondaryBuffer *b : Snapshot)
        b->MixInto(Sum.data(), frames, Info.Rate, Layout, listener);
    {
        // Cleared under the lock, so a thread that has just tested the flag and is about to wait
        // cannot miss the notification.
        std::lock_guard lock(ListLock);
        Mixing = false;
    }
    MixDone.notify_all();
    if (!held)
    {
        // Voices go on top of the buffers and are silent during a hold too. The lock is kept
        // during the calls, so MixVoice must not add or remove voices: the mutex is not recursive
        // and the audio thread would block on itself.
        std::lock_guard lock(VoiceList().Lock);
        for (tNYXMixerVoice *voice : VoiceList().Voices)
            voice->MixVoice(Sum.data(), frames, Info.Channels, Info.Rate);
    }

    // The same function chose the format in Open, so the branch matches the stream. 8-bit output
    // is the default case.
    switch (SDLFormatOf(Info))
    {
    case AUDIO_S16SYS:
        NYXMixToInt16(reinterpret_cast<vex_int16 *>(stream), Sum.data(), samples);
        break;
    case AUDIO_F32SYS:
        NYXMixToFloat(reinterpret_cast<float *>(stream), Sum.data(), samples);
        break;
    case AUDIO_S32SYS:
        NYXMixToInt32(reinterpret_cast<vex_int32 *>(stream), Sum.data(), samples);
        break;
    default:
        NYXMixToUInt8(stream, Sum.data(), samples);
        break;
    }
    // If the length is not a multiple of the frame size, the bytes left over are filled with
    // silence.
    const vex_uint32 done = frames * framebytes;
    if (done < static_cast<vex_uint32>(len))
        std::memset(stream + done, Info.Bits == 8 ? 0x80 : 0, len - done);
}

} // namespace

// --- the functions -----------------------------------------------------------------------------------------

bool NYXTakeDirectSoundInjection(tNYXDirectSoundInjection operation, HRESULT *hr)
{
    tInjection &injection = Injections[static_cast<std::size_t>(operation)];
    vex_int times = injection.Times.load();
    // The exchange takes one use at a time and stops at 0, so two threads cannot share the last
    // one. With times at 1 the first call gets the result and the second does its normal work. hr
    // is untouched when there is nothing to take.
    while (times > 0)
        if (injection.Times.compare_exchange_weak(times, times - 1))
        {
            *hr = injection.Result.load();
            return true;
        }
    return false;
}

void NYXInjectDirectSoundResult(tNYXDirectSoundInjection operation, HRESULT hr, vex_int times)
{
    tInjection &injection = Injections[static_cast<std::size_t>(operation)];
    // The result is stored before the count, so a thread that sees the new count also finds the
    // new result.
    injection.Result = hr;
    injection.Times = std::max(times, 0);
}

void NYXClearDirectSoundInjections()
{
    // Clearing the count is enough, as a result is not read while its count is 0.
    for (tInjection &injection : Injections)
        injection.Times = 0;
}

HRESULT NYXCreateSDLDirectSound(IDirectSound **out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = new tDirectSound();
    return DS_OK;
}

bool NYXStartSDLAudio()
{
    // A sound server that is there but does not answer would hold the start for as long as it does not.
    const bool answers = SDL_WasInit(SDL_INIT_AUDIO) || NYXSoundServerAnswers(SDL_GetHint(SDL_HINT_AUDIODRIVER));
    // A success here, or with the dummy driver below, adds one count to the audio subsystem, which
    // NYXCloseDirectSound gives back. If the subsystem was already running, the sound server is
    // not asked again.
    if (answers && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
        return true;
    // The driver the environment names (or every driver SDL knows) cannot start: the dummy driver takes
    // the sound, as when no device opens. The hint overrides the environment only for this start.
    const std::string error = answers ? SDL_GetError() : "The sound server does not answer.";
    // The first error was copied above because the second attempt can overwrite SDL's error text.
    // The hint is reset right after the start, whether it worked or not, so later starts choose
    // their driver normally.
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    const bool started = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    if (!started)
    {
        // Callers report SDL_GetError, so the reason of the first failure is put back. It goes
        // through "%s" so that a percent sign in it is not read as a format.
        SDL_SetError("%s", error.c_str());
        return false;
    }
    LogOutputDiscarded();
    return true;
}

std::uint32_t NYXSpeakerConfigOfChannels(vex_int channels)
{
    // Channel counts without an arrangement of their own, such as 3, are treated as stereo.
    switch (channels)
    {
    case 1:
        return DSSPEAKER_MONO;
    case 4:
        return DSSPEAKER_QUAD;
    case 6:
        return DSSPEAKER_5POINT1;
    case 8:
        return DSSPEAKER_7POINT1;
    default:
        return DSSPEAKER_STEREO;
    }
}

tNYXSpeakerLayout NYXSpeakerLayoutOfConfig(std::uint32_t config)
{
    // Each mask has as many bits set as there are channels: 0x3F has six, and 0x33 and 0x107 have
    // four each but at different speakers. Unknown configurations become stereo.
    switch (config)
    {
    case DSSPEAKER_MONO:
        return {1, 0x4};
    case DSSPEAKER_QUAD:
        return {4, 0x33};
    case DSSPEAKER_SURROUND:
        return {4, 0x107};
    case DSSPEAKER_5POINT1:
        return {6, 0x3F};
    case DSSPEAKER_7POINT1:
        return {8, 0xFF};
    default:
        return {2, 0x3};
    }
}

void NYXHoldSDLDirectSoundMixer(IDirectSound *device, bool hold)
{
    // The cast holds only for a device made by NYXCreateSDLDirectSound. Without a device there is
    // no mixer to hold and the call does nothing.
    if (device)
        static_cast<tDirectSound *>(device)->GetCore().Hold(hold);
}

void NYXSetSDLDirectSoundFocus(bool focused)
{
    // Relaxed order is enough, as the flag stands alone and no other data depends on it. A buffer
    // already being mixed may finish its period with the old value.
    ApplicationFocused.store(focused, std::memory_order_relaxed);
}

bool NYXGetSDLDirectSoundSpec(IDirectSound *device, vex_int *rate, vex_int *channels, vex_uint16 *sdlformat)
{
    return device && static_cast<tDirectSound *>(device)->GetCore().OutputFormat(rate, channels, sdlformat);
}

void NYXAddMixerVoice(tNYXMixerVoice *voice)
{
    {
        tVoiceList &list = VoiceList();
        std::lock_guard lock(list.Lock);
        // Adding a voice twice keeps one entry, so it is mixed once per period and one removal
        // takes it out. The list does not own the voice.
        if (std::find(list.Voices.begin(), list.Voices.end(), voice) == list.Voices.end())
            list.Voices.push_back(voice);
        HasVoices = true;
    }
    // Done after the list lock is released. Pausing an SDL device can wait for a running callback,
    // and that callback takes the list lock, so holding it here could block both. Without a device
    // the voice just stays listed, and Open finds HasVoices set later.
    if (IDirectSound *device = NYXGetDirectSoundNoAddRef())
    {
        static_cast<tDirectSound *>(device)->GetCore().EnsureOpen();
        static_cast<tDirectSound *>(device)->GetCore().UpdateRunning();
    }
}

void NYXRemoveMixerVoice(tNYXMixerVoice *voice)
{
    {
        tVoiceList &list = VoiceList();
        // Mix holds this lock while it calls the voices, so getting it means no call is under way;
        // after the erase the voice may be destroyed.
        std::lock_guard lock(list.Lock);
        std::erase(list.Voices, voice);
        HasVoices = !list.Voices.empty();
    }
    // With the last voice gone the device is paused, unless the primary or a secondary buffer
    // still plays.
    if (IDirectSound *device = NYXGetDirectSoundNoAddRef())
        static_cast<tDirectSound *>(device)->GetCore().UpdateRunning();
}
