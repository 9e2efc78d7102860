/*
 * Turns a scenario into a stream of tags, one dictionary for each GetNextTag call, with plain
 * characters and line ends delivered as tags too. ReadNextTag walks the text, ReadTag parses a tag
 * and evaluates its attributes, and FinishControlTag carries out macros, emb, jumps, calls and
 * returns inside the loop. Text comes from the scenario's current line or, once a macro or emb has
 * been expanded, from LineBuffer, which stands in for that line, so CurLine, CurPos and
 * LineBufferUsing together form the position. Owner events and evaluated expressions may re-enter
 * the parser and move it, so references are held across them and the position is tested again
 * afterwards.
 */
#include "NYXROQParser.h"

#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXScenarioCache.h"
#include "NYXScriptManager.h"
#include "NYXStorages.h"
#include "VEX.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXHash.h"
#include "VEXScriptBlock.h"

#include <typeinfo>

namespace {

// The tags the parser interprets itself, by kind.
enum tTagKind : vex_int32 {
    TagOrdinary = 0,
    // ReadTag tests TagIf to TagEndignore as one range, so the conditional kinds must stay next to
    // each other with no other kind between them.
    TagIf = 1,
    TagElse = 2,
    TagElsif = 3,
    TagIgnore = 4,
    TagEndif = 5,
    TagEndignore = 6,
    TagEmb = 7,
    TagMacro = 8,
    TagEndmacro = 9,
    TagMacropop = 10,
    TagErasemacro = 11,
    TagJump = 12,
    TagCall = 13,
    TagReturn = 14,
};

struct tBuiltInTag
{
    const vex_char *Name;
    tTagKind Kind;
};
// Names are in lower case because ReadTag lowers a tag's name before the lookup; an entry with a
// capital would not be found.
const tBuiltInTag BuiltInTags[] = {
    {u"if", TagIf},           {u"else", TagElse},         {u"elsif", TagElsif},
    {u"ignore", TagIgnore},   {u"endif", TagEndif},       {u"endignore", TagEndignore},
    {u"emb", TagEmb},         {u"macro", TagMacro},       {u"endmacro", TagEndmacro},
    {u"macropop", TagMacropop}, {u"erasemacro", TagErasemacro}, {u"jump", TagJump},
    {u"call", TagCall},       {u"return", TagReturn},
};

using tBuiltInTagTable = tVEXHashTable<ttstr, vex_int32, tVEXHashFunc<ttstr>, 64>;

tTagKind BuiltInKind(const ttstr &name)
{
    static tBuiltInTagTable table;
    // The initializer of a local static runs once, so the table is filled on the first call and
    // later calls go straight to the lookup.
    static const bool filled = [] {
        for (const tBuiltInTag &tag : BuiltInTags)
            table.Add(ttstr(tag.Name), tag.Kind);
        return true;
    }();
    (void)filled;
    const tBuiltInTagTable::element *e = table.Find(name);
    // A name that is not in the table counts as an ordinary tag, which may still turn out to be a
    // macro.
    return e ? static_cast<tTagKind>(e->GetValue()) : TagOrdinary;
}

// Member names and fixed values, made once.
struct tNames
{
    ttstr TagName{u"tagname"};
    ttstr Eol{u"eol"};
    ttstr Text{u"text"};
    ttstr Storage{u"storage"};
    ttstr Target{u"target"};
    ttstr Exp{u"exp"};
    ttstr Name{u"name"};
    ttstr Cond{u"cond"};
    ttstr Interrupt{u"interrupt"};
    ttstr R{u"r"};
    ttstr True{u"true"};
    ttstr Ch{u"ch"};
};
const tNames &Names()
{
    static const tNames names;
    return names;
}

// Only the pointer is kept. Evaluate turns to it when NYXGetScriptEngine gives null.
tVEX *CommandLineEngine = nullptr;

bool IsSpace(vex_char c)
{
    return c == u' ' || c == u'\t';
}

// Letters A-Z turned to a-z; nothing else changes.
ttstr LowerAscii(const vex_char *p, vex_int32 n)
{
    if (n <= 0)
        return ttstr();
    ttstr s(p, n);
    vex_char *q = s.Independ();
    for (vex_int32 i = 0; i < n; i++)
        if (q[i] >= u'A' && q[i] <= u'Z')
            q[i] = static_cast<vex_char>(q[i] + (u'a' - u'A'));
    return s;
}

tVEXDictionaryNI *DictionaryOf(iVEXDispatch2 *dict)
{
    // Gives null when the object has no dictionary instance or the instance has no owner; clearing
    // and assigning then do nothing.
    tVEXDictionaryNI *ni = VEXGetNativeInstanceOf<tVEXDictionaryNI>(dict, VEXGetDictionaryClassID());
    return ni && ni->GetOwner() ? ni : nullptr;
}

void ClearDictionary(iVEXDispatch2 *dict)
{
    if (tVEXDictionaryNI *ni = DictionaryOf(dict))
        ni->Clear();
}

// target becomes a copy of source's members (emptied first).
void AssignDictionary(iVEXDispatch2 *target, iVEXDispatch2 *source)
{
    // Tested before the target, so a null source throws even when the target is no dictionary.
    if (!source)
        VEXThrowNullAccess();
    if (tVEXDictionaryNI *ni = DictionaryOf(target))
        ni->Assign(source, true);
}

// The whole line must match, case included. "[iscript] " with a trailing space, or a line with a
// leading tab, is read as ordinary text and tags instead.
bool IsScriptStart(const tNYXScenarioCacheItem::tLine &line)
{
    std::u16string_view s(line.Start, static_cast<size_t>(line.Length));
    return s == u"[iscript]" || s == u"[iscript]\\" || s == u"@iscript";
}

// The same exact match, so a script line that merely contains "[endscript]" among other characters
// does not end the block.
bool IsScriptEnd(const tNYXScenarioCacheItem::tLine &line)
{
    std::u16string_view s(line.Start, static_cast<size_t>(line.Length));
    return s == u"[endscript]" || s == u"[endscript]\\" || s == u"@endscript";
}

[[noreturn]] void ThrowInternalError(vex_int line)
{
    NYXThrowExceptionMessage(NYXInternalError, ttstr(u"core/base/NYXROQParser.cpp"), line);
}

// Nesting past the limits: macro bodies read inside one another, calls not yet returned from.
const vex_char MacroTooDeepText[] = u"マクロの入れ子が深すぎます ( %1 段まで )";
const vex_char CallTooDeepText[] = u"call の入れ子が深すぎます ( %1 段まで )";

// A rewritten line keeps at most this much of the text already read before the rewritten tag (more
// than any scenario line needs), so that the cost of a rewrite does not grow with the macros read
// before it on the same line.
constexpr vex_int32 ReadTextKept = 4096;

// Where an item of a scenario stands, as errors name it: "name(line)", the line counted from 1.
ttstr PlaceText(const ttstr &storage, vex_int32 line)
{
    // The stored line index 4 of "a" gives "a(5)".
    return storage + u"(" + ttstr(static_cast<vex_int>(line) + 1) + u")";
}

// Whether the script block is the one compiled from the expression text itself (evaluated texts have
// no name).
bool IsExpressionBlock(tVEXScriptBlock *block, const ttstr &expression)
{
    const vex_char *name = block->GetName();
    const vex_char *text = block->GetScript();
    // An unnamed block with a different text, such as one evaluated from within the expression,
    // does not match and keeps its own position in the error.
    return (!name || !*name) && text && expression == ttstr(text);
}

// Throws the error again with the trace it gathered so far.
template <typename tError>
[[noreturn]] void ThrowWithTrace(tError error, const ttstr &trace)
{
    // The error is held by value in its exact class, so the trace is added to the copy that is
    // thrown and nothing of the class is sliced off.
    if (!trace.IsEmpty())
        error.AppendTrace(trace);
    throw error;
}

// Throws the error of script code run for an expression of the scenario again, of the same class (a
// thrown value stays as it was), with " at " and the place in the scenario after its message. A
// position in the expression's own text would only say "line 1" of that text: the place stands for
// it, and the block is left out.
[[noreturn]] void ThrowAtPlace(const eVEXScriptError &e, const ttstr &place, const ttstr &expression)
{
    tVEXScriptBlock *block = e.GetBlockNoAddRef();
    if (block && IsExpressionBlock(block, expression))
        block = nullptr;
    const vex_int position = block ? e.GetPosition() : 0;
    const ttstr message = e.GetMessage() + u" at " + place;
    // The two specific classes are tried first; what neither cast matches falls through to the
    // plain script error at the end.
    if (const auto *thrown = dynamic_cast<const eVEXScriptException *>(&e))
        ThrowWithTrace(eVEXScriptException(message, block, position, thrown->GetValue()), e.GetTrace());
    if (dynamic_cast<const eVEXCompileError *>(&e))
        ThrowWithTrace(eVEXCompileError(message, block, position), e.GetTrace());
    ThrowWithTrace(eVEXScriptError(message, block, position), e.GetTrace());
}

} // namespace

