// fontconfig finds and matches the fonts, FreeType loads and rasterises them.
#include "platform/NYXFontEngine.h"

#include "NYXLog.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// --- Process-wide libraries -----------------------------------------------------------------------------

FcConfig *Config = nullptr;
// Null until GetLibrary succeeds. Every face in Faces belongs to it, so the faces have to be
// closed before the library is.
FT_Library Library = nullptr;

FcConfig *GetConfig()
{
    // Loaded on first use and shared by listing and matching. A failed load leaves null and the
    // next call tries again, so callers must cope with null.
    if (!Config) Config = FcInitLoadConfigAndFonts();
    return Config;
}

FT_Library GetLibrary()
{
    if (!Library && FT_Init_FreeType(&Library) != 0) Library = nullptr;
    return Library;
}

// The languages whose families also have a vertical ('@') form.
const char *const VerticalLanguages[] = {"ja", "zh-cn", "zh-tw", "ko"};

bool CoversLanguage(FcLangSet *langs, const char *lang)
{
    // Only an exact match counts. A font that covers zh-cn alone answers FcLangDifferentTerritory
    // for zh-tw and is refused.
    return langs && lang && FcLangSetHasLang(langs, reinterpret_cast<const FcChar8 *>(lang)) == FcLangEqual;
}

bool CoversVerticalLanguage(FcLangSet *langs)
{
    for (const char *lang : VerticalLanguages)
        if (CoversLanguage(langs, lang)) return true;
    return false;
}

// --- Installed fonts --------------------------------------------------------------------------------------

struct tListedFont {
    std::string Family; // the first family name
    bool Vertical;      // covers a language with vertical forms
    bool FixedPitch;
    bool TrueType;
    // May be null. The struct has no destructor, so copies made while the vector grows share this
    // pointer, and tInstalledFaces::Clear is the one place that frees it.
    FcLangSet *Langs; // owned
};

// Two views of one listing: Names answers whether a face exists, under any of its family names,
// while Fonts holds the first name and the properties for the filtered list.
struct tInstalledFaces {
    bool Filled = false;
    std::unordered_set<std::string> Names;
    std::vector<tListedFont> Fonts;

    ~tInstalledFaces() { Clear(); }
    void Clear()
    {
        // The language sets go first, as clearing the vector would lose the pointers. A second
        // Clear finds an empty vector, so the shutdown object and the destructor can both call it.
        for (auto &f : Fonts)
            if (f.Langs) FcLangSetDestroy(f.Langs);
        Fonts.clear();
        Names.clear();
        Filled = false;
    }
    void Fill()
    {
        if (Filled) return;
        // Set before the work, so a listing that fails stays an empty list and is not tried again
        // until Clear.
        Filled = true;
        FcConfig *config = GetConfig();
        if (!config) return;
        FcPattern *pattern = FcPatternCreate();
        // fontconfig returns one pattern for each distinct combination of these properties, so a
        // family may occur several times in Fonts; NYXListFontFaces removes the repeats.
        FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_LANG, FC_SPACING, FC_FONTFORMAT, nullptr);
        FcFontSet *set = FcFontList(config, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!set) return;
        for (int i = 0; i < set->nfont; i++) {
            FcPattern *font = set->fonts[i];
            FcLangSet *langs = nullptr;
            FcPatternGetLangSet(font, FC_LANG, 0, &langs);
            bool vertical = CoversVerticalLanguage(langs);
            FcChar8 *family = nullptr;
            // A font can carry several family names, for instance one per language, and each is
            // accepted as a face name. A font covering Japanese named "A" and "B" adds "A", "@A",
            // "B" and "@B".
            for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; n++) {
                std::string name(reinterpret_cast<const char *>(family));
                Names.insert(name);
                if (vertical) Names.insert("@" + name);
            }
            // Asked again because the loop left family at the last name. A pattern without a
            // family name is dropped here.
            if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch) continue;
            int spacing = FC_PROPORTIONAL;
            FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
            FcChar8 *format = nullptr;
            std::string fmt;
            if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch)
                fmt = reinterpret_cast<const char *>(format);
            // The name and the language set are copied because family and langs point into the
            // pattern, which is freed with the set below.
            Fonts.push_back({reinterpret_cast<const char *>(family), vertical,
                             spacing == FC_MONO || spacing == FC_DUAL || spacing == FC_CHARCELL,
                             fmt == "TrueType" || fmt == "CFF", langs ? FcLangSetCopy(langs) : nullptr});
        }
        FcFontSetDestroy(set);
    }
};

