/*
 * Turns cursor file bytes into images, a step sequence and step durations, and puts the result on
 * the screen through SDL. NYXParseCursorFile picks the RIFF or the icon directory path by the
 * first four bytes, and both end in the same decoding of single images as PNG or bitmap.
 * NYXLoadCursorFromStorage files the result under a new number in one shared state, from which
 * NYXSetScreenCursor selects a cursor and NYXStepScreenCursor advances it by time. SDL cursors are
 * made when first shown and kept until NYXClearCursorTable.
 */
#include "platform/NYXCursorFiles.h"

#include "NYXAtExit.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXStreamHooks.h"

#include <SDL.h>
#include <png.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

// --- reading ----------------------------------------------------------------------------------------------

namespace {

// A bounded view of bytes: every read is checked against the end.
class tBytes
{
public:
    tBytes(const vex_uint8 *data, std::size_t size) : Data(data), Size(size) {}
    std::size_t GetSize() const { return Size; }
    const vex_uint8 *At(std::size_t offset) const { return Data + offset; }
    // Subtracting only after offset <= Size keeps a huge count from wrapping the sum: with Size
    // 10, offset 8 and count 4 the test is 4 <= 2, so false.
    bool Has(std::size_t offset, std::size_t count) const { return offset <= Size && count <= Size - offset; }
    // The accessors do not check the range themselves; the caller must have asked Has for these
    // bytes first.
    vex_uint16 U16(std::size_t o) const { return static_cast<vex_uint16>(Data[o] | Data[o + 1] << 8); }
    vex_uint32 U32(std::size_t o) const
    {
        return static_cast<vex_uint32>(Data[o]) | static_cast<vex_uint32>(Data[o + 1]) << 8 |
               static_cast<vex_uint32>(Data[o + 2]) << 16 | static_cast<vex_uint32>(Data[o + 3]) << 24;
    }
    vex_int32 I32(std::size_t o) const { return static_cast<vex_int32>(U32(o)); }
    // The new view borrows the same bytes and counts its offsets from zero; the range must already
    // have passed Has.
    tBytes Sub(std::size_t offset, std::size_t count) const { return tBytes(Data + offset, count); }

private:
    const vex_uint8 *Data;
    std::size_t Size;
};

// Whether every chunk up to the image data lies inside the bytes. libpng reads these while it reads the
// header, and for some kinds sizes (and clears) a buffer of the declared length before it finds that
// the bytes end.
bool PNGChunksFit(const tBytes &b)
{
    // Starts after the 8-byte signature, which ParseIconDirectory has already compared.
    for (std::size_t o = 8;;) {
        if (!b.Has(o, 8))
            return false;
        const vex_uint8 *p = b.At(o);
        // PNG lengths are big-endian, so U32 cannot be used here.
        const std::size_t length = static_cast<std::size_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
        // The 4 extra bytes are the chunk's CRC.
        if (!b.Has(o + 8, length + 4))
            return false;
        if (std::memcmp(p + 4, "IDAT", 4) == 0)
            return true;
        o += 12 + length;
    }
}

bool DecodePNG(const tBytes &b, tNYXCursorImage &img)
{
    if (!PNGChunksFit(b))
        return false;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, b.At(0), b.GetSize()))
        return false;
    // Checked before the pixel buffer is sized, so the header alone cannot ask for more than 1024
    // x 1024 pixels.
    if (image.width == 0 || image.height == 0 || image.width > NYXCursorMaxSide ||
        image.height > NYXCursorMaxSide) {
        // After a successful begin, libpng holds memory for the image that must be given back when
        // the read is not finished.
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA; // little-endian 0xAARRGGBB words
    img.Width = static_cast<vex_int>(image.width);
    img.Height = static_cast<vex_int>(image.height);
    img.Pixels.assign(static_cast<std::size_t>(img.Width) * img.Height, 0);
    if (!png_image_finish_read(&image, nullptr, img.Pixels.data(), img.Width * 4, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// A device-independent bitmap of an icon: header, palette, colour rows, then the AND mask rows; both
// bottom-up, the header's height counting both.
bool DecodeDIB(const tBytes &b, tNYXCursorImage &img)
{
    if (!b.Has(0, 40))
        return false;
    const vex_uint32 hsize = b.U32(0);
    const vex_int32 width = b.I32(4), height2 = b.I32(8);
    const vex_uint16 bpp = b.U16(14);
    const vex_uint32 compression = b.U32(16), clrused = b.U32(32);
    // A longer header is accepted, and the palette then starts after its full length; compressed
    // bitmaps are refused.
    if (hsize < 40 || !b.Has(0, hsize) || compression != 0)
        return false;
    // The height covers colour and mask rows, so 64 means 32 image rows. A height of 1 halves to
    // zero and is refused, as is a negative one.
    if (width <= 0 || width > NYXCursorMaxSide || height2 <= 0 || height2 / 2 <= 0 ||
        height2 / 2 > NYXCursorMaxSide)
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32)
        return false;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height2 / 2);
    std::size_t colours = 0;
    if (bpp <= 8) {
        // A zero count stands for the full palette, 16 entries at 4 bits per pixel.
        colours = clrused ? clrused : (1u << bpp);
        if (colours > (1u << bpp))
            return false;
    }
    // Above 8 bits per pixel colours stays 0, so the colour rows follow the header directly.
    const std::size_t palette = hsize, xorbits = palette + colours * 4;
    // Rows are padded to 4 bytes: 17 pixels of 24 bits are 408 bits, which gives 439 / 32 * 4 = 52
    // bytes.
    const std::size_t xorstride = (w * bpp + 31) / 32 * 4, andstride = (w + 31) / 32 * 4;
    const std::size_t andbits = xorbits + xorstride * h;
    if (!b.Has(xorbits, xorstride * h))
        return false;
    // The mask may be left out of a 32-bit image, whose alpha then says it all.
    const bool hasmask = b.Has(andbits, andstride * h);
    if (!hasmask && bpp != 32)
        return false;

    img.Width = width;
    img.Height = static_cast<vex_int>(h);
    img.Pixels.assign(w * h, 0);
    bool anyalpha = false;
    for (std::size_t y = 0; y < h; y++) {
        // Row 0 of the output is the last row stored, so the rows are read in reverse.
        const vex_uint8 *row = b.At(xorbits + (h - 1 - y) * xorstride);
        for (std::size_t x = 0; x < w; x++) {
            vex_uint32 px;
            if (bpp == 32) {
                px = static_cast<vex_uint32>(row[x * 4]) | static_cast<vex_uint32>(row[x * 4 + 1]) << 8 |
                     static_cast<vex_uint32>(row[x * 4 + 2]) << 16 | static_cast<vex_uint32>(row[x * 4 + 3]) << 24;
                // A 32-bit image whose alpha bytes are all zero is taken as having no alpha
                // channel; the mask pass below then sets its opacity.
                anyalpha = anyalpha || (px >> 24) != 0;
            } else if (bpp == 24) {
                px = static_cast<vex_uint32>(row[x * 3]) | static_cast<vex_uint32>(row[x * 3 + 1]) << 8 |
                     static_cast<vex_uint32>(row[x * 3 + 2]) << 16;
            } else {
                std::size_t bit = x * bpp;
                // The leftmost pixel sits in the highest bits: at 4 bits per pixel, x = 0 shifts
                // by 4 and x = 1 by 0.
                std::size_t index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // A palette may be shorter than the index range; without this test the lookup
                // would run on into the colour rows.
                if (index >= colours)
                    return false;
                // The fourth palette byte is dropped; alpha is filled in by the mask pass, which
                // runs for every palette image.
                px = b.U32(palette + index * 4) & 0x00FFFFFFu;
            }
            img.Pixels[y * w + x] = px;
        }
    }
    // Without an alpha channel the AND mask decides: a set bit is transparent.
    if (!(bpp == 32 && anyalpha)) {
        for (std::size_t y = 0; y < h; y++) {
            const vex_uint8 *mask = hasmask ? b.At(andbits + (h - 1 - y) * andstride) : nullptr;
            for (std::size_t x = 0; x < w; x++) {
                // The mask has one bit per pixel, highest bit first: x = 10 is bit 5 of byte 1.
                // With no mask every pixel is opaque.
                bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
                vex_uint32 &px = img.Pixels[y * w + x];
                // A transparent pixel loses its colour as well, so colours stored under a set mask
                // bit do not show.
                px = transparent ? 0 : (px & 0x00FFFFFFu) | 0xFF000000u;
            }
        }
    }
    return true;
}

// An icon directory (type 1 icons, type 2 cursors with hot spots): the entry nearest 32 pixels wide
// (the larger on a tie) is read.
bool ParseIconDirectory(const tBytes &b, tNYXCursorImage &img)
{
    if (!b.Has(0, 6) || b.U16(0) != 0)
        return false;
    const vex_uint16 type = b.U16(2), count = b.U16(4);
    if ((type != 1 && type != 2) || count == 0 || !b.Has(6, static_cast<std::size_t>(count) * 16))
        return false;
    std::size_t best = 0;
    int bestscore = -1;
    for (std::size_t i = 0; i < count; i++) {
        int w = b.At(6 + i * 16)[0];
        // The width is stored in one byte, where 0 stands for 256.
        if (w == 0)
            w = 256;
        // Width 32 scores 1000, 48 scores 968 and 16 scores 967, so the odd 1 settles the tie for
        // the larger. Even 256 scores 552, above the initial -1, so an entry is always picked.
        int score = 1000 - (w >= 32 ? (w - 32) * 2 : (32 - w) * 2 + 1);
        // The strict comparison keeps the first of several entries with the same width.
        if (score > bestscore) {
            bestscore = score;
            best = i;
        }
    }
    const std::size_t e = 6 + best * 16;
    const vex_uint32 bytes = b.U32(e + 8), offset = b.U32(e + 12);
    // The offset counts from the start of the directory, which inside an animation is the start of
    // the icon chunk's data.
    if (bytes == 0 || !b.Has(offset, bytes))
        return false;
    tBytes image = b.Sub(offset, bytes);
    static const vex_uint8 signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    bool ok = image.Has(0, 8) && std::memcmp(image.At(0), signature, 8) == 0 ? DecodePNG(image, img)
                                                                              : DecodeDIB(image, img);
    if (!ok)
        return false;
    // In type 1 files these two words are not a hot spot, so it stays at 0, 0. For cursors it is
    // clamped into the image: 40 in a 32 pixel wide image becomes 31.
    if (type == 2) {
        img.HotX = std::min<vex_int>(b.U16(e + 4), img.Width - 1);
        img.HotY = std::min<vex_int>(b.U16(e + 6), img.Height - 1);
    }
    return true;
}

// Reads four bytes unchecked; the caller makes sure that they exist.
bool FourCC(const tBytes &b, std::size_t o, const char *id)
{
    return std::memcmp(b.At(o), id, 4) == 0;
}

// Calls f(id offset, data offset, data size) for each chunk in [begin, end); false when a chunk runs
// past the end.
template <typename F>
bool ForEachChunk(const tBytes &b, std::size_t begin, std::size_t end, F f)
{
    // The end must not lie beyond the view, since sizes are compared with end and not with the
    // view itself.
    std::size_t o = begin;
    while (o < end) {
        if (end - o < 8)
            return false;
        const std::size_t size = b.U32(o + 4);
        if (size > end - o - 8)
            return false;
        // A callback that returns false stops the walk and makes the whole call fail.
        if (!f(o, o + 8, size))
            return false;
        // Chunks are padded to even length, so size 5 advances by 14. When the last pad byte is
        // absent, o passes end and the walk still succeeds.
        o += 8 + size + (size & 1);
    }
    return true;
}

constexpr vex_uint32 MaxAnimationFrames = 1024, MaxAnimationSteps = 65536;
// All frames together (a small compressed frame can stand for a large image).
constexpr std::size_t MaxAnimationPixels = 16u * 1024 * 1024;

bool ParseAnimated(const tBytes &b, tNYXCursorData &out)
{
    if (!b.Has(0, 12) || !FourCC(b, 0, "RIFF") || !FourCC(b, 8, "ACON"))
        return false;
    // Bytes after the declared RIFF length are ignored, and a length greater than the data is cut
    // to the data.
    const std::size_t riffend = std::min<std::size_t>(b.GetSize(), static_cast<std::size_t>(b.U32(4)) + 8);
    bool header = false;
    vex_uint32 frames = 0, steps = 0, rate = 0, flags = 0;
    std::vector<vex_uint32> rates, sequence;
    std::size_t pixels = 0;
    // Replaces what an earlier chunk of the same kind gave; one to three bytes left over at the
    // end are dropped.
    auto readwords = [&](std::size_t o, std::size_t size, std::vector<vex_uint32> &v) {
        if (size / 4 > MaxAnimationSteps)
            return false;
        v.clear();
        for (std::size_t i = 0; i + 4 <= size; i += 4)
            v.push_back(b.U32(o + i));
        return true;
    };
    bool ok = ForEachChunk(b, 12, riffend, [&](std::size_t id, std::size_t o, std::size_t size) {
        if (FourCC(b, id, "anih")) {
            if (size < 36)
                return false;
            header = true;
            frames = b.U32(o + 4);
            steps = b.U32(o + 8);
            rate = b.U32(o + 28);
            flags = b.U32(o + 32);
            return true;
        }
        if (FourCC(b, id, "rate"))
            return readwords(o, size, rates);
        if (FourCC(b, id, "seq "))
            return readwords(o, size, sequence);
        if (FourCC(b, id, "LIST") && size >= 4 && FourCC(b, o, "fram")) {
            return ForEachChunk(b, o + 4, o + size, [&](std::size_t fid, std::size_t fo, std::size_t fsize) {
                if (!FourCC(b, fid, "icon"))
                    return true;
                if (out.Frames.size() >= MaxAnimationFrames)
                    return false;
                tNYXCursorImage img;
                if (!ParseIconDirectory(b.Sub(fo, fsize), img))
                    return false;
                // Counted across all frames, so the total is bounded even though each frame passes
                // its own size limit.
                pixels += img.Pixels.size();
                if (pixels > MaxAnimationPixels)
                    return false;
                out.Frames.push_back(std::move(img));
                return true;
            });
        }
        // Unknown chunks are skipped and do not make the file fail.
        return true;
    });
    // Frames must be icon files (flag 1); raw bitmaps are not read.
    if (!ok || !header || !(flags & 1) || frames == 0 || frames > out.Frames.size() || steps == 0 ||
        steps > MaxAnimationSteps)
        return false;
    // Frames beyond the declared count are dropped, so the index test below can use frames as its
    // limit.
    out.Frames.resize(frames);
    if (flags & 2) {
        if (sequence.size() < steps)
            return false;
        sequence.resize(steps);
    } else {
        sequence.clear();
        // Without a stored sequence step i shows frame i; more steps than frames then fail the
        // index test below.
        for (vex_uint32 i = 0; i < steps; i++)
            sequence.push_back(i);
    }
    for (vex_uint32 f : sequence)
        if (f >= frames)
            return false;
    if (!rates.empty() && rates.size() < steps)
        return false;
    out.Sequence = sequence;
    out.StepDurations.clear();
    for (vex_uint32 i = 0; i < steps; i++) {
        // Durations are in sixtieths of a second: 10 becomes 166 ms, and 0 counts as 1 and becomes
        // 16 ms. The 64-bit product cannot overflow.
        vex_uint64 jiffies = rates.empty() ? rate : rates[i];
        if (jiffies == 0)
            jiffies = 1;
        out.StepDurations.push_back(static_cast<vex_uint32>(std::min<vex_uint64>(jiffies * 1000 / 60, 0x7FFFFFFF)));
    }
    return true;
}

} // namespace

