// Character data for text drawing: an 8-bit coverage image of a glyph in 65 levels (0..64) with its
// placement and pen advance, taken from a pre-rendered font or rasterised, optionally blurred (the text
// shadow), and kept in a process-wide cache that forgets the least recently used entries.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "NYXBaseBitmap.h"

#include <memory>

class tNYXPrerenderedFont;

// The cache key: a character of a font description in one rendering form.
struct tNYXFontAndCharacterData {
    tNYXFont Font;
    vex_uint32 FontHash = 0; // the bitmap's font hash; not compared
    vex_char Character = 0;
    vex_int BlurLevel = 0;
    vex_int BlurWidth = 0;
    bool Antialiased = false;
    bool Blurred = false;

    bool operator==(const tNYXFontAndCharacterData &r) const;
};

class tNYXFontAndCharacterDataHashFunc
{
public:
    static vex_uint32 Hash(const tNYXFontAndCharacterData &key)
    {
        return key.FontHash ^ static_cast<vex_uint32>(key.BlurLevel) ^ static_cast<vex_uint32>(key.BlurWidth) ^
               static_cast<vex_uint32>(key.Antialiased) ^ key.Character ^ static_cast<vex_uint32>(key.Blurred);
    }
};

// A rendered character, shared by the cache and the drawers (reference counted, 1 when made).
class tNYXCharacterData
{
public:
    tNYXCharacterData() = default;
    tNYXCharacterData(const tNYXCharacterData &) = delete;
    tNYXCharacterData &operator=(const tNYXCharacterData &) = delete;

    void AddRef() { RefCount++; }
    void Release()
    {
        if (--RefCount == 0) delete this;
    }
    vex_int GetRefCount() const { return RefCount; }

    // Sized, zeroed coverage of width x height with a pitch rounded up to 4 bytes; NYXInsufficientMemory
    // when it cannot be had (2 GiB at most).
    void Alloc(vex_int width, vex_int height);
    // The coverage scaled by level / 256 (width 0) or spread over width pixels in every direction.
    void Blur(vex_int level, vex_int width);

    vex_uint8 *GetData() { return Data.get(); }
    const vex_uint8 *GetData() const { return Data.get(); }

    vex_int Pitch = 0;
    vex_int BlackBoxX = 0; // width
    vex_int BlackBoxY = 0; // height
    vex_int OriginX = 0;   // black box's top-left from the text cell's top-left
    vex_int OriginY = 0;
    vex_int CellIncX = 0; // pen advance
    vex_int CellIncY = 0;
    vex_int BlurLevel = 0;
    vex_int BlurWidth = 0;
    bool Antialiased = false;
    bool Blurred = false;

private:
    ~tNYXCharacterData() = default;
    vex_int RefCount = 1;
    std::unique_ptr<vex_uint8[]> Data;
};

// The data of a character in the font selected by the bitmap's last ApplyFont, with one reference for
// the caller. From the pre-rendered font when it holds the character (an empty glyph of a pre-rendered
// font is not cached); otherwise rasterised in the antialiasing method of the "-aamethod" option.
tNYXCharacterData *NYXGetCharacterData(const tNYXFontAndCharacterData &key, tNYXPrerenderedFont *prerendered,
                                       vex_int ascentofsy, vex_int ascentofsx);

// Forgets every cached character.
void NYXClearFontCache();
// Lowers the limit to 100 entries and trims the cache (the low-memory start-up setting).
void NYXSetFontCacheForLowMem();
// The cache's limit in entries and its current count.
vex_int NYXGetFontCacheLimit();
vex_int NYXGetFontCacheCount();
// How many characters went to the rasteriser so far (tests and diagnostics).
vex_uint64 NYXGetRasterisedCharacterCount();

// The compact-event handler of the glyph cache: clears it from level 15 (minimised) on. Registered with
// the compact-event hooks at the first character request once those hooks exist.
void NYXFontCacheOnCompactEvent(vex_int level);
