// Golden images of the visual tests: 32-bit pixels (0xAARRGGBB, top row first) kept as 8-bit RGBA PNG
// files that these helpers write (one zlib stream, filter 0 on every row) and read back.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace golden {

// Appends v most significant byte first, the order PNG uses for lengths, dimensions and CRCs:
// 0x00000102 is stored as 00 00 01 02.
inline void PutBE32(std::string &s, uint32_t v)
{
    for (int i = 3; i >= 0; i--) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// The caller must make sure that four bytes exist at `at`. The cast to uint8_t keeps bytes of 0x80
// and above from being sign-extended over the bits already gathered.
inline uint32_t GetBE32(const std::string &s, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

// The length counts the data only, while the CRC covers type and data together, so both are joined
// in body first. An empty chunk such as IEND still takes 12 bytes.
inline void Chunk(std::string &png, const char *type, const std::string &data)
{
    PutBE32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutBE32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()))));
}

// pixels must hold at least w * h words; the size is not checked here.
inline bool WritePNG(const std::string &path, int w, int h, const std::vector<uint32_t> &pixels)
{
    std::string raw;
    for (int y = 0; y < h; y++) {
        raw += '\0';
        for (int x = 0; x < w; x++) {
            uint32_t p = pixels[static_cast<size_t>(y) * w + x];
            // The word 0x80112233 goes out as 11 22 33 80: red, green, blue, then alpha.
            raw += static_cast<char>((p >> 16) & 0xFF);
            raw += static_cast<char>((p >> 8) & 0xFF);
            raw += static_cast<char>(p & 0xFF);
            raw += static_cast<char>(p >> 24);
        }
    }
    // compressBound gives the worst case, so the buffer cannot be too small. compress2 then sets
    // size to the bytes really used, and the string is cut to that.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string z(size, '\0');
    if (compress2(reinterpret_cast<Bytef *>(z.data()), &size, reinterpret_cast<const Bytef *>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        return false;
    z.resize(size);
    std::string ihdr;
    PutBE32(ihdr, static_cast<uint32_t>(w));
    PutBE32(ihdr, static_cast<uint32_t>(h));
    // The explicit length is needed because the literal holds zero bytes, which would otherwise
    // end the string early.
    ihdr += std::string("\x08\x06\x00\x00\x00", 5); // 8-bit RGBA, no interlace
    std::string png("\x89PNG\r\n\x1a\n", 8);
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

// Reads what WritePNG wrote; false for anything else.
inline bool ReadPNG(const std::string &path, int &w, int &h, std::vector<uint32_t> &pixels)
{
    std::ifstream in(path, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 8 bytes of signature and 25 of IHDR (12 of framing, 13 of data) are the least to expect. A
    // file that cannot be opened reads as empty and ends here too.
    if (png.size() < 8 + 25 || png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) return false;
    std::string idat;
    w = h = 0;
    // 12 is the framing of a chunk: length, type and CRC. The loop condition also keeps the
    // subtraction in the length check from going below zero.
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t len = GetBE32(png, at);
        if (len > png.size() - at - 12) return false;
        std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, len);
        if (type == "IHDR") {
            if (len != 13 || data.compare(8, 5, std::string("\x08\x06\x00\x00\x00", 5)) != 0) return false;
            w = static_cast<int>(GetBE32(data, 0));
            h = static_cast<int>(GetBE32(data, 4));
        } else if (type == "IDAT") {
            idat += data;
        }
        at += 12 + len;
    }
    // Without an IHDR both are still 0, and a stored size of 2^31 or more turns negative in the
    // cast. The upper bound limits the buffer below to about 64 MiB.
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
    const size_t rowbytes = static_cast<size_t>(w) * 4 + 1;
    std::string raw(rowbytes * h, '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    // uncompress fails when the data is longer than raw; the size comparison catches data that is
    // shorter.
    if (uncompress(reinterpret_cast<Bytef *>(raw.data()), &size, reinterpret_cast<const Bytef *>(idat.data()),
                   static_cast<uLong>(idat.size())) != Z_OK ||
        size != raw.size())
        return false;
    pixels.assign(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; y++) {
        const uint8_t *row = reinterpret_cast<const uint8_t *>(raw.data()) + rowbytes * y;
        if (row[0] != 0) return false;
        for (int x = 0; x < w; x++) {
            const uint8_t *p = row + 1 + 4 * x;
            pixels[static_cast<size_t>(y) * w + x] =
                (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
        }
    }
    return true;
}

} // namespace golden

namespace golden {

// Pixels whose red, green or blue differ by more than `tolerance` between two images of the same size:
// a loose comparison for pictures with anti-aliased text and blinking carets.
inline size_t CountClearlyDiffering(const std::vector<uint32_t> &expect, const std::vector<uint32_t> &actual,
                                    int tolerance = 64)
{
    size_t differing = 0;
    // Only the pixels both images have are compared, so the caller has to check the sizes first.
    for (size_t i = 0; i < expect.size() && i < actual.size(); i++)
        for (int shift : {0, 8, 16})
        {
            int a = static_cast<int>((expect[i] >> shift) & 0xFF), b = static_cast<int>((actual[i] >> shift) & 0xFF);
            // The limit itself still passes: with 64, the values 100 and 164 count as alike, 100
            // and 165 do not. Alpha is not compared.
            if (a - b > tolerance || b - a > tolerance)
            {
                differing++;
                // A pixel counts once, however many of its channels differ.
                break;
            }
        }
    return differing;
}

} // namespace golden
