// The loop manager: links, labels, flags and cross-fades over a decoder's frames.
#include "NYXWaveLoopManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Cross-fade buffers larger than this count as not allocatable (the link then jumps plainly): a
// sampling rate or a frame size out of a damaged header must not ask for gigabytes.
constexpr vex_uint64 MaxFadeBufferBytes = vex_uint64(64) << 20;

// The farthest a link may lead when the data's length is not known: positions up to there plus the
// frames of one Decode call stay within 64 bits.
constexpr vex_uint64 MaxTarget = vex_uint64(INT64_MAX) - UINT32_MAX;

// The argument is 64 bits wide so that a flag sum computed by the caller arrives unwrapped: 9990 +
// 20 comes in as 10010 and is kept as 9999.
vex_int ClampFlag(vex_int64 v)
{
    if (v < 0)
        return 0;
    if (v > NYX_LOOP_FLAG_MAX)
        return NYX_LOOP_FLAG_MAX;
    return vex_int(v);
}

// Ties on From put the higher condition code first, so a link with NYX_LLC_NONE (0) is tried only
// after the guarded links at the same position. Links equal in all three keys keep their list
// order, because the caller sorts stably.
bool LinkBefore(const tNYXWaveLoopLink &a, const tNYXWaveLoopLink &b)
{
    if (a.From != b.From)
        return a.From < b.From;
    if (a.Condition != b.Condition)
        return a.Condition > b.Condition;
    return a.CondVar > b.CondVar;
}

// The tokens of a flag expression after its ":".
class tFlagExpressionReader
{
public:
    explicit tFlagExpressionReader(const vex_char *p) : P(p) {}

    enum tToken
    {
        tkEnd,
        tkOpen,
        tkClose,
        tkNumber,
        tkSet,
        tkAdd,
        tkSub,
        tkIncrement,
        tkDecrement,
        tkInvalid,
    };

    tToken Next()
    {
        // The range starts at 1 so that the terminating zero ends the skip.
        while (*P >= 1 && *P <= 32)
            P++;
        switch (*P)
        {
        // P stays on the terminator, so asking again after the end yields tkEnd again.
        case 0:
            return tkEnd;
        case u'[':
            P++;
            return tkOpen;
        case u']':
            P++;
            return tkClose;
        case u'=':
            P++;
            return tkSet;
        case u'+':
        case u'-': {
            // The second character must follow at once, since no blanks are skipped here: "+=" is
            // tkAdd, "+ =" is tkInvalid.
            vex_char op = *P++;
            if (*P == u'=')
            {
                P++;
                return op == u'+' ? tkAdd : tkSub;
            }
            if (*P == op)
            {
                P++;
                return op == u'+' ? tkIncrement : tkDecrement;
            }
            return tkInvalid;
        }
        default:
            break;
        }
        if (*P >= u'0' && *P <= u'9')
        {
            vex_uint32 n = 0; // a 32-bit value: longer runs wrap
            while (*P >= u'0' && *P <= u'9')
                n = n * 10u + vex_uint32(*P++ - u'0');
            // Values above 2147483647 come out negative: 4294967295 is stored as -1.
            Number = vex_int32(n);
            return tkNumber;
        }
        return tkInvalid;
    }

    // "[" index "]" with index 0..15, the "[" already read.
    bool Index(vex_int &index)
    {
        // The test for negative numbers matters because a long run of digits can wrap below zero.
        if (Next() != tkNumber || Number < 0 || Number >= NYX_LOOP_FLAG_COUNT)
            return false;
        index = Number;
        return Next() == tkClose;
    }

    // Set only when Next returns tkNumber; other tokens leave the previous value in place.
    vex_int Number = 0;

private:
    const vex_char *P;
};

// One sample of a 16- or 32-bit layout mixed from its two sources.
template <typename T, typename F> void MixWord(vex_uint8 *d, const vex_uint8 *f, const vex_uint8 *t, F &&mix)
{
    T a, b;
    // Copied bytewise because the pointers come from raw byte buffers and need not be aligned for
    // T.
    std::memcpy(&a, f, sizeof a);
    std::memcpy(&b, t, sizeof b);
    T o = T(mix(a, b));
    std::memcpy(d, &o, sizeof o);
}

} // namespace

