// Byte-code images ("VEX2100"): the compiled form of one script block, every code unit with its code,
// frame sizes and links, plus one constant area shared by all units. Scripts are compiled to an image
// ahead of time and the image is later loaded and run instead of the source text.
//
// Layout (every number little-endian, written and read byte by byte):
//   "VEX2" "100\0" | image length | "DATA" D constant area | "OBJS" O top-level index, N, N records
// A record is "VEX2", the body length and the body; bodies refer to units by their place in the
// block's list of units (-1: none) and to constants by (kind, pool index).
//
// Images come from game folders and archives that anyone can edit, so the loader trusts nothing in
// them: every count, length, pool index and unit position is read through a bounded cursor and checked
// against what is there, every loaded unit is verified as the interpreter will run it
// (VEXVerifyCodeUnit), and the links between units must have the shape the compiler gives them.
// Whatever fails ends in the message VEXByteCodeBroken.
#pragma once

#include "VEXContextType.h"
#include "VEXString.h"
#include "VEXTypes.h"
#include "VEXVariant.h"

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class tVEX;
class tVEXInterCodeContext;
class tVEXScriptBlock;

// The first eight bytes of an image: "VEX2", "100" and a zero byte. As long as the signature of
// binary structured data, so that one 8-byte read tells the two apart.
inline constexpr vex_uint VEX_BYTECODE_FILE_TAG_SIZE = 8;
inline constexpr vex_uint8 VEXByteCodeFileTag[VEX_BYTECODE_FILE_TAG_SIZE] = {'V', 'E', 'X', '2', '1', '0', '0', 0};

// The constant kinds of a record: a constant is stored as (kind, pool index).
enum tVEXConstantKind : vex_int
{
    VEX_CONST_VOID = 0,
    VEX_CONST_OBJECT = 1,  // an object that is no unit of the block: loads as a null object
    VEX_CONST_CONTEXT = 2, // a unit of the block, by its position
    VEX_CONST_STRING = 3,
    VEX_CONST_OCTET = 4,
    VEX_CONST_REAL = 5,
    VEX_CONST_BYTE = 6,    // integers from -128 to 127
    VEX_CONST_SHORT = 7,   // from -32768 to 32767
    VEX_CONST_INTEGER = 8, // 32-bit
    VEX_CONST_LONG = 9,
    VEX_CONST_CONTEXT2 = 10, // never written; read as VEX_CONST_CONTEXT
    VEX_CONST_UNKNOWN = 255, // a value of any other type: loads as void
};

// The writer's constant pool: seven typed pools shared by every record of one image. Every Put answers
// the index of the value in its pool, appending it when no equal entry exists. Reals compare
// numerically (0.0 and -0.0 are one entry, every NaN a new one); strings compare unit by unit;
// octets by length and bytes.
class vexConstArrayData
{
public:
    vex_int PutByte(vex_int8 value);
    vex_int PutShort(vex_int16 value);
    vex_int PutInteger(vex_int32 value);
    vex_int PutLong(vex_int64 value);
    vex_int PutDouble(vex_real value);
    // A null text is the empty string.
    vex_int PutString(const vex_char *text);
    vex_int PutString(const vex_char *text, vex_size length);
    vex_int PutString(const ttstr &text) { return PutString(text.c_str(), static_cast<vex_size>(text.GetLen())); }
    // A null octet is an octet of length 0. The bytes are copied.
    vex_int PutOctet(const tVEXVariantOctet *octet);

    // The constant kind of a value; a value that is an object is looked for among the block's units.
    vex_int GetValueKind(const tVEXVariant &value, const tVEXScriptBlock *block);
    // Puts the value into the pool its kind names; answers the index a record stores with the kind:
    // 0 for void, 0 or -1 for other objects (0 when both pointers are null), the unit's position for a
    // unit of the block, -1 for values of no known type.
    vex_int PutVariant(const tVEXVariant &value, const tVEXScriptBlock *block);
    // Whether an image gives the value back as it is. Not so for an object that is no unit of the
    // block (the value of a "(const)" literal, made at compile time), which loads as a null object, nor
    // for a value of no known type, which loads as void.
    bool IsCarried(const tVEXVariant &value, const tVEXScriptBlock *block);

    // The DATA content: the seven sections in order, each a count and its items, padded to 4 bytes.
    std::vector<vex_uint8> ExportBuffer() const;

    // The largest index of any pool; a record can refer only to indexes up to 32767.
    vex_int GetLargestIndex() const;

private:
    // Position of the unit behind an object among the block's units, -1 when it is none of them.
    vex_int FindContext(const iVEXDispatch2 *object, const tVEXScriptBlock *block);

    std::vector<vex_int8> Bytes;
    std::vector<vex_int16> Shorts;
    std::vector<vex_int32> Integers;
    std::vector<vex_int64> Longs;
    std::vector<vex_real> Reals;
    std::vector<std::u16string> Strings;
    std::vector<std::string> Octets;
    std::unordered_map<vex_int8, vex_int> ByteMap;
    std::unordered_map<vex_int16, vex_int> ShortMap;
    std::unordered_map<vex_int32, vex_int> IntegerMap;
    std::unordered_map<vex_int64, vex_int> LongMap;
    std::map<vex_uint64, vex_int> RealMap; // by bit pattern; never holds a NaN
    std::unordered_map<std::u16string, vex_int> StringMap;
    std::unordered_map<std::string, vex_int> OctetMap;
    // The positions of the units of the block last asked about.
    const tVEXScriptBlock *IndexedBlock = nullptr;
    std::unordered_map<const iVEXDispatch2 *, vex_int> ContextPositions;
};

