/*
 * Makes the native scenario parser usable from scripts as the class ROQParser. Each script call or
 * property access arrives at a small callback, which looks up the parser behind the script object,
 * turns the arguments into native values, calls the parser and answers with a status code. The
 * callbacks keep no state of their own; the reading position and the rest live in the parser
 * instance. Two tables tie script names to callbacks, and the class constructor registers both, so
 * a new member needs a table row and a matching callback.
 */
#include "NYXROQParserClass.h"

#include "NYXMessages.h"
#include "NYXROQParser.h"
#include "VEXCommandLineHost.h"

// The key by which ParserOf finds the native parser in a script object; the class constructor
// hands it to VEXNativeClassSetUp.
vex_int32 tVEXNC_ROQParser::ClassID = -1;

namespace {

tVEXNI_ROQParser *ParserOf(iVEXDispatch2 *objthis)
{
    return VEXGetNativeInstanceOf<tVEXNI_ROQParser>(objthis, tVEXNC_ROQParser::ClassID);
}

// Declares the variable and may return from the enclosing function, so it belongs at the top of a
// callback returning vex_int32, before anything that would need releasing.
#define NYX_GET_PARSER(var)                                                                                       \
    tVEXNI_ROQParser *var = ParserOf(objthis);                                                                  \
    if (!var)                                                                                                   \
        return VEX_STATUS_NATIVE_CLASS_CRASH;

vex_int32 Construct(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    return VEXConstructNativeInstance(tVEXNC_ROQParser::ClassID, numparams, params, objthis);
}

// Methods of one text argument.
template <void (tVEXNI_ROQParser::*Operation)(const ttstr &)>
vex_int32 TextMethod(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    // The count is tested before params[0] is read; extra arguments are ignored.
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    (parser->*Operation)(ttstr(*params[0]));
    return VEX_STATUS_OK;
}

// Methods without arguments or result.
template <void (tVEXNI_ROQParser::*Operation)()>
vex_int32 PlainMethod(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    (parser->*Operation)();
    return VEX_STATUS_OK;
}

// The parser reuses one tag dictionary, so a script that keeps the result sees its contents change
// with later calls.
vex_int32 GetNextTag(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    iVEXDispatch2 *tag = parser->GetNextTag();
    // A caller that drops the result still moves the reading on, because the tag has been read by
    // now.
    if (result)
    {
        if (tag)
            *result = tVEXVariant(tag, tag);
        else
            result->Clear();
    }
    // Gives back the reference that came with the tag, whether or not a result was wanted; at the
    // end of the scenario there is none to give back.
    if (tag)
        tag->Release();
    return VEX_STATUS_OK;
}

vex_int32 Assign(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    // The type is settled first, since the object is taken from the variant without conversion
    // below.
    if (params[0]->Type() != VEX_TYPE_OBJECT)
        VEXThrowVariantConvertError(*params[0], VEX_TYPE_OBJECT);
    tVEXNI_ROQParser *other = ParserOf(params[0]->AsObjectNoAddRef());
    // An object that holds no ROQParser raises a message here, while a wrong objthis only yields a
    // status code.
    if (!other)
        NYXThrowExceptionMessage(NYXROQSpecifyROQParser);
    parser->Assign(*other);
    return VEX_STATUS_OK;
}

vex_int32 Store(tVEXVariant *result, vex_int, tVEXVariant **, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    iVEXDispatch2 *data = parser->StoreState();
    if (result)
        *result = tVEXVariant(data, data);
    // StoreState hands over a new dictionary with one reference, which has to be released even
    // when no result is wanted.
    data->Release();
    return VEX_STATUS_OK;
}

vex_int32 Restore(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    if (params[0]->Type() != VEX_TYPE_OBJECT)
        VEXThrowVariantConvertError(*params[0], VEX_TYPE_OBJECT);
    const tVEXVariant data(*params[0]); // keeps the data alive while the parser reads it
    parser->RestoreState(data.AsObjectNoAddRef());
    return VEX_STATUS_OK;
}

const tVEXNativeMethodEntry ROQParserMethods[] = {
    {u"loadScenario", TextMethod<&tVEXNI_ROQParser::LoadScenario>},
    {u"goToLabel", TextMethod<&tVEXNI_ROQParser::GoToLabel>},
    {u"callLabel", TextMethod<&tVEXNI_ROQParser::CallLabel>},
    {u"getNextTag", GetNextTag},
    {u"assign", Assign},
    {u"clear", PlainMethod<&tVEXNI_ROQParser::Clear>},
    {u"store", Store},
    {u"restore", Restore},
    {u"clearCallStack", PlainMethod<&tVEXNI_ROQParser::ClearCallStack>},
    {u"popMacroArgs", PlainMethod<&tVEXNI_ROQParser::PopMacroArgs>},
    {u"interrupt", PlainMethod<&tVEXNI_ROQParser::Interrupt>},
    {u"resetInterrupt", PlainMethod<&tVEXNI_ROQParser::ResetInterrupt>},
};

// The instance is looked up first, so writing through an object that is no parser reports the
// class error and not the denied access.
vex_int32 DenyWrite(const tVEXVariant *, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    (void)parser;
    return VEX_STATUS_ACCESS_DENIED;
}

// Read-only properties: the value the getter gives.
template <tVEXVariant (*Read)(tVEXNI_ROQParser &)>
vex_int32 GetProperty(tVEXVariant *result, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    if (result)
        *result = Read(*parser);
    return VEX_STATUS_OK;
}

// Null becomes a variant of object type holding null, so macroParams with no macro arguments is a
// null object, unlike getNextTag at the end, which clears its result. The cast names the pointer
// type for the variant's constructor.
tVEXVariant ObjectValue(iVEXDispatch2 *obj)
{
    return obj ? tVEXVariant(obj, obj) : tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr));
}

