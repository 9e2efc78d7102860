// The YQM decoding kernels: LZSS expansion over a 4096-byte ring, composition of channel planes into
// pixel rows, the adaptive Golomb decoders of the residuals and the predictive line decoders. One
// routine serves every form: the replacing forms must give the portable results, and each of these
// checks the data against the buffers it is given.
#include "NYXYQMKernels.h"
#include "NYXPixelOpForms.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Zero until NYXBuildYQM6LowestBitTable has run; until then LeadingZerosInWindow finds no 1 bit
// anywhere and DecodeGolomb rejects the stream at its first run length.
vex_uint8 NYXYQM6LowestBitTable[4096];
// Each row must sum to 1024, one entry for every accumulator value; NYXBuildYQM6GolombTable aborts
// otherwise.
const vex_int16 NYXYQM6GolombRunTable[4][9] = {
    {3, 7, 15, 27, 63, 108, 223, 448, 130},
    {3, 5, 13, 24, 51, 95, 192, 384, 257},
    {2, 5, 12, 21, 39, 86, 155, 320, 384},
    {2, 3, 9, 18, 33, 61, 129, 258, 511},
};
vex_int8 NYXYQM6GolombBitLengthTable[1024 * 4];

void NYXBuildYQM6LowestBitTable() {
    for (int i = 0; i < 4096; i++) {
        int entry = 0;
        for (int bit = 0; bit < 12; bit++)
            if (i & (1 << bit)) {
                // i = 12 (binary 1100) gives 3. The added one keeps 0 free to mean that none of
                // the 12 bits is set.
                entry = bit + 1;
                break;
            }
        NYXYQM6LowestBitTable[i] = (vex_uint8)entry;
    }
}

void NYXBuildYQM6GolombTable() {
    for (int n = 0; n < 4; n++) {
        int rows = 0;
        for (int k = 0; k <= 8; k++) rows += NYXYQM6GolombRunTable[n][k];
        // A smaller sum would leave entries of the bit length table at zero, a larger one would
        // write past its end.
        if (rows != 1024) {
            std::fprintf(stderr, "internal error: the Golomb run table does not cover 1024 accumulator values\n");
            std::abort();
        }
        // row runs on across k, so each k takes the next range of accumulator values: for n = 0,
        // values 0..2 get 0 bits, 3..9 get 1 bit, and the last 130, 894..1023, get 8.
        int row = 0;
        for (int k = 0; k <= 8; k++)
            for (int i = 0; i < NYXYQM6GolombRunTable[n][k]; i++) NYXYQM6GolombBitLengthTable[row++ * 4 + n] = (vex_int8)k;
    }
}

// ---- YQM5 ----

tNYXYQMResult NYXYQM5DecompressSlide_c(vex_uint8 *out, const vex_uint8 *in, vex_int inlen, vex_uint8 *ring,
                                       vex_int pos, size_t outcap, tNYXYQMSlide *slide) {
    // Set before the checks, so a rejected call still hands back a defined position and count.
    slide->Position = pos;
    slide->Written = 0;
    // The position indexes the ring before it is first masked, so it has to be in range on entry.
    if (pos < 0 || pos > 4095 || inlen < 0) return yqmCorrupt;
    const size_t n = (size_t)inlen;
    unsigned r = (unsigned)pos, flags = 0;
    size_t i = 0, written = 0;
    tNYXYQMResult result = yqmOk;
    while (i < n) {
        flags >>= 1;
        // The 0xFF00 put above each flag byte counts its tokens: bit 8 stays set through seven
        // shifts and is clear after the eighth, when the next flag byte is due. Starting from 0
        // forces a load for the first token.
        if (!(flags & 0x100)) {
            flags = in[i++] | 0xFF00u;
            if (i >= n) break; // a flag byte with no token after it ends the block
        }
        if (flags & 1) {
            if (n - i < 2) {
                result = yqmCorrupt;
                break;
            }
            unsigned b0 = in[i], b1 = in[i + 1];
            i += 2;
            // m is an absolute ring position, not a distance back. Bytes 0x34 0x21 give m = 0x134
            // and a length of 2 + 3 = 5.
            unsigned m = b0 | (b1 & 0x0F) << 8;
            size_t len = (b1 >> 4) + 3;
            // A high nibble of 15 announces one more length byte, so lengths run from 3 to 17
            // without it and from 18 to 273 with it.
            if (len == 18) {
                if (i >= n) {
                    result = yqmCorrupt;
                    break;
                }
                len += in[i++];
            }
            // Tested for the whole match before a byte is copied. written never exceeds outcap, so
            // the subtraction cannot wrap.
            if (len > outcap - written) {
                result = yqmCorrupt;
                break;
            }
            // byte by byte: a match may read what it has just written
            for (size_t k = 0; k < len; k++) {
                vex_uint8 c = ring[m];
                ring[r] = c;
                out[written++] = c;
                r = (r + 1) & 4095;
                m = (m + 1) & 4095;
            }
        } else {
            if (written >= outcap) {
                result = yqmCorrupt;
                break;
            }
            vex_uint8 c = in[i++];
            out[written++] = c;
            ring[r] = c;
            r = (r + 1) & 4095;
        }
    }
    // Reported on failure too: the tokens before the broken one have already gone to the ring and
    // the output.
    slide->Position = (vex_int)r;
    slide->Written = written;
    return result;
}

