/*
 * Gives scripts a view of one layer's font description: the Font object keeps no description of
 * its own, only a pointer to its layer. A map shared by the whole process lists the Font instances
 * bound to a layer, so that a layer on its way out can unbind or invalidate them. Text methods
 * find the layer through LayerOf and then go through TextImage, which hands a pending font change
 * to the main image before the image is used. Property writes alter a copy of the description and
 * pass it to ChangeFont. A Font must be constructed with its layer's script object before its
 * members work.
 */
#include "NYXFontClass.h"
#include "NYXLayerClass.h"
#include "NYXLayerIntf.h"

#include "NYXMessages.h"
#include "NYXVisualFormHooks.h"
#include "VEXArray.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

// --- Which Font objects refer to which layer ----------------------------------------------------------

namespace {

// Kept for the whole process (never destroyed): Font objects may be released during the engine's own
// shutdown, after static objects are gone.
std::unordered_map<const tVEXNI_BaseLayer *, std::vector<tVEXNI_Font *>> &FontsOfLayers()
{
    static auto *map = new std::unordered_map<const tVEXNI_BaseLayer *, std::vector<tVEXNI_Font *>>();
    return *map;
}

// Drops the entry together with its last font, so the map holds no key for a layer without fonts,
// and a later layer made at the same address starts with an empty list. An unknown layer is
// ignored; TakeFontsOfLayer relies on that.
void Unlink(const tVEXNI_BaseLayer *layer, tVEXNI_Font *font)
{
    auto &map = FontsOfLayers();
    auto it = map.find(layer);
    if (it == map.end()) return;
    std::erase(it->second, font);
    if (it->second.empty()) map.erase(it);
}

} // namespace

namespace {

// Takes the layer's Font objects off the map, each unbound.
std::vector<tVEXNI_Font *> TakeFontsOfLayer(const tVEXNI_BaseLayer *layer)
{
    auto &map = FontsOfLayers();
    auto it = map.find(layer);
    if (it == map.end()) return {};
    // The list is moved out and its entry erased before the loop, because Bind(nullptr) calls
    // Unlink, which would otherwise erase from the vector being walked. With the entry gone,
    // Unlink finds nothing and returns.
    std::vector<tVEXNI_Font *> fonts = std::move(it->second);
    map.erase(it);
    for (tVEXNI_Font *font : fonts) font->Bind(nullptr);
    return fonts;
}

} // namespace

// The returned list is dropped on purpose: the Font objects live on with a null layer, and their
// methods and properties then answer VEX_STATUS_NATIVE_CLASS_CRASH.
void NYXDetachFontsFromLayer(tVEXNI_BaseLayer *layer)
{
    TakeFontsOfLayer(layer);
}

void NYXInvalidateFontsOfLayer(tVEXNI_BaseLayer *layer)
{
    // The objects are held while any of them is invalidated: an instance goes with its object.
    std::vector<iVEXDispatch2 *> owners;
    // The fonts are unbound before the first one is invalidated, so the Bind(nullptr) in
    // tVEXNI_Font::Invalidate has nothing left to do. An instance without an owner is unbound but
    // not invalidated.
    for (tVEXNI_Font *font : TakeFontsOfLayer(layer))
        if (iVEXDispatch2 *owner = font->GetOwner()) {
            owner->AddRef();
            owners.push_back(owner);
        }
    // A second pass, begun once the references are all taken: it works on the script objects only
    // and no longer touches the instance pointers, which may dangle after a Release.
    for (iVEXDispatch2 *owner : owners) {
        owner->InvalidateMember(0, nullptr, nullptr, owner);
        owner->Release();
    }
}

vex_int NYXCountFontsOfLayer(const tVEXNI_BaseLayer *layer)
{
    // Uses find rather than the index operator, which would insert an empty list for the layer
    // just by asking.
    auto it = FontsOfLayers().find(layer);
    return it == FontsOfLayers().end() ? 0 : static_cast<vex_int>(it->second.size());
}

// --- Native instance -----------------------------------------------------------------------------------

tVEXNI_Font::~tVEXNI_Font()
{
    // Covers an instance destroyed without Invalidate; otherwise the map would keep a pointer to
    // freed memory.
    Bind(nullptr);
}

// Keeps the rule that a font stands exactly once in the list of the layer it points to, and in no
// list when Layer is null. Binding to the same layer again returns early, which prevents a
// duplicate entry.
void tVEXNI_Font::Bind(tVEXNI_BaseLayer *layer)
{
    if (Layer == layer) return;
    // Must run while Layer still names the old layer, since that is the key the font is listed
    // under.
    if (Layer) Unlink(Layer, this);
    Layer = layer;
    if (Layer) FontsOfLayers()[Layer].push_back(this);
}

