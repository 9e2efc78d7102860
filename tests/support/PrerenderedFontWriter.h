// A test-only writer of pre-rendered font files: glyph records with run-length coded 65-level
// coverage, in either run-length scheme, laid out as header, code table, records, data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prerendered {

struct tGlyphSpec {
    char16_t Code = 0;
    uint16_t Width = 0, Height = 0;
    int16_t OriginX = 0, OriginY = 0, IncX = 0, IncY = 0, Advance = 0;
    std::string Data; // coded bytes as they go into the file
};

inline void Put16(std::string &s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}
inline void Put32(std::string &s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Codes coverage bytes (0..64): version 0 writes 'A' and a count after a byte that repeats, version 1
// one byte 64 + count.
inline std::string EncodeRuns(const std::vector<uint8_t> &coverage, int version)
{
    std::string out;
    size_t i = 0;
    const size_t maxrun = version == 0 ? 255 : 191;
    while (i < coverage.size()) {
        uint8_t v = coverage[i++];
        out += static_cast<char>(v);
        size_t run = 0;
        while (i < coverage.size() && coverage[i] == v && run < maxrun) {
            run++;
            i++;
        }
        if (run == 0) continue;
        if (version == 0) {
            out += 'A';
            out += static_cast<char>(run);
        } else {
            out += static_cast<char>(64 + run);
        }
    }
    return out;
}

// The whole file. The glyphs must come in ascending code order.
inline std::string MakeFile(int version, const std::vector<tGlyphSpec> &glyphs, uint8_t charsize = 2)
{
    const size_t count = glyphs.size();
    const size_t codes = 36, records = codes + count * 2, data = records + count * 20;
    std::string file(data, '\0');
    file.replace(0, 22, std::string("NYX pre-rendered font\x1a", 22));
    file[22] = static_cast<char>(version);
    file[23] = static_cast<char>(charsize);
    Put32(file, 24, static_cast<uint32_t>(count));
    Put32(file, 28, static_cast<uint32_t>(codes));
    Put32(file, 32, static_cast<uint32_t>(records));
    for (size_t i = 0; i < count; i++) {
        const tGlyphSpec &g = glyphs[i];
        Put16(file, codes + i * 2, g.Code);
        const size_t r = records + i * 20;
        Put32(file, r, static_cast<uint32_t>(file.size()));
        Put16(file, r + 4, g.Width);
        Put16(file, r + 6, g.Height);
        Put16(file, r + 8, static_cast<uint16_t>(g.OriginX));
        Put16(file, r + 10, static_cast<uint16_t>(g.OriginY));
        Put16(file, r + 12, static_cast<uint16_t>(g.IncX));
        Put16(file, r + 14, static_cast<uint16_t>(g.IncY));
        Put16(file, r + 16, static_cast<uint16_t>(g.Advance));
        file += g.Data;
    }
    return file;
}

// A glyph of the given coverage, coded for the version.
inline tGlyphSpec MakeGlyph(char16_t code, uint16_t width, uint16_t height, const std::vector<uint8_t> &coverage,
                            int version, int16_t originx = 0, int16_t originy = 0, int16_t advance = 0)
{
    tGlyphSpec g;
    g.Code = code;
    g.Width = width;
    g.Height = height;
    g.OriginX = originx;
    g.OriginY = originy;
    g.IncX = g.Advance = advance ? advance : static_cast<int16_t>(width + 1);
    g.Data = EncodeRuns(coverage, version);
    return g;
}

} // namespace prerendered