namespace {
// Planes 0 and 2 are stored relative to plane 1, and every channel as the change from the pixel to
// its left. Adding plane 1, summing along the row and adding the pixel above undoes this, modulo
// 256. For a first pixel with plane bytes 5, 10, 250 under 100, 100, 100, the changes become 15,
// 10, 4 and the output 115, 110, 104.
template <bool Alpha> void Compose(vex_uint8 *out, const vex_uint8 *upper, vex_uint8 *const *planes, vex_int width) {
    vex_uint8 s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (vex_int i = 0; i < width; i++) {
        vex_uint8 c1 = planes[1][i];
        vex_uint8 c0 = (vex_uint8)(planes[0][i] + c1), c2 = (vex_uint8)(planes[2][i] + c1);
        s0 += c0;
        s1 += c1;
        s2 += c2;
        vex_uint8 *o = out + 4 * (size_t)i;
        const vex_uint8 *u = upper + 4 * (size_t)i;
        o[0] = (vex_uint8)(s0 + u[0]);
        o[1] = (vex_uint8)(s1 + u[1]);
        o[2] = (vex_uint8)(s2 + u[2]);
        if constexpr (Alpha) {
            // The fourth plane is not relative to plane 1. Without Alpha, planes[3] is never read,
            // so three planes are enough.
            s3 += planes[3][i];
            o[3] = (vex_uint8)(s3 + u[3]);
        } else {
            o[3] = 255;
        }
    }
}
} // namespace

void NYXYQM5ComposeColors3To4_c(vex_uint8 *out, const vex_uint8 *upper, vex_uint8 *const *planes, vex_int width) {
    Compose<false>(out, upper, planes, width);
}
void NYXYQM5ComposeColors4To4_c(vex_uint8 *out, const vex_uint8 *upper, vex_uint8 *const *planes, vex_int width) {
    Compose<true>(out, upper, planes, width);
}

// ---- YQM6 entropy decoding ----

