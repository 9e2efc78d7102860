// The reading state of a ROQParser as plain script values (dictionaries, arrays, strings, integers)
// and back: what a game keeps in its saved data to resume a scenario.
#include "NYXMessages.h"
#include "NYXROQParser.h"
#include "VEXArray.h"
#include "VEXDictionary.h"

namespace {

// Lower case matters: NYXROQTextToIntStack subtracts 87 from anything above '9', which is right
// for 'a' (97 gives 10) but not for 'A'.
const char HexDigits[] = "0123456789abcdef";

void Set(iVEXDispatch2 *obj, const vex_char *name, const tVEXVariant &value)
{
    obj->SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &value, obj);
}

// The object is its own context in the closure. The stored value holds its own reference, so
// StoreState can let its tReleaser drop the creation reference afterwards.
void SetObject(iVEXDispatch2 *obj, const vex_char *name, iVEXDispatch2 *value)
{
    Set(obj, name, tVEXVariant(value, value));
}

void SetAt(iVEXDispatch2 *array, vex_int index, iVEXDispatch2 *value)
{
    tVEXVariant v(value, value);
    array->SetMemberByIndex(VEX_FLAG_CREATE_MEMBER, index, &v, array);
}

// A member; void when absent.
tVEXVariant Get(iVEXDispatch2 *obj, const vex_char *name)
{
    tVEXVariant value;
    obj->GetMember(0, name, nullptr, &value, obj);
    return value;
}

// A value taken as an object: another type raises the conversion error, a null object the
// null-access error. The value keeps the object alive.
iVEXDispatch2 *ObjectOf(const tVEXVariant &value)
{
    if (value.Type() != VEX_TYPE_OBJECT)
        VEXThrowVariantConvertError(value, VEX_TYPE_OBJECT);
    iVEXDispatch2 *obj = value.AsObjectNoAddRef();
    if (!obj)
        VEXThrowNullAccess();
    return obj;
}

// Goes through the script member "count", so the number comes from the data and can be negative;
// RestoreState checks for that where macro arguments are concerned.
vex_int ElementCount(iVEXDispatch2 *array)
{
    return static_cast<vex_int>(Get(array, u"count").AsInteger());
}

tVEXVariant ElementAt(iVEXDispatch2 *array, vex_int index)
{
    tVEXVariant value;
    array->GetMemberByIndex(0, index, &value, array);
    return value;
}

// Does nothing when target is no native dictionary or its native instance has no owner, so a
// caller gets no sign that the copy was skipped.
void Copy(iVEXDispatch2 *target, iVEXDispatch2 *source)
{
    if (tVEXDictionaryNI *ni = VEXGetNativeInstanceOf<tVEXDictionaryNI>(target, VEXGetDictionaryClassID()))
        if (ni->GetOwner())
            ni->Assign(source, true);
}

// A new dictionary holding a copy of source (one reference for the caller).
iVEXDispatch2 *NewCopy(iVEXDispatch2 *source)
{
    iVEXDispatch2 *dict = VEXCreateDictionaryObject();
    // A null source gives an empty dictionary, so StoreState writes "macros" even when the parser
    // has none.
    if (source)
        Copy(dict, source);
    return dict;
}

// Gives back one reference at the end of the scope, also when an exception leaves it. Setting
// Object to null beforehand passes the reference on instead, as StoreState does with its result.
struct tReleaser
{
    iVEXDispatch2 *Object;
    ~tReleaser()
    {
        if (Object)
            Object->Release();
    }
};

} // namespace

// Eight hex digits for each value, highest digit first and without separators: {18, -1} becomes
// "00000012ffffffff". The fixed width is what lets NYXROQTextToIntStack find the values again; an
// empty stack gives an empty string.
ttstr NYXROQIntStackToText(const std::vector<vex_int32> &stack)
{
    std::u16string text;
    text.reserve(stack.size() * 8);
    for (vex_int32 v : stack)
    {
        vex_uint32 u = static_cast<vex_uint32>(v);
        for (int shift = 28; shift >= 0; shift -= 4)
            text += static_cast<vex_char>(HexDigits[(u >> shift) & 15]);
    }
    return text.empty() ? ttstr() : ttstr(text.c_str());
}