vex_int32 tVEXNI_Font::Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner)
{
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    // Resolved before any member changes: when the argument is refused by an exception, the
    // instance keeps its earlier owner and binding.
    tVEXNI_BaseLayer *layer = NYXLayerFromArgument(*params[0]);
    Owner = owner;
    Bind(layer);
    return VEX_STATUS_OK;
}

void tVEXNI_Font::Invalidate()
{
    // Leaves the layer's list before the base class is told, so the layer no longer reaches this
    // instance; the destructor's own Bind(nullptr) then returns at once.
    Bind(nullptr);
    tVEXNativeInstance::Invalidate();
}

// --- The layer's font state ----------------------------------------------------------------------------

void tVEXNI_BaseLayer::ApplyFont()
{
    // Without a main image the flag stays set, so the change waits and is applied by the first
    // call made once an image exists. Several changes in a row reach the image as one SetFont with
    // the last description.
    if (FontChanged && MainImage) {
        FontChanged = false;
        MainImage->SetFont(Font);
    }
}

// A description equal in height, flags, angle and face stops here. Setting bold on a font whose
// bit 2 is already set, for example, does not reach SetFont.
void tVEXNI_BaseLayer::ChangeFont(const tNYXFont &font)
{
    if (font.Height == Font.Height && font.Flags == Font.Flags && font.Angle == Font.Angle && font.Face == Font.Face)
        return;
    SetFont(font);
}

// Made on the first request and then reused. The reference from NYXCreateFontObject stays with
// FontObject; none is added for the caller. When creation throws, FontObject stays null and the
// next call tries again.
iVEXDispatch2 *tVEXNI_BaseLayer::GetFontObject()
{
    if (FontObject) return FontObject;
    // The Font constructor takes the layer's script object as its argument, so there is nothing to
    // bind to before Owner is set.
    if (!Owner) NYXThrowExceptionMessage(u"Panic! Layer object is not properly constructed. The constructor was not called??");
    FontObject = NYXCreateFontObject(Owner);
    return FontObject;
}

// --- Class members -------------------------------------------------------------------------------------

namespace {

// The layer of a Font this object; null when the object is no Font or its layer is gone.
tVEXNI_BaseLayer *LayerOf(iVEXDispatch2 *objthis)
{
    auto *ni = VEXGetNativeInstanceOf<tVEXNI_Font>(objthis, tVEXNC_Font::ClassID);
    return ni ? ni->GetLayer() : nullptr;
}

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_Font::ClassID, numparams, params, objthis);
}

// The main image for a text operation, the font applied; NYXUnsupportedLayerType naming the method
// without one.
tNYXBaseBitmap &TextImage(tVEXNI_BaseLayer &layer, const vex_char *method)
{
    // Has to come before ApplyFont, which silently does nothing without an image, and before the
    // pointer is dereferenced below.
    if (!layer.GetMainImage()) NYXThrowExceptionMessage(NYXUnsupportedLayerType, ttstr(method));
    layer.ApplyFont();
    return *layer.GetMainImage();
}