// No reference is taken, so the engine must outlive the evaluations that use it or be replaced
// with null first. With neither this engine nor a script engine, Evaluate throws an internal
// error.
void NYXSetROQExpressionEngine(tVEX *engine)
{
    CommandLineEngine = engine;
}

// Keeps what the running operation reads alive while script code it calls changes the parser: the
// scenario item, the line buffer's text and the two dictionaries.
class tVEXNI_ROQParser::tOperationGuard
{
public:
    explicit tOperationGuard(const tVEXNI_ROQParser &parser)
        : Scenario(parser.Scenario), Buffer(parser.LineBuffer), Tag(parser.TagDictionary), Macros(parser.Macros)
    {
        if (Scenario)
            Scenario->AddRef();
        if (Tag)
            Tag->AddRef();
        if (Macros)
            Macros->AddRef();
    }
    // Releases the objects recorded at construction, not the parser's present members, which may
    // have been replaced or set to null in between.
    ~tOperationGuard()
    {
        if (Scenario)
            Scenario->Release();
        if (Tag)
            Tag->Release();
        if (Macros)
            Macros->Release();
    }
    // A copied guard would release the same references a second time.
    tOperationGuard(const tOperationGuard &) = delete;
    tOperationGuard &operator=(const tOperationGuard &) = delete;

private:
    tNYXScenarioCacheItem *Scenario;
    ttstr Buffer;
    iVEXDispatch2 *Tag;
    iVEXDispatch2 *Macros;
};

tVEXNI_ROQParser::tVEXNI_ROQParser()
{
    TagDictionary = VEXCreateDictionaryObject();
    if (!TagDictionary)
        ThrowInternalError(__LINE__);
    // A null here is not an error: the code that uses Macros tests it first.
    Macros = VEXCreateDictionaryObject();
}

tVEXNI_ROQParser::~tVEXNI_ROQParser()
{
    // Invalidate may have run already; it leaves null members and an empty argument list, which is
    // why each release below is conditional.
    ClearMacroArgs();
    if (Scenario)
        Scenario->Release();
    if (TagDictionary)
        TagDictionary->Release();
    if (Macros)
        Macros->Release();
}

vex_int32 tVEXNI_ROQParser::Construct(vex_int, tVEXVariant **, iVEXDispatch2 *object)
{
    // A plain pointer without a reference. Invalidate sets it back to null, and the code that
    // calls the owner tests for that.
    Owner = object;
    return VEX_STATUS_OK;
}

void tVEXNI_ROQParser::Invalidate()
{
    // The members are set to null before the releases, so code reached through a release already
    // finds the parser without dictionaries. ReadNextTag checks TagDictionary again after its
    // events for this case.
    iVEXDispatch2 *tag = TagDictionary;
    iVEXDispatch2 *macros = Macros;
    TagDictionary = nullptr;
    Macros = nullptr;
    if (tag)
        tag->Release();
    if (macros)
        macros->Release();
    ClearMacroArgs();
    ReleaseScenario();
    Owner = nullptr;
}

void tVEXNI_ROQParser::Log(const ttstr &line) const
{
    NYXAddLog(line);
}

// The pointer returned is borrowed from LineBuffer or the scenario item and is valid only while
// that text lives, so a caller that may run script code needs a tOperationGuard. A position
// outside the scenario gives an empty text, not a null pointer.
tVEXNI_ROQParser::tText tVEXNI_ROQParser::CurrentText() const
{
    if (LineBufferUsing)
        return {LineBuffer.c_str(), LineBuffer.GetLen()};
    if (Scenario && CurLine >= 0 && CurLine < LineCount)
    {
        const tNYXScenarioCacheItem::tLine &line = Scenario->GetLines()[CurLine];
        return {line.Start, line.Length};
    }
    return {u"", 0};
}

ttstr tVEXNI_ROQParser::GetCurLineStr() const
{
    tText t = CurrentText();
    return t.Len ? ttstr(t.Ptr, t.Len) : ttstr();
}

// --- Position and conditional state ------------------------------------------------------------------

void tVEXNI_ROQParser::ResetPosition()
{
    CurLine = 0;
    CurPos = 0;
    // The old text stays in LineBuffer; this flag alone decides whether it is read.
    LineBufferUsing = false;
    ResetConditionState();
}

void tVEXNI_ROQParser::ReleaseScenario()
{
    // Scenario and LineCount are reset before the release, so the range tests elsewhere fail
    // cleanly from this point on.
    tNYXScenarioCacheItem *scenario = Scenario;
    Scenario = nullptr;
    LineCount = 0;
    if (scenario)
        scenario->Release();
    // LoadScenario compares against this name. Were it kept, loading the same storage again would
    // merely rewind a scenario that is no longer held.
    StorageName.Clear();
    StorageShortName.Clear();
    ResetConditionState();
}

// Runs on each load and jump: open conditions and an unfinished macro recording are dropped, along
// with the macro arguments above MacroArgStackBase. With a base of 1 and a depth of 3, the depth
// goes back to 1, so the arguments that belong to a caller survive.
void tVEXNI_ROQParser::ResetConditionState()
{
    MacroRecording = false;
    // A value of -1 means that text is live; otherwise it is the IfLevel of the block whose branch
    // is being skipped.
    ExcludeLevel = -1;
    ExcludeLevelStack.clear();
    IfLevelExecutedStack.clear();
    IfLevel = 0;
    SetMacroArgDepth(MacroArgStackBase);
}

// An expanded line stands for the scenario line it came from, so leaving it means going on with
// the scenario's next line.
void tVEXNI_ROQParser::NextLine()
{
    CurLine++;
    CurPos = 0;
    LineBufferUsing = false;
}

// A tag line is left as a whole, so no line-end tag follows it. A bracket tag leaves the position
// just past its "]" on the same line.
void tVEXNI_ROQParser::MovePastTag(bool linetag, vex_int32 after)
{
    if (linetag)
        NextLine();
    else
        CurPos = after;
}

// --- Owner events and expressions --------------------------------------------------------------------

