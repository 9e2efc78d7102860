// A test-only YQM writer: LZSS over the 4096-byte ring, the adaptive Golomb code of the residuals, the
// YQM6 predictors and colour transforms, and whole YQM5, YQM6 and container files. It is written from
// the format's description, independently of the decoders, so that round trips test them.
// The Golomb bit lengths come from the library's table (built here when first needed; its entries
// are tested on their own).
#pragma once

#include "NYXYQMKernels.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace nYQMTest {
using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

// An image of Width x Height pixels in the engine's word layout, row by row.
struct tImage {
    int Width = 0, Height = 0;
    Pixels Data;
    std::uint32_t At(int x, int y) const { return Data[(size_t)y * Width + x]; }
};

inline void Put32(Bytes &out, std::uint32_t v) {
    for (int k = 0; k < 4; k++) out.push_back((std::uint8_t)(v >> (8 * k)));
}
inline void PutText(Bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

// ---- LZSS ----

struct tRing {
    std::uint8_t Data[4096] = {};
    int Pos = 0;
};
// The ring the filter codes of YQM6 start from: 32 x 16 groups of i, i, i, i, j, j, j, j.
inline tRing FilterCodeRing() {
    tRing ring;
    int k = 0;
    for (int i = 0; i < 32; i++)
        for (int j = 0; j < 16; j++) {
            for (int t = 0; t < 4; t++) ring.Data[k++] = (std::uint8_t)i;
            for (int t = 0; t < 4; t++) ring.Data[k++] = (std::uint8_t)j;
        }
    return ring;
}

// Greedy LZSS: the longest match in the ring (byte by byte as the decoder copies, so a match may read
// what it writes), a literal when none of 3 bytes exists. The ring is left as the decoder leaves it.
inline Bytes LzssEncode(const std::uint8_t *data, size_t n, tRing &ring) {
    Bytes out;
    size_t flagAt = 0;
    int bit = 8;
    size_t i = 0;
    while (i < n) {
        if (bit == 8) {
            flagAt = out.size();
            out.push_back(0);
            bit = 0;
        }
        const size_t limit = std::min<size_t>(273, n - i);
        size_t bestLen = 0;
        int bestPos = 0;
        if (limit >= 3) {
            for (int m = 0; m < 4096; m++) {
                size_t len = 0;
                while (len < limit) {
                    int src = (m + (int)len) & 4095;
                    size_t back = (size_t)((src - ring.Pos) & 4095);
                    std::uint8_t b = back < len ? data[i + back] : ring.Data[src];
                    if (b != data[i + len]) break;
                    len++;
                }
                if (len > bestLen) {
                    bestLen = len;
                    bestPos = m;
                    if (len == limit) break;
                }
            }
        }
        if (bestLen >= 3) {
            out[flagAt] |= (std::uint8_t)(1 << bit);
            size_t code = std::min<size_t>(bestLen - 3, 15);
            out.push_back((std::uint8_t)(bestPos & 255));
            out.push_back((std::uint8_t)((bestPos >> 8) | code << 4));
            if (code == 15) out.push_back((std::uint8_t)(bestLen - 18));
            for (size_t k = 0; k < bestLen; k++) {
                ring.Data[ring.Pos] = data[i + k];
                ring.Pos = (ring.Pos + 1) & 4095;
            }
            i += bestLen;
        } else {
            out.push_back(data[i]);
            ring.Data[ring.Pos] = data[i];
            ring.Pos = (ring.Pos + 1) & 4095;
            i++;
        }
        bit++;
    }
    return out;
}

// ---- YQM6 entropy code ----

class tBitWriter {
public:
    void Bit(unsigned b) {
        if (Pos % 8 == 0) Out.push_back(0);
        if (b) Out.back() |= (std::uint8_t)(1 << (Pos % 8));
        Pos++;
    }
    void Bits(std::uint32_t v, int n) {
        for (int k = 0; k < n; k++) Bit((v >> k) & 1);
    }
    void Gamma(size_t len) {
        int z = 0;
        while (((size_t)2 << z) <= len) z++;
        for (int k = 0; k < z; k++) Bit(0);
        Bit(1);
        Bits((std::uint32_t)(len - ((size_t)1 << z)), z);
    }
    // A quotient: unary when its 1 bit fits the decoder's 32-bit window, else the escape.
    void Quotient(std::uint32_t q) {
        size_t off = Pos % 8;
        if (q <= 31 - off) {
            for (std::uint32_t k = 0; k < q; k++) Bit(0);
            Bit(1);
        } else {
            size_t target = (Pos / 8 + 4) * 8;
            while (Pos < target) Bit(0);
            Bits(q, 8);
        }
    }
    size_t BitCount() const { return Pos; }
    const Bytes &Data() const { return Out; }

private:
    Bytes Out;
    size_t Pos = 0;
};

// The Golomb stream of the bytes (one per pixel, two's complement values; 0 in zero runs).
inline Bytes GolombEncode(const Bytes &values, size_t *bitcount = nullptr) {
    static const bool built = (NYXBuildYQM6LowestBitTable(), NYXBuildYQM6GolombTable(), true);
    (void)built;
    tBitWriter w;
    const size_t n = values.size();
    bool nonzero = n && values[0] != 0;
    w.Bit(nonzero);
    std::uint32_t a = 0;
    int cd = 3;
    for (size_t i = 0; i < n;) {
        size_t j = i;
        while (j < n && (values[j] != 0) == nonzero) j++;
        w.Gamma(j - i);
        if (nonzero)
            for (size_t k = i; k < j; k++) {
                int s = (std::int8_t)values[k];
                std::uint32_t v = s > 0 ? 2 * s - 1 : -2 * s - 2;
                int bits = NYXYQM6GolombBitLengthTable[a * 4 + cd];
                w.Quotient(v >> bits);
                w.Bits(v & ((1u << bits) - 1), bits);
                a += v >> 1;
                if (--cd < 0) {
                    a >>= 1;
                    cd = 3;
                }
            }
        i = j;
        nonzero = !nonzero;
    }
    if (bitcount) *bitcount = w.BitCount();
    return w.Data();
}

// ---- YQM6 prediction and colour transforms ----

inline std::uint8_t Byte(std::uint32_t p, int k) { return (std::uint8_t)(p >> (8 * k)); }

inline std::uint32_t Predict(std::uint32_t left, std::uint32_t up, std::uint32_t upleft, bool average) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; k++) {
        int a = Byte(left, k), u = Byte(up, k), c = Byte(upleft, k), v;
        if (average) v = (a + u + 1) / 2;
        else if (c >= std::max(a, u)) v = std::min(a, u);
        else if (c <= std::min(a, u)) v = std::max(a, u);
        else v = (a + u - c) & 255;
        out |= (std::uint32_t)v << (8 * k);
    }
    return out;
}

