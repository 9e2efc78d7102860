// Pre-rendered font files: glyphs rendered in advance (65-level coverage, run-length coded), read into
// memory once when mapped (a file changed afterwards does not reach them) and used for the characters
// they hold in place of the rasteriser. A font description can be tied to a file; one file is opened
// once however many descriptions use it.
//
// File (little-endian): "NYX pre-rendered font" 0x1A, version (0 or 1), character size (2), count,
// offset of the code table (count ascending 16-bit codes), offset of the glyph records (count x 20
// bytes: data offset 32, width 16, height 16, origin x, origin y, increment x, increment y, advance
// (signed 16 each), 2 unused bytes). Every length and offset is checked when the file is opened, and so
// is every glyph's size against the most its data up to the file's end can decode to.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "NYXBaseBitmap.h"

#include <cstddef>
#include <memory>

// One glyph record as stored.
struct tNYXPrerenderedGlyph {
    vex_uint32 Offset = 0;
    vex_uint16 Width = 0;
    vex_uint16 Height = 0;
    vex_int16 OriginX = 0;
    vex_int16 OriginY = 0;
    vex_int16 IncX = 0;
    vex_int16 IncY = 0;
    vex_int16 Advance = 0; // the width text measurement counts
};

// The checked contents of a file image in memory (not owned). Check raises
// NYXPrerenderedFontMappingFailed with the reason: "Signature not found or invalid pre-rendered font
// file.", "Not a 16-bit UNICODE font file.", "Invalid header version." or "Invalid glyph table.".
class tNYXPrerenderedFontImage
{
public:
    static constexpr size_t HeaderSize = 36;
    static constexpr size_t RecordSize = 20;

    tNYXPrerenderedFontImage() = default;
    tNYXPrerenderedFontImage(const vex_uint8 *data, size_t size);

    vex_uint32 GetCount() const { return Count; }
    vex_uint8 GetVersion() const { return Version; }
    vex_char GetCode(vex_uint32 index) const;
    tNYXPrerenderedGlyph GetGlyph(vex_uint32 index) const;
    // The index of a character, or -1 (binary search over the code table).
    vex_int64 Find(vex_char ch) const;
    // Decodes a glyph's width x height coverage bytes into rows of the given pitch (pitch >= width).
    // Decoding stops at the file's end; bytes not decoded are 0.
    void Retrieve(const tNYXPrerenderedGlyph &glyph, vex_uint8 *dest, vex_int pitch) const;

private:
    const vex_uint8 *Data = nullptr;
    size_t Size = 0;
    vex_uint8 Version = 0;
    vex_uint32 Count = 0;
    size_t CodeTable = 0;
    size_t Records = 0;
};

// An open file, reference counted (1 after construction). The constructor normalises nothing: it takes
// a storage name found already (NYXCannotOpenStorage when the file cannot be opened).
class tNYXPrerenderedFont
{
public:
    explicit tNYXPrerenderedFont(const ttstr &storage);
    tNYXPrerenderedFont(const tNYXPrerenderedFont &) = delete;
    tNYXPrerenderedFont &operator=(const tNYXPrerenderedFont &) = delete;

    void AddRef() { RefCount++; }
    void Release();

    const ttstr &GetStorage() const { return Storage; }
    const tNYXPrerenderedFontImage &GetImage() const { return Image; }
    // The record of a character, or false.
    bool Find(vex_char ch, tNYXPrerenderedGlyph &glyph) const;
    void Retrieve(const tNYXPrerenderedGlyph &glyph, vex_uint8 *dest, vex_int pitch) const
    {
        Image.Retrieve(glyph, dest, pitch);
    }

private:
    ~tNYXPrerenderedFont();
    struct tMapping;

    vex_int RefCount = 1;
    ttstr Storage;
    std::unique_ptr<tMapping> Mapping;
    tNYXPrerenderedFontImage Image;
};

// Releases a reference when the pointer is not null.
void NYXReleasePrerenderedFont(tNYXPrerenderedFont *font);

// Ties a description to a file (found on the storage search path; the open file is shared), or unties
// it. Both make every bitmap apply its font again and clear the glyph cache.
void NYXMapPrerenderedFont(const tNYXFont &font, const ttstr &storage);
void NYXUnmapPrerenderedFont(const tNYXFont &font);
// The file tied to a description, with one more reference, or null.
tNYXPrerenderedFont *NYXGetMappedPrerenderedFont(const tNYXFont &font);
// Whether a file of that (normalised) name is open (for tests and diagnostics).
bool NYXIsPrerenderedFontOpen(const ttstr &storage);
// Unties every description (shutdown, at-exit priority 10).
void NYXUnmapAllPrerenderedFonts();