vex_int32 tVEXNI_ROQParser::CallOwner(const vex_char *method, tVEXVariant *result, vex_int numparams,
                                      tVEXVariant **params)
{
    // Callers treat this failure like a method that gave no answer: a scenario is then fetched by
    // name and a jump is carried out.
    if (!Owner)
        return VEX_STATUS_FAIL;
    iVEXDispatch2 *owner = Owner;
    // The method may invalidate the parser, which clears Owner, so the object is held by a local
    // reference that tRelease drops even when the call throws.
    owner->AddRef();
    struct tRelease
    {
        iVEXDispatch2 *Object;
        ~tRelease() { Object->Release(); }
    } release{owner};
    return owner->CallMember(0, method, nullptr, result, numparams, params, owner);
}

void tVEXNI_ROQParser::Evaluate(const ttstr &expression, tVEXVariant &result)
{
    result.Clear();
    // the expression may read on with this parser, which moves the place of the item being read
    const ttstr storage = PlaceStorage;
    const vex_int32 line = PlaceLine;
    try
    {
        // The script engine takes precedence over the one given to NYXSetROQExpressionEngine.
        if (NYXGetScriptEngine())
            NYXExecuteExpression(expression, Owner, &result);
        else if (CommandLineEngine)
            CommandLineEngine->EvaluateExpression(expression, &result, Owner);
        else
            ThrowInternalError(__LINE__);
    }
    catch (const eVEXScriptError &e)
    {
        ThrowAtPlace(e, PlaceText(storage, line), expression);
    }
}

void tVEXNI_ROQParser::ClearTagDictionary()
{
    ClearDictionary(TagDictionary);
}

void tVEXNI_ROQParser::SetTagMember(const ttstr &name, const tVEXVariant &value)
{
    // After Invalidate there is no dictionary and the value is dropped without an error. An
    // attribute given twice keeps its last value.
    if (TagDictionary)
        TagDictionary->SetMember(VEX_FLAG_CREATE_MEMBER, name.c_str(), name.GetHint(), &value, TagDictionary);
}

ttstr tVEXNI_ROQParser::TagText(const vex_char *name)
{
    if (!TagDictionary)
        return ttstr();
    tVEXVariant value;
    TagDictionary->GetMember(0, name, nullptr, &value, TagDictionary);
    // A missing member and a void one both come back as an empty text, so callers that require a
    // value handle the two alike.
    return value.Type() == VEX_TYPE_VOID ? ttstr() : ttstr(value);
}

// --- Loading and jumping -----------------------------------------------------------------------------

void tVEXNI_ROQParser::LoadScenario(const ttstr &name)
{
    ResetConditionState();
    // The same name only rewinds: onScenarioLoad is not called and nothing is fetched, though
    // onScenarioLoaded still is.
    if (name == StorageName)
        ResetPosition();
    else
    {
        ReleaseScenario();
        tVEXVariant result;
        tVEXVariant arg(name);
        tVEXVariant *params[] = {&arg};
        vex_int32 status = CallOwner(u"onScenarioLoad", &result, 1, params);
        tNYXScenarioCacheItem *item;
        // A string from the owner is passed on in place of the name, with the second argument
        // true. A failed call or a result of another type falls back to the requested name.
        if (status == VEX_STATUS_OK && result.Type() == VEX_TYPE_STRING)
            item = NYXFetchScenario(ttstr(result), true);
        else
            item = NYXFetchScenario(name, false);
        // the owner's method may have loaded a scenario of its own meanwhile
        if (Scenario)
            Scenario->Release();
        // Scenario takes over the reference that came with the item, so there is no AddRef here
        // and a single Release when it is replaced.
        Scenario = item;
        LineCount = item->GetLineCount();
        ResetPosition();
        // Recorded after the fetch, so a fetch that throws does not leave the new name marked as
        // loaded. It is the requested name even when the owner supplied something else.
        StorageName = name;
        StorageShortName = NYXExtractStorageName(name);
        if (DebugLevel >= 1)
        {
            Log(ttstr(std::u16string(80, u'=').c_str()));
            Log(ttstr(u"Scenario loaded : ") + name);
        }
    }
    if (Owner)
    {
        tVEXVariant arg(StorageName);
        tVEXVariant *params[] = {&arg};
        CallOwner(u"onScenarioLoaded", nullptr, 1, params);
    }
}

void tVEXNI_ROQParser::GoToLabel(const ttstr &label)
{
    // An empty label is not an error: the position stays where it was, which after a load is the
    // first line.
    if (label.IsEmpty())
        return;
    vex_int32 line = -1;
    if (Scenario)
    {
        Scenario->BuildLabelTable();
        line = Scenario->FindLabel(label);
    }
    // Thrown before a position member has changed, so a failed search leaves the parser where it
    // stood. Without a scenario the line is still -1 and the same error results.
    if (line < 0)
        NYXThrowExceptionMessage(NYXROQLabelNotFound, StorageName, label);
    CurLabel = Scenario->GetLineLabel(line);
    const tNYXScenarioCacheItem::tLine &text = Scenario->GetLines()[line];
    // The part after the bar is the page name: "*start|Opening" gives "Opening". It is read up to
    // a null, so the line's text must be terminated.
    const vex_char *bar = std::char_traits<vex_char>::find(text.Start, static_cast<size_t>(text.Length), u'|');
    CurPageName = bar ? ttstr(bar + 1) : ttstr();
    // The position is the label line itself, so SkipNonTextLines reads it next and calls onLabel
    // for a jump just as for running into the label.
    CurLine = line;
    CurPos = 0;
    LineBufferUsing = false;
    if (DebugLevel >= 1)
    {
        std::u16string separator;
        for (int i = 0; i < 40; i++)
            separator += u"- ";
        Log(ttstr(separator.c_str()));
        Log(StorageShortName + u" : jumped to : " + label);
    }
    // Conditions open at the place left do not apply at the target. PopCallStack therefore
    // restores its saved levels after it has called this method.
    ResetConditionState();
}

void tVEXNI_ROQParser::JumpTo(const ttstr &storage, const ttstr &label)
{
    // The storage is loaded first so that the label is looked up in the new scenario. A storage
    // alone starts at its first line, and two empty names do nothing.
    if (!storage.IsEmpty())
        LoadScenario(storage);
    if (!label.IsEmpty())
        GoToLabel(label);
}

void tVEXNI_ROQParser::CallLabel(const ttstr &label)
{
    CheckCallDepth();
    // The place must be saved before GoToLabel overwrites it.
    PushCallStack();
    GoToLabel(label);
}

// --- Macro arguments ---------------------------------------------------------------------------------

void tVEXNI_ROQParser::SetMacroArgDepth(vex_uint32 n)
{
    // the depth never passes the dictionaries held
    while (MacroArgs.size() < n)
    {
        iVEXDispatch2 *dict = VEXCreateDictionaryObject();
        MacroArgs.push_back(dict);
    }
    // Lowering the depth keeps the dictionaries in MacroArgs, and PushMacroArgs later copies over
    // them instead of creating new ones.
    MacroArgStackDepth = n;
}

// The arguments are copied because the caller's TagDictionary is cleared for the next item while
// the macro body is still being read.
void tVEXNI_ROQParser::PushMacroArgs(iVEXDispatch2 *dict)
{
    vex_uint32 i = MacroArgStackDepth;
    if (i > MacroArgs.size())
        ThrowInternalError(__LINE__);
    if (i == MacroArgs.size())
        MacroArgs.push_back(VEXCreateDictionaryObject());
    MacroArgStackDepth = i + 1;
    AssignDictionary(MacroArgs[i], dict);
}