// The transforms as steps channel[Dst] += Mul * channel[Src], channels 0 = B, 1 = G, 2 = R.
struct tStep {
    int Dst, Src, Mul;
};
inline std::vector<tStep> TransformSteps(int t) {
    enum { B, G, R };
    static const std::vector<tStep> steps[16] = {
        {},
        {{B, G, 1}, {R, G, 1}},
        {{G, B, 1}, {R, G, 1}},
        {{G, R, 1}, {B, G, 1}},
        {{B, R, 1}, {G, B, 1}, {R, G, 1}},
        {{B, R, 1}, {G, B, 1}},
        {{B, G, 1}},
        {{G, B, 1}},
        {{R, G, 1}},
        {{R, B, 1}, {G, R, 1}, {B, G, 1}},
        {{B, R, 1}, {G, R, 1}},
        {{G, B, 1}, {R, B, 1}},
        {{R, B, 1}, {G, R, 1}},
        {{B, G, 1}, {R, B, 1}, {G, R, 1}},
        {{G, R, 1}, {B, G, 1}, {R, B, 1}},
        {{G, B, 2}, {R, B, 2}},
    };
    return steps[t];
}
// The residual word that transform t turns into the difference d (the steps undone in reverse order).
inline std::uint32_t UntransformResidual(std::uint32_t d, int t) {
    std::uint8_t c[4] = {Byte(d, 0), Byte(d, 1), Byte(d, 2), Byte(d, 3)};
    auto steps = TransformSteps(t);
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) c[it->Dst] = (std::uint8_t)(c[it->Dst] - it->Mul * c[it->Src]);
    return c[0] | c[1] << 8 | c[2] << 16 | (std::uint32_t)c[3] << 24;
}
inline std::uint32_t SubBytes(std::uint32_t x, std::uint32_t y) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; k++) out |= (std::uint32_t)(std::uint8_t)(Byte(x, k) - Byte(y, k)) << (8 * k);
    return out;
}

