// The YQM image format: YQM5 (per-channel LZSS over differences) and YQM6 (block prediction with
// Golomb-coded residuals), raw or inside a container that adds text tags. Every size read from the
// file is checked against the bytes left and the buffer it fills before it is used.
#include "NYXImageFormats.h"
#include "NYXMessages.h"
#include "VEXStreamHooks.h"
#include "NYXPixelOps.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Decodes YQM images and hands them row by row to the caller's callbacks. NYXLoadYQM looks at the
// signature: a plain image goes straight to DecodeRaw, while a container gives the length of the
// image inside it, followed by named chunks whose tags ParseTags reports. DecodeRaw picks the
// decoder by version. Both decoders report the size once, keep the previous row to predict the
// next, and stop quietly when a row request returns null. They read through a tSource, whose End
// limits what sizes in the data may claim, and bad data leaves by an exception.
const char Yqm5Signature[11] = {'Y', 'Q', 'M', '5', '.', '0', 0, 'r', 'a', 'w', 0x1A};
const char Yqm6Signature[11] = {'Y', 'Q', 'M', '6', '.', '0', 0, 'r', 'a', 'w', 0x1A};
const char ContainerSignature[11] = {'Y', 'Q', 'M', '0', '.', '0', 0, 's', 'd', 's', 0x1A};

[[noreturn]] void Fail(const ttstr &text) { NYXThrowExceptionMessage(NYXYQMLoadError, text); }
[[noreturn]] void Malformed() { Fail(u"Malformed YQM data."); }

// An upper bound of what an LZSS block of n bytes can expand to: a flag byte and eight longest
// matches (three bytes each) give 8 x 273 bytes for every 25.
vex_uint64 MostLzssOutput(vex_uint64 n) { return (n / 25 + 1) * 8 * 273; }

// Reads the image's bytes up to a known end.
struct tSource {
    tVEXBinaryStream *Stream;
    // An absolute stream position, not a length. Inside a container it is the end of the image and
    // not of the file.
    vex_uint64 End;
    vex_uint64 Left() {
        vex_uint64 pos = Stream->Tell();
        // Yields 0 at or beyond the end, so the unsigned subtraction cannot wrap into a huge
        // allowance.
        return pos < End ? End - pos : 0;
    }
    vex_uint8 U8() {
        vex_uint8 b;
        Stream->ReadExact(&b, 1);
        return b;
    }
    vex_uint32 U32() { return Stream->ReadInt32LE(); }
    // A size field that must fit into the bytes left.
    vex_uint32 Size() {
        vex_uint32 n = U32();
        // Left is measured after the field itself has been read: a size of 5000 with 1200 bytes
        // still to come is refused before anything is allocated for it.
        if (n > Left()) Malformed();
        return n;
    }
    void Read(void *buffer, vex_uint32 n) { Stream->ReadExact(buffer, n); }
};

// A row buffer of the pipeline, or null when it asks to stop.
vex_uint32 *RowBuffer(tNYXImageRowCallback rowcallback, void *callbackdata, vex_int y) {
    return static_cast<vex_uint32 *>(rowcallback(callbackdata, y));
}

// Image sizes the pipeline takes: 1 .. 2^31 - 1.
void CheckSize(vex_uint32 width, vex_uint32 height) {
    // Zero has to be refused here because the block counts are computed from width - 1 and height
    // - 1, which would wrap. The upper limit keeps both sizes positive when cast to vex_int for
    // the callbacks.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) Malformed();
}