tNYXWaveLoopManager::tNYXWaveLoopManager()
{
    std::memset(FlagValues, 0, sizeof FlagValues);
    std::memset(&DecoderFormat, 0, sizeof DecoderFormat);
}

tNYXWaveLoopManager::~tNYXWaveLoopManager() { ClearCrossFade(); }

void tNYXWaveLoopManager::SetDecoder(tNYXWaveDecoder *decoder)
{
    // Without a decoder the format stays all zero and Decode returns before it uses any of it.
    SourceDecoder = decoder;
    std::memset(&DecoderFormat, 0, sizeof DecoderFormat);
    if (decoder)
        decoder->GetFormat(DecoderFormat);
    // 25 milliseconds in frames, the longest either side of a cross-fade may be: 44100 Hz gives
    // 1102. The 64-bit product keeps a high rate from wrapping.
    FadeHalfLength = vex_uint(vex_uint64(DecoderFormat.SamplesPerSec) * 25 / 1000);
}

void tNYXWaveLoopManager::SetPosition(vex_int64 samplepos)
{
    // The same lock as Decode, so the position, the fade buffer and the decoder change together
    // between two blocks and not in the middle of one.
    tNYXCriticalSectionHolder hold(DecodeLock);
    DecodePosition = samplepos;
    ClearCrossFade();
    if (SourceDecoder)
        SourceDecoder->SetPosition(vex_uint64(samplepos));
}

vex_int tNYXWaveLoopManager::GetFlag(vex_int index)
{
    tNYXCriticalSectionHolder hold(InfoLock);
    if (index < 0 || index >= NYX_LOOP_FLAG_COUNT)
        return 0;
    return FlagValues[index];
}

void tNYXWaveLoopManager::SetFlag(vex_int index, vex_int value)
{
    tNYXCriticalSectionHolder hold(InfoLock);
    if (index < 0 || index >= NYX_LOOP_FLAG_COUNT)
        return;
    FlagValues[index] = ClampFlag(value);
}

void tNYXWaveLoopManager::ClearFlags()
{
    tNYXCriticalSectionHolder hold(InfoLock);
    std::memset(FlagValues, 0, sizeof FlagValues);
}

const std::vector<tNYXWaveLabel> &tNYXWaveLoopManager::GetLabels()
{
    tNYXCriticalSectionHolder hold(InfoLock);
    return LabelList;
}

const std::vector<tNYXWaveLoopLink> &tNYXWaveLoopManager::GetLinks()
{
    tNYXCriticalSectionHolder hold(InfoLock);
    return LinkList;
}

// Reads the flags without locking; FindNextLink, its caller, holds InfoLock.
bool tNYXWaveLoopManager::EvalCondition(const tNYXWaveLoopLink &link) const
{
    // Tested ahead of the range check below, which would otherwise reject -1.
    if (link.CondVar == -1)
        return true;
    // a flag index out of range never holds (nothing reads past the 16 flags)
    if (link.CondVar < 0 || link.CondVar >= NYX_LOOP_FLAG_COUNT)
        return false;
    const vex_int f = FlagValues[link.CondVar];
    switch (link.Condition)
    {
    case NYX_LLC_NONE:
        return true;
    case NYX_LLC_EQ:
        return f == link.RefValue;
    case NYX_LLC_NE:
        return f != link.RefValue;
    case NYX_LLC_GT:
        return f > link.RefValue;
    case NYX_LLC_GE:
        return f >= link.RefValue;
    case NYX_LLC_LT:
        return f < link.RefValue;
    case NYX_LLC_LE:
        return f <= link.RefValue;
    default:
        return false;
    }
}