tInstalledFaces Installed;

// --- Realised fonts ---------------------------------------------------------------------------------------

// One font file opened once and shared by every size made of it.
struct tFaceKey {
    std::string File;
    int Index;
    bool operator<(const tFaceKey &r) const { return File != r.File ? File < r.File : Index < r.Index; }
};
// Owns the faces. A null entry records a file that could not be used, so it is not opened again
// until ReleaseRealisedFonts.
std::map<tFaceKey, FT_Face> Faces;

FT_Face OpenFace(const char *file, int index)
{
    // The returned face is shared by all sizes made of it, and so are its active size and its
    // transform. Whoever loads a glyph must set both first, and must not close the face.
    tFaceKey key{file, index};
    auto it = Faces.find(key);
    if (it != Faces.end()) return it->second;
    FT_Face face = nullptr;
    FT_Library lib = GetLibrary();
    if (!lib || FT_New_Face(lib, file, index, &face) != 0) face = nullptr;
    if (face && !FT_IS_SCALABLE(face)) {
        // Fixed-size faces cannot be drawn at every size, angle and scale.
        FT_Done_Face(face);
        face = nullptr;
    }
    Faces[key] = face;
    return face;
}

// A face at the font's size, with the synthetic style fontconfig chose for it.
struct tSizedFace {
    // Borrowed from Faces, whereas Size is owned here.
    FT_Face Face = nullptr;
    FT_Size Size = nullptr;
    bool Embolden = false;
    double Matrix[4] = {1, 0, 0, 1}; // xx, xy, yx, yy

    ~tSizedFace()
    {
        // Must run while the face is still open: FT_Done_Face frees the sizes of its face, and
        // Size would then point to freed memory.
        if (Size) FT_Done_Size(Size);
    }
    // Needed before reading metrics or loading a glyph, since another tSizedFace may have made its
    // own size the active one on the same face.
    void Activate() const { FT_Activate_Size(Size); }
};

std::unique_ptr<tSizedFace> MakeSizedFace(FcPattern *font, vex_int pixelsize)
{
    FcChar8 *file = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FT_Face face = OpenFace(reinterpret_cast<const char *>(file), index);
    if (!face) return nullptr;
    auto sized = std::make_unique<tSizedFace>();
    sized->Face = face;
    if (FT_New_Size(face, &sized->Size) != 0) {
        sized->Size = nullptr;
        return nullptr;
    }
    // FT_Set_Pixel_Sizes changes the active size of the face, so the new one has to be active
    // first; otherwise another font's size would be altered. The width 0 means the same as the
    // height.
    FT_Activate_Size(sized->Size);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelsize)) != 0) return nullptr;
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch) sized->Embolden = embolden;
    FcMatrix *matrix = nullptr;
    // The matrix belongs to the pattern, which the callers destroy, so its values are copied.
    // Without one the identity stays.
    if (FcPatternGetMatrix(font, FC_MATRIX, 0, &matrix) == FcResultMatch && matrix) {
        sized->Matrix[0] = matrix->xx;
        sized->Matrix[1] = matrix->xy;
        sized->Matrix[2] = matrix->yx;
        sized->Matrix[3] = matrix->yy;
    }
    return sized;
}