void DecodeYQM5(tSource &src, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageLoadMode mode) {
    if (mode != ilmColor) Fail(u"YQM cannot be used as universal transition rule, province(_p) or mask(_m) images.");
    const vex_uint8 colours = src.U8();
    if (colours != 3 && colours != 4) Fail(u"Unsupported color type.");
    const vex_uint32 width = src.U32(), height = src.U32(), blockh = src.U32();
    CheckSize(width, height);
    if (blockh == 0) Malformed();
    // Rounds up: 100 rows in blocks of 32 give 99 / 32 + 1 = 4 blocks, the last one with 4 rows.
    const vex_uint64 blocks = (height - 1) / blockh + 1;
    if (blocks * 4 > src.Left()) Malformed();
    // Passes over a table of four bytes per block. The blocks are read in sequence, so its entries
    // are not needed.
    src.Stream->SeekTo((vex_int64)(src.Stream->Tell() + blocks * 4));
    // every block holds at least a mark and a size per channel; no channel expands beyond its LZSS bound
    const vex_uint64 left = src.Left();
    // Keeps a tiny file from claiming a huge image before any plane is allocated. With 1000 bytes
    // left and 4 blocks the limit is 41 x 2184 + 4 x 2184 = 98280 pixels. Channels stored raw
    // spend a byte per pixel and so stay within it too.
    if (blocks * colours * 5 > left || (vex_uint64)width * height > MostLzssOutput(left) + blocks * 8 * 273)
        Malformed();
    sizecallback(callbackdata, (vex_int)width, (vex_int)height);

    // The block height comes from the file and may exceed the image, so the planes are sized by
    // the smaller of the two.
    const vex_uint64 maxrows = std::min<vex_uint64>(blockh, height);
    std::vector<std::vector<vex_uint8>> planes(colours, std::vector<vex_uint8>(maxrows * width));
    std::vector<vex_uint8> input;
    // The row above the first one counts as all zeros.
    std::vector<vex_uint32> upper(width, 0), line(width);
    // The window and its position live outside both loops: each compressed channel continues from
    // where the previous one left off, across blocks too. A raw channel leaves them untouched.
    // Resetting them per channel would make later matches copy wrong bytes.
    vex_uint8 ring[4096] = {};
    vex_int ringpos = 0;
    const tNYXPixelOpTable &ops = NYXPixelOpTable;
    for (vex_uint64 y0 = 0; y0 < height; y0 += blockh) {
        const vex_uint64 rows = std::min<vex_uint64>(blockh, height - y0), bytes = rows * width;
        for (int c = 0; c < colours; c++) {
            const vex_uint8 mark = src.U8();
            const vex_uint32 size = src.Size();
            if (mark != 0) {
                // A raw channel must fill its part of the plane exactly, which also keeps the read
                // inside the buffer.
                if (size != bytes) Malformed();
                src.Read(planes[c].data(), size);
                continue;
            }
            input.resize(size);
            src.Read(input.data(), size);
            tNYXYQMSlide slide;
            // A short result is refused as well as a failed one, because the planes are reused and
            // would still show the previous block's values in the gap.
            if (ops.NYXYQM5DecompressSlide(planes[c].data(), input.data(), (vex_int)size, ring, ringpos, bytes,
                                           &slide) != yqmOk ||
                slide.Written != bytes)
                Malformed();
            ringpos = slide.Position;
        }
        vex_uint8 *pointers[4];
        for (int c = 0; c < colours; c++) pointers[c] = planes[c].data();
        for (vex_uint64 j = 0; j < rows; j++) {
            vex_uint32 *row = RowBuffer(rowcallback, callbackdata, (vex_int)(y0 + j));
            if (!row) return;
            (colours == 3 ? ops.NYXYQM5ComposeColors3To4 : ops.NYXYQM5ComposeColors4To4)(
                reinterpret_cast<vex_uint8 *>(line.data()), reinterpret_cast<const vex_uint8 *>(upper.data()),
                pointers, (vex_int)width);
            // The pipeline gets a copy, since the finished row is still needed as the upper row of
            // the next one. The swap then leaves the older row to be overwritten.
            std::memcpy(row, line.data(), (size_t)width * 4);
            line.swap(upper);
            for (int c = 0; c < colours; c++) pointers[c] += width;
            rowcallback(callbackdata, -1);
        }
    }
}