void tVEXNI_ROQParser::PopMacroArgs()
{
    // Each recorded body ends with a macropop, so the stack balances by itself; a macropop met at
    // depth 0 is a syntax error.
    if (MacroArgStackDepth == 0)
        NYXThrowExceptionMessage(NYXROQSyntaxError);
    MacroArgStackDepth--;
}

void tVEXNI_ROQParser::ClearMacroArgs()
{
    std::vector<iVEXDispatch2 *> args;
    // The list is emptied before the releases, so code reached through them does not see
    // dictionaries that are going away.
    args.swap(MacroArgs);
    MacroArgStackDepth = 0;
    for (iVEXDispatch2 *dict : args)
        dict->Release();
}

// The pointer is borrowed. Null means there are no macro arguments: "*" in a tag then copies
// nothing and a "%" value is taken as plain text.
iVEXDispatch2 *tVEXNI_ROQParser::TopMacroArgs() const
{
    if (MacroArgStackDepth == 0 || MacroArgStackDepth > MacroArgs.size())
        return nullptr;
    return MacroArgs[MacroArgStackDepth - 1];
}

// --- Calls and returns -------------------------------------------------------------------------------

void tVEXNI_ROQParser::CheckCallDepth() const
{
    // Tested before a push, so the stack holds at most CallDepthLimit entries and the call after
    // that throws.
    if (CallStack.size() >= CallDepthLimit)
        NYXThrowExceptionMessage(CallTooDeepText, ttstr(static_cast<vex_int>(CallDepthLimit)));
}

void tVEXNI_ROQParser::PushCallStack()
{
    if (DebugLevel >= 2)
        Log(StorageShortName + u" : call stack depth before calling : " +
            ttstr(static_cast<vex_int>(CallStack.size())));
    tCallStackData data;
    vex_int32 labelLine = -1;
    if (Scenario)
    {
        Scenario->BuildLabelTable();
        labelLine = Scenario->GetPrecedingLabelLine(CurLine);
    }
    if (labelLine >= 0)
        data.Label = Scenario->GetLineLabel(labelLine);
    else
        labelLine = 0;
    data.Storage = StorageName;
    data.Offset = CurLine - labelLine;
    if (Scenario && CurLine >= 0 && CurLine < LineCount)
    {
        const tNYXScenarioCacheItem::tLine &line = Scenario->GetLines()[CurLine];
        // PopCallStack compares this text with the line it finds, to notice a scenario that
        // changed meanwhile. It stays empty when the position is past the last line.
        data.OrgLineStr = ttstr(line.Start, line.Length);
    }
    // The called part may expand macros and overwrite LineBuffer, so the half-read line has to be
    // saved with the position.
    data.LineBuffer = LineBuffer;
    data.Pos = CurPos;
    data.LineBufferUsing = LineBufferUsing;
    data.MacroArgStackBase = MacroArgStackBase;
    data.MacroArgStackDepth = MacroArgStackDepth;
    data.ExcludeLevelStack = ExcludeLevelStack;
    data.IfLevelExecutedStack = IfLevelExecutedStack;
    data.ExcludeLevel = ExcludeLevel;
    data.IfLevel = IfLevel;
    data.MacroBodyEnds = MacroBodyEnds;
    CallStack.push_back(std::move(data));
    // Raising the base protects the caller's arguments: a jump inside the called part resets the
    // depth to this value and not below it.
    MacroArgStackBase = MacroArgStackDepth;
}

void tVEXNI_ROQParser::PopCallStack(const ttstr &storage, const ttstr &label)
{
    if (CallStack.empty())
        NYXThrowExceptionMessage(NYXROQCallStackUnderflow);
    // a copy: the events below may change the call stack
    const tCallStackData d = CallStack.back();
    // The base is raised for a moment because the load and the jump below reset the depth to it.
    // With a saved base of 0 and depth of 2, it is 2 during the move, so both argument sets
    // survive, and then 0 again.
    MacroArgStackBase = d.MacroArgStackDepth;
    SetMacroArgDepth(d.MacroArgStackDepth);
    // An explicit target replaces the saved place, and the saved line and condition levels are
    // then not restored.
    if (!storage.IsEmpty() || !label.IsEmpty())
        JumpTo(storage, label);
    else
    {
        LoadScenario(d.Storage);
        if (!d.Label.IsEmpty())
            GoToLabel(d.Label);
        vex_int64 line = static_cast<vex_int64>(CurLine) + d.Offset;
        // A line equal to LineCount is allowed: a call in a tag line at the very end saves the
        // position after it.
        if (line < 0 || line > LineCount)
            NYXThrowExceptionMessage(NYXROQReturnLostSync);
        CurLine = static_cast<vex_int32>(line);
        ttstr current;
        if (CurLine < LineCount)
        {
            const tNYXScenarioCacheItem::tLine &text = Scenario->GetLines()[CurLine];
            current = ttstr(text.Start, text.Length);
            // The right line number is not enough: if the text differs, the saved column would
            // point into something else.
            if (d.OrgLineStr != current)
                NYXThrowExceptionMessage(NYXROQReturnLostSync);
        }
        // the saved position must lie within the text it is read from
        const ttstr &text = d.LineBufferUsing ? d.LineBuffer : current;
        if (d.Pos < 0 || d.Pos > text.GetLen())
            NYXThrowExceptionMessage(NYXROQReturnLostSync);
        if (d.LineBufferUsing)
        {
            LineBuffer = d.LineBuffer;
            LineBufferUsing = true;
            // These distances are measured from the end of the restored LineBuffer and have a
            // meaning only together with it.
            MacroBodyEnds = d.MacroBodyEnds;
        }
        else if (CurLine < LineCount)
            LineBufferUsing = false;
        CurPos = d.Pos;
        // Must follow LoadScenario and GoToLabel, which both clear the condition state.
        ExcludeLevelStack = d.ExcludeLevelStack;
        ExcludeLevel = d.ExcludeLevel;
        IfLevelExecutedStack = d.IfLevelExecutedStack;
        IfLevel = d.IfLevel;
        if (DebugLevel >= 1)
            Log(StorageShortName + u" : returned to : " + (d.Label.IsEmpty() ? ttstr(u"(start)") : d.Label) +
                u" line offset " + ttstr(static_cast<vex_int>(d.Offset)));
    }
    MacroArgStackBase = d.MacroArgStackBase;
    // The entry stays on the stack until the move has succeeded. The test is needed because owner
    // events during the move may have cleared the stack.
    if (!CallStack.empty())
        CallStack.pop_back();
    if (Owner)
        CallOwner(u"onAfterReturn", nullptr, 0, nullptr);
    if (DebugLevel >= 2)
        Log(StorageShortName + u" : call stack depth after returning : " +
            ttstr(static_cast<vex_int>(CallStack.size())));
}

void tVEXNI_ROQParser::ClearCallStack()
{
    // The dictionaries stay in MacroArgs for reuse; with a depth of 0 none of them counts as
    // current.
    CallStack.clear();
    MacroArgStackBase = 0;
    MacroArgStackDepth = 0;
}

void tVEXNI_ROQParser::Clear()
{
    NYXClearScenarioCache();
    ReleaseScenario();
    // Comes after ReleaseScenario, whose reset may still add dictionaries to reach
    // MacroArgStackBase.
    ClearMacroArgs();
    ClearCallStack();
}

// --- Copying -----------------------------------------------------------------------------------------

