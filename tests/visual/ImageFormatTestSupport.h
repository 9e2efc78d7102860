// What the image-format tests share: a handler run into collected rows and meta information, files
// written by ImageMagick in a temporary folder, and ImageMagick's own RGBA decode as the reference.
#pragma once

#include "NYXMemoryStream.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "visual/NYXImageFormats.h"
#include "visual/pixelops/NYXPixelOps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace imagetest {
using Bytes = std::vector<std::uint8_t>;

inline std::string U8(const ttstr &s) { return VEXToUtf8(s); }

// What a handler delivered.
struct tDecoded {
    int Width = 0, Height = 0, SizeCalls = 0;
    size_t PixelBytes = 4;
    std::vector<Bytes> Rows;
    std::vector<int> Order;    // rows in the order they were asked for
    int Completed = 0;         // calls with -1
    std::vector<std::pair<std::string, std::string>> Meta;
    int MetaBeforeRows = 0;    // meta pairs given before the first row
    int StopAfter = -1;        // answer null from this row on
    std::string Error;         // the message raised, if any
    // pixel x of row y as the engine's 32-bit word (mode 0)
    std::uint32_t Pixel(int x, int y) const {
        const Bytes &r = Rows[y];
        return r[4 * x] | r[4 * x + 1] << 8 | r[4 * x + 2] << 16 | (std::uint32_t)r[4 * x + 3] << 24;
    }
};

inline void SizeCb(void *d, vex_int w, vex_int h) {
    tDecoded &r = *static_cast<tDecoded *>(d);
    r.Width = w;
    r.Height = h;
    r.SizeCalls++;
    r.Rows.assign(h, Bytes((size_t)w * r.PixelBytes, 0xCD));
}
inline void *RowCb(void *d, vex_int y) {
    tDecoded &r = *static_cast<tDecoded *>(d);
    if (y < 0) {
        r.Completed++;
        return nullptr;
    }
    if (r.StopAfter >= 0 && (int)r.Order.size() >= r.StopAfter) return nullptr;
    r.Order.push_back(y);
    return y < r.Height ? r.Rows[y].data() : nullptr;
}
inline void MetaCb(void *d, const ttstr &name, const ttstr &value) {
    tDecoded &r = *static_cast<tDecoded *>(d);
    r.Meta.emplace_back(U8(name), U8(value));
    if (r.Order.empty()) r.MetaBeforeRows++;
}

// Runs a handler over the bytes; an error is kept in Error.
inline tDecoded Decode(tNYXImageFormatHandler handler, const Bytes &file, tNYXImageLoadMode mode, int keyidx = -1,
                       bool meta = false, int stopafter = -1) {
    NYXInitPixelOps();
    tDecoded r;
    r.PixelBytes = mode == ilmColor ? 4 : 1;
    r.StopAfter = stopafter;
    Bytes copy = file;
    tNYXMemoryStream stream(copy.empty() ? nullptr : copy.data(), copy.size());
    try {
        handler(nullptr, &r, SizeCb, RowCb, meta ? MetaCb : nullptr, &stream, keyidx, mode);
    } catch (const eVEXError &e) {
        r.Error = U8(e.GetMessage());
    }
    return r;
}

inline Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const std::string &path, const Bytes &b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
}

// A temporary folder for the files ImageMagick writes.
class tMagickFolder {
public:
    tMagickFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wyfr-img-XXXXXX").string();
        if (mkdtemp(tmpl.data())) Root = tmpl;
    }
    ~tMagickFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
    std::string Path(const std::string &name) const { return Root + "/" + name; }
    // Runs convert with the arguments ("%" stands for this folder); true on success.
    bool Convert(const std::string &args) const {
        std::string cmd = "convert ";
        for (char c : args) {
            if (c == '%') cmd += Root;
            else cmd += c;
        }
        return std::system((cmd + " 2>/dev/null").c_str()) == 0;
    }
    // ImageMagick's decode of a file as engine words (alpha, red, green, blue).
    // With high, 16-bit samples cut to their high byte.
    std::vector<std::uint32_t> Reference(const std::string &name, bool high = false) const {
        std::string out = Path(name + ".rgba");
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        if (!Convert("'" + Path(name) + "' -endian MSB -depth " + (high ? "16" : "8") + " rgba:'" + out + "'")) return {};
        VEX_GCC_IGNORE_END
        Bytes b = ReadBytes(out);
        const size_t step = high ? 2 : 1; // 16-bit samples are stored most significant byte first
        std::vector<std::uint32_t> words;
        for (size_t i = 0; i + 4 * step - 1 < b.size(); i += 4 * step)
            words.push_back((std::uint32_t)b[i + 3 * step] << 24 | b[i] << 16 | b[i + step] << 8 | b[i + 2 * step]);
        return words;
    }
    std::string Root;
};

inline std::vector<std::uint32_t> Words(const tDecoded &d) {
    std::vector<std::uint32_t> w;
    for (int y = 0; y < d.Height; y++)
        for (int x = 0; x < d.Width; x++) w.push_back(d.Pixel(x, y));
    return w;
}
} // namespace imagetest