// Writing. The image of the units of the block, in the order of the block's list, topLevel (which
// may be null) being the block's top-level unit; with outputDebug the source positions go with them.
// Units are left as they are (their code is translated in a copy). Nothing is answered when the image
// would not run as the block does: a constant that the image cannot carry (IsCarried) is a compile
// error of the block at the first place in its text that uses such a constant, reported on the
// engine's console as the parser reports its errors. A constant number that 16 bits cannot hold (more
// than 32768 constants in a unit, or in one pool) raises VEXByteCodeTooManyConstants naming the block
// and the place that reads the constant; other code that cannot be stored in 16 bits (registers,
// jumps) raises VEXInternalError naming the block.
std::vector<vex_uint8> VEXBuildByteCodeImage(tVEXScriptBlock *block, tVEXInterCodeContext *topLevel,
                                             bool outputDebug);
// The record body of one unit; its constants go into pool.
std::vector<vex_uint8> VEXExportContextByteCode(tVEXInterCodeContext *context, bool outputDebug,
                                                tVEXScriptBlock *block, vexConstArrayData &pool);
// Rewrites count code words in place from their in-memory form to the image form (register and
// constant numbers, jump distances in words; VEXOpcodes.h). Code that is not a whole sequence of
// instructions raises VEXInternalError naming the block.
void VEXExportCodeOperands(tVEXScriptBlock *block, vex_int32 *code, vex_int count);

// Reading. Lives for the reading of one image: the pools read from its constant area (the byte pool
// stays inside the image, which must not change until ReadByteCode returns).
class tVEXByteCodeLoader
{
public:
    tVEXByteCodeLoader() = default;
    tVEXByteCodeLoader(const tVEXByteCodeLoader &) = delete;
    tVEXByteCodeLoader &operator=(const tVEXByteCodeLoader &) = delete;

    // Whether the 8 bytes are the file tag of an image.
    static bool IsByteCode(const vex_uint8 *bytes);

    // A new block of the engine, named name (may be null), holding the units of the image; one
    // reference for the caller. Null when the header is not that of an image (tag, image length equal
    // to length, "DATA", "OBJS") or when the constant area does not fit its chunk; damage found in the
    // records raises VEXByteCodeBroken as a script error naming the new block, at position 0.
    tVEXScriptBlock *ReadByteCode(tVEX *engine, const vex_char *name, const vex_uint8 *image, vex_size length);

    // Rewrites count code words in place from the image form to the in-memory form. Code that is not
    // a whole sequence of known instructions raises VEXByteCodeBroken naming the block.
    static void ImportCodeOperands(tVEXScriptBlock *block, vex_int32 *code, vex_int count);

    // The steps of ReadByteCode, for tests: the seven pools from the constant area that lies between
    // offset and end of the image (false when a section does not fit), and the records that start at
    // offset (the top-level index and the count first) handed to the block.
    bool ReadDataArea(const vex_uint8 *image, vex_size offset, vex_size end);
    void ReadObjects(tVEXScriptBlock *block, const vex_uint8 *image, vex_size offset, vex_size end);

    // The value of constant (kind, index), with the pools read; a unit constant (kinds 2 and 10)
    // answers void (the loader fills it in once every unit exists). False when the index lies outside
    // its pool.
    bool MakeConstant(vex_int kind, vex_int index, tVEXVariant &value) const;

    // The pools as read.
    vex_size GetByteCount() const { return ByteCount; }
    const std::vector<vex_int16> &GetShorts() const { return Shorts; }
    const std::vector<vex_int32> &GetIntegers() const { return Integers; }
    const std::vector<vex_int64> &GetLongs() const { return Longs; }
    const std::vector<vex_real> &GetReals() const { return Reals; }
    const std::vector<ttstr> &GetStrings() const { return Strings; }
    const std::vector<tVEXVariant> &GetOctets() const { return Octets; }

private:
    const vex_uint8 *BytePool = nullptr; // inside the image
    vex_size ByteCount = 0;
    std::vector<vex_int16> Shorts;
    std::vector<vex_int32> Integers;
    std::vector<vex_int64> Longs;
    std::vector<vex_real> Reals;
    std::vector<ttstr> Strings;       // interned
    std::vector<tVEXVariant> Octets;  // octet values
};

// What the verifier found wrong with a unit, or null when nothing. Checks what the interpreter relies
// on: the frame (counts not negative, the parameters and the rest parameter inside it, no more
// registers than operands can address), the reserved registers of the kind, every instruction known
// and inside the code, register operands inside the frame, constant operands inside the constants,
// jump and catch targets and super-class entry points on instruction starts, argument lists of a known
// form, and no path that runs off the end of the code. The unit's code is in its in-memory form.
const char *VEXVerifyCodeUnit(const tVEXInterCodeContext &unit);