void tVEXNI_ROQParser::Assign(const tVEXNI_ROQParser &other)
{
    // Assigning to itself would clear the macro arguments before they could be copied.
    if (&other == this)
        return;
    tOperationGuard keep(other);
    // The macros are copied, not shared, so a macro defined later in one parser does not appear in
    // the other.
    if (Macros && other.Macros)
        AssignDictionary(Macros, other.Macros);
    ClearMacroArgs();
    vex_uint32 depth = std::min<vex_uint32>(other.MacroArgStackDepth, static_cast<vex_uint32>(other.MacroArgs.size()));
    for (vex_uint32 i = 0; i < depth; i++)
    {
        iVEXDispatch2 *dict = VEXCreateDictionaryObject();
        MacroArgs.push_back(dict);
        AssignDictionary(dict, other.MacroArgs[i]);
    }
    MacroArgStackDepth = depth;
    // a base above the depth (arguments popped below it) is kept: setting the depth to it later
    // adds empty dictionaries
    MacroArgStackBase = other.MacroArgStackBase;
    CallStack = other.CallStack;
    StorageName = other.StorageName;
    StorageShortName = other.StorageShortName;
    if (other.Scenario != Scenario)
    {
        if (Scenario)
            Scenario->Release();
        // The scenario item, unlike the dictionaries, is shared, and this parser takes a reference
        // of its own.
        Scenario = other.Scenario;
        if (Scenario)
            Scenario->AddRef();
    }
    // The reading state is copied by value. Owner, TagDictionary and a pending Interrupted are not
    // taken over.
    LineCount = other.LineCount;
    CurLine = other.CurLine;
    CurPos = other.CurPos;
    LineBuffer = other.LineBuffer;
    LineBufferUsing = other.LineBufferUsing;
    CurLabel = other.CurLabel;
    CurPageName = other.CurPageName;
    DebugLevel = other.DebugLevel;
    IgnoreCR = other.IgnoreCR;
    MacroRecording = other.MacroRecording;
    RecordedMacroBody = other.RecordedMacroBody;
    RecordedMacroName = other.RecordedMacroName;
    ExcludeLevel = other.ExcludeLevel;
    IfLevel = other.IfLevel;
    ExcludeLevelStack = other.ExcludeLevelStack;
    IfLevelExecutedStack = other.IfLevelExecutedStack;
    MacroBodyEnds = other.MacroBodyEnds;
}

// --- Reading -----------------------------------------------------------------------------------------

bool tVEXNI_ROQParser::SkipNonTextLines()
{
    if (Scenario)
        Scenario->BuildLabelTable();
    CurPos = 0;
    // Tested on each turn because onLabel and onScript may have jumped or dropped the scenario.
    while (Scenario && CurLine >= 0 && CurLine < LineCount)
    {
        // Errors should name the line being looked at, not the one where this pass of the reader
        // began.
        PlaceLine = CurLine;
        const tNYXScenarioCacheItem::tLine &line = Scenario->GetLines()[CurLine];
        vex_char first = line.Length ? line.Start[0] : 0;
        if (first == u';')
            CurLine++;
        else if (first == u'*')
        {
            if (MacroRecording)
                NYXThrowExceptionMessage(NYXLabelOrScriptInMacro);
            CurLabel = Scenario->GetLineLabel(CurLine);
            const vex_char *bar = std::char_traits<vex_char>::find(line.Start, static_cast<size_t>(line.Length), u'|');
            CurPageName = bar ? ttstr(bar + 1) : ttstr();
            // Advanced before the event, so that a jump made by onLabel is not moved on by one
            // line afterwards.
            CurLine++;
            if (Owner)
            {
                tVEXVariant name(CurLabel);
                tVEXVariant page;
                // Without a bar the page stays void, which lets the owner tell "*a" from "*a|",
                // where it is an empty text.
                if (bar)
                    page = CurPageName;
                tVEXVariant *params[] = {&name, &page};
                CallOwner(u"onLabel", nullptr, 2, params);
            }
        }
        else if (IsScriptStart(line))
        {
            if (MacroRecording)
                NYXThrowExceptionMessage(NYXLabelOrScriptInMacro);
            std::u16string script;
            const vex_int32 first = CurLine + 1;
            for (CurLine++;; CurLine++)
            {
                // PlaceLine still points at the opening line, so the error for an unclosed block
                // names where it began. It is thrown in skipped text as well.
                if (CurLine >= LineCount)
                    NYXThrowExceptionMessage(NYXROQInlineScriptNotEnd);
                const tNYXScenarioCacheItem::tLine &l = Scenario->GetLines()[CurLine];
                if (IsScriptEnd(l))
                    break;
                // In a skipped branch the block's lines are still consumed as a unit, so script
                // code is not mistaken for tags, but nothing is collected or run.
                if (ExcludeLevel == -1)
                {
                    script.append(l.Start, static_cast<size_t>(l.Length));
                    script += u"\r\n";
                }
            }
            CurLine++;
            if (ExcludeLevel == -1 && Owner)
            {
                tVEXVariant text(ttstr(script.c_str()));
                tVEXVariant name(StorageShortName);
                // The zero-based index of the first script line: an opening line at index 9 passes
                // 10.
                tVEXVariant line0(static_cast<vex_int32>(first));
                tVEXVariant *params[] = {&text, &name, &line0};
                CallOwner(u"onScript", nullptr, 3, params);
            }
        }
        else
            break;
    }
    CurPos = 0;
    // Returning false tells the reader that the end was reached, or that an event left no readable
    // position.
    if (!Scenario || CurLine < 0 || CurLine >= LineCount)
        return false;
    LineBufferUsing = false;
    if (DebugLevel >= 2)
        Log(StorageShortName + u" : " + GetCurLineStr());
    return true;
}

// The caller receives a reference of its own, but the object is the parser's single tag
// dictionary, which is cleared on the next read; its members must be used before then. Null means
// that there is no tag to deliver.
iVEXDispatch2 *tVEXNI_ROQParser::GetNextTag()
{
    try
    {
        return ReadNextTag();
    }
    catch (const eVEXError &e)
    {
        // the parser's own errors, those of the storages it reads and of the values it reads as text
        // name the place in the scenario; errors of script code have had it added where the parser ran
        // the code for an expression, or carry their own place
        const bool conversion = typeid(e) == typeid(eVEXVariantError);
        // The exact type is compared because derived errors are caught here too; a bare throw
        // passes them on with their class and contents untouched.
        if (!conversion && typeid(e) != typeid(eVEXError))
            throw;
        // PlaceStorage and PlaceLine were recorded when the item was begun; the current position
        // may already have moved on.
        const ttstr message = e.GetMessage() + u" at " + PlaceText(PlaceStorage, PlaceLine);
        if (conversion)
            throw eVEXVariantError(message);
        throw eVEXError(message);
    }
}

