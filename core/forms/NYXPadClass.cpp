/*
 * Exposes the pad form to scripts as the native class Pad. Each script object holds one form, and
 * a constant table pairs every property name with a reader and a writer working on that form. At
 * class construction the table is expanded at compile time into one getter and one setter function
 * per row, which are registered under the class ID. A script access thus goes from the registered
 * function to the native instance, then to its table row and the form.
 */
#include "NYXPadClass.h"

#include "NYXActualColor.h"
#include "NYXEventAction.h"
#include "NYXPadForm.h"

#include <iterator>
#include <memory>
#include <utility>

namespace {

// The native half of one script object. Form is set from Construct until Invalidate and null
// outside that span, so users of GetForm must test it.
class tVEXNI_Pad : public tVEXNativeInstance
{
public:
    // The form is made hidden, Execute disabled; the tool bar stays.
    vex_int32 Construct(vex_int, tVEXVariant **, iVEXDispatch2 *) override
    {
        // Passing false keeps the form out of main editor mode: it neither restores nor saves
        // placement and text in the profile.
        Form = std::make_unique<TNYXPadForm>(false);
        Form->SetExecButtonEnabled(false);
        return VEX_STATUS_OK;
    }
    void Invalidate() override
    {
        // The form goes first, then the base class finishes. A property access after this finds a
        // null form and is handled by ReadRow and WriteRow.
        Form.reset();
        tVEXNativeInstance::Invalidate();
    }
    TNYXPadForm *GetForm() const { return Form.get(); }

private:
    std::unique_ptr<TNYXPadForm> Form;
};

vex_int32 Constructor(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_Pad::ClassID, numparams, params, objthis);
}

vex_int Int(const tVEXVariant &value)
{
    return static_cast<vex_int>(value.AsInteger());
}

tVEXVariant Flag(bool b)
{
    return tVEXVariant(static_cast<vex_int32>(b ? 1 : 0));
}

tVEXVariant Colour(vex_uint32 color)
{
    return tVEXVariant(static_cast<tTVInteger>(color));
}

// The form's colour setters convert once more and keep only the low 24 bits, so a script may read
// back a different number than it wrote.
vex_uint32 ColourOf(const tVEXVariant &value)
{
    return NYXToActualColor(static_cast<vex_uint32>(value.AsInteger()));
}

// The style is a template argument, not a parameter, so that each instantiation has exactly the
// signature the table's Read pointer needs.
template <vex_int Style>
tVEXVariant GetStyle(TNYXPadForm &f)
{
    return Flag(f.GetFontStyle(Style));
}
// Changes one style bit and leaves the others alone, so bold and italic can be switched
// independently.
template <vex_int Style>
void SetStyle(TNYXPadForm &f, const tVEXVariant &v)
{
    if (static_cast<bool>(v))
        f.AddFontStyle(Style);
    else
        f.RemoveFontStyle(Style);
}

// The property table: name, read, write.
struct tPadProperty
{
    // Plain function pointers suffice because the accessors capture nothing; the form always
    // arrives as an argument.
    const vex_char *Name;
    tVEXVariant (*Read)(TNYXPadForm &);
    void (*Write)(TNYXPadForm &, const tVEXVariant &);
};

// The read and write arguments are expressions pasted into lambda bodies, where they may use f for
// the form and v for the new value. The u prefix is glued to the name, so "text" becomes u"text".
#define PAD_PROPERTY(name, read, write)                                                                       \
    {                                                                                                         \
        u##name, [](TNYXPadForm &f) -> tVEXVariant { return read; },                                        \
            [](TNYXPadForm &f, const tVEXVariant &v) { write; }                                               \
    }

