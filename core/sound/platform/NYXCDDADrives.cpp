// CD drives on Linux: no provider of CD audio exists, so only the folder drives of the tests are found.
// A folder drive's tracks are RIFF/WAVE files played into a mixer voice of the sound device.
#include "NYXCDDADrives.h"

#include "NYXAtExit.h"
#include "NYXStorages.h"
#include "NYXWaveDecoder.h"
#include "platform/NYXDirectSoundDevice.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Atomic because setting the gain does not take a device's Lock, while MixVoice reads it during
// mixing.
std::atomic<float> CDGain{1.0f};

struct tCDSetUp
{
    // The static object below runs this constructor at program start, which registers the handler
    // that puts the gain back to 1 at exit.
    tCDSetUp()
    {
        NYXAddAtExitHandler(1000, [] { NYXSetCDVolumeGain(1.0f); });
    }
} CDSetUp;

// "D=dir;E=dir" -> (letter, folder) pairs in letter order.
std::vector<std::pair<char, std::string>> FolderDrives()
{
    std::vector<std::pair<char, std::string>> drives;
    const char *setting = std::getenv("WYFR_TEST_CD_DRIVES");
    if (!setting)
        return drives;
    std::string text(setting);
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find(';', at);
        // The last entry needs no closing semicolon; it runs to the end of the text, and the
        // position after it then ends the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string entry = text.substr(at, end - at);
        at = end + 1;
        // An entry needs a letter, the equals sign and at least one character of folder; others
        // are skipped without an error.
        if (entry.size() < 3 || entry[1] != '=')
            continue;
        char letter = entry[0];
        if (letter >= 'a' && letter <= 'z')
            letter = char(letter - 'a' + 'A');
        if (letter < 'A' || letter > 'Z')
            continue;
        drives.emplace_back(letter, entry.substr(2));
    }
    // Pairs sort by letter and then by folder. Repeated letters are all kept, and NYXOpenCDDevice
    // takes the first, so the folder that sorts lowest wins.
    std::sort(drives.begin(), drives.end());
    return drives;
}

std::string TrackPath(const std::string &folder, vex_int track)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/track%02d.wav", int(track));
    return folder + name;
}

// Plays a run of track files as one mixer voice. Play and Stop replace the decoder list, and
// MixVoice pulls frames from it through NextFrame; they share the playback state under Lock. The
// voice stays registered with the mixer for the object's whole life and adds nothing while Playing
// is false.
class tFolderCDDevice final : public tNYXCDDevice, public tNYXMixerVoice
{
public:
    tFolderCDDevice(std::string folder, vex_int count) : Folder(std::move(folder)), Count(count)
    {
        try
        {
            NYXOpenDirectSound();
        }
        catch (...)
        {
            // no sound device: nothing plays
        }
        NYXAddMixerVoice(this);
    }
    // The destructor body runs before the members are destroyed, so the voice is deregistered
    // while its lock and decoders still exist.
    ~tFolderCDDevice() override { NYXRemoveMixerVoice(this); }

    vex_int GetTrackCount() const override { return Count; }

    vex_int Play(vex_int from, vex_int to) override
    {
        if (from < 1 || from > Count)
            return NYX_CD_ERROR_BAD_TRACK;
        // The end track is exclusive. On a disc of 10 tracks, Play(3, 5) plays 3 and 4, and
        // Play(3, 11) plays 3 to 10. An end that is not after the start, or lies beyond 11, also
        // plays to the end of the disc.
        const vex_int last = to > from && to <= Count + 1 ? to - 1 : Count;
        // The decoders are opened into a local list without holding Lock, so mixing does not wait
        // for file access and a failure leaves the current playback untouched.
        std::vector<std::unique_ptr<tNYXWaveDecoder>> tracks;
        try
        {
            for (vex_int t = from; t <= last; t++)
            {
                ttstr name = NYXLocalPathToStorageName(ttstr(TrackPath(Folder, t).c_str()));
                tNYXWaveDecoder *d = NYXCreateRIFFWaveDecoder(NYXOpenStorageStream(name, NYX_BS_READ));
                if (!d)
                    return NYX_CD_ERROR_UNREADABLE;
                tracks.emplace_back(d);
            }
        }
        catch (...)
        {
            return NYX_CD_ERROR_UNREADABLE;
        }
        std::lock_guard lock(Lock);
        Tracks = std::move(tracks);
        Current = 0;
        // A phase of 1 with no frames left makes the first mixed frame call NextFrame, which
        // decodes from the first track and ignores what is left in Block.
        Phase = 1.0;
        Left = 0;
        Playing = !Tracks.empty();
        return 0;
    }

    vex_int Stop() override
    {
        std::lock_guard lock(Lock);
        Playing = false;
        // Clearing under Lock keeps the decoders from being destroyed while MixVoice is rendering
        // from one.
        Tracks.clear();
        return 0;
    }

    vex_int GetMode() override
    {
        std::lock_guard lock(Lock);
        // Turns to stop by itself once NextFrame has run out of tracks.
        return Playing ? NYX_CD_MODE_PLAY : NYX_CD_MODE_STOP;
    }