iVEXDispatch2 *tVEXNI_ROQParser::ReadNextTag()
{
    if (!Scenario || CurLine >= LineCount || CurLine < 0)
        return nullptr;
    const tNames &names = Names();
    vex_uint32 passes = 0;
    for (;;)
    {
        // A scenario that keeps jumping without producing a tag would hold this loop. A nonzero
        // PassLimit ends it with null after that many turns; zero means no limit.
        if (!TagDictionary || (PassLimit && ++passes > PassLimit))
            return nullptr;
        tOperationGuard keep(*this);
        PlaceStorage = StorageName;
        PlaceLine = CurLine;
        // Cleared on each turn, since skipped or expanded tags leave attributes behind that must
        // not show up in the next one.
        ClearTagDictionary();
        // Delivered once and without moving the position, so the next call goes on with the same
        // item.
        if (Interrupted)
        {
            SetTagMember(names.TagName, names.Interrupt);
            Interrupted = false;
            TagDictionary->AddRef();
            return TagDictionary;
        }
        if (!Scenario || CurLine < 0 || CurLine >= LineCount)
            return nullptr;
        // Labels, comments and script blocks are recognized only at the start of a scenario line.
        // A macro body that begins with ";" is read from LineBuffer and stays text.
        if (!LineBufferUsing && CurPos == 0 && !SkipNonTextLines())
            return nullptr;
        // owner events above may have moved the parser: read only within the current text
        if (!TagDictionary || (!LineBufferUsing && (!Scenario || CurLine < 0 || CurLine >= LineCount)))
            return nullptr;
        // The events above may have replaced what the first guard holds, so the text about to be
        // read needs a guard of its own.
        tOperationGuard keepText(*this);
        const tText t = CurrentText();
        if (CurPos < 0 || CurPos > t.Len)
            CurPos = t.Len;
        const vex_int32 pos = CurPos;
        if (!IgnoreCR)
        {
            // A backslash as the last character suppresses the line end, and so does a "[p]" just
            // before it. In "Hello[p]", with length 8, the second test applies at position 8,
            // after the p tag itself has been delivered, and looks at characters 5 to 7.
            bool backslash = pos == t.Len - 1 && t.Ptr[pos] == u'\\';
            bool page = pos == t.Len && pos >= 3 && t.Ptr[pos - 3] == u'[' && t.Ptr[pos - 2] == u'p' &&
                        t.Ptr[pos - 1] == u']';
            if (backslash || page)
            {
                NextLine();
                continue;
            }
            if (pos >= t.Len)
            {
                SetTagMember(names.TagName, names.R);
                SetTagMember(names.Eol, names.True);
                // A recorded body is one continuous text, so the line end is written as a tag that
                // gives the same result when the macro is expanded.
                if (MacroRecording)
                    RecordedMacroBody += u"[r eol=true]";
                NextLine();
                if (!MacroRecording && ExcludeLevel == -1)
                {
                    TagDictionary->AddRef();
                    return TagDictionary;
                }
                continue;
            }
        }
        // Only a scenario line's first character can start a tag line; an "@" in expanded text is
        // an ordinary character.
        const bool lineTag = !LineBufferUsing && pos == 0 && t.Len > 0 && t.Ptr[0] == u'@';
        // "[[" is not a tag: it falls through to the character branch, which delivers one "[" and
        // moves on by two.
        if (lineTag || (pos < t.Len && t.Ptr[pos] == u'[' && !(pos + 1 < t.Len && t.Ptr[pos + 1] == u'[')))
        {
            switch (ReadTag(lineTag, pos))
            {
            case 1:
                if (!TagDictionary)
                    return nullptr;
                TagDictionary->AddRef();
                return TagDictionary;
            case 2:
                // after a jump, call or return: from the end-of-scenario test on
                if (!Scenario || CurLine < 0 || CurLine >= LineCount)
                    return nullptr;
                break;
            default:
                break;
            }
            continue;
        }
        // Reached only with IgnoreCR set, where a line end produces no tag.
        if (pos >= t.Len)
        {
            NextLine();
            continue;
        }
        const vex_char c = t.Ptr[pos];
        if (c == u'\t')
        {
            CurPos++;
            continue;
        }
        // A newline within the text, such as one brought in by an emb value, becomes a line-end
        // tag without the eol member.
        if (c == u'\n')
        {
            SetTagMember(names.TagName, names.R);
            if (MacroRecording)
                RecordedMacroBody += u"[r]";
        }
        else
        {
            SetTagMember(names.TagName, names.Ch);
            SetTagMember(names.Text, ttstr(c));
            if (MacroRecording)
            {
                // The bracket was read from a doubled pair and must be doubled again, or the
                // expanded macro would take it for the start of a tag.
                if (c == u'[')
                    RecordedMacroBody += u"[[";
                else
                    RecordedMacroBody += c;
            }
        }
        CurPos += c == u'[' ? 2 : 1;
        // While recording or skipping, the character has been consumed but is not delivered, and
        // the loop goes on.
        if (!MacroRecording && ExcludeLevel == -1)
        {
            TagDictionary->AddRef();
            return TagDictionary;
        }
    }
}

void tVEXNI_ROQParser::CopyMacroArgsIntoTag(const ttstr &tagname)
{
    iVEXDispatch2 *top = TopMacroArgs();
    if (!top || !TagDictionary)
        return;
    // The assignment empties the tag first, so tagname has to be set again, and attributes written
    // before the "*" give way to the macro's arguments. Those written after it override them.
    AssignDictionary(TagDictionary, top);
    SetTagMember(Names().TagName, tagname);
}

void tVEXNI_ROQParser::EvaluateValue(const std::u16string &value, bool expression, bool macroarg)
{
    const ttstr text = value.empty() ? ttstr() : ttstr(value.c_str(), static_cast<int>(value.size()));
    if (expression)
    {
        tVEXVariant result;
        Evaluate(text, result);
        // A void result leaves the attribute void; other results become text, so the number 3 is
        // stored as "3". An expression mark wins over a macro argument mark when both are set.
        if (result.Type() == VEX_TYPE_VOID)
            AttributeValue.Clear();
        else
            AttributeValue = ttstr(result);
        return;
    }
    if (macroarg)
    {
        iVEXDispatch2 *top = TopMacroArgs();
        if (!top)
        {
            AttributeValue = text;
            return;
        }
        // "%size|24" looks up the argument size and falls back to the text 24 when it is void.
        // Without a bar, a missing argument makes the attribute void. A value that is found is
        // passed on without conversion to text.
        size_t bar = value.find(u'|');
        ttstr name = bar == std::u16string::npos ? text : ttstr(value.c_str(), static_cast<int>(bar));
        tVEXVariant found;
        top->GetMember(0, name.c_str(), name.GetHint(), &found, top);
        if (found.Type() == VEX_TYPE_VOID && bar != std::u16string::npos)
            AttributeValue = ttstr(value.c_str() + bar + 1);
        else
            AttributeValue = found;
        return;
    }
    AttributeValue = text;
}

void tVEXNI_ROQParser::ReplaceLine(const tText &text, vex_int32 tagstart, vex_int32 restpos, const ttstr &insert,
                                   bool linetag)
{
    // A fresh expansion starts from a scenario line, so the ends recorded for an earlier buffer no
    // longer apply.
    if (!LineBufferUsing)
        MacroBodyEnds.clear();
    // With tagstart at 5000, 904 characters are dropped and the new position is 4096. Some text
    // before the tag has to remain because the "[p]" test looks back three characters.
    const vex_int32 dropped = tagstart > ReadTextKept ? tagstart - ReadTextKept : 0;
    // The new line is built separately because text may point into LineBuffer, which is replaced
    // only below.
    std::u16string line(text.Ptr + dropped, static_cast<size_t>(tagstart - dropped));
    line.append(insert.c_str(), static_cast<size_t>(insert.GetLen()));
    if (restpos < text.Len)
        line.append(text.Ptr + restpos, static_cast<size_t>(text.Len - restpos));
    // A tag line makes no line end of its own; the backslash stops one from being delivered after
    // the inserted text.
    if (linetag && !IgnoreCR)
        line += u'\\';
    LineBuffer = line.empty() ? ttstr() : ttstr(line.c_str(), static_cast<int>(line.size()));
    LineBufferUsing = true;
    // The position is the start of the inserted text, so it is parsed next, tags and all.
    CurPos = tagstart - dropped;
}