namespace {
// Stream bit p is bit p mod 8 of byte p div 8; bytes past the stream read as zero, and a bit that is
// consumed there makes the stream corrupt.
class tBitReader {
public:
    tBitReader(const vex_uint8 *data, size_t bytes) : Data(data), Bytes(bytes) {}
    // The 32 bits from the byte holding the current bit, shifted down to the current bit.
    vex_uint32 Window() const {
        size_t b = Pos >> 3;
        vex_uint32 w;
        // b < Bytes comes first because the unsigned difference would wrap once the position is
        // past the end.
        if (b < Bytes && Bytes - b >= 4) {
            std::memcpy(&w, Data + b, 4); // little-endian host: the word as stored
        } else {
            w = 0;
            for (size_t k = 0; k < 4; k++)
                if (b + k < Bytes) w |= (vex_uint32)Data[b + k] << (8 * k);
        }
        return w >> (Pos & 7);
    }
    // n bits (0..24), least significant first.
    bool Bits(int n, vex_uint32 &v) {
        v = 0;
        // Needed beyond speed: with n = 0 the test below would look at the bit before the current
        // one, and at position 0 it would wrap and fail.
        if (n == 0) return true;
        // Tests the last bit to be consumed, not the whole window. On failure the position stays
        // where it was.
        if (((Pos + n - 1) >> 3) >= Bytes) return false;
        v = Window() & ((1u << n) - 1);
        Pos += n;
        return true;
    }
    bool Bit(vex_uint32 &v) { return Bits(1, v); }
    // The zero bits before the next 1 bit within the window (which holds at least 25 bits), or -1.
    int LeadingZerosInWindow() const {
        // Looks at 12 bits at a time. For w = 0x4000 the first lookup gives 0, then w becomes 4,
        // whose entry is 3, and the result is 12 + 3 - 1 = 14.
        vex_uint32 w = Window();
        for (int base = 0; w; base += 12, w >>= 12)
            if (int t = NYXYQM6LowestBitTable[w & 4095]) return base + t - 1;
        return -1;
    }
    // Skips z zero bits and the 1 bit after them.
    void SkipUnary(int z) { Pos += (size_t)z + 1; }
    // The escape: the quotient is the byte 4 bytes after the current one; reading goes on after it.
    bool Escape(vex_uint32 &q) {
        // At bit position 10 the current byte is 1, so the quotient is byte 5 and reading resumes
        // at bit 48.
        size_t b = (Pos >> 3) + 4;
        if (b >= Bytes) return false;
        q = Data[b];
        Pos = (b + 1) * 8;
        return true;
    }

private:
    const vex_uint8 *Data;
    size_t Bytes;
    size_t Pos = 0;
};

// Writes count values (Stride bytes apart; Whole writes the value's whole word) from the stream.
template <bool Whole>
tNYXYQMResult DecodeGolomb(vex_int8 *res, vex_int count, const vex_uint8 *stream, size_t bytes, size_t words) {
    if (count < 1) return yqmCorrupt;
    if ((size_t)count > words) return yqmCorrupt;
    // Values lie one per 4-byte word. The Whole form needs res at the start of a word; the other
    // form leaves the neighbouring bytes alone, so it can fill one channel of words already
    // written.
    auto put = [&](size_t i, vex_uint8 value) {
        vex_uint8 *cell = reinterpret_cast<vex_uint8 *>(res) + 4 * i;
        if constexpr (Whole) {
            cell[0] = value;
            cell[1] = cell[2] = cell[3] = 0;
        } else {
            cell[0] = value;
        }
    };
    tBitReader reader(stream, bytes);
    vex_uint32 nonzero;
    // The first bit says whether the first run holds nonzero values; after that the two kinds of
    // run alternate.
    if (!reader.Bit(nonzero)) return yqmCorrupt;
    // a sums recent magnitudes and n counts down to its next halving. Together they select the
    // remainder width, and both carry over runs of zeros unchanged.
    vex_uint32 a = 0;
    int n = 3;
    size_t done = 0;
    const size_t total = (size_t)count;
    while (done < total) {
        int z = reader.LeadingZerosInWindow();
        if (z < 0 || z > 24) return yqmCorrupt; // every run is shorter than 2^25
        reader.SkipUnary(z);
        vex_uint32 v;
        if (!reader.Bits(z, v)) return yqmCorrupt;
        // A run length is z zero bits, a 1 bit and z more bits: z = 2 with v = 3 gives 4 + 3 = 7.
        // It is at least 1, so every pass makes progress.
        size_t len = ((size_t)1 << z) + v;
        if (len > total - done) return yqmCorrupt;
        if (!nonzero) {
            for (size_t k = 0; k < len; k++) put(done++, 0);
        } else {
            for (size_t k = 0; k < len; k++) {
                vex_uint32 q;
                int zeros = reader.LeadingZerosInWindow();
                if (zeros < 0) {
                    if (!reader.Escape(q)) return yqmCorrupt;
                } else {
                    q = (vex_uint32)zeros;
                    reader.SkipUnary(zeros);
                }
                // The bit length table ends at accumulator 1023, so this must come before the
                // lookup.
                if (a >= 1024) return yqmCorrupt;
                int bits = NYXYQM6GolombBitLengthTable[a * 4 + n];
                vex_uint32 rem;
                if (!reader.Bits(bits, rem)) return yqmCorrupt;
                vex_uint32 code = (q << bits) + rem;
                // Zero is never coded here, since zeros have runs of their own, so magnitudes
                // start at 1. The low bit is the sign: code 5 gives +3, code 4 gives -3 (stored as
                // 253), code 0 gives -1.
                vex_uint32 mag = (code >> 1) + 1;
                put(done++, (vex_uint8)((code & 1) ? mag : 0u - mag));
                a += code >> 1;
                // n goes 3, 2, 1, 0, so the sum is halved after every fourth nonzero value and old
                // magnitudes fade. Four codes that each add 10 to a zero sum leave 20.
                if (--n < 0) {
                    a >>= 1;
                    n = 3;
                }
            }
        }
        nonzero = !nonzero;
    }
    return yqmOk;
}
} // namespace

// Zeroes the other three bytes of every word, so it has to run before NYXYQM6DecodeGolombValues
// fills them.
tNYXYQMResult NYXYQM6DecodeGolombValuesForFirst_c(vex_int8 *res, vex_int count, vex_uint8 *stream, size_t bytes,
                                                  size_t words) {
    return DecodeGolomb<true>(res, count, stream, bytes, words);
}
tNYXYQMResult NYXYQM6DecodeGolombValues_c(vex_int8 *res, vex_int count, vex_uint8 *stream, size_t bytes,
                                          size_t words) {
    return DecodeGolomb<false>(res, count, stream, bytes, words);
}

