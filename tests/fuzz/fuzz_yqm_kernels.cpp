// The YQM decoding kernels on any data and any buffer sizes: each ends in ok or corrupt, reading and
// writing only the buffers it is given (every buffer here is allocated at exactly its size).
//   byte 0: the kernel; then its sizes and scalars; the rest is its data.
#include "NYXYQMKernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
struct tInput {
    const std::uint8_t *Data;
    std::size_t Size, Pos = 0;
    std::uint32_t Take(int bytes) {
        std::uint32_t v = 0;
        for (int k = 0; k < bytes; k++) v |= (std::uint32_t)(Pos < Size ? Data[Pos++] : 0) << (8 * k);
        return v;
    }
    // n bytes of data in a buffer of exactly n bytes (zero where the input has ended)
    std::vector<std::uint8_t> Block(std::size_t n) {
        std::vector<std::uint8_t> b(n);
        for (auto &x : b) x = (std::uint8_t)Take(1);
        return b;
    }
    std::vector<std::uint8_t> Rest() {
        std::vector<std::uint8_t> b(Data + Pos, Data + Size);
        Pos = Size;
        return b;
    }
};

struct tSetUp {
    tSetUp() { NYXInitPixelOps(); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static tSetUp setup;
    const tNYXPixelOpTable &t = NYXPixelOpTable;
    tInput in{data, size};
    switch (in.Take(1) % 6) {
    case 0: { // LZSS expansion
        std::size_t cap = in.Take(2);
        vex_int pos = (vex_int)(in.Take(2) % 4200);
        std::vector<std::uint8_t> ring = in.Block(4096), out(cap), src = in.Rest();
        tNYXYQMSlide slide;
        t.NYXYQM5DecompressSlide(out.data(), src.data(), (vex_int)src.size(), ring.data(), pos, out.size(), &slide);
        break;
    }
    case 1:
    case 2: { // Golomb decoding, first or later channel
        const bool first = data[0] % 6 == 1;
        vex_int count = (vex_int)in.Take(2) - 16;
        std::size_t words = in.Take(2);
        std::vector<std::uint8_t> res(first ? words * 4 : (words ? 4 * words - 3 : 0)), stream = in.Rest();
        vex_int8 *cells = reinterpret_cast<vex_int8 *>(res.data());
        if (first) t.NYXYQM6DecodeGolombValuesForFirst(cells, count, stream.data(), stream.size(), words);
        else t.NYXYQM6DecodeGolombValues(cells, count, stream.data(), stream.size(), words);
        break;
    }
    case 3:
    case 4: { // line decoding, any block range or whole blocks from 0
        const bool generic = data[0] % 6 == 3;
        vex_int w = (vex_int)in.Take(1);
        vex_int b0 = (vex_int)(std::int8_t)in.Take(1), b1 = (vex_int)(std::int8_t)in.Take(1);
        vex_int s = (vex_int)(std::int16_t)in.Take(2), o = (vex_int)(std::int8_t)in.Take(1), d = (vex_int)in.Take(1);
        vex_uint32 p = in.Take(4);
        std::size_t ncodes = in.Take(1), nres = in.Take(2) % 4096;
        std::vector<std::uint8_t> codes = in.Block(ncodes);
        std::vector<vex_uint32> upper(w), cur(w), res(nres);
        for (auto &x : upper) x = in.Take(4);
        for (auto &x : res) x = in.Take(4);
        if (generic)
            t.NYXYQM6DecodeLineGeneric(upper.data(), cur.data(), w, b0, b1, codes.data(), s, res.data(), p, o, d,
                                       codes.size(), res.size());
        else
            t.NYXYQM6DecodeLine(upper.data(), cur.data(), w, b1, codes.data(), s, res.data(), p, o, d, codes.size(),
                                res.size());
        break;
    }
    default: { // composition of 3 or 4 planes
        const bool four = in.Take(1) & 1;
        vex_int w = (vex_int)in.Take(1);
        std::vector<std::uint8_t> upper = in.Block(4 * (std::size_t)w), out(4 * (std::size_t)w);
        std::vector<std::vector<std::uint8_t>> planes;
        std::vector<vex_uint8 *> pointers;
        for (int c = 0; c < (four ? 4 : 3); c++) planes.push_back(in.Block(w));
        for (auto &plane : planes) pointers.push_back(plane.data());
        (four ? t.NYXYQM5ComposeColors4To4 : t.NYXYQM5ComposeColors3To4)(out.data(), upper.data(), pointers.data(), w);
        break;
    }
    }
    return 0;
}