// Decode calls this with DecodeLock held, so the lock order is DecodeLock, then InfoLock. Code
// that took them the other way round could deadlock.
bool tNYXWaveLoopManager::FindNextLink(vex_int64 position, tNYXWaveLoopLink &link, bool ignoreconditions)
{
    tNYXCriticalSectionHolder hold(InfoLock);
    if (LinkList.empty())
        return false;
    // Sorting waits for the first search. Anything that changes LinkList must reset LinksOrdered,
    // or the binary search below runs over unordered links.
    if (!LinksOrdered)
    {
        std::stable_sort(LinkList.begin(), LinkList.end(), LinkBefore);
        LinksOrdered = true;
    }
    // Finds the first From at or after position. A link exactly at position counts, which is how
    // Decode notices that a jump is due.
    auto it = std::lower_bound(LinkList.begin(), LinkList.end(), position,
                               [](const tNYXWaveLoopLink &l, vex_int64 p) { return l.From < p; });
    if (it == LinkList.end())
        return false;
    // A link whose condition fails is passed over for the next in order: if the one at 1000 needs
    // flag 0 to be 2 and the flag is 1, an unconditional link at 5000 is returned.
    if (!ignoreconditions)
        while (it != LinkList.end() && !EvalCondition(*it))
            ++it;
    if (it == LinkList.end())
        return false;
    // The caller gets a copy, so clamping the target leaves the stored link as it was read.
    link = *it;
    link.To = ClampTarget(link.To);
    return true;
}

vex_int64 tNYXWaveLoopManager::ClampTarget(vex_int64 to) const
{
    // A total of 0 stands for an unknown length, where only MaxTarget bounds the target. With
    // 48000 frames, a target of 50000 becomes 47999 and -5 becomes 0.
    const vex_uint64 total = DecoderFormat.TotalSamples;
    const vex_int64 last = total ? vex_int64(std::min<vex_uint64>(total - 1, MaxTarget)) : vex_int64(MaxTarget);
    return std::clamp<vex_int64>(to, 0, last);
}

// The range is half open: a label at end belongs to the next block, so consecutive blocks do not
// report it twice.
void tNYXWaveLoopManager::CollectLabels(vex_int64 start, vex_int64 end, std::deque<tNYXWaveLabel> &out)
{
    tNYXCriticalSectionHolder hold(InfoLock);
    if (LabelList.empty())
        return;
    if (!LabelsOrdered)
    {
        std::stable_sort(LabelList.begin(), LabelList.end(),
                         [](const tNYXWaveLabel &a, const tNYXWaveLabel &b) { return a.Position < b.Position; });
        LabelsOrdered = true;
    }
    auto it = std::lower_bound(LabelList.begin(), LabelList.end(), start,
                               [](const tNYXWaveLabel &l, vex_int64 p) { return l.Position < p; });
    // the decode threads take the labels away from the list that the main thread reads
    for (; it != LabelList.end() && it->Position < end; ++it)
        out.push_back(it->Detached());
}

// Parses the whole name before it writes a flag, so a malformed expression changes nothing. With
// flag 3 at 9998, ":[3]+=5" computes 10003 and stores 9999; ":[2]=[5]" copies flag 5 into flag 2.
void tNYXWaveLoopManager::ApplyFlagExpression(const ttstr &name)
{
    const vex_char *p = name.c_str();
    if (!p || p[0] != u':')
        return;
    using R = tFlagExpressionReader;
    R reader(p + 1);
    vex_int index = 0;
    if (reader.Next() != R::tkOpen || !reader.Index(index))
        return;
    R::tToken op = reader.Next();
    if (op != R::tkSet && op != R::tkAdd && op != R::tkSub && op != R::tkIncrement && op != R::tkDecrement)
        return;
    // Held from reading the operand flag to storing the result, so a SetFlag on another thread
    // cannot fall in between and get lost.
    tNYXCriticalSectionHolder hold(InfoLock);
    vex_int64 value = 0;
    R::tToken t = reader.Next();
    if (t == R::tkNumber)
        value = reader.Number;
    else if (t == R::tkOpen)
    {
        vex_int index2 = 0;
        if (!reader.Index(index2))
            return;
        value = FlagValues[index2];
    }
    else if (op == R::tkIncrement || op == R::tkDecrement)
    {
        if (t != R::tkEnd)
            return;
    }
    else
        return;
    // Trailing text voids the expression: ":[0]=5 x" leaves flag 0 alone.
    if (t != R::tkEnd && reader.Next() != R::tkEnd)
        return;
    // 64-bit arithmetic before the clamp: no overflow whatever the value
    vex_int64 f = FlagValues[index];
    switch (op)
    {
    case R::tkSet:
        f = value;
        break;
    case R::tkAdd:
        f += value;
        break;
    case R::tkSub:
        f -= value;
        break;
    case R::tkIncrement:
        f += 1;
        break;
    // Only tkDecrement gets here, as other operators were turned away above.
    default:
        f -= 1;
        break;
    }
    FlagValues[index] = ClampFlag(f);
}