void DecodeYQM6(tSource &src, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageLoadMode mode) {
    if (mode != ilmColor) Fail(u"YQM cannot be used as universal transition rule, province(_p) or mask(_m) images.");
    vex_uint8 head[4];
    src.Read(head, 4);
    const vex_uint8 colours = head[0];
    if (colours != 1 && colours != 3 && colours != 4)
        Fail(ttstr(u"Unsupported color count : ") + ttstr((vex_int)colours));
    if (head[1] != 0) Fail(u"Data flag must be 0 (any flags are not yet supported)");
    if (head[2] != 0) Fail(ttstr(u"Unsupported color type : ") + ttstr((vex_int)head[2]));
    if (head[3] != 0) Fail(u"External golomb bit length table is not yet supported.");
    const vex_uint32 width = src.U32(), height = src.U32(), maxbits = src.U32();
    CheckSize(width, height);
    const vex_uint32 tablesize = src.Size();
    // Blocks are 8 x 8, rounded up at the edges: a 20 x 10 image has 3 across and 2 down, so 6
    // filter codes.
    const vex_uint64 across = (width - 1) / 8 + 1, down = (height - 1) / 8 + 1;
    // the filter table expands to one byte a block; a bit pool cannot be larger than the data left
    if (across * down > MostLzssOutput(tablesize) || maxbits / 8 > src.Left()) Malformed();
    sizecallback(callbackdata, (vex_int)width, (vex_int)height);

    // One strip of up to eight rows, a 32-bit word per pixel. The buffer is reused for every
    // strip.
    const vex_uint64 cells = (vex_uint64)width * 8;
    // A pool of bits no longer than maxbits leaves at least four spare bytes: 100 bits take 13
    // bytes of the 17 allocated.
    std::vector<vex_uint8> pool(maxbits / 8 + 5, 0), input(tablesize), codes(across * down);
    std::vector<vex_uint32> residuals(cells + 1, 0), upper(width, colours == 3 ? 0xFF000000u : 0u), line(width, 0);
    // Three-colour images carry no alpha, so prediction starts from opaque black. The others start
    // from zero.
    const vex_uint32 initial = colours == 3 ? 0xFF000000u : 0u;
    vex_uint8 ring[4096];
    for (int i = 0, k = 0; i < 32; i++)
        for (int j = 0; j < 16; j++) {
            // The window starts with a fixed pattern instead of zeros: each pair (i, j) takes
            // eight bytes, which fills all 4096. The pair (2, 5) starts at (2 x 16 + 5) x 8 = 296,
            // with four 2s and then four 5s.
            for (int t = 0; t < 4; t++) ring[k++] = (vex_uint8)i;
            for (int t = 0; t < 4; t++) ring[k++] = (vex_uint8)j;
        }
    const tNYXPixelOpTable &ops = NYXPixelOpTable;
    src.Read(input.data(), tablesize);
    tNYXYQMSlide slide;
    if (ops.NYXYQM5DecompressSlide(codes.data(), input.data(), (vex_int)tablesize, ring, 0, codes.size(), &slide) !=
            yqmOk ||
        slide.Written != codes.size())
        Malformed();

    // A width of 20 gives 2 whole blocks, 4 columns left over and a lead of 8. A width of 5 gives
    // no whole block, and both the remainder and the lead are 5.
    const vex_uint32 whole = width / 8, part = width % 8, lead = std::min<vex_uint32>(width, 8);
    for (vex_uint64 y0 = 0, strip = 0; y0 < height; y0 += 8, strip++) {
        const vex_uint64 h = std::min<vex_uint64>(8, height - y0), words = h * width;
        for (int c = 0; c < colours; c++) {
            // The top two bits select the coding method, of which only 0 is accepted. The other 30
            // hold the length of the data in bits.
            const vex_uint32 word = src.U32();
            if (word >> 30) Fail(u"Unsupported entropy coding method");
            const vex_uint32 bits = word & 0x3FFFFFFF;
            // The pool was sized from maxbits, so this check is what keeps the read below inside
            // it.
            if (bits > maxbits) Malformed();
            const vex_uint32 bytes = (bits + 7) / 8;
            if (bytes > src.Left()) Malformed();
            src.Read(pool.data(), bytes);
            // Each colour starts at its own byte of the residual words, so the colours end up
            // interleaved like pixels.
            vex_int8 *res = reinterpret_cast<vex_int8 *>(residuals.data()) + c;
            tNYXYQMResult r = (c == 0 && colours > 1)
                                  ? ops.NYXYQM6DecodeGolombValuesForFirst(res, (vex_int)words, pool.data(), bytes, words)
                                  : ops.NYXYQM6DecodeGolombValues(res, (vex_int)words, pool.data(), bytes, words);
            if (r != yqmOk) Malformed();
        }
        vex_uint8 *stripcodes = codes.data() + strip * across;
        for (vex_uint64 j = 0; j < h; j++) {
            const vex_uint64 y = y0 + j;
            vex_uint32 *row = RowBuffer(rowcallback, callbackdata, (vex_int)y);
            if (!row) return;
            // s is the number of pixels in a full block of this strip. o is the distance in rows
            // from row j to its mirror h - 1 - j: with 8 rows, row 1 gives 5 and row 7 gives -7,
            // the cast turning the wrapped unsigned value negative.
            const vex_int s = (vex_int)(8 * h), o = (vex_int)(h - 1 - 2 * j), d = (y % 2) == 0 ? 1 : 0;
            if (whole > 0 &&
                ops.NYXYQM6DecodeLine(upper.data(), line.data(), (vex_int)width, (vex_int)whole, stripcodes, s,
                                      residuals.data() + j * lead, initial, o, d, across, words - j * lead) != yqmOk)
                Malformed();
            // The narrower last block begins at index whole. Its rows are part words long, so the
            // offset differs from the call above: at width 20, row 3 starts 12 words in instead of
            // 24. The last argument is the number of words that remain from there.
            if (part > 0 &&
                ops.NYXYQM6DecodeLineGeneric(upper.data(), line.data(), (vex_int)width, (vex_int)whole,
                                             (vex_int)across, stripcodes, s, residuals.data() + j * part, initial, o,
                                             d, across, words - j * part) != yqmOk)
                Malformed();
            std::memcpy(row, line.data(), (size_t)width * 4);
            // The next row is predicted from this one, also across a strip boundary, so the copy
            // must be made before line is overwritten.
            upper = line;
            rowcallback(callbackdata, -1);
        }
    }
}