// A logical font matched once (as described or at normal weight).
struct tRealFont {
    FcPattern *Pattern = nullptr; // the request after substitution, for the sorted fallback list
    std::unique_ptr<tSizedFace> Main;
    vex_int PixelSize = 0;
    vex_int Ascender = 0;  // pixels
    vex_int Descender = 0; // pixels, positive below the baseline
    bool Vertical = false;
    FcFontSet *Sorted = nullptr;
    bool SortDone = false;
    std::vector<std::unique_ptr<tSizedFace>> Fallbacks; // by position in Sorted, made on demand
    // Points into Main and Fallbacks without owning. The pointers stay valid because Fallbacks is
    // resized once, before its first face is made, and holds its faces through unique_ptr.
    std::unordered_map<vex_char, tSizedFace *> CharFaces;
    std::unordered_map<vex_char, vex_int> Advances;

    ~tRealFont()
    {
        CharFaces.clear();
        Fallbacks.clear();
        Main.reset();
        if (Sorted) FcFontSetDestroy(Sorted);
        if (Pattern) FcPatternDestroy(Pattern);
    }

    // The face that draws ch: the matched one when it has ch, else the first sorted face that has it,
    // else the matched one (its missing-character glyph).
    tSizedFace *FaceFor(vex_char ch)
    {
        auto it = CharFaces.find(ch);
        if (it != CharFaces.end()) return it->second;
        tSizedFace *found = Main.get();
        // Glyph index 0 is the missing-character glyph, so it means that the face lacks ch.
        if (!Main || FT_Get_Char_Index(Main->Face, ch) == 0) {
            if (!SortDone) {
                // Kept apart from Sorted so that a sort yielding nothing is not repeated for every
                // missing character. Sorting waits until the first character that Main lacks.
                SortDone = true;
                FcResult result;
                if (Pattern) Sorted = FcFontSort(GetConfig(), Pattern, FcTrue, nullptr, &result);
                if (Sorted) Fallbacks.resize(Sorted->nfont);
            }
            for (int i = 0; Sorted && i < Sorted->nfont; i++) {
                FcCharSet *chars = nullptr;
                // The character set is known without opening the font file, so files that cannot
                // help are never loaded.
                if (FcPatternGetCharSet(Sorted->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch ||
                    !FcCharSetHasChar(chars, ch))
                    continue;
                if (!Fallbacks[i]) {
                    // Merges the request into the candidate, so that a fallback gets its own
                    // synthetic bold and slant as the main face does.
                    FcPattern *prepared = FcFontRenderPrepare(GetConfig(), Pattern, Sorted->fonts[i]);
                    if (!prepared) continue;
                    Fallbacks[i] = MakeSizedFace(prepared, PixelSize);
                    FcPatternDestroy(prepared);
                }
                // The opened face has the last word: if it has no glyph for ch despite the listed
                // character set, the search goes on.
                if (Fallbacks[i] && FT_Get_Char_Index(Fallbacks[i]->Face, ch) != 0) {
                    found = Fallbacks[i].get();
                    break;
                }
            }
        }
        // The outcome is remembered even when it is only the main face, or null without one, so
        // the search runs once per character.
        CharFaces[ch] = found;
        return found;
    }
};

const char *const FixedFamily = "sans-serif";

FcPattern *MakePattern(const tNYXFontRequest &request, bool normalweight, bool fixedpattern)
{
    FcPattern *p = FcPatternCreate();
    std::string family = request.Face;
    if (!family.empty() && family[0] == '@') family.erase(0, 1);
    // The installed test uses the name with its '@'. A face "@X" therefore becomes "X" only when X
    // has a vertical form; otherwise the fixed family is used, even if plain X is installed.
    if (fixedpattern || family.empty() || !NYXPlatformFontFaceInstalled(request.Face)) family = FixedFamily;
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    if (const char *lang = NYXCharSetLanguage(request.CharSet))
        FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8 *>(lang));
    FcPatternAddDouble(p, FC_PIXEL_SIZE, request.PixelSize);
    FcPatternAddInteger(p, FC_WEIGHT, request.Bold && !normalweight ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(p, FC_SLANT, request.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The configuration's rules run before the defaults, which fill in only what is still unset.
    // FcFontMatch expects both to have been applied. The caller owns the pattern.
    FcConfigSubstitute(GetConfig(), p, FcMatchPattern);
    FcDefaultSubstitute(p);
    return p;
}

std::unique_ptr<tRealFont> Realise(const tNYXFontRequest &request, bool normalweight)
{
    auto font = std::make_unique<tRealFont>();
    font->PixelSize = std::clamp(request.PixelSize, 1, NYXMaxFontPixelSize);
    font->Vertical = !request.Face.empty() && request.Face[0] == '@';
    // Without a configuration the result has no face and zero metrics, but it is never null, so
    // callers need not test it.
    if (!GetConfig()) return font;
    // The face as described; a face that cannot be drawn falls back to the fixed pattern.
    for (bool fixed : {false, true}) {
        FcPattern *pattern = MakePattern(request, normalweight, fixed);
        FcResult result;
        FcPattern *match = FcFontMatch(GetConfig(), pattern, &result);
        std::unique_ptr<tSizedFace> sized;
        if (match) {
            sized = MakeSizedFace(match, font->PixelSize);
            FcPatternDestroy(match);
        }
        // The second pass always ends here. Its pattern is kept even without a main face, because
        // FaceFor can still search the sorted fonts with it.
        if (sized || fixed) {
            font->Pattern = pattern;
            font->Main = std::move(sized);
            break;
        }
        FcPatternDestroy(pattern);
    }
    if (!font->Main) {
        // no face at all: the text is drawn as nothing and measures 0, which the log says once
        static bool told = false;
        if (!told) NYXAddImportantLog(u"(info) No font face could be found: text is not drawn.");
        told = true;
    } else {
        // The face may be shared with a font of another size, whose metrics would otherwise be
        // read.
        font->Main->Activate();
        const FT_Size_Metrics &m = font->Main->Face->size->metrics;
        // Metrics are in 64ths of a pixel, and adding 32 rounds to the nearest: 1000 becomes 1032
        // >> 6 = 16. FreeType's descender is negative below the baseline, so -250 becomes 282 >> 6
        // = 4.
        font->Ascender = static_cast<vex_int>((m.ascender + 32) >> 6);
        font->Descender = static_cast<vex_int>((-m.descender + 32) >> 6);
    }
    return font;
}

// A selection: the logical font matched as described and at normal weight.
struct tSelection {
    tNYXFontRequest Request;
    std::unique_ptr<tRealFont> Described;
    // Null unless the request is bold. Widths are taken from this one and glyphs are drawn from
    // Described.
    std::unique_ptr<tRealFont> Normal;
};

constexpr size_t SelectionCacheSize = 8;
std::list<std::unique_ptr<tSelection>> Selections; // most recently selected first
vex_int EngineRefs = 0;

tSelection *Current() { return Selections.empty() ? nullptr : Selections.front().get(); }

void ReleaseRealisedFonts()
{
    // The selections hold sizes of the faces closed below, so they must go first.
    Selections.clear();
    for (auto &f : Faces)
        if (f.second) FT_Done_Face(f.second);
    Faces.clear();
}

constexpr double TenthDegreeToRadian = 0.0017453292519943296;

vex_int NormalAdvance(tRealFont &font, vex_char ch)
{
    auto it = font.Advances.find(ch);
    if (it != font.Advances.end()) return it->second;
    vex_int advance = 0;
    if (tSizedFace *sized = font.FaceFor(ch)) {
        sized->Activate();
        // The advance is transformed along with the glyph, so a transform left on the shared face
        // would falsify the width.
        FT_Set_Transform(sized->Face, nullptr, nullptr);
        if (FT_Load_Glyph(sized->Face, FT_Get_Char_Index(sized->Face, ch), FT_LOAD_NO_BITMAP) == 0)
            advance = static_cast<vex_int>((sized->Face->glyph->advance.x + 32) >> 6);
    }
    // A failed load is stored as 0 too, so the character keeps a zero width for the life of this
    // font.
    font.Advances[ch] = advance;
    return advance;
}

// Wide and full-width ranges of the Basic Multilingual Plane.
const vex_char EastAsianWideRanges[][2] = {
    {0x1100, 0x115F}, {0x231A, 0x231B}, {0x2329, 0x232A}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3},
    {0x25FD, 0x25FE}, {0x2614, 0x2615}, {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1},
    {0x26AA, 0x26AB}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA},
    {0x26F2, 0x26F3}, {0x26F5, 0x26F5}, {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B},
    {0x2728, 0x2728}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797},
    {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x2E80, 0x2E99},
    {0x2E9B, 0x2EF3}, {0x2F00, 0x2FD5}, {0x2FF0, 0x2FFB}, {0x3000, 0x303E}, {0x3041, 0x3096}, {0x3099, 0x30FF},
    {0x3105, 0x312F}, {0x3131, 0x318E}, {0x3190, 0x31E3}, {0x31F0, 0x321E}, {0x3220, 0x3247}, {0x3250, 0x4DBF},
    {0x4E00, 0xA48C}, {0xA490, 0xA4C6}, {0xA960, 0xA97C}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE10, 0xFE19},
    {0xFE30, 0xFE52}, {0xFE54, 0xFE66}, {0xFE68, 0xFE6B}, {0xFF01, 0xFF60}, {0xFFE0, 0xFFE6},
};

} // namespace