// A null FadeBuffer is what tells Decode that no fade is running, so the pointer and both counters
// are reset together.
void tNYXWaveLoopManager::ClearCrossFade()
{
    delete[] FadeBuffer;
    FadeBuffer = nullptr;
    FadeBufferLength = 0;
    FadeBufferOffset = 0;
}

// Builds the mixed frames around a jump in one buffer: before frames leading up to From, then
// after frames following To. The decoder must stand at link.From - before on entry and is left
// past the fade's last frame on the target side.
bool tNYXWaveLoopManager::PrepareCrossFade(const tNYXWaveLoopLink &link, vex_int64 before)
{
    vex_int64 after = FadeHalfLength;
    const vex_uint64 total = DecoderFormat.TotalSamples;
    // Trims the second half to the data left after the jump: with 1102 wanted, From 99500 and a
    // total of 100000, it becomes 500. If the total is 0, a position above 0 wraps to a huge
    // unsigned distance and trims nothing.
    if (total - vex_uint64(link.From) < vex_uint64(after))
        after = vex_int64(total - vex_uint64(link.From));
    if (total - vex_uint64(link.To) < vex_uint64(after))
        after = vex_int64(total - vex_uint64(link.To));
    tNYXWaveLoopLink next;
    // The fade must end before another jump could start. Conditions are ignored since they may
    // hold by the time playback arrives. The link itself can be the one found: a loop from 1000
    // back to 400 limits the second half to 600.
    if (FindNextLink(link.To, next, true) && next.From - link.To < after)
        after = next.From - link.To;

    const vex_int64 frames = before + after;
    const vex_uint64 framesize = FrameSize();
    // Dividing the limit instead of multiplying the frames avoids overflow, and the zero test
    // before it protects the division.
    if (frames <= 0 || framesize == 0 || vex_uint64(frames) > MaxFadeBufferBytes / framesize)
        return false;
    const vex_size bytes = vex_size(vex_uint64(frames) * framesize);
    vex_uint8 *fade = new (std::nothrow) vex_uint8[bytes];
    vex_uint8 *a = new (std::nothrow) vex_uint8[bytes];
    vex_uint8 *b = new (std::nothrow) vex_uint8[bytes];
    // Any of the three may have failed; delete[] accepts the null ones.
    if (!fade || !a || !b)
    {
        delete[] fade;
        delete[] a;
        delete[] b;
        return false;
    }
    // frames the decoder does not deliver stay silent
    const int silence = (!DecoderFormat.IsFloat && DecoderFormat.BytesPerSample == 1) ? 0x80 : 0;
    std::memset(a, silence, bytes);
    std::memset(b, silence, bytes);
    vex_uint got = 0;
    // The outgoing side comes first because the decoder already stands at its start; the seek for
    // the incoming side would lose that position.
    SourceDecoder->Render(a, vex_uint(frames), got);
    SourceDecoder->SetPosition(vex_uint64(link.To - before));
    SourceDecoder->Render(b, vex_uint(frames), got);
    // Two calls because the halves can differ in length. The incoming weight reaches 50 percent
    // exactly at the jump, even with 1102 frames before it and 600 after.
    MakeCrossFade(DecoderFormat, fade, a, b, 0, 50, vex_int(before));
    MakeCrossFade(DecoderFormat, fade + before * framesize, a + before * framesize, b + before * framesize, 50,
                  100, vex_int(after));
    delete[] a;
    delete[] b;
    // The buffer now belongs to the manager and is freed by ClearCrossFade.
    FadeBuffer = fade;
    FadeBufferOffset = 0;
    FadeBufferLength = vex_int(frames);
    return true;
}