// The residual cells of the strip of h lines from y0, laid out as the line decoders address them.
inline Pixels StripResiduals(const tImage &img, const Bytes &codes, int y0, int h, std::uint32_t initial) {
    const int w = img.Width, blocksAcross = (w + 7) / 8;
    Pixels cells((size_t)w * h);
    for (int j = 0; j < h; j++) {
        const int y = y0 + j;
        for (int x = 0; x < w; x++) {
            const std::uint32_t up = y > 0 ? img.At(x, y - 1) : initial;
            const std::uint32_t left = x > 0 ? img.At(x - 1, y) : initial;
            const std::uint32_t upleft = x > 0 ? (y > 0 ? img.At(x - 1, y - 1) : initial) : initial;
            const int b = x / 8, g = std::min(8, w - 8 * b), xi = x - 8 * b;
            const int code = codes[(size_t)(y0 / 8) * blocksAcross + b];
            const std::uint32_t diff = SubBytes(img.At(x, y), Predict(left, up, upleft, code & 1));
            const bool forward = (y % 2) == 0;
            const long base = (g == 8 ? 8L * j : (long)g * j) + (long)b * 8 * h + ((b & 1) ? (long)(h - 1 - 2 * j) * g : 0);
            cells[(size_t)(base + (forward ? xi : g - 1 - xi))] = UntransformResidual(diff, code >> 1);
        }
    }
    return cells;
}

// ---- Whole files ----

inline const char *const Yqm5Signature = "YQM5.0\0raw\x1A";
inline const char *const Yqm6Signature = "YQM6.0\0raw\x1A";
inline const char *const ContainerSignature = "YQM0.0\0sds\x1A";
inline void PutSignature(Bytes &out, const char *sig) { out.insert(out.end(), sig, sig + 11); }