const char *NYXCharSetLanguage(vex_uint8 charset)
{
    // The strings are static. Null means that no language is tied to the charset: MakePattern then
    // adds no language, and NYXListFontFaces skips its language test.
    switch (charset) {
    case 0: return "en";
    case 128: return "ja";
    case 129: return "ko";
    case 134: return "zh-cn";
    case 136: return "zh-tw";
    case 161: return "el";
    case 162: return "tr";
    case 177: return "he";
    case 178: return "ar";
    case 186: return "lt";
    case 204: return "ru";
    case 222: return "th";
    case 238: return "pl";
    default: return nullptr;
    }
}

bool NYXIsEastAsianWide(vex_char ch)
{
    // Needs the ranges sorted and without overlap. For 0x3042 the search finds the range starting
    // at 0x3099, and one step back gives 0x3041 to 0x3096, a hit. For 0x303F the step back gives
    // 0x3000 to 0x303E, which ends too early.
    auto it = std::upper_bound(std::begin(EastAsianWideRanges), std::end(EastAsianWideRanges), ch,
                               [](vex_char c, const vex_char(&range)[2]) { return c < range[0]; });
    if (it == std::begin(EastAsianWideRanges)) return false;
    --it;
    return ch <= (*it)[1];
}

bool NYXPlatformFontFaceInstalled(const std::string &face)
{
    Installed.Fill();
    return Installed.Names.count(face) != 0;
}