void DecodeRaw(tSource &src, void *callbackdata, tNYXImageSizeCallback sizecallback,
               tNYXImageRowCallback rowcallback, tNYXImageLoadMode mode) {
    char sig[11];
    src.Read(sig, 11);
    // Compared as 11 raw bytes because the signature contains a zero, where a string comparison
    // would stop.
    if (!std::memcmp(sig, Yqm5Signature, 11)) DecodeYQM5(src, callbackdata, sizecallback, rowcallback, mode);
    else if (!std::memcmp(sig, Yqm6Signature, 11)) DecodeYQM6(src, callbackdata, sizecallback, rowcallback, mode);
    else Fail(u"Invalid YQM header or unsupported YQM version.");
}

// name-length ":" name "=" value-length ":" value "," ...; lengths count bytes.
void ParseTags(const std::vector<vex_uint8> &block, void *callbackdata, tNYXImageMetaInfoCallback meta) {
    const size_t size = block.size();
    size_t pos = 0;
    auto length = [&](const char16_t *missing) {
        size_t n = 0;
        while (pos < size && block[pos] >= '0' && block[pos] <= '9') {
            // In a block of 12 bytes the digits 99 stop at 13, which is more than can be left, so
            // the check below refuses it. No digits at all count as length 0.
            n = std::min(n * 10 + (block[pos++] - '0'), size + 1); // saturates: no overflow
        }
        if (pos >= size || block[pos] != ':') Fail(missing);
        pos++;
        // This makes the following text call stay inside the block. It cannot wrap, since pos is
        // at most size here.
        if (n > size - pos) Malformed();
        return n;
    };
    auto text = [&](size_t n) {
        // The block has no terminator, so the bytes are copied into a string first. The position
        // moves by the full length even if the text holds a zero byte.
        std::string bytes(reinterpret_cast<const char *>(block.data()) + pos, n);
        pos += n;
        return ttstr(bytes.c_str());
    };
    // For example, 4:LEFT=2:12, reports LEFT with the value 12. The comma is required after the
    // last tag as well. Tags are reported as they are parsed, so those before a malformed one have
    // already reached the callback.
    while (pos < size) {
        size_t n = length(u"Malformed YQM SDS tag structure, missing colon after name length");
        ttstr name = text(n);
        if (pos >= size || block[pos] != '=') Fail(u"Malformed YQM SDS tag structure, missing equals after name");
        pos++;
        size_t v = length(u"Malformed YQM SDS tag structure, missing colon after value length");
        ttstr value = text(v);
        if (pos >= size || block[pos] != ',') Fail(u"Malformed YQM SDS tag structure, missing comma after a tag");
        pos++;
        meta(callbackdata, name, value);
    }
}
} // namespace

void NYXLoadYQM(void *handlerdata, void *callbackdata, tNYXImageSizeCallback sizecallback,
                tNYXImageRowCallback rowcallback, tNYXImageMetaInfoCallback metainfocallback, tVEXBinaryStream *src,
                vex_int keyidx, tNYXImageLoadMode mode) {
    // The image need not begin at the start of the stream, so its position is kept for going back.
    const vex_uint64 origin = src->Tell(), end = src->GetSize();
    char sig[11];
    src->ReadExact(sig, 11);
    if (std::memcmp(sig, ContainerSignature, 11) != 0) {
        // DecodeRaw reads the signature itself, so the stream must stand in front of it again.
        src->SeekTo((vex_int64)origin);
        tSource raw{src, end};
        DecodeRaw(raw, callbackdata, sizecallback, rowcallback, mode);
        return;
    }
    tSource outer{src, end};
    const vex_uint32 length = outer.Size();
    const vex_uint64 rawend = src->Tell() + length;
    // With its own end, the inner image cannot count the chunks behind it as its data.
    tSource raw{src, rawend};
    DecodeRaw(raw, callbackdata, sizecallback, rowcallback, mode);
    // The decoder may stop early or leave bytes unread, so the chunks are found from the stated
    // length and not from where it stopped.
    src->SeekTo((vex_int64)rawend);
    for (;;) {
        char name[4];
        if (src->Read(name, 4) < 4) break; // a short chunk name ends the list
        const vex_uint32 size = outer.Size();
        if (!std::memcmp(name, "tags", 4) && metainfocallback) {
            std::vector<vex_uint8> block(size);
            src->ReadExact(block.data(), size);
            ParseTags(block, callbackdata, metainfocallback);
        } else {
            // Chunks with other names are skipped by their size, as are tags when there is no
            // callback to receive them.
            src->SeekTo((vex_int64)(src->Tell() + size));
        }
    }
}
