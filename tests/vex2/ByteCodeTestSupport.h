// Hand-made blocks for tests of byte-code images: units made as the compiler makes them, filled with
// given code, constants and frame sizes, and a look at a block's units that can be compared.
#pragma once

#include "CodeUnitTestSupport.h"
#include "EngineTestSupport.h"
#include "VEXByteCode.h"
#include "VEXError.h"
#include "VEXInterCode.h"
#include "VEXMessage.h"

#include <initializer_list>
#include <string>
#include <vector>

struct tImageUnitShape
{
    std::vector<vex_int32> Code = {};
    std::vector<tVEXVariant> Data = {};
    vex_int LocalCount = 0;
    vex_int MaxTempRegister = 0;
    vex_int ArgCount = 0;
    vex_int FirstUnnamedArg = 0;
    vex_int RestArgIndex = -1;
    std::vector<vex_int> EntryPoints = {};
    std::vector<tVEXSourcePosPair> Positions = {};
};

class ByteCodeTest : public EngineTest
{
protected:
    void TearDown() override
    {
        for (tVEXInterCodeContext *unit : Units)
            unit->Release();
        Units.clear();
        for (tVEXScriptBlock *block : Loaded)
            Unload(block);
        EngineTest::TearDown();
    }

    // Drops the top-level unit of a loaded block, as running it does: its functions hold the block,
    // and the block holds them through it.
    static void Unload(tVEXScriptBlock *block) { block->SetLoadedContexts(nullptr, nullptr, 0); }

    // A complete unit of block, child of parent; the test holds its creation reference.
    tVEXInterCodeContext *MakeUnit(tVEXScriptBlock *block, tVEXInterCodeContext *parent, const vex_char *name,
                                   tVEXContextType kind, const tImageUnitShape &shape)
    {
        auto *unit = new tVEXInterCodeContext(parent, name, kind, block);
        Units.push_back(unit);
        Fill(*unit, shape);
        return unit;
    }

    static void Fill(tVEXInterCodeContext &unit, const tImageUnitShape &shape)
    {
        delete[] unit.Code;
        unit.CodeLength = unit.CodeCapacity = static_cast<vex_int>(shape.Code.size());
        unit.Code = new vex_int32[shape.Code.size() + 1];
        std::copy(shape.Code.begin(), shape.Code.end(), unit.Code);
        delete[] unit.Data;
        unit.DataCount = static_cast<vex_int>(shape.Data.size());
        unit.Data = new tVEXVariant[shape.Data.size() + 1];
        std::copy(shape.Data.begin(), shape.Data.end(), unit.Data);
        unit.LocalCount = shape.LocalCount;
        unit.MaxTempRegister = shape.MaxTempRegister;
        unit.ArgCount = shape.ArgCount;
        unit.FirstUnnamedArg = shape.FirstUnnamedArg;
        unit.RestArgIndex = shape.RestArgIndex;
        unit.SuperClassEntryPoints = shape.EntryPoints;
        delete[] unit.Positions;
        unit.PositionCount = unit.PositionCapacity = static_cast<vex_int>(shape.Positions.size());
        unit.Positions = new tVEXSourcePosPair[shape.Positions.size() + 1];
        std::copy(shape.Positions.begin(), shape.Positions.end(), unit.Positions);
        unit.PositionsSorted = true;
    }