// Each pass of the loop either follows a link or writes one stretch that ends at the next point of
// interest: a jump, the start or end of a fade, or the end of the request.
void tNYXWaveLoopManager::Decode(void *dest, vex_uint samples, vex_uint &rendered, tNYXWaveSegmentQueue &segments)
{
    tNYXCriticalSectionHolder hold(DecodeLock);
    rendered = 0;
    if (!SourceDecoder)
        return;
    const vex_uint framesize = FrameSize();
    vex_uint8 *out = static_cast<vex_uint8 *>(dest);
    int jumps = 0;
    while (rendered < samples)
    {
        tNYXWaveLoopLink link;
        const bool haslink = FindNextLink(DecodePosition, link, false);
        if (haslink && link.From == DecodePosition)
        {
            // Counts jumps with no frames between them. Links such as 100 to 200 and 200 to 100
            // would otherwise spin forever; the tenth in a row ends the call.
            if (++jumps >= 10)
                break;
            DecodePosition = link.To;
            // During a fade the decoder has already been moved past the faded frames of the target
            // side, so seeking to To would play them again.
            if (!FadeBuffer)
                SourceDecoder->SetPosition(vex_uint64(link.To));
            continue;
        }
        bool haslimit = false;
        vex_int64 limit = 0;
        if (haslink)
        {
            haslimit = true;
            limit = link.From;
            if (link.Smooth)
            {
                // The first half may not reach before frame 0 on either side. With From 5000, To
                // 800 and a half length of 1102, it shrinks to 800 and the fade starts at 4200.
                vex_int64 before = FadeHalfLength;
                if (link.From - before < 0)
                    before = link.From;
                if (link.To - before < 0)
                    before = link.To;
                // The fade is still ahead: stop at its start, so that a later pass begins there
                // and prepares it.
                if (link.From - before > DecodePosition)
                    limit = link.From - before;
                else if (!FadeBuffer)
                    PrepareCrossFade(link, link.From - DecodePosition);
            }
        }
        vex_int64 n = samples - rendered;
        if (haslimit && limit - DecodePosition <= n)
            n = limit - DecodePosition;
        // A stretch never mixes sources: it ends with the fade buffer, and the next pass reads
        // from the decoder.
        if (FadeBuffer && n > FadeBufferLength - FadeBufferOffset)
            n = FadeBufferLength - FadeBufferOffset;
        if (n <= 0)
            break; // nothing can come of this pass (only reachable through inconsistent links)
        jumps = 0;

        std::deque<tNYXWaveLabel> labels;
        // Flags change before the next pass looks for its link, so a label ":[0]=1" in this
        // stretch can open a link that lies at its end.
        CollectLabels(DecodePosition, DecodePosition + n, labels);
        for (tNYXWaveLabel &label : labels)
        {
            ApplyFlagExpression(label.Name);
            // Relative to this stretch; Enqueue adds the frames already in the queue.
            label.Offset = vex_int(label.Position - DecodePosition);
        }

        vex_uint got = 0;
        if (FadeBuffer)
        {
            std::memcpy(out, FadeBuffer + vex_size(FadeBufferOffset) * framesize, vex_size(n) * framesize);
            got = vex_uint(n);
            FadeBufferOffset += vex_int(n);
            if (FadeBufferOffset >= FadeBufferLength)
                ClearCrossFade();
        }
        else
            SourceDecoder->Render(out, vex_uint(n), got);
        if (got > n)
            got = vex_uint(n); // a decoder never claims more than asked
        // only the labels within the frames written: the data may end before the others
        while (!labels.empty() && labels.back().Offset >= vex_int64(got))
            labels.pop_back();
        // Labels go in before the segment, because Enqueue adds the queue's current length to
        // their offsets; the other order would shift them by got frames.
        segments.Enqueue(labels);
        segments.Enqueue(tNYXWaveSegment(DecodePosition, got, got));
        DecodePosition += got;
        rendered += got;
        out += vex_size(got) * framesize;
        // A short read means the data ended. At position 0 nothing was delivered since the start,
        // so looping over an empty source would never finish.
        if (got < n)
        {
            if (!Looping || DecodePosition == 0)
                break;
            DecodePosition = 0;
            SourceDecoder->SetPosition(0);
        }
    }
}