    void MixVoice(float *sum, vex_uint32 frames, vex_uint32 channels, vex_uint32 rate) override
    {
        std::lock_guard lock(Lock);
        const float gain = CDGain.load();
        for (vex_uint32 f = 0; f < frames && Playing; f++, sum += channels)
        {
            // Phase counts the source frames due. A 44100 Hz track on a 48000 Hz device adds
            // 0.91875 per output frame, so now and then a frame is repeated; at 88200 Hz on 44100
            // Hz, two are taken and the first is skipped. No interpolation is done.
            while (Phase >= 1.0 && Playing)
            {
                Phase -= 1.0;
                NextFrame();
            }
            if (!Playing)
                break;
            // The position is counted from the end of Block. With 1024 stereo frames, Left 1023
            // gives sample 0 and Left 0 gives sample 2046.
            const size_t at = Block.size() - size_t(Left + 1) * FrameChannels;
            for (vex_uint32 c = 0; c < channels; c++)
                sum[c] += Block[at + std::min<size_t>(c, FrameChannels - 1)] * gain;
            Phase += double(Format.SamplesPerSec) / double(rate ? rate : 1);
        }
    }

private:
    // Moves to the next source frame (the one Left + 1 from the block's end), decoding as needed.
    void NextFrame()
    {
        if (Left > 0)
        {
            Left--;
            return;
        }
        // A decoder that yields no frames is finished, and the loop goes straight on to the next
        // track, so tracks follow each other within one mixing call without a gap.
        while (Current < Tracks.size())
        {
            tNYXWaveDecoder &d = *Tracks[Current];
            // Asked again for each block because tracks may differ in rate and channel count.
            d.GetFormat(Format);
            FrameChannels = std::max<vex_uint32>(Format.Channels, 1);
            const vex_uint blockframes = 1024;
            Raw.resize(size_t(blockframes) * FrameChannels * std::max<vex_uint32>(Format.BytesPerSample, 1));
            vex_uint got = 0;
            d.Render(Raw.data(), blockframes, got);
            if (got > 0)
            {
                // Sized to the frames actually received, since MixVoice finds its place from the
                // end of Block; a short last block would be misread otherwise.
                Block.resize(size_t(got) * FrameChannels);
                NYXConvertPCMToFloat(Block.data(), Raw.data(), Format, vex_int(got));
                // The first frame of the new block is the current one and is not counted as left.
                Left = vex_int(got) - 1;
                return;
            }
            Current++;
        }
        Playing = false;
    }

    std::mutex Lock;
    std::string Folder;
    vex_int Count;
    std::vector<std::unique_ptr<tNYXWaveDecoder>> Tracks;
    size_t Current = 0;
    tNYXWaveFormat Format{};
    vex_uint32 FrameChannels = 1;
    std::vector<vex_uint8> Raw;
    std::vector<float> Block;
    vex_int Left = 0; // frames of Block after the current one
    double Phase = 1.0;
    bool Playing = false;
};

bool IsFile(const std::string &path)
{
    struct stat st;
    // Requires a regular file, so a directory with a track's name does not count; stat follows
    // symbolic links.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

ttstr NYXCDErrorText(vex_int code)
{
    switch (code)
    {
    case NYX_CD_ERROR_NO_DISC:
        return ttstr(u"ドライブにディスクが入っていません");
    case NYX_CD_ERROR_BAD_TRACK:
        return ttstr(u"指定されたトラックはディスクにありません");
    case NYX_CD_ERROR_UNREADABLE:
        return ttstr(u"トラックを読み込めません");
    // Covers NYX_CD_ERROR_NO_DEVICE and codes not listed above.
    default:
        return ttstr(u"CD オーディオデバイスを開けません");
    }
}

std::vector<char> NYXGetCDDriveLetters()
{
    std::vector<char> letters;
    for (const auto &drive : FolderDrives())
        letters.push_back(drive.first);
    return letters;
}

bool NYXGetDefaultCDDriveOrdinal(vex_int &ordinal)
{
    const char *text = std::getenv("WYFR_TEST_CD_DEFAULT_DRIVE");
    if (!text || !*text)
        return false;
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must be a number, so "2x" is refused. On failure the caller's ordinal is left
    // unchanged.
    if (*end || value < 0 || value > 25)
        return false;
    ordinal = vex_int(value);
    return true;
}

std::unique_ptr<tNYXCDDevice> NYXOpenCDDevice(char letter, vex_int *error)
{
    for (const auto &drive : FolderDrives())
    {
        // FolderDrives gives upper-case letters, so a lower-case one matches no drive.
        if (drive.first != letter)
            continue;
        vex_int count = 0;
        // Counting stops at the first gap: with tracks 1, 2 and 4 present the disc has 2. The
        // limit of 99 keeps track numbers to two digits.
        while (count < 99 && IsFile(TrackPath(drive.second, count + 1)))
            count++;
        if (count == 0)
        {
            *error = NYX_CD_ERROR_NO_DISC;
            return nullptr;
        }
        return std::make_unique<tFolderCDDevice>(drive.second, count);
    }
    *error = NYX_CD_ERROR_NO_DEVICE;
    return nullptr;
}

void NYXSetCDVolumeGain(float gain) { CDGain = std::clamp(gain, 0.0f, 1.0f); }
float NYXGetCDVolumeGain() { return CDGain.load(); }