// YQM5 with colours 3 or 4 and block height blockh; stored[c] stores channel c uncompressed.
inline Bytes Yqm5File(const tImage &img, int colours, int blockh, std::vector<bool> stored = {}) {
    Bytes out;
    PutSignature(out, Yqm5Signature);
    out.push_back((std::uint8_t)colours);
    Put32(out, img.Width);
    Put32(out, img.Height);
    Put32(out, blockh);
    const int n = (img.Height - 1) / blockh + 1;
    for (int i = 0; i < n; i++) Put32(out, 0xDEADBEEF); // the per-block values decoders skip
    tRing ring;
    const int w = img.Width;
    for (int blk = 0; blk < n; blk++) {
        const int y0 = blk * blockh, y1 = std::min(img.Height, y0 + blockh);
        std::vector<Bytes> planes(colours);
        for (int y = y0; y < y1; y++) {
            std::uint8_t prev[4] = {};
            for (int x = 0; x < w; x++) {
                std::uint32_t above = y > 0 ? img.At(x, y - 1) : 0;
                std::uint32_t d = SubBytes(img.At(x, y), above);
                std::uint8_t delta[4];
                for (int k = 0; k < 4; k++) {
                    delta[k] = (std::uint8_t)(Byte(d, k) - prev[k]);
                    prev[k] = Byte(d, k);
                }
                planes[0].push_back((std::uint8_t)(delta[0] - delta[1]));
                planes[1].push_back(delta[1]);
                planes[2].push_back((std::uint8_t)(delta[2] - delta[1]));
                if (colours == 4) planes[3].push_back(delta[3]);
            }
        }
        for (int c = 0; c < colours; c++) {
            bool raw = c < (int)stored.size() && stored[c];
            Bytes data = raw ? planes[c] : LzssEncode(planes[c].data(), planes[c].size(), ring);
            out.push_back(raw ? 1 : 0);
            Put32(out, (std::uint32_t)data.size());
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return out;
}

// Filter codes for every block: code(bx, by), 0..31.
template <typename F> Bytes FilterCodes(const tImage &img, F code) {
    Bytes codes;
    for (int by = 0; by < (img.Height + 7) / 8; by++)
        for (int bx = 0; bx < (img.Width + 7) / 8; bx++) codes.push_back((std::uint8_t)code(bx, by));
    return codes;
}

// YQM6 with colours 1, 3 or 4 and the given filter codes (one per 8 x 8 block, strip by strip).
inline Bytes Yqm6File(const tImage &img, int colours, const Bytes &codes) {
    Bytes out;
    PutSignature(out, Yqm6Signature);
    out.push_back((std::uint8_t)colours);
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    Put32(out, img.Width);
    Put32(out, img.Height);
    const std::uint32_t initial = colours == 3 ? 0xFF000000u : 0u;
    std::vector<std::pair<size_t, Bytes>> pools; // bit length and bytes, strip by strip, channel by channel
    size_t maxbits = 0;
    for (int y0 = 0; y0 < img.Height; y0 += 8) {
        const int h = std::min(8, img.Height - y0);
        Pixels cells = StripResiduals(img, codes, y0, h, initial);
        for (int c = 0; c < colours; c++) {
            Bytes values;
            for (std::uint32_t cell : cells) values.push_back(Byte(cell, c));
            size_t bits = 0;
            Bytes pool = GolombEncode(values, &bits);
            maxbits = std::max(maxbits, bits);
            pools.emplace_back(bits, pool);
        }
    }
    Put32(out, (std::uint32_t)maxbits);
    tRing ring = FilterCodeRing();
    Bytes table = LzssEncode(codes.data(), codes.size(), ring);
    Put32(out, (std::uint32_t)table.size());
    out.insert(out.end(), table.begin(), table.end());
    for (const auto &[bits, pool] : pools) {
        Put32(out, (std::uint32_t)bits);
        out.insert(out.end(), pool.begin(), pool.begin() + (bits + 7) / 8);
    }
    return out;
}

// A container around a raw image, with a "tags" chunk (when tags is not null) and extra chunks.
inline Bytes ContainerFile(const Bytes &raw, const std::vector<std::pair<std::string, std::string>> *tags,
                           const std::vector<std::pair<std::string, Bytes>> &before = {},
                           const std::vector<std::pair<std::string, Bytes>> &after = {}) {
    Bytes out;
    PutSignature(out, ContainerSignature);
    Put32(out, (std::uint32_t)raw.size());
    out.insert(out.end(), raw.begin(), raw.end());
    auto chunk = [&](const std::string &name, const Bytes &data) {
        PutText(out, name);
        Put32(out, (std::uint32_t)data.size());
        out.insert(out.end(), data.begin(), data.end());
    };
    for (const auto &[name, data] : before) chunk(name, data);
    if (tags) {
        std::string block;
        for (const auto &[name, value] : *tags)
            block += std::to_string(name.size()) + ":" + name + "=" + std::to_string(value.size()) + ":" + value + ",";
        chunk("tags", Bytes(block.begin(), block.end()));
    }
    for (const auto &[name, data] : after) chunk(name, data);
    return out;
}
} // namespace nYQMTest