// Replaces the stack's contents. The length is divided by 8 rounding down, so a text of 20
// characters gives two values and its last four characters are ignored.
void NYXROQTextToIntStack(const ttstr &text, std::vector<vex_int32> &stack)
{
    stack.clear();
    const vex_int count = text.GetLen() / 8;
    const vex_char *p = text.c_str();
    for (vex_int k = 0; k < count; k++)
    {
        vex_uint32 u = 0;
        for (int i = 0; i < 8; i++)
        {
            vex_char c = p[k * 8 + i];
            // Letters map by 87 and digits by 48: 'f' is 102 - 87 = 15, '7' is 55 - 48 = 7. The
            // digits are taken to be those of HexDigits.
            vex_uint32 digit = c > u'9' ? static_cast<vex_uint32>(c) - 87 : static_cast<vex_uint32>(c) - 48;
            u = (u << 4) + digit;
        }
        stack.push_back(static_cast<vex_int32>(u));
    }
}

// One character for each entry, bottom of the stack first: {true, false, true} becomes "101".
ttstr NYXROQBitStackToText(const std::vector<bool> &stack)
{
    std::u16string text;
    for (bool b : stack)
        text += b ? u'1' : u'0';
    return text.empty() ? ttstr() : ttstr(text.c_str());
}

// Replaces the stack's contents; a character other than '1' counts as false.
void NYXROQTextToBitStack(const ttstr &text, std::vector<bool> &stack)
{
    stack.clear();
    for (vex_int i = 0; i < text.GetLen(); i++)
        stack.push_back(text[i] == u'1');
}

// The caller gets one reference to the result. Each container is attached to its parent first and
// filled afterwards, which works because the parent holds the same object and not a copy of it.
iVEXDispatch2 *tVEXNI_ROQParser::StoreState()
{
    iVEXDispatch2 *data = VEXCreateDictionaryObject();
    tReleaser keep{data};

    iVEXDispatch2 *macros = NewCopy(Macros);
    tReleaser keepMacros{macros};
    SetObject(data, u"macros", macros);

    iVEXDispatch2 *args = VEXCreateArrayObject();
    tReleaser keepArgs{args};
    SetObject(data, u"macroArgs", args);
    // Only the entries below MacroArgStackDepth are saved. RestoreState insists that the number of
    // saved dictionaries equals the saved depth.
    for (vex_uint32 i = 0; i < MacroArgStackDepth && i < MacroArgs.size(); i++)
    {
        // A copy, so that later changes to the parser's macro arguments do not reach data already
        // handed to the script.
        iVEXDispatch2 *dict = NewCopy(MacroArgs[i]);
        tReleaser keepDict{dict};
        SetAt(args, static_cast<vex_int>(i), dict);
    }

    iVEXDispatch2 *calls = VEXCreateArrayObject();
    tReleaser keepCalls{calls};
    SetObject(data, u"callStack", calls);
    for (size_t i = 0; i < CallStack.size(); i++)
    {
        const tCallStackData &d = CallStack[i];
        iVEXDispatch2 *dict = VEXCreateDictionaryObject();
        tReleaser keepDict{dict};
        SetAt(calls, static_cast<vex_int>(i), dict);
        Set(dict, u"storage", d.Storage);
        Set(dict, u"label", d.Label);
        Set(dict, u"offset", d.Offset);
        Set(dict, u"orgLineStr", d.OrgLineStr);
        Set(dict, u"lineBuffer", d.LineBuffer);
        Set(dict, u"pos", d.Pos);
        // Flags are written as 1 or 0, since the saved data holds no boolean type.
        Set(dict, u"lineBufferUsing", static_cast<vex_int32>(d.LineBufferUsing ? 1 : 0));
        Set(dict, u"macroArgStackBase", static_cast<vex_int32>(d.MacroArgStackBase));
        Set(dict, u"macroArgStackDepth", static_cast<vex_int32>(d.MacroArgStackDepth));
        Set(dict, u"ExcludeLevel", d.ExcludeLevel);
        Set(dict, u"IfLevel", d.IfLevel);
        Set(dict, u"ExcludeLevelStack", NYXROQIntStackToText(d.ExcludeLevelStack));
        Set(dict, u"IfLevelExecutedStack", NYXROQBitStackToText(d.IfLevelExecutedStack));
    }

    Set(data, u"storageName", StorageName);
    Set(data, u"storageShortName", StorageShortName);
    // RestoreState does not read curLine, curPos or the line buffer members of this level: it
    // loads the scenario again and goes to curLabel. The call stack entries do get their positions
    // and buffers back.
    Set(data, u"curLine", CurLine);
    Set(data, u"curPos", CurPos);
    Set(data, u"lineBuffer", LineBuffer);
    Set(data, u"lineBufferUsing", static_cast<vex_int32>(LineBufferUsing ? 1 : 0));
    Set(data, u"curLabel", CurLabel);
    Set(data, u"ExcludeLevel", ExcludeLevel);
    Set(data, u"IfLevel", IfLevel);
    Set(data, u"ExcludeLevelStack", NYXROQIntStackToText(ExcludeLevelStack));
    Set(data, u"IfLevelExecutedStack", NYXROQBitStackToText(IfLevelExecutedStack));
    Set(data, u"macroArgStackBase", static_cast<vex_int32>(MacroArgStackBase));
    Set(data, u"macroArgStackDepth", static_cast<vex_int32>(MacroArgStackDepth));
    // From here on the reference belongs to the caller; on an earlier exception keep would have
    // released the half-filled dictionary.
    keep.Object = nullptr;
    return data;
}