// Shared body of the text measurements: Measure receives the image with the current font applied
// and the first argument as a string. A lost layer is reported ahead of a missing argument.
template <typename Measure>
vex_int32 Metric(const vex_char *method, Measure measure, tVEXVariant *result, vex_int numparams,
                 tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = LayerOf(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    const ttstr text = ttstr(*params[0]);
    // A layer without an image is refused whether or not the caller takes the result.
    tNYXBaseBitmap &image = TextImage(*layer, method);
    if (result) *result = static_cast<vex_int32>(measure(image, text));
    return VEX_STATUS_OK;
}

// The first argument becomes both the function's name and, through u## #name, the UTF-16 text used
// in the error message; the second is the bitmap member to call. getTextWidth thus calls
// b.GetTextWidth(t) and reports itself as u"getTextWidth".
#define NYX_FONT_METRIC(name, call)                                                                       \
    vex_int32 name(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)  \
    {                                                                                                     \
        return Metric(u## #name, [](tNYXBaseBitmap &b, const ttstr &t) { return b.call(t); }, result,      \
                      numparams, params, objthis);                                                        \
    }
NYX_FONT_METRIC(getTextWidth, GetTextWidth)
NYX_FONT_METRIC(getTextHeight, GetTextHeight)
NYX_FONT_METRIC(getEscWidthX, GetEscWidthX)
NYX_FONT_METRIC(getEscWidthY, GetEscWidthY)
NYX_FONT_METRIC(getEscHeightX, GetEscHeightX)
NYX_FONT_METRIC(getEscHeightY, GetEscHeightY)
#undef NYX_FONT_METRIC

// The font selection dialog over the layer's font: a confirmed face becomes the layer's face.
vex_int32 doUserSelect(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = LayerOf(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 4) return VEX_STATUS_BAD_PARAM_COUNT;
    const auto flags = static_cast<vex_uint32>(params[0]->AsInteger());
    const ttstr caption(*params[1]), prompt(*params[2]), sample(*params[3]);
    tNYXBaseBitmap &image = TextImage(*layer, u"doUserSelect");
    ttstr face;
    const bool chosen = NYXVisualFormHooks.SelectFontByDialog(image, flags, caption, prompt, sample, face);
    // Only a confirmed dialog's face is used. It goes into a copy, so height, flags and angle
    // carry over, and picking the current face again changes nothing in ChangeFont.
    if (chosen) {
        tNYXFont font = layer->GetFont();
        font.Face = face;
        layer->ChangeFont(font);
    }
    if (result) *result = chosen;
    return VEX_STATUS_OK;
}

vex_int32 getList(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = LayerOf(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    const auto flags = static_cast<vex_uint32>(params[0]->AsInteger());
    std::vector<ttstr> list;
    TextImage(*layer, u"getList").GetFontList(flags, list);
    // Tested only after the list was fetched, so a layer without an image is refused even when the
    // caller ignores the result.
    if (!result) return VEX_STATUS_OK;
    iVEXDispatch2 *array = VEXCreateArrayObject();
    auto *ni = VEXGetNativeInstanceOf<tVEXArrayNI>(array, VEXGetArrayClassID());
    for (const ttstr &face : list) ni->AppendItem(tVEXVariant(face));
    *result = tVEXVariant(array, array);
    // Gives up the reference from creation; from here the result variant is what keeps the array.
    array->Release();
    return VEX_STATUS_OK;
}

vex_int32 mapPrerenderedFont(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = LayerOf(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (numparams < 1) return VEX_STATUS_BAD_PARAM_COUNT;
    // The pending font is applied by TextImage first, so the image already has the layer's current
    // description when the mapping is made.
    TextImage(*layer, u"mapPrerenderedFont").MapPrerenderedFont(ttstr(*params[0]));
    return VEX_STATUS_OK;
}

vex_int32 unmapPrerenderedFont(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = LayerOf(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    TextImage(*layer, u"unmapPrerenderedFont").UnmapPrerenderedFont();
    return VEX_STATUS_OK;
}

// Properties: each reads the layer's font description or changes one field of it.
template <tVEXVariant (*Read)(const tNYXFont &)>
vex_int32 FontGet(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = LayerOf(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    if (result) *result = Read(layer->GetFont());
    return VEX_STATUS_OK;
}
// Reads, alters and writes back: Write changes one field of a copy. If the value's conversion
// throws, the layer's font is untouched. Unlike the text methods, this does not ask for a main
// image.
template <void (*Write)(tNYXFont &, const tVEXVariant &)>
vex_int32 FontSet(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    tVEXNI_BaseLayer *layer = LayerOf(objthis);
    if (!layer) return VEX_STATUS_NATIVE_CLASS_CRASH;
    tNYXFont font = layer->GetFont();
    Write(font, *value);
    layer->ChangeFont(font);
    return VEX_STATUS_OK;
}

tVEXVariant ReadFace(const tNYXFont &f) { return tVEXVariant(f.Face); }
void WriteFace(tNYXFont &f, const tVEXVariant &v) { f.Face = ttstr(v); }
tVEXVariant ReadHeight(const tNYXFont &f) { return static_cast<vex_int32>(f.Height); }
void WriteHeight(tNYXFont &f, const tVEXVariant &v)
{
    // The value is cut to its low 32 bits and read as signed, then widened so that the smallest
    // value can be negated: -24 gives 24, and -2147483648 gives 2147483648, which the next line
    // limits to 2147483647.
    const vex_int64 h = static_cast<vex_int32>(static_cast<vex_uint32>(v.AsInteger()));
    f.Height = static_cast<vex_int>(std::min<vex_int64>(h < 0 ? -h : h, INT32_MAX));
}
tVEXVariant ReadAngle(const tNYXFont &f) { return static_cast<vex_int32>(f.Angle); }
void WriteAngle(tNYXFont &f, const tVEXVariant &v)
{
    // Tenths of a degree, brought into 0..3599. The remainder keeps the sign of the value, hence
    // the correction below: 3700 gives 100, and -900 gives 2700, the exact value Rasterise tests
    // for vertical text.
    vex_int64 a = static_cast<vex_int32>(static_cast<vex_uint32>(v.AsInteger())) % 3600;
    if (a < 0) a += 3600;
    f.Angle = static_cast<vex_int>(a);
}
template <vex_uint32 Flag>
tVEXVariant ReadFlag(const tNYXFont &f)
{
    return (f.Flags & Flag) != 0;
}
template <vex_uint32 Flag>
void WriteFlag(tNYXFont &f, const tVEXVariant &v)
{
    // Only the bits of Flag change: with flags 1 (italic), setting bold (2) gives 3, and clearing
    // it again gives 1.
    f.Flags = static_cast<bool>(v) ? (f.Flags | Flag) : (f.Flags & ~Flag);
}

constexpr tNYXClassMemberRow Method(const vex_char *name, tVEXNativeClassMethodCallback m)
{
    return {name, cmkMethod, m, nullptr, nullptr};
}
// Read and Write are template arguments, so FontGet and FontSet become plain function pointers and
// the table below can be a compile-time constant.
template <tVEXVariant (*Read)(const tNYXFont &), void (*Write)(tNYXFont &, const tVEXVariant &)>
constexpr tNYXClassMemberRow Property(const vex_char *name)
{
    return {name, cmkProperty, nullptr, FontGet<Read>, FontSet<Write>};
}

// The numbers in the flag rows are bit masks within tNYXFont::Flags, so they must stay distinct
// powers of two that match its users. finalize can be a no-operation because unbinding is done by
// Invalidate and the destructor.
constexpr tNYXClassMemberRow FontMembers[] = {
    Method(u"finalize", VEXNativeNoOperation),
    {u"Font", cmkConstructor, Constructor, nullptr, nullptr},
    Method(u"getTextWidth", getTextWidth),
    Method(u"getTextHeight", getTextHeight),
    Method(u"getEscWidthX", getEscWidthX),
    Method(u"getEscWidthY", getEscWidthY),
    Method(u"getEscHeightX", getEscHeightX),
    Method(u"getEscHeightY", getEscHeightY),
    Method(u"doUserSelect", doUserSelect),
    Method(u"getList", getList),
    Method(u"mapPrerenderedFont", mapPrerenderedFont),
    Method(u"unmapPrerenderedFont", unmapPrerenderedFont),
    Property<ReadFace, WriteFace>(u"face"),
    Property<ReadHeight, WriteHeight>(u"height"),
    Property<ReadFlag<2>, WriteFlag<2>>(u"bold"),
    Property<ReadFlag<1>, WriteFlag<1>>(u"italic"),
    Property<ReadFlag<8>, WriteFlag<8>>(u"strikeout"),
    Property<ReadFlag<4>, WriteFlag<4>>(u"underline"),
    Property<ReadAngle, WriteAngle>(u"angle"),
};

} // namespace

vex_int32 tVEXNC_Font::ClassID = -1;

tVEXNC_Font::tVEXNC_Font() : tVEXNativeClass(ttstr(u"Font"))
{
    // The id is static and registered once; a further class object would reuse it. LayerOf looks
    // instances up by this same id.
    if (ClassID < 0) ClassID = VEXRegisterNativeClass(u"Font");
    SetClassID(ClassID);
    NYXRegisterClassMembers(this, FontMembers, u"Font");
}

tVEXNativeInstance *tVEXNC_Font::CreateNativeInstance()
{
    return new tVEXNI_Font();
}

// Goes through the normal construction path with the layer object as the single argument, so the
// new instance is bound by Construct. A negative status and a missing object are treated alike.
iVEXDispatch2 *NYXCreateFontObject(iVEXDispatch2 *layerobj)
{
    tVEXNC_Font *cls = VEXGetSharedClassObject<tVEXNC_Font>();
    tVEXVariant arg(layerobj, nullptr);
    tVEXVariant *params[] = {&arg};
    iVEXDispatch2 *font = nullptr;
    const vex_int32 status = cls->CreateInstance(0, nullptr, nullptr, &font, 1, params, nullptr);
    if (status < 0 || !font)
        NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/visual/NYXFontClass.cpp"), __LINE__);
    return font;
}