// Returns 0 to read on, 1 when TagDictionary holds a tag to deliver, and 2 when a jump, call or
// return has set the position. Recording is handled before conditions and control tags, so an if
// inside a macro definition is stored and not acted on.
int tVEXNI_ROQParser::ReadTag(bool linetag, vex_int32 tagstart)
{
    const tNames &names = Names();
    const tText t = CurrentText();
    const vex_char *s = t.Ptr;
    const vex_int32 len = t.Len;
    vex_int32 pos = tagstart + 1;
    auto fail = [&](vex_int32 at) {
        CurPos = at;
        NYXThrowExceptionMessage(NYXROQSyntaxError);
    };
    auto skipSpace = [&] {
        while (pos < len && IsSpace(s[pos]))
            pos++;
    };
    // In a tag line "]" is an ordinary character, and only the end of the line closes the tag.
    auto closes = [&](vex_char c) { return !linetag && c == u']'; };
    if (pos >= len)
        fail(pos);
    skipSpace();
    if (pos >= len)
        fail(pos);
    const vex_int32 nameStart = pos;
    while (pos < len && !IsSpace(s[pos]) && !closes(s[pos]))
        pos++;
    if (pos == nameStart)
        fail(pos);
    const ttstr tagname = LowerAscii(s + nameStart, pos - nameStart);
    SetTagMember(names.TagName, tagname);
    // With ProcessSpecialTags off, names such as if and jump are delivered like other tags, while
    // defined macros are still expanded.
    const tTagKind kind = ProcessSpecialTags ? BuiltInKind(tagname) : TagOrdinary;
    bool condition = true;

    std::u16string value;
    for (;;)
    {
        skipSpace();
        if (linetag ? pos >= len : (pos < len && s[pos] == u']'))
            break;
        if (pos >= len)
            fail(pos);
        if (s[pos] == u'*')
        {
            // While recording, the "*" is kept as part of the body and takes effect when the macro
            // is expanded.
            if (!MacroRecording)
                CopyMacroArgsIntoTag(tagname);
            pos++;
            skipSpace();
            continue;
        }
        const vex_int32 attrStart = pos;
        while (pos < len && !IsSpace(s[pos]) && s[pos] != u'=' && !closes(s[pos]))
            pos++;
        const ttstr attrname = LowerAscii(s + attrStart, pos - attrStart);
        skipSpace();
        bool expression = false;
        bool macroarg = false;
        const bool hasValue = pos < len && s[pos] == u'=';
        value.clear();
        if (hasValue)
        {
            pos++;
            if (pos >= len)
                fail(pos);
            skipSpace();
            if (pos >= len)
                fail(pos);
            // The mark may stand before the quote or just inside it: &"f.x" and "&f.x" mean the
            // same. The second form is found once the value has been read.
            if (s[pos] == u'&')
                expression = true, pos++;
            else if (s[pos] == u'%')
                macroarg = true, pos++;
            // the value as written (backquotes kept), without its quotes
            vex_char quote = 0;
            if (pos < len && (s[pos] == u'"' || s[pos] == u'\''))
                quote = s[pos++];
            for (;;)
            {
                if (pos >= len)
                {
                    // In a tag line the end of the line also ends a value, even a quoted one
                    // without its closing quote.
                    if (!linetag)
                        fail(pos);
                    break;
                }
                const vex_char c = s[pos];
                if (c == u'`')
                {
                    // A backquote takes the next character literally, so one at the very end has
                    // nothing to apply to.
                    if (pos + 1 >= len)
                        fail(pos);
                    value += c;
                    value += s[pos + 1];
                    pos += 2;
                    continue;
                }
                // A quoted value ends only at the same quote and may contain spaces and "]"; an
                // unquoted one ends at the first space or closing bracket.
                if (quote ? c == quote : (IsSpace(c) || closes(c)))
                {
                    if (quote)
                        pos++;
                    break;
                }
                value += c;
                pos++;
            }
            // The marks are tested before the backquotes are removed, so "`&x" gives the text "&x"
            // and not an expression.
            size_t k = 0;
            if (k < value.size() && value[k] == u'&' && !expression)
                expression = true, k++;
            if (k < value.size() && value[k] == u'%' && !macroarg)
                macroarg = true, k++;
            std::u16string plain;
            plain.reserve(value.size() - k);
            for (; k < value.size(); k++)
            {
                if (value[k] == u'`' && k + 1 < value.size())
                    k++;
                plain += value[k];
            }
            value.swap(plain);
        }
        // Attributes of recorded or skipped tags are not evaluated, since their expressions could
        // have side effects. An elsif is the exception: its exp decides whether skipping ends.
        if ((!MacroRecording && ExcludeLevel == -1) || kind == TagElsif)
        {
            if (hasValue)
                EvaluateValue(value, expression, macroarg);
            else
                AttributeValue = names.True;
            // cond is used here and not stored in the tag. Its value is itself an expression, so
            // cond=&x evaluates x and then the text that x gave.
            if (attrname == names.Cond)
            {
                tVEXVariant truth;
                Evaluate(ttstr(AttributeValue), truth);
                condition = static_cast<bool>(truth);
            }
            else
                SetTagMember(attrname, AttributeValue);
        }
    }

    // the tag's end: past "]" in a bracket tag, the end of the line in a tag line
    const vex_int32 after = linetag ? len : pos + 1;
    CurPos = pos;
    auto movePast = [&] { MovePastTag(linetag, after); };
    if (MacroRecording)
    {
        // The first live endmacro ends the recording; other tags, including a further macro tag,
        // are stored as text.
        if (kind == TagEndmacro && condition && ExcludeLevel == -1)
        {
            MacroRecording = false;
            if (DebugLevel >= 2)
                Log(ttstr(u"macro : ") + RecordedMacroName + u" : " + ttstr(RecordedMacroBody.c_str()));
            // Expansion pushes the tag's attributes as arguments, and this closing tag takes them
            // off again once the body has been read: "Hi" is stored as "Hi[macropop]".
            RecordedMacroBody += u"[macropop]";
            tVEXVariant body(ttstr(RecordedMacroBody.c_str()));
            RecordedMacroBody.clear();
            if (Macros)
                Macros->SetMember(VEX_FLAG_CREATE_MEMBER, RecordedMacroName.c_str(), RecordedMacroName.GetHint(),
                                  &body, Macros);
        }
        else if (linetag)
        {
            // "@wait time=5" is stored as "[wait time=5]", because an "@" within an expanded line
            // would not start a tag.
            RecordedMacroBody += u'[';
            RecordedMacroBody.append(s + 1, static_cast<size_t>(len - 1));
            RecordedMacroBody += u']';
        }
        else
            RecordedMacroBody.append(s + tagstart, static_cast<size_t>(after - tagstart));
        movePast();
        return 0;
    }

    // Handled before live is worked out, so these tags count even in skipped text and whatever
    // their cond says. That keeps the stacks and IfLevel paired.
    if (kind >= TagIf && kind <= TagEndignore)
    {
        switch (kind)
        {
        case TagIf:
        case TagIgnore:
            IfLevel++;
            IfLevelExecutedStack.push_back(false);
            ExcludeLevelStack.push_back(ExcludeLevel);
            // In skipped text the level still rises but ExcludeLevel stays. If the outer if is
            // false, both are 1; an inner if makes IfLevel 2, so its else does not match and stays
            // skipped. Its endif brings the level back to 1, and the outer else then matches and
            // is taken.
            if (ExcludeLevel == -1)
            {
                const ttstr exp = TagText(names.Exp.c_str());
                if (exp.IsEmpty())
                    NYXThrowExceptionMessage(NYXROQSyntaxError);
                tVEXVariant truth;
                Evaluate(exp, truth);
                // An if is taken when its expression is true, an ignore when it is false.
                bool taken = static_cast<bool>(truth) != (kind == TagIgnore);
                // The expression may have jumped with this parser and emptied the stack.
                if (!IfLevelExecutedStack.empty())
                    IfLevelExecutedStack.back() = taken;
                if (!taken)
                    ExcludeLevel = IfLevel;
            }
            break;
        case TagElsif:
        case TagElse:
            // An else or elsif outside a block has no effect.
            if (IfLevelExecutedStack.empty())
                break;
            // An earlier branch has run, so the rest of the block is skipped and an elsif here
            // does not have its condition tested.
            if (IfLevelExecutedStack.back())
                ExcludeLevel = IfLevel;
            else if (IfLevel == ExcludeLevel)
            {
                bool taken = true;
                if (kind == TagElsif)
                {
                    const ttstr exp = TagText(names.Exp.c_str());
                    if (exp.IsEmpty())
                        NYXThrowExceptionMessage(NYXROQSyntaxError);
                    tVEXVariant truth;
                    Evaluate(exp, truth);
                    taken = static_cast<bool>(truth);
                }
                if (taken && !IfLevelExecutedStack.empty())
                {
                    IfLevelExecutedStack.back() = true;
                    // The levels are equal only when this very block began the skipping, so the
                    // surrounding text is live and -1 is the right value.
                    ExcludeLevel = -1;
                }
            }
            break;
        default: // endif, endignore
            if (!ExcludeLevelStack.empty())
            {
                // Restores what applied outside the block, so an endif within skipped text does
                // not end the skipping. With empty stacks an extra endif changes nothing.
                ExcludeLevel = ExcludeLevelStack.back();
                ExcludeLevelStack.pop_back();
            }
            if (!IfLevelExecutedStack.empty())
                IfLevelExecutedStack.pop_back();
            if (IfLevel > 0)
                IfLevel--;
            break;
        }
        movePast();
        return 0;
    }

    // A false cond skips the tag altogether, whether it is ordinary, a control tag or a macro.
    const bool live = condition && ExcludeLevel == -1;
    if (!live)
    {
        movePast();
        return 0;
    }
    if (kind != TagOrdinary)
        return FinishControlTag(kind, linetag, tagstart, after, t);

    // Built-in kinds have been dealt with above, so a macro of the same name does not replace
    // them. Both the stored name and the tag's name are in lower case, so case does not matter in
    // a call.
    if (Macros)
    {
        tVEXVariant body;
        Macros->GetMember(0, tagname.c_str(), tagname.GetHint(), &body, Macros);
        if (body.Type() != VEX_TYPE_VOID)
        {
            // the bodies whose end lies before this tag have been read
            while (LineBufferUsing && !MacroBodyEnds.empty() && tagstart >= len - MacroBodyEnds.back())
                MacroBodyEnds.pop_back();
            // The entries left are the bodies this tag lies inside, so the limit stops a macro
            // that keeps expanding itself but not a long row of macros on one line.
            if (LineBufferUsing && MacroBodyEnds.size() >= MacroDepthLimit)
                NYXThrowExceptionMessage(MacroTooDeepText, ttstr(static_cast<vex_int>(MacroDepthLimit)));
            const ttstr text(body);
            ReplaceLine(t, tagstart, after, text, linetag);
            // The distance from the body's end to the line's end, which stays valid when the front
            // of the line is rewritten or trimmed. For "a[m]bc" with the 12-character body
            // "xy[macropop]", the new line has 15 characters and the position is 1, giving 15 - 1
            // - 12 = 2; a tag at index 13 or later lies outside the body.
            MacroBodyEnds.push_back(LineBuffer.GetLen() - CurPos - text.GetLen());
            PushMacroArgs(TagDictionary);
            return 0;
        }
    }
    movePast();
    return 1;
}

