// Running hand-assembled code units: a unit built through the loader constructor from code words and
// constants, a fixture with a global object, an "Exception" class and the error hooks, and a few
// native objects for the code to call.
#pragma once

#include "CodeUnitTestSupport.h"
#include "ObjectTestSupport.h"
#include "VEXCustomObject.h"
#include "VEXError.h"
#include "VEXFrameStack.h"
#include "VEXInterCode.h"
#include "VEXOpcodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A unit as the byte-code loader would build it. Code uses R(), K() and J() of CodeUnitTestSupport.h.
struct tUnitSpec
{
    tVEXContextType Kind = VEX_CONTEXT_FUNCTION;
    const vex_char *Name = u"f";
    std::vector<vex_int32> Code;
    std::vector<tVEXVariant> Data;
    vex_int ArgCount = 0;
    vex_int LocalCount = 0;
    vex_int MaxTemp = 4;
    vex_int RestArgIndex = -1;
    vex_int FirstUnnamedArg = 0;
    std::vector<vex_int> SuperEntryPoints;
    // Pairs of (code position, source position); empty: every word at source position 0.
    std::vector<tVEXSourcePosPair> Positions;
};

// The unit with one reference for the caller, registered in the block (and referencing it, unless it
// is a top-level unit), as the loader leaves it.
inline tVEXInterCodeContext *Assemble(tFakeCodeUnitBlock &block, const tUnitSpec &shape)
{
    std::unique_ptr<tVEXSourcePosPair[]> positions;
    if (!shape.Positions.empty())
    {
        positions.reset(new tVEXSourcePosPair[shape.Positions.size()]);
        std::copy(shape.Positions.begin(), shape.Positions.end(), positions.get());
    }
    std::unique_ptr<tVEXVariant[]> data;
    if (!shape.Data.empty())
    {
        data.reset(new tVEXVariant[shape.Data.size()]);
        for (size_t i = 0; i < shape.Data.size(); i++)
            data[i] = shape.Data[i];
    }
    std::unique_ptr<vex_int32[]> code(new vex_int32[shape.Code.size()]);
    std::copy(shape.Code.begin(), shape.Code.end(), code.get());
    auto *unit = new tVEXInterCodeContext(
        &block, shape.Name, shape.SuperEntryPoints, static_cast<vex_int>(shape.Positions.size()), std::move(positions),
        shape.RestArgIndex, shape.FirstUnnamedArg, shape.ArgCount, shape.MaxTemp,
        tVEXInterCodeContext::GetReservedRegisters(shape.Kind), shape.LocalCount,
        static_cast<vex_int>(shape.Data.size()), std::move(data), static_cast<vex_int>(shape.Code.size()),
        std::move(code), shape.Kind);
    block.RegisterContext(unit);
    if (shape.Kind != VEX_CONTEXT_TOP_LEVEL)
        block.AddRef();
    return unit;
}

inline std::u16string U16(const ttstr &s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

inline std::u16string U16(const tVEXVariant &v)
{
    return U16(ttstr(v));
}

inline std::u16string MessageOf(const eVEX &e)
{
    return U16(e.GetMessage());
}

// The script Exception class of the tests: an instance is a plain object whose "message" is the
// constructor's argument.
class tTestExceptionClass : public tVEXDispatch
{
public:
    vex_int32 CreateInstance(vex_uint32, const vex_char *name, vex_uint32 *, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *) override
    {
        if (name)
            return VEX_STATUS_MEMBER_NOT_FOUND;
        iVEXDispatch2 *made = VEXCreateCustomObject();
        tVEXVariant message;
        if (numparams > 0)
            message = *params[0];
        made->SetMember(VEX_FLAG_CREATE_MEMBER, u"message", nullptr, &message, made);
        *result = made;
        return VEX_STATUS_OK;
    }
};

// A fixture with a block over `Source` (lines split at "\n"), a global object that holds "Exception",
// and the error hooks pointing at both.
class tVMTest : public testing::Test
{
protected:
    static inline iVEXDispatch2 *CurrentGlobal = nullptr;

    void SetUp() override
    {
        Saved = VEXGetScriptHostHooks();
        Global = VEXCreateCustomObject();
        CurrentGlobal = Global;
        Block.Global = Global;
        tVEXScriptHostHooks hooks = Saved;
        VEXFillCodeUnitHooks(hooks);
        hooks.GetGlobalNoAddRef = [](tVEX *) { return CurrentGlobal; };
        VEXSetScriptHostHooks(hooks);
        iVEXDispatch2 *exceptionClass = new tTestExceptionClass;
        SetGlobal(u"Exception", tVEXVariant(exceptionClass, nullptr));
        exceptionClass->Release();
    }

    void TearDown() override
    {
        for (tVEXInterCodeContext *unit : Units)
            unit->Release();
        Units.clear();
        static_cast<tVEXCustomObject *>(Global)->RemoveAllMembers();
        Global->Release();
        CurrentGlobal = nullptr;
        VEXSetScriptHostHooks(Saved);
    }

    // Assembles a unit that the fixture releases at the end.
    tVEXInterCodeContext *Unit(const tUnitSpec &shape)
    {
        tVEXInterCodeContext *unit = Assemble(Block, shape);
        Units.push_back(unit);
        return unit;
    }

    void SetGlobal(const vex_char *name, const tVEXVariant &value)
    {
        ASSERT_EQ(Global->SetMember(VEX_FLAG_CREATE_MEMBER, name, nullptr, &value, Global), VEX_STATUS_OK);
    }

    tVEXVariant GetGlobal(const vex_char *name)
    {
        tVEXVariant value;
        Global->GetMember(0, name, nullptr, &value, Global);
        return value;
    }

    // Runs the unit as a function on objthis with the arguments; the value `srv` gave.
    tVEXVariant Run(tVEXInterCodeContext *unit, iVEXDispatch2 *objthis = nullptr, std::vector<tVEXVariant> args = {})
    {
        std::vector<tVEXVariant *> pointers;
        for (tVEXVariant &a : args)
            pointers.push_back(&a);
        tVEXVariant result;
        unit->RunFunction(objthis, pointers.empty() ? nullptr : pointers.data(), static_cast<vex_int>(args.size()),
                          &result, 0);
        return result;
    }

    // A native function on the global object.
    tTestFunction *DefineFunction(const vex_char *name, tTestFunction::tBody body)
    {
        auto *function = new tTestFunction(std::move(body));
        SetGlobal(name, tVEXVariant(function, nullptr));
        function->Release();
        return function;
    }

    tFakeCodeUnitBlock Block{u"line0\nline1\nline2\nline3\nline4\n"};
    iVEXDispatch2 *Global = nullptr;
    std::vector<tVEXInterCodeContext *> Units;
    tVEXScriptHostHooks Saved;
};