bool NYXParseCursorFile(const vex_uint8 *data, std::size_t size, tNYXCursorData &out)
{
    out = tNYXCursorData();
    if (!data || size > NYXCursorMaxFileSize)
        return false;
    tBytes b(data, size);
    if (b.Has(0, 4) && FourCC(b, 0, "RIFF"))
        return ParseAnimated(b, out);
    tNYXCursorImage img;
    if (!ParseIconDirectory(b, img))
        return false;
    out.Frames.push_back(std::move(img));
    // A still image is a single step of no duration, which NYXStepScreenCursor passes over.
    out.Sequence = {0};
    out.StepDurations = {0};
    return true;
}

// --- the cursor table and the screen cursor list -------------------------------------------------------------

namespace {

// The SDL handles are plain pointers that no destructor frees; NYXClearCursorTable does that.
struct tScreenCursor
{
    tNYXCursorData Data;
    std::vector<SDL_Cursor *> Made; // one per frame, made when first shown
};

struct tCursorState
{
    std::unordered_map<std::u16string, vex_int> ByName;
    // A std::map leaves its nodes in place, so a pointer from NYXGetCursorData survives later
    // loads, until the table is cleared.
    std::map<vex_int, tScreenCursor> List;
    // Incremented before use, so the first file gets 2 and number 1 stays with the built-in
    // constants.
    vex_int Last = 1;
    std::map<SDL_SystemCursor, SDL_Cursor *> System;
    vex_int Current = 0;
    vex_uint64 AnimationStart = 0;
    bool AnimationStarted = false;
    // Index into Sequence, not into Frames.
    std::size_t ShownStep = 0;
};

tCursorState &State()
{
    // Built on first use, so it does not depend on the initialisation order of other globals.
    static tCursorState state;
    return state;
}

// The comma expression lets the registration run during static initialisation.
const bool ClearAtExitRegistered = (NYXAddAtExitHandler(10, NYXClearCursorTable), true);

std::u16string Key(const ttstr &s)
{
    return std::u16string(s.c_str(), s.GetLen());
}

// The frame must be a valid index, which the parser ensures for every entry of Sequence. A failed
// creation gives null and is tried again at the next call.
SDL_Cursor *MakeFrame(tScreenCursor &c, std::size_t frame)
{
    if (c.Made.size() != c.Data.Frames.size())
        c.Made.assign(c.Data.Frames.size(), nullptr);
    if (!c.Made[frame]) {
        tNYXCursorImage &img = c.Data.Frames[frame];
        // The surface only borrows the pixels, and SDL's cursor does not need it after creation,
        // so it is freed at once.
        SDL_Surface *s = SDL_CreateRGBSurfaceWithFormatFrom(img.Pixels.data(), img.Width, img.Height, 32,
                                                            img.Width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (s) {
            c.Made[frame] = SDL_CreateColorCursor(s, img.HotX, img.HotY);
            SDL_FreeSurface(s);
        }
    }
    return c.Made[frame];
}

SDL_SystemCursor NearestSystemCursor(vex_int number)
{
    switch (number) {
    case -3: // crCross
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case -4: // crIBeam
    case 1:  // crHBeam
        return SDL_SYSTEM_CURSOR_IBEAM;
    case -5:  // crSize
    case -22: // crSizeAll
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case -6:
        return SDL_SYSTEM_CURSOR_SIZENESW;
    case -7:  // crSizeNS
    case -15: // crVSplit
        return SDL_SYSTEM_CURSOR_SIZENS;
    case -8:
        return SDL_SYSTEM_CURSOR_SIZENWSE;
    case -9:  // crSizeWE
    case -14: // crHSplit
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case -11: // crHourGlass
        return SDL_SYSTEM_CURSOR_WAIT;
    case -13: // crNoDrop
    case -18: // crNo
        return SDL_SYSTEM_CURSOR_NO;
    case -17: // crSQLWait
    case -19: // crAppStart
        return SDL_SYSTEM_CURSOR_WAITARROW;
    case -21: // crHandPoint
        return SDL_SYSTEM_CURSOR_HAND;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

} // namespace

vex_int NYXLoadCursorFromStorage(const ttstr &name)
{
    // Looking up by the placed path lets different names that resolve to the same storage share
    // one number.
    const ttstr placed = NYXGetPlacedPathOrThrow(name);
    tCursorState &st = State();
    auto found = st.ByName.find(Key(placed));
    if (found != st.ByName.end())
        return found->second;

    std::vector<vex_uint8> bytes;
    {
        std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(placed, 0));
        vex_uint64 size = stream->GetSize();
        // Tested before the buffer is sized, so an oversized storage is refused without being
        // read.
        if (size > NYXCursorMaxFileSize)
            NYXThrowExceptionMessage(NYXCannotLoadCursor, placed);
        bytes.resize(static_cast<std::size_t>(size));
        if (size)
            stream->ReadExact(bytes.data(), static_cast<vex_uint>(size));
    }
    tScreenCursor cursor;
    if (!NYXParseCursorFile(bytes.data(), bytes.size(), cursor.Data))
        NYXThrowExceptionMessage(NYXCannotLoadCursor, placed);
    // The number is taken only after parsing succeeded, so a refused file uses none up and is read
    // again next time.
    const vex_int number = ++st.Last;
    st.List.emplace(number, std::move(cursor));
    st.ByName.emplace(Key(placed), number);
    return number;
}

const tNYXCursorData *NYXGetCursorData(vex_int number)
{
    tCursorState &st = State();
    auto it = st.List.find(number);
    return it == st.List.end() ? nullptr : &it->second.Data;
}

void NYXClearCursorTable()
{
    tCursorState &st = State();
    // Once video is down SDL has freed every cursor itself.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        // Puts the default cursor on first, so that none of the cursors freed below is the active
        // one.
        SDL_SetCursor(SDL_GetDefaultCursor());
        for (auto &[number, c] : st.List)
            for (SDL_Cursor *made : c.Made)
                if (made)
                    SDL_FreeCursor(made);
        for (auto &[id, made] : st.System)
            if (made)
                SDL_FreeCursor(made);
    }
    // Resets the current number and the animation along with the lists; pointers from
    // NYXGetCursorData end here.
    st = tCursorState();
}

void NYXSetScreenCursor(vex_int number)
{
    tCursorState &st = State();
    st.Current = number;
    // No time is known here, so the animation starts at the tick of the first NYXStepScreenCursor
    // call.
    st.AnimationStarted = false;
    st.ShownStep = 0;
    if (number == -1) { // crNone
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    auto it = st.List.find(number);
    if (it != st.List.end() && !it->second.Data.Sequence.empty()) {
        if (SDL_Cursor *c = MakeFrame(it->second, it->second.Data.Sequence[0])) {
            SDL_SetCursor(c);
            return;
        }
    }
    // A file cursor whose frame could not be made is looked up as -2, which falls to the default
    // arrow.
    SDL_SystemCursor id = NearestSystemCursor(it != st.List.end() ? -2 : number);
    // Cached by shape, so numbers such as -4 and 1 share one SDL cursor; a failed creation stays
    // null and is retried.
    SDL_Cursor *&sys = st.System[id];
    if (!sys)
        sys = SDL_CreateSystemCursor(id);
    SDL_SetCursor(sys ? sys : SDL_GetDefaultCursor());
}

void NYXStepScreenCursor(vex_uint64 tick)
{
    tCursorState &st = State();
    auto it = st.List.find(st.Current);
    if (it == st.List.end() || it->second.Data.Sequence.size() < 2)
        return;
    const tNYXCursorData &d = it->second.Data;
    if (!st.AnimationStarted) {
        st.AnimationStarted = true;
        st.AnimationStart = tick;
    }
    vex_uint64 total = 0;
    for (vex_uint32 ms : d.StepDurations)
        total += ms;
    // The remainder makes the animation loop. With steps of 100 and 200 ms, 250 ms elapsed leaves
    // 150 in step 1, and 350 wraps to 50 in step 0.
    vex_uint64 t = total ? (tick - st.AnimationStart) % total : 0;
    std::size_t step = 0;
    // The parser gives StepDurations and Sequence the same length, so the step found here indexes
    // both.
    while (step + 1 < d.StepDurations.size() && t >= d.StepDurations[step])
        t -= d.StepDurations[step++];
    // Avoids setting the cursor again on ticks that fall within the same step.
    if (step == st.ShownStep)
        return;
    st.ShownStep = step;
    if (SDL_Cursor *c = MakeFrame(it->second, d.Sequence[step]))
        SDL_SetCursor(c);
}

vex_int NYXGetScreenCursor()
{
    return State().Current;
}

vex_int NYXGetScreenCursorFrame()
{
    tCursorState &st = State();
    auto it = st.List.find(st.Current);
    if (it == st.List.end() || st.ShownStep >= it->second.Data.Sequence.size())
        return -1;
    // Goes through Sequence, so two steps that show the same image report the same index.
    return static_cast<vex_int>(it->second.Data.Sequence[st.ShownStep]);
}