void tNYXWaveLoopManager::MakeCrossFade(const tNYXWaveFormat &format, void *dest, const void *from, const void *to,
                                        vex_int startpercent, vex_int endpercent, vex_int frames)
{
    if (frames <= 0)
        return;
    const vex_uint channels = format.Channels;
    vex_uint8 *d = static_cast<vex_uint8 *>(dest);
    const vex_uint8 *f = static_cast<const vex_uint8 *>(from);
    const vex_uint8 *t = static_cast<const vex_uint8 *>(to);
    if (format.IsFloat)
    {
        // The weight is taken before it is stepped: 0 to 50 percent over 4 frames uses 0, 0.125,
        // 0.25 and 0.375, and the following half begins at 0.5.
        float w = float(startpercent * 0.01);
        const float step = float((endpercent - startpercent) * 0.01 / frames);
        for (vex_int i = 0; i < frames; i++)
        {
            for (vex_uint c = 0; c < channels; c++, d += 4, f += 4, t += 4)
            {
                float a, b;
                std::memcpy(&a, f, 4);
                std::memcpy(&b, t, 4);
                float difference = b - a;
                float product = w * difference;
                float o = a + product;
                std::memcpy(d, &o, 4);
            }
            w += step;
        }
        return;
    }
    // Weights are fixed point with 32 fraction bits, so 50 percent is 2147483648.
    constexpr vex_int64 One = vex_int64(1) << 32;
    vex_int64 w = vex_int64(startpercent) * One / 100;
    const vex_int64 step = vex_int64(endpercent - startpercent) * One / 100 / frames;
    const vex_uint bytes = format.BytesPerSample;
    for (vex_int i = 0; i < frames; i++)
    {
        const vex_int64 wt = std::clamp<vex_int64>(w, 0, One);
        // The two weights add up to One, so the result stays within the sample range, and a 32-bit
        // sample times at most 2^32 still fits 64 bits. Samples 100 and 200 at a quarter weight
        // give 50 + 75 = 125.
        auto mix = [wt](vex_int64 a, vex_int64 b) { return ((b * wt) >> 32) + ((a * (One - wt)) >> 32); };
        for (vex_uint c = 0; c < channels; c++, d += bytes, f += bytes, t += bytes)
        {
            switch (bytes)
            {
            case 1:
                *d = vex_uint8(mix(vex_int64(*f) - 128, vex_int64(*t) - 128) + 128);
                break;
            case 2:
                MixWord<vex_int16>(d, f, t, mix);
                break;
            case 3: {
                auto load = [](const vex_uint8 *p) {
                    // The three bytes go to the top of the word so that the shift back down
                    // extends the sign: FF FF FF loads as -1.
                    return vex_int32(vex_uint32(p[0]) << 8 | vex_uint32(p[1]) << 16 | vex_uint32(p[2]) << 24) >> 8;
                };
                vex_int32 o = vex_int32(mix(load(f), load(t)));
                d[0] = vex_uint8(o);
                d[1] = vex_uint8(o >> 8);
                d[2] = vex_uint8(o >> 16);
                break;
            }
            case 4:
                MixWord<vex_int32>(d, f, t, mix);
                break;
            default:
                break; // no such integer layout: nothing is mixed
            }
        }
        w += step;
    }
}