// Called for live tags only, with the same return values as ReadTag. Each case must move the
// position or rewrite the line, or the same tag would be read again.
int tVEXNI_ROQParser::FinishControlTag(vex_int32 kind, bool linetag, vex_int32 tagstart, vex_int32 after,
                                       const tText &text)
{
    const tNames &names = Names();
    auto movePast = [&] { MovePastTag(linetag, after); };
    switch (kind)
    {
    case TagEmb:
    {
        const ttstr exp = TagText(names.Exp.c_str());
        if (exp.IsEmpty())
            NYXThrowExceptionMessage(NYXROQSyntaxError);
        tVEXVariant result;
        Evaluate(exp, result);
        const ttstr value(result);
        // Brackets in the value are doubled so that it is shown as text and not parsed as tags:
        // "a[b" is inserted as "a[[b".
        std::u16string doubled;
        for (vex_int i = 0; i < value.GetLen(); i++)
        {
            doubled += value[i];
            if (value[i] == u'[')
                doubled += u'[';
        }
        ReplaceLine(text, tagstart, after, ttstr(doubled.c_str()), linetag);
        return 0;
    }
    case TagMacro:
    {
        const ttstr name = TagText(names.Name.c_str());
        if (name.IsEmpty())
            NYXThrowExceptionMessage(NYXROQSyntaxError);
        // Lowered to match the tag names that ReadTag looks up.
        RecordedMacroName = LowerAscii(name.c_str(), name.GetLen());
        MacroRecording = true;
        RecordedMacroBody.clear();
        movePast();
        return 0;
    }
    case TagEndmacro:
        // not recording
        NYXThrowExceptionMessage(NYXROQSyntaxError);
    case TagMacropop:
        PopMacroArgs();
        movePast();
        return 0;
    case TagErasemacro:
    {
        const ttstr name = TagText(names.Name.c_str());
        // Erasing a name that is not defined is an error that names it, not a silent no-op.
        if (!Macros || VEXStatusFailed(Macros->RemoveMember(0, name.c_str(), name.GetHint(), Macros)))
            NYXThrowExceptionMessage(NYXUnknownMacroName, name);
        movePast();
        return 0;
    }
    default: // jump, call, return
    {
        // Both values are read before the owner's event, which may use the parser and change the
        // tag dictionary.
        const ttstr storage = TagText(names.Storage.c_str());
        const ttstr target = TagText(names.Target.c_str());
        bool perform = true;
        if (Owner && TagDictionary)
        {
            const vex_char *method = kind == TagJump ? u"onJump" : kind == TagCall ? u"onCall" : u"onReturn";
            tVEXVariant result;
            tVEXVariant arg(TagDictionary, TagDictionary);
            tVEXVariant *params[] = {&arg};
            // The owner can refuse the move by returning a false value. When the method is missing
            // or fails, the move is carried out.
            if (CallOwner(method, &result, 1, params) == VEX_STATUS_OK)
                perform = static_cast<bool>(result);
        }
        if (!perform)
        {
            movePast();
            return 0;
        }
        if (kind == TagJump)
        {
            // JumpTo would do nothing with two empty names, and the position would stay on this
            // tag for good.
            if (storage.IsEmpty() && target.IsEmpty())
                movePast();
            else
                JumpTo(storage, target);
        }
        else if (kind == TagCall)
        {
            CheckCallDepth();
            // The position must be past the tag before it is saved, or the return would run the
            // same call again. The depth is tested first, so a refused call leaves the position
            // unchanged.
            movePast();
            PushCallStack();
            JumpTo(storage, target);
        }
        else
            PopCallStack(storage, target);
        // The new position may lie past the last line, so the reader tests for the end of the
        // scenario before going on.
        return 2;
    }
    }
}