tVEXVariant ReadCurLine(tVEXNI_ROQParser &p) { return p.GetCurLine(); }
tVEXVariant ReadCurPos(tVEXNI_ROQParser &p) { return p.GetCurPos(); }
tVEXVariant ReadCurLineStr(tVEXNI_ROQParser &p) { return p.GetCurLineStr(); }
// Flags go out as integers, 1 or 0: a flag set with the value 5 reads back as 1.
tVEXVariant ReadProcessSpecialTags(tVEXNI_ROQParser &p) { return static_cast<vex_int32>(p.GetProcessSpecialTags()); }
tVEXVariant ReadIgnoreCR(tVEXNI_ROQParser &p) { return static_cast<vex_int32>(p.GetIgnoreCR()); }
tVEXVariant ReadDebugLevel(tVEXNI_ROQParser &p) { return static_cast<vex_int32>(p.GetDebugLevel()); }
tVEXVariant ReadMacros(tVEXNI_ROQParser &p) { return ObjectValue(p.GetMacros()); }
tVEXVariant ReadMacroParams(tVEXNI_ROQParser &p) { return ObjectValue(p.TopMacroArgs()); }
tVEXVariant ReadCallStackDepth(tVEXNI_ROQParser &p) { return static_cast<vex_int32>(p.GetCallStackDepth()); }
tVEXVariant ReadCurStorage(tVEXNI_ROQParser &p) { return p.GetStorageName(); }
tVEXVariant ReadCurLabel(tVEXNI_ROQParser &p) { return p.GetCurLabel(); }

// Flags: set to the value's truth.
template <void (tVEXNI_ROQParser::*Set)(bool)>
vex_int32 WriteFlag(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    (parser->*Set)(static_cast<bool>(*value));
    return VEX_STATUS_OK;
}

// The integer is cut to eight bits with no range check, so 257 is kept as 1.
vex_int32 WriteDebugLevel(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    parser->SetDebugLevel(static_cast<vex_int8>(value->AsInteger()));
    return VEX_STATUS_OK;
}

// Assigning curStorage is more than setting a name: it runs the same LoadScenario as the
// loadScenario method.
vex_int32 WriteCurStorage(const tVEXVariant *value, iVEXDispatch2 *objthis)
{
    NYX_GET_PARSER(parser);
    parser->LoadScenario(ttstr(*value));
    return VEX_STATUS_OK;
}

// One row of the property table. Set is filled in for read-only properties too, with DenyWrite.
struct tROQProperty
{
    const vex_char *Name;
    tVEXNativeClassPropertyGetCallback Get;
    tVEXNativeClassPropertySetCallback Set;
};

// macroParams and mp are two names for one value, sharing a getter.
const tROQProperty ROQParserProperties[] = {
    {u"curLine", GetProperty<ReadCurLine>, DenyWrite},
    {u"curPos", GetProperty<ReadCurPos>, DenyWrite},
    {u"curLineStr", GetProperty<ReadCurLineStr>, DenyWrite},
    {u"processSpecialTags", GetProperty<ReadProcessSpecialTags>, WriteFlag<&tVEXNI_ROQParser::SetProcessSpecialTags>},
    {u"ignoreCR", GetProperty<ReadIgnoreCR>, WriteFlag<&tVEXNI_ROQParser::SetIgnoreCR>},
    {u"debugLevel", GetProperty<ReadDebugLevel>, WriteDebugLevel},
    {u"macros", GetProperty<ReadMacros>, DenyWrite},
    {u"macroParams", GetProperty<ReadMacroParams>, DenyWrite},
    {u"mp", GetProperty<ReadMacroParams>, DenyWrite},
    {u"callStackDepth", GetProperty<ReadCallStackDepth>, DenyWrite},
    {u"curStorage", GetProperty<ReadCurStorage>, WriteCurStorage},
    {u"curLabel", GetProperty<ReadCurLabel>, DenyWrite},
};

} // namespace

tVEXNC_ROQParser::tVEXNC_ROQParser() : tVEXNativeClass(ttstr(u"ROQParser"))
{
    VEXNativeClassSetUp(this, u"ROQParser", ClassID, Construct);
    VEXNativeClassRegisterMethods(this, ROQParserMethods, u"ROQParser");
    for (const tROQProperty &p : ROQParserProperties)
        VEXNativeClassRegisterNCM(this, p.Name, VEXCreateNativeClassProperty(p.Get, p.Set), u"ROQParser",
                                  VEX_NIT_PROPERTY, 0);
}

// The parser starts with its default state; the script's constructor arguments arrive separately,
// through the Construct callback.
tVEXNativeInstance *tVEXNC_ROQParser::CreateNativeInstance()
{
    return new tVEXNI_ROQParser();
}

// The caller owns the reference that comes with the new class object and must release it, as the
// function below does.
tVEXNativeClass *NYXCreateROQParserClassObject()
{
    return new tVEXNC_ROQParser();
}

void NYXAddROQParserToCommandLineHost(tVEXCommandLineHost &host)
{
    // Points scenario expressions at the host's own engine before scripts can reach the class.
    NYXSetROQExpressionEngine(host.Engine());
    tVEXNativeClass *cls = NYXCreateROQParserClassObject();
    host.SetGlobal(u"ROQParser", cls);
    // Drops the creation reference once the class has been handed to the host as a global.
    cls->Release();
}