// A new row is registered without further changes, since the row count is taken from the array.
// Only title converts through the code page here; for text, fileName, fontFace and statusText the
// form's setters do it. fontHeight and fontSize share one stored value, so writing either changes
// what the other reads.
const tPadProperty PadProperties[] = {
    PAD_PROPERTY("text", f.GetText(), f.SetText(ttstr(v))),
    PAD_PROPERTY("fileName", f.GetFileName(), f.SetFileName(ttstr(v))),
    PAD_PROPERTY("color", Colour(f.GetColor()), f.SetColor(ColourOf(v))),
    PAD_PROPERTY("visible", Flag(f.GetVisible()), f.SetVisible(static_cast<bool>(v))),
    PAD_PROPERTY("title", f.GetCaption(), f.SetCaption(NYXPadThroughCodePage(ttstr(v)))),
    PAD_PROPERTY("fontColor", Colour(f.GetFontColor()), f.SetFontColor(ColourOf(v))),
    PAD_PROPERTY("fontHeight", tVEXVariant(static_cast<vex_int32>(f.GetFontHeight())), f.SetFontHeight(Int(v))),
    PAD_PROPERTY("fontSize", tVEXVariant(static_cast<vex_int32>(f.GetFontSize())), f.SetFontSize(Int(v))),
    {u"fontBold", GetStyle<NYX_PAD_FONT_BOLD>, SetStyle<NYX_PAD_FONT_BOLD>},
    {u"fontItalic", GetStyle<NYX_PAD_FONT_ITALIC>, SetStyle<NYX_PAD_FONT_ITALIC>},
    {u"fontUnderline", GetStyle<NYX_PAD_FONT_UNDERLINE>, SetStyle<NYX_PAD_FONT_UNDERLINE>},
    {u"fontStrikeOut", GetStyle<NYX_PAD_FONT_STRIKEOUT>, SetStyle<NYX_PAD_FONT_STRIKEOUT>},
    PAD_PROPERTY("fontFace", f.GetFontFace(), f.SetFontFace(ttstr(v))),
    PAD_PROPERTY("readOnly", Flag(f.GetReadOnly()), f.SetReadOnly(static_cast<bool>(v))),
    PAD_PROPERTY("wordWrap", Flag(f.GetWordWrap()), f.SetWordWrap(static_cast<bool>(v))),
    PAD_PROPERTY("opacity", tVEXVariant(static_cast<vex_int32>(f.GetOpacity())), f.SetOpacity(Int(v))),
    PAD_PROPERTY("showStatusBar", Flag(f.GetStatusBarVisible()), f.SetStatusBarVisible(static_cast<bool>(v))),
    PAD_PROPERTY("showScrollBars", tVEXVariant(static_cast<vex_int32>(f.GetScrollBars())), f.SetScrollBars(Int(v))),
    PAD_PROPERTY("statusText", f.GetStatusText(), f.SetStatusText(ttstr(v))),
    PAD_PROPERTY("borderStyle", tVEXVariant(static_cast<vex_int32>(f.GetBorderStyle())), f.SetBorderStyle(Int(v))),
    PAD_PROPERTY("width", tVEXVariant(static_cast<vex_int32>(f.GetWidth())), f.SetWidth(Int(v))),
    PAD_PROPERTY("height", tVEXVariant(static_cast<vex_int32>(f.GetHeight())), f.SetHeight(Int(v))),
    PAD_PROPERTY("top", tVEXVariant(static_cast<vex_int32>(f.GetTop())), f.SetTop(Int(v))),
    PAD_PROPERTY("left", tVEXVariant(static_cast<vex_int32>(f.GetLeft())), f.SetLeft(Int(v))),
};

#undef PAD_PROPERTY

// Row N of the table on an instance (nothing once the object is invalidated: getters read void).
template <size_t N>
tVEXVariant ReadRow(tVEXNI_Pad &ni)
{
    return ni.GetForm() ? PadProperties[N].Read(*ni.GetForm()) : tVEXVariant();
}
// A write to an invalidated object is dropped without an error, matching the void that reads give.
template <size_t N>
void WriteRow(tVEXNI_Pad &ni, const tVEXVariant &value)
{
    if (ni.GetForm())
        PadProperties[N].Write(*ni.GetForm(), value);
}

// The index pack makes one entry per table row: index 0 pairs the first row's name with ReadRow<0>
// and WriteRow<0>, and so on. The row number has to be a template argument because the registered
// accessors have no parameter to carry it.
template <size_t... N>
void RegisterProperties(tVEXNativeClass *cls, const vex_char *classname, std::index_sequence<N...>)
{
    const tVEXNativePropertyEntry entries[] = {
        {PadProperties[N].Name, NYXInstancePropertyGet<tVEXNI_Pad, tVEXNC_Pad::ClassID, ReadRow<N>>,
         NYXInstancePropertySet<tVEXNI_Pad, tVEXNC_Pad::ClassID, WriteRow<N>>}...};
    VEXNativeClassRegisterProperties(cls, entries, classname);
}

} // namespace

// Shared by all Pad objects: the constructor function and each property accessor use it to reach
// the native instance.
vex_int32 tVEXNC_Pad::ClassID = -1;

// Set-up with the class ID and constructor function comes before the properties are registered on
// the class.
tVEXNC_Pad::tVEXNC_Pad() : tVEXNativeClass(ttstr(u"Pad"))
{
    const vex_char *cn = u"Pad";
    VEXNativeClassSetUp(this, cn, ClassID, Constructor);
    RegisterProperties(this, cn, std::make_index_sequence<std::size(PadProperties)>());
}

// The new instance has no form yet; that comes with Construct.
tVEXNativeInstance *tVEXNC_Pad::CreateNativeInstance()
{
    return new tVEXNI_Pad();
}

tVEXNativeClass *NYXCreatePadClassObject()
{
    return new tVEXNC_Pad();
}