// Drops only the list, which the next query fills again. The loaded configuration and the realised
// fonts stay.
void NYXPlatformClearInstalledFaces() { Installed.Clear(); }

void NYXListFontFaces(std::vector<std::string> &list, vex_uint32 flags, vex_uint8 charset)
{
    Installed.Fill();
    const char *lang = NYXCharSetLanguage(charset);
    // Names already in the caller's list count as seen, so new ones are appended without repeating
    // them.
    std::unordered_set<std::string> seen(list.begin(), list.end());
    auto add = [&](const std::string &name) {
        if (seen.insert(name).second) list.push_back(name);
    };
    for (const tListedFont &font : Installed.Fonts) {
        if ((flags & NYX_FONTLIST_FIXED_PITCH) && !font.FixedPitch) continue;
        // The filter is skipped when the charset has no language, so such a charset lists the
        // fonts of every language.
        if ((flags & NYX_FONTLIST_SAME_CHARSET) && lang && !CoversLanguage(font.Langs, lang)) continue;
        if ((flags & NYX_FONTLIST_TRUETYPE_ONLY) && !font.TrueType) continue;
        add(font.Family);
        if (font.Vertical && !(flags & NYX_FONTLIST_NO_VERTICAL)) add("@" + font.Family);
    }
}

void NYXFontEngineAddRef() { EngineRefs++; }