// ---- YQM6 line decoding ----

namespace {
// Four separate byte additions modulo 256. The low seven bits are added with no carry into the
// next byte, and the top bits are joined by exclusive or: 0xFF + 0x02 gives 0x81, then 0x01.
inline vex_uint32 AddBytes(vex_uint32 x, vex_uint32 y) {
    return ((x & 0x7F7F7F7F) + (y & 0x7F7F7F7F)) ^ ((x ^ y) & 0x80808080);
}

// Predicts each byte either as the rounded-up average of left and up, or as the median of left, up
// and left + up - upleft. With left 10 and up 20, an upleft of 25 gives 10, 5 gives 20 and 12
// gives 18.
inline vex_uint32 Predict(vex_uint32 left, vex_uint32 up, vex_uint32 upleft, bool average) {
    vex_uint32 p = 0;
    for (int s = 0; s < 32; s += 8) {
        vex_uint32 a = (left >> s) & 255, u = (up >> s) & 255, c = (upleft >> s) & 255, v;
        if (average) {
            v = (a + u + 1) >> 1;
        } else {
            vex_uint32 lo = std::min(a, u), hi = std::max(a, u);
            v = c >= hi ? lo : c <= lo ? hi : (a + u - c) & 255;
        }
        p |= v << s;
    }
    return p;
}

// The colour transform t (0..15) of a residual; alpha is left alone.
inline vex_uint32 Transform(vex_uint32 m, unsigned t) {
    vex_uint8 b = (vex_uint8)m, g = (vex_uint8)(m >> 8), r = (vex_uint8)(m >> 16);
    // The order inside a case matters, because later additions use channels already changed: in
    // case 2, b, g, r = 1, 2, 3 become 1, 3, 6. All sums wrap at 8 bits.
    switch (t) {
    case 0: break;
    case 1: b += g; r += g; break;
    case 2: g += b; r += g; break;
    case 3: g += r; b += g; break;
    case 4: b += r; g += b; r += g; break;
    case 5: b += r; g += b; break;
    case 6: b += g; break;
    case 7: g += b; break;
    case 8: r += g; break;
    case 9: r += b; g += r; b += g; break;
    case 10: b += r; g += r; break;
    case 11: g += b; r += b; break;
    case 12: r += b; g += r; break;
    case 13: b += g; r += b; g += r; break;
    case 14: g += r; b += g; r += b; break;
    default: g += 2 * b; r += 2 * b; break;
    }
    return (m & 0xFF000000) | (vex_uint32)r << 16 | (vex_uint32)g << 8 | b;
}
} // namespace

// Decodes blocks b0 to b1 - 1 of a line, 8 pixels each. The low bit of a block's code picks the
// predictor and the bits above it the colour transform; each pixel is the prediction plus the
// transformed residual, bytewise. Since each pixel predicts the next, the work runs strictly left
// to right.
tNYXYQMResult NYXYQM6DecodeLineGeneric_c(vex_uint32 *upper, vex_uint32 *cur, vex_int w, vex_int b0, vex_int b1,
                                         vex_uint8 *codes, vex_int s, vex_uint32 *res, vex_uint32 p, vex_int o,
                                         vex_int d, size_t codecount, size_t reswords) {
    if (w < 0 || b0 < 0 || b1 < b0) return yqmCorrupt;
    if (b1 == b0) return yqmOk;
    // Rounded up so that a partial last block counts: w = 20 gives 3 blocks. 64 bits keep w + 7
    // from overflowing.
    const std::int64_t blocks = ((std::int64_t)w + 7) / 8;
    if (b1 > blocks || (std::uint64_t)b1 > codecount) return yqmCorrupt;
    // At the line start p stands in for both missing neighbours. A later start takes them from the
    // rows, so the pixels of cur before block b0 must already be decoded.
    vex_uint32 left = p, upleft = p;
    if (b0 > 0) {
        left = cur[8 * (size_t)b0 - 1];
        upleft = upper[8 * (size_t)b0 - 1];
    }
    const bool forward = d & 1;
    for (vex_int b = b0; b < b1; b++) {
        const std::int64_t first = 8 * (std::int64_t)b;
        // The last block may be narrower: with w = 20, block 2 has 4 pixels.
        const int g = (int)std::min<std::int64_t>(8, w - first);
        const unsigned code = codes[b];
        if (code > 31) break; // an undefined code ends the line here
        const bool average = code & 1;
        // Each block's residuals start s words after the previous block's, and odd blocks are
        // shifted by o words per pixel. With s = 8, o = 2 and g = 8, block 3 starts at 24 + 16 =
        // 40; an even d then reads 47 down to 40.
        const std::int64_t base = (std::int64_t)b * s + ((b & 1) ? (std::int64_t)o * g : 0);
        for (int x = 0; x < g; x++) {
            const std::int64_t index = base + (forward ? x : g - 1 - x);
            // s and o may be negative, so both ends are tested. Pixels decoded before a bad index
            // stay in cur.
            if (index < 0 || (std::uint64_t)index >= reswords) return yqmCorrupt;
            const vex_uint32 up = upper[first + x];
            const vex_uint32 pixel = AddBytes(Predict(left, up, upleft, average), Transform(res[index], code >> 1));
            cur[first + x] = pixel;
            left = pixel;
            // The pixel above this one is the upper left neighbour of the next, across block
            // borders too.
            upleft = up;
        }
    }
    return yqmOk;
}