// The order counts: macro arguments come before the call stack, whose entries are checked against
// them, and the levels come after the scenario is loaded. Most members may be absent, and the
// parser then keeps its present value.
void tVEXNI_ROQParser::RestoreState(iVEXDispatch2 *data)
{
    if (!data)
        VEXThrowNullAccess();
    auto present = [](const tVEXVariant &v) { return v.Type() != VEX_TYPE_VOID; };
    // Drops the macro arguments and the call stack before it raises, so that no partly restored
    // frames stay behind. It does not return, and the code after each call relies on that.
    auto malformed = [this] {
        ClearMacroArgs();
        MacroArgStackBase = 0;
        CallStack.clear();
        NYXThrowExceptionMessage(NYXROQMalformedSaveData);
    };

    const tVEXVariant macros = Get(data, u"macros");
    if (present(macros) && Macros)
        Copy(Macros, ObjectOf(macros));

    // The depth stays 0 until all dictionaries are in place. Without "macroArgs" it remains 0, and
    // the size check further down then requires MacroArgs to be empty.
    MacroArgStackDepth = 0;
    const tVEXVariant args = Get(data, u"macroArgs");
    const tVEXVariant depthValue = Get(data, u"macroArgStackDepth");
    // Narrowed to 32 bits first, as StoreState wrote it. A stored -1 becomes 4294967295, which no
    // element count can equal, so it is refused.
    const vex_uint32 storedDepth =
        present(depthValue) ? static_cast<vex_uint32>(static_cast<vex_int32>(depthValue.AsInteger())) : 0;
    if (present(args))
    {
        iVEXDispatch2 *array = ObjectOf(args);
        const vex_int n = ElementCount(array);
        // checked before any dictionary is made
        if (n < 0 || static_cast<vex_uint32>(n) != storedDepth)
            malformed();
        ClearMacroArgs();
        for (vex_int i = 0; i < n; i++)
        {
            const tVEXVariant element = ElementAt(array, i);
            iVEXDispatch2 *dict = VEXCreateDictionaryObject();
            // MacroArgs takes over the creation reference at once, which is why there is no
            // tReleaser here.
            MacroArgs.push_back(dict);
            if (element.Type() == VEX_TYPE_OBJECT && element.AsObjectNoAddRef())
                Copy(dict, element.AsObjectNoAddRef());
            else
                malformed();
        }
        MacroArgStackDepth = storedDepth;
    }
    if (MacroArgs.size() != MacroArgStackDepth)
        malformed();
    // Until the scenario is loaded the base stands at the top of the stack: with three
    // dictionaries it is 3. The saved base is put in place by the last statement, but it is
    // checked already here, so that bad data is refused before anything is loaded.
    MacroArgStackBase = static_cast<vex_uint32>(MacroArgs.size());
    const tVEXVariant baseValue = Get(data, u"macroArgStackBase");
    if (present(baseValue) &&
        static_cast<vex_uint32>(static_cast<vex_int32>(baseValue.AsInteger())) > MacroArgStackDepth)
        malformed();

    const tVEXVariant calls = Get(data, u"callStack");
    if (present(calls))
    {
        iVEXDispatch2 *array = ObjectOf(calls);
        const vex_int n = ElementCount(array);
        CallStack.clear();
        for (vex_int j = 0; j < n; j++)
        {
            const tVEXVariant element = ElementAt(array, j);
            iVEXDispatch2 *dict = ObjectOf(element);
            // Missing members of a call stack entry read as an empty string here and as 0 in the
            // integer helper below, so an incomplete entry is still accepted if its macro argument
            // range holds.
            auto text = [&](const vex_char *name) {
                tVEXVariant v = Get(dict, name);
                return present(v) ? ttstr(v) : ttstr();
            };
            auto integer = [&](const vex_char *name) {
                tVEXVariant v = Get(dict, name);
                return present(v) ? static_cast<vex_int32>(v.AsInteger()) : 0;
            };
            tCallStackData d;
            d.Storage = text(u"storage");
            d.Label = text(u"label");
            d.Offset = integer(u"offset");
            d.OrgLineStr = text(u"orgLineStr");
            d.LineBuffer = text(u"lineBuffer");
            d.Pos = integer(u"pos");
            d.LineBufferUsing = static_cast<bool>(Get(dict, u"lineBufferUsing"));
            d.MacroArgStackBase = static_cast<vex_uint32>(integer(u"macroArgStackBase"));
            d.MacroArgStackDepth = static_cast<vex_uint32>(integer(u"macroArgStackDepth"));
            d.ExcludeLevel = integer(u"ExcludeLevel");
            d.IfLevel = integer(u"IfLevel");
            NYXROQTextToIntStack(text(u"ExcludeLevelStack"), d.ExcludeLevelStack);
            NYXROQTextToBitStack(text(u"IfLevelExecutedStack"), d.IfLevelExecutedStack);
            // Each frame must satisfy base <= depth <= number of restored dictionaries. With two
            // dictionaries, base 1 and depth 2 pass, while depth 3 is malformed.
            if (d.MacroArgStackBase > d.MacroArgStackDepth || d.MacroArgStackDepth > MacroArgs.size())
                malformed();
            CallStack.push_back(std::move(d));
        }
    }

    const tVEXVariant storageName = Get(data, u"storageName");
    if (present(storageName))
        StorageName = ttstr(storageName);
    const tVEXVariant shortName = Get(data, u"storageShortName");
    if (present(shortName))
        StorageShortName = ttstr(shortName);
    const tVEXVariant curLabel = Get(data, u"curLabel");
    if (present(curLabel))
        CurLabel = ttstr(curLabel);

    // Copies, so that the names passed on stay the same whatever the next three calls do to
    // StorageName and CurLabel.
    const ttstr name = StorageName;
    const ttstr label = CurLabel;
    ReleaseScenario();
    LoadScenario(name);
    GoToLabel(label);

    // Set after loading and going to the label, so that the saved levels and stacks win over
    // anything those calls leave in them.
    const tVEXVariant excludeLevel = Get(data, u"ExcludeLevel");
    if (present(excludeLevel))
        ExcludeLevel = static_cast<vex_int32>(excludeLevel.AsInteger());
    const tVEXVariant ifLevel = Get(data, u"IfLevel");
    if (present(ifLevel))
        IfLevel = static_cast<vex_int32>(ifLevel.AsInteger());
    const tVEXVariant excludeStack = Get(data, u"ExcludeLevelStack");
    if (present(excludeStack))
        NYXROQTextToIntStack(ttstr(excludeStack), ExcludeLevelStack);
    const tVEXVariant executedStack = Get(data, u"IfLevelExecutedStack");
    if (present(executedStack))
        NYXROQTextToBitStack(ttstr(executedStack), IfLevelExecutedStack);
    // Replaces the provisional base set above; the value was already checked against the depth.
    if (present(baseValue))
        MacroArgStackBase = static_cast<vex_uint32>(static_cast<vex_int32>(baseValue.AsInteger()));
}