void NYXFontEngineRelease()
{
    // A release without a matching AddRef is ignored. At zero the selections and faces go, while
    // the libraries and the installed list stay; until the next selection the metrics read 0.
    if (EngineRefs > 0 && --EngineRefs == 0) ReleaseRealisedFonts();
}

void NYXPlatformSelectFont(const tNYXFontRequest &request)
{
    for (auto it = Selections.begin(); it != Selections.end(); ++it) {
        if ((*it)->Request == request) {
            // Moves the node without copying, so a font selected again keeps its cached glyph
            // faces and advances.
            if (it != Selections.begin()) Selections.splice(Selections.begin(), Selections, it);
            return;
        }
    }
    auto selection = std::make_unique<tSelection>();
    selection->Request = request;
    selection->Described = Realise(request, false);
    selection->Normal = request.Bold ? Realise(request, true) : nullptr;
    // Added only when complete, at the front, where Current looks. A ninth selection pushes out
    // the one unused for longest.
    Selections.push_front(std::move(selection));
    while (Selections.size() > SelectionCacheSize) Selections.pop_back();
}

vex_int NYXPlatformGetAscent()
{
    tSelection *s = Current();
    return s ? s->Described->Ascender : 0;
}

void NYXPlatformGetCharExtent(vex_char ch, vex_int &width, vex_int &height)
{
    width = height = 0;
    tSelection *s = Current();
    if (!s) return;
    // Measured at normal weight, so bold text takes the same cell width and height as regular
    // text.
    tRealFont &normal = s->Normal ? *s->Normal : *s->Described;
    width = NormalAdvance(normal, ch);
    height = normal.Ascender + normal.Descender;
}