    // The block of a script with a function, a class holding a method, a property with setter and
    // getter and super classes, and a function expression with a try block; constants of every kind.
    // With registrations, the method records its registration in the class as compiling for byte
    // code does (without them the class holds its members as constants). Answers the top-level unit.
    tVEXInterCodeContext *MakeSampleBlock(tVEXScriptBlock *block, bool registrations = true)
    {
        tVEXInterCodeContext *top = MakeUnit(block, nullptr, nullptr, VEX_CONTEXT_TOP_LEVEL, {});
        tVEXInterCodeContext *f = MakeUnit(block, top, u"f", VEX_CONTEXT_FUNCTION,
                                           {{VEX_VM_CP, R(0), R(-3), VEX_VM_SRV, R(0), VEX_VM_RET},
                                            {},
                                            2, 0, 1, 0, 1,
                                            {},
                                            {{0, 40}, {3, 52}}});
        tVEXInterCodeContext *c = MakeUnit(block, top, u"C", VEX_CONTEXT_CLASS, {{VEX_VM_RET}, {}, 0, 1});
        tVEXInterCodeContext *m = MakeUnit(block, c, u"m", VEX_CONTEXT_FUNCTION, {{VEX_VM_RET}});
        tVEXInterCodeContext *p = MakeUnit(block, c, u"p", VEX_CONTEXT_PROPERTY, {});
        tVEXInterCodeContext *set = MakeUnit(block, p, nullptr, VEX_CONTEXT_PROPERTY_SETTER,
                                             {{VEX_VM_SPDS, R(-1), K(0), R(-3), VEX_VM_RET}, {tVEXVariant(u"v")}, 1, 0, 1});
        tVEXInterCodeContext *get = MakeUnit(block, p, nullptr, VEX_CONTEXT_PROPERTY_GETTER,
                                             {{VEX_VM_GPDS, R(0), R(-1), K(0), VEX_VM_SRV, R(0), VEX_VM_RET},
                                              {tVEXVariant(u"v")}});
        tVEXInterCodeContext *proxy =
            MakeUnit(block, c, nullptr, VEX_CONTEXT_SUPER_CLASS_GETTER,
                     {{VEX_VM_GLOBAL, R(1), VEX_VM_SRV, R(1), VEX_VM_RET, VEX_VM_NOP, VEX_VM_GPD, R(1), R(-1), K(0),
                       VEX_VM_SRV, R(1), VEX_VM_RET, VEX_VM_NOP},
                      {tVEXVariant(u"Base")},
                      2, 1, 0, 0, -1,
                      {0, 6}});
        // try { f(*, a*) } catch (e) { e = 1; } then a loop back to the start.
        tVEXInterCodeContext *fe = MakeUnit(
            block, top, nullptr, VEX_CONTEXT_EXPR_FUNCTION,
            {{VEX_VM_ENTRY, J(19), R(-4), VEX_VM_GPD, R(1), R(-2), K(0), VEX_VM_CALL, R(2), R(1), -2, 2, 2, 0, 1, R(-3),
              VEX_VM_EXTRY, VEX_VM_JMP, J(9), VEX_VM_CONST, R(-4), K(1), VEX_VM_TT, R(-4), VEX_VM_JF, J(-24), VEX_VM_SRV,
              R(0), VEX_VM_RET},
             {tVEXVariant(u"f"), tVEXVariant(static_cast<vex_int64>(1))},
             2, 2, 1, 1, -1});
        top->LoadTimeMembers.reset();
        if (registrations) {
            for (tVEXInterCodeContext *member : {m, p}) {
                member->LoadTimeMembers = std::make_unique<std::vector<tVEXInterCodeContext::tProperty>>();
                member->LoadTimeMembers->push_back({member->ContextName, member});
            }
        } else {
            // Without registrations the class holds its members as constants.
            Fill(*c, {{VEX_VM_RET},
                      {tVEXVariant(static_cast<iVEXDispatch2 *>(m), nullptr),
                       tVEXVariant(static_cast<iVEXDispatch2 *>(p), nullptr)},
                      0,
                      1});
        }
        VEXSetContextLink(p->SetterContext, set);
        VEXSetContextLink(p->GetterContext, get);
        VEXSetContextLink(c->SuperGetterContext, proxy);

        auto octet = [](std::initializer_list<vex_uint8> bytes) {
            return tVEXVariant(std::data(bytes), static_cast<vex_uint>(bytes.size()));
        };
        tImageUnitShape topSpec{
            {VEX_VM_CONST, R(1), K(0), VEX_VM_SPDS, R(-1), K(12), R(1), VEX_VM_CONST, R(1), K(1), VEX_VM_SPDS, R(-1),
             K(13), R(1), VEX_VM_SRV, R(0), VEX_VM_RET},
            {tVEXVariant(static_cast<iVEXDispatch2 *>(f), nullptr), tVEXVariant(static_cast<iVEXDispatch2 *>(c), nullptr),
             tVEXVariant(static_cast<iVEXDispatch2 *>(fe), nullptr), tVEXVariant(), tVEXVariant(u"\u3042\u3044"),
             tVEXVariant(1.5), tVEXVariant(static_cast<vex_int64>(-1)), tVEXVariant(static_cast<vex_int64>(128)),
             tVEXVariant(static_cast<vex_int64>(-32769)), tVEXVariant(static_cast<vex_int64>(1) << 31),
             octet({1, 2, 3, 4, 5, 6, 7}), tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr), nullptr),
             tVEXVariant(u"f"), tVEXVariant(u"C"), tVEXVariant(u"")},
            0, 1, 0, 0, -1, {}, {{0, 0}, {7, 20}, {14, 30}}};
        Fill(*top, topSpec);
        return top;
    }

    std::vector<vex_uint8> Image(tVEXScriptBlock *block, tVEXInterCodeContext *top, bool debug = true)
    {
        return VEXBuildByteCodeImage(block, top, debug);
    }

    // Loads an image into a new block; null when the loader refuses its header.
    tVEXScriptBlock *Load(const std::vector<vex_uint8> &image, const vex_char *name = u"loaded")
    {
        tVEXByteCodeLoader loader;
        tVEXScriptBlock *block = loader.ReadByteCode(Engine, name, image.data(), image.size());
        if (block) {
            Blocks.push_back(std::unique_ptr<tVEXScriptBlock, BlockRelease>(block));
            Loaded.push_back(block);
        }
        return block;
    }

    std::vector<tVEXInterCodeContext *> Units;
    std::vector<tVEXScriptBlock *> Loaded;
};

// The message of the script error that f raises, or "(none)".
template <typename F>
std::u16string ScriptErrorOf(F &&f)
{
    try {
        f();
    } catch (const eVEXScriptError &e) {
        return U16(e.GetMessage());
    }
    return u"(none)";
}