tNYXYQMResult NYXYQM6DecodeLine_c(vex_uint32 *upper, vex_uint32 *cur, vex_int w, vex_int n, vex_uint8 *codes,
                                  vex_int s, vex_uint32 *res, vex_uint32 p, vex_int o, vex_int d, size_t codecount,
                                  size_t reswords) {
    // whole blocks only: the replacing forms never look at the width
    if (n < 1 || 8 * (std::int64_t)n > w) return yqmCorrupt;
    // Pixels after the last whole block are not touched; NYXYQM6DecodeLineGeneric can continue
    // from b0 = n.
    return NYXYQM6DecodeLineGeneric_c(upper, cur, w, 0, n, codes, s, res, p, o, d, codecount, reswords);
}

// ---- The exported argument lists ----

vex_int NYXExportedYQM5DecompressSlide(vex_uint8 *out, const vex_uint8 *in, vex_int inlen, vex_uint8 *ring,
                                       vex_int pos) {
    tNYXYQMSlide slide;
    // SIZE_MAX turns the output bound off, so out must have room for everything the block expands
    // to. Only the ring position goes back to the caller.
    NYXPixelOpTable.NYXYQM5DecompressSlide(out, in, inlen, ring, pos, SIZE_MAX, &slide);
    return slide.Position;
}
void NYXExportedYQM5ComposeColors3To4(vex_uint8 *out, const vex_uint8 *upper, vex_uint8 *const *planes,
                                      vex_int width) {
    NYXPixelOpTable.NYXYQM5ComposeColors3To4(out, upper, planes, width);
}
void NYXExportedYQM5ComposeColors4To4(vex_uint8 *out, const vex_uint8 *upper, vex_uint8 *const *planes,
                                      vex_int width) {
    NYXPixelOpTable.NYXYQM5ComposeColors4To4(out, upper, planes, width);
}
void NYXExportedYQM6DecodeGolombValuesForFirst(vex_int8 *res, vex_int count, vex_uint8 *stream) {
    // With both sizes at SIZE_MAX, count alone limits what is written, and the stream must really
    // hold that many values.
    NYXPixelOpTable.NYXYQM6DecodeGolombValuesForFirst(res, count, stream, SIZE_MAX, SIZE_MAX);
}
void NYXExportedYQM6DecodeGolombValues(vex_int8 *res, vex_int count, vex_uint8 *stream) {
    NYXPixelOpTable.NYXYQM6DecodeGolombValues(res, count, stream, SIZE_MAX, SIZE_MAX);
}
void NYXExportedYQM6DecodeLineGeneric(vex_uint32 *upper, vex_uint32 *cur, vex_int w, vex_int b0, vex_int b1,
                                      vex_uint8 *codes, vex_int s, vex_uint32 *res, vex_uint32 p, vex_int o,
                                      vex_int d) {
    // The code and residual counts are unbounded here, while the width still limits the blocks.
    NYXPixelOpTable.NYXYQM6DecodeLineGeneric(upper, cur, w, b0, b1, codes, s, res, p, o, d, SIZE_MAX, SIZE_MAX);
}
void NYXExportedYQM6DecodeLine(vex_uint32 *upper, vex_uint32 *cur, vex_int w, vex_int n, vex_uint8 *codes,
                               vex_int s, vex_uint32 *res, vex_uint32 p, vex_int o, vex_int d) {
    NYXPixelOpTable.NYXYQM6DecodeLine(upper, cur, w, n, codes, s, res, p, o, d, SIZE_MAX, SIZE_MAX);
}