bool NYXPlatformRenderGlyph(vex_char ch, tNYXRasterMode mode, vex_int shift, vex_int angle, tNYXRasterGlyph &glyph)
{
    glyph = tNYXRasterGlyph();
    tSelection *s = Current();
    if (!s) return false;
    tRealFont &font = *s->Described;
    tSizedFace *sized = font.FaceFor(ch);
    if (!sized) return false;

    // Glyph space -> device: the face's synthetic slant, the vertical turn, the scale, the escapement.
    const double scale = static_cast<double>(1 << shift);
    const double r = angle * TenthDegreeToRadian;
    // Rotation and enlargement in one: a shift of 2 enlarges four times. An angle of 900 at shift
    // 0 gives c 0 and sn 1, which takes (1, 0) to (0, 1), a counter-clockwise turn as y points up.
    const double c = std::cos(r) * scale, sn = std::sin(r) * scale;
    double m[4] = {sized->Matrix[0], sized->Matrix[1], sized->Matrix[2], sized->Matrix[3]};
    double dx = 0, dy = 0;
    if (font.Vertical && NYXIsEastAsianWide(ch)) {
        // Turned 90 degrees counter-clockwise, its em box laid into the text cell: (x, y) becomes
        // (ascender - y, x - advance / 2 + (ascender - descender) / 2).
        tRealFont &normal = s->Normal ? *s->Normal : *s->Described;
        // This may activate another size and clear the transform on the same face, which is why
        // both are set only after this block.
        double advance = NormalAdvance(normal, ch);
        double turned[4] = {-m[2], -m[3], m[0], m[1]};
        std::copy(std::begin(turned), std::end(turned), m);
        // Whole pixels, so that the turned glyph is hinted and rasterised as the upright one.
        dx = font.Ascender;
        // Centres the turned advance in the cell. With ascender 14, descender 2 and advance 16 the
        // offset is 6 - 8 = -2, so the glyph spans -2 to 14, exactly from descender to ascender.
        dy = std::round((font.Ascender - font.Descender) / 2.0 - advance / 2.0);
    }
    double t[4] = {c * m[0] - sn * m[2], c * m[1] - sn * m[3], sn * m[0] + c * m[2], sn * m[1] + c * m[3]};
    // FreeType adds the offset after applying the matrix, so the offset must be turned and
    // enlarged here as well.
    double tdx = c * dx - sn * dy, tdy = sn * dx + c * dy;
    FT_Matrix matrix;
    // FreeType takes matrix entries in 16.16 fixed point, where 1.0 is 65536, and the offset below
    // in 64ths of a pixel.
    matrix.xx = static_cast<FT_Fixed>(std::lround(t[0] * 65536.0));
    matrix.xy = static_cast<FT_Fixed>(std::lround(t[1] * 65536.0));
    matrix.yx = static_cast<FT_Fixed>(std::lround(t[2] * 65536.0));
    matrix.yy = static_cast<FT_Fixed>(std::lround(t[3] * 65536.0));
    FT_Vector delta;
    delta.x = static_cast<FT_Pos>(std::lround(tdx * 64.0));
    delta.y = static_cast<FT_Pos>(std::lround(tdy * 64.0));

    FT_Face face = sized->Face;
    sized->Activate();
    FT_Set_Transform(face, &matrix, &delta);
    FT_Int32 flags = FT_LOAD_NO_BITMAP;
    // The size stays unenlarged and the matrix does the scaling, so hinting would snap to the
    // small pixel grid and the enlargement would magnify that rounding. Enlarged mono glyphs are
    // therefore loaded unhinted.
    if (mode == rmMono) flags |= shift ? (FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO) : FT_LOAD_TARGET_MONO;
    bool ok = FT_Load_Glyph(face, FT_Get_Char_Index(face, ch), flags) == 0;
    // Reset before the failure return, so that the shared face never keeps this transform. The
    // loaded outline already has it applied.
    FT_Set_Transform(face, nullptr, nullptr);
    if (!ok) return false;
    FT_GlyphSlot slot = face->glyph;
    if (sized->Embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The usual synthetic bold: a 24th of the em, scaled with the glyph.
        FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        // The outline is already enlarged, so the strength must be too. At 24 pixels per em it is
        // 1536 / 24 = 64, one pixel; with shift 2 it becomes 256, four pixels.
        FT_Outline_Embolden(&slot->outline, strength << shift);
    }
    if (FT_Render_Glyph(slot, mode == rmMono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap &bm = slot->bitmap;
    glyph.Left = slot->bitmap_left;
    glyph.Top = slot->bitmap_top;
    // A blank glyph such as a space is a success with zero size and no bits, unlike the false
    // returned for failures.
    if (bm.width == 0 || bm.rows == 0 || !bm.buffer) return true;
    glyph.Width = static_cast<vex_int>(bm.width);
    glyph.Height = static_cast<vex_int>(bm.rows);
    // Mono packs eight pixels into a byte, so a width of 10 takes 2 bytes; the other mode uses one
    // byte per pixel. Rows are stored without padding.
    glyph.Pitch = mode == rmMono ? (glyph.Width + 7) / 8 : glyph.Width;
    glyph.Bits.resize(static_cast<size_t>(glyph.Pitch) * glyph.Height);
    const int srcpitch = bm.pitch;
    // A negative pitch means that the top row comes last in memory. With pitch -4 and 3 rows, row0
    // is buffer + 8 and the next row is buffer + 4, so the copy comes out top-down.
    const unsigned char *row0 = srcpitch >= 0 ? bm.buffer : bm.buffer - srcpitch * (static_cast<int>(bm.rows) - 1);
    for (vex_int y = 0; y < glyph.Height; y++)
        std::copy_n(row0 + static_cast<ptrdiff_t>(y) * srcpitch, glyph.Pitch,
                    glyph.Bits.begin() + static_cast<ptrdiff_t>(y) * glyph.Pitch);
    return true;
}

namespace {

// At the end of the process the libraries are closed after everything made of them.
struct tFontLibraryShutdown {
    // Statics are destroyed in reverse order of definition, so this object, defined last, runs
    // while the caches above are still alive. It empties them before closing the libraries, and
    // their own destructors then find nothing left to free.
    ~tFontLibraryShutdown()
    {
        ReleaseRealisedFonts();
        Installed.Clear();
        if (Config) FcConfigDestroy(Config);
        Config = nullptr;
        if (Library) FT_Done_FreeType(Library);
        Library = nullptr;
    }
} FontLibraryShutdown;

} // namespace
