// Byte-code images: the writer's constant pool, the record writer, and the loader.
#include "VEXByteCode.h"

#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXGlobalStringMap.h"
#include "VEXInterCode.h"
#include "VEXMessage.h"
#include "VEXObjectTracking.h"
#include "VEXOpcodes.h"
#include "VEXScriptBlock.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr vex_uint8 DataTag[4] = {'D', 'A', 'T', 'A'};
constexpr vex_uint8 ObjsTag[4] = {'O', 'B', 'J', 'S'};
constexpr vex_uint8 RecordTag[4] = {'V', 'E', 'X', '2'};

// Record bodies store code words and constant (kind, index) pairs in 16 bits.
constexpr vex_int SlotMin = std::numeric_limits<vex_int16>::min();
constexpr vex_int SlotMax = std::numeric_limits<vex_int16>::max();

// Little-endian numbers appended byte by byte.
class tByteWriter
{
public:
    explicit tByteWriter(std::vector<vex_uint8> &out) : Out(out) {}

    void U8(vex_uint8 v) { Out.push_back(v); }
    void U16(vex_uint16 v) { Number(v, 2); }
    void U32(vex_uint32 v) { Number(v, 4); }
    void U64(vex_uint64 v) { Number(v, 8); }
    void I16(vex_int v) { U16(static_cast<vex_uint16>(v)); }
    void I32(vex_int v) { U32(static_cast<vex_uint32>(v)); }
    void Bytes(const void *data, vex_size n)
    {
        const auto *p = static_cast<const vex_uint8 *>(data);
        // gcc 12 takes the vector's growth for a write past its end; there is none
        VEX_GCC_IGNORE_BOUNDS
        Out.insert(Out.end(), p, p + n);
        VEX_GCC_IGNORE_END
    }
    void Tag(const vex_uint8 (&tag)[4]) { Bytes(tag, 4); }
    void Zeros(vex_size n) { Out.insert(Out.end(), n, 0); }

private:
    void Number(vex_uint64 v, int bytes)
    {
        for (int i = 0; i < bytes; i++)
            Out.push_back(static_cast<vex_uint8>(v >> (8 * i)));
    }
    std::vector<vex_uint8> &Out;
};

// The zero bytes that bring n bytes to a multiple of 4.
constexpr vex_size PadTo4(vex_size n)
{
    return (4 - n % 4) % 4;
}

// Signals damage inside the image; turned into the engine's error where the block is known.
struct tBroken
{
};

[[noreturn]] void Broken()
{
    throw tBroken();
}

// Reads little-endian numbers from [Pos, End) of an image; any read beyond End is damage.
class tCursor
{
public:
    tCursor(const vex_uint8 *image, vex_size pos, vex_size end) : Image(image), Pos(pos), End(end) {}

    vex_size Remaining() const { return End - Pos; }
    vex_size Position() const { return Pos; }
    bool AtEnd() const { return Pos == End; }

    const vex_uint8 *Take(vex_size n)
    {
        if (n > Remaining())
            Broken();
        const vex_uint8 *p = Image + Pos;
        Pos += n;
        return p;
    }
    // n items of size bytes each, n not negative; the count is checked before it is multiplied.
    const vex_uint8 *TakeItems(vex_int64 n, vex_size size)
    {
        if (n < 0 || static_cast<vex_uint64>(n) > Remaining() / size)
            Broken();
        return Take(static_cast<vex_size>(n) * size);
    }
    void Skip(vex_size n) { Take(n); }

    vex_uint32 U32() { return Load(Take(4), 4); }
    vex_int I32() { return static_cast<vex_int>(U32()); }
    vex_int I16() { return static_cast<vex_int16>(static_cast<vex_uint16>(Load(Take(2), 2))); }
    bool Tag(const vex_uint8 (&tag)[4]) { return std::memcmp(Take(4), tag, 4) == 0; }

    static vex_uint64 Load(const vex_uint8 *p, int bytes)
    {
        vex_uint64 v = 0;
        for (int i = 0; i < bytes; i++)
            v |= static_cast<vex_uint64>(p[i]) << (8 * i);
        return v;
    }

private:
    const vex_uint8 *Image;
    vex_size Pos;
    vex_size End;
};

vex_uint32 LoadU32(const vex_uint8 *p)
{
    return static_cast<vex_uint32>(tCursor::Load(p, 4));
}

// Index of value in a pool, appending it when absent.
template <typename Map, typename Vector, typename Key, typename Value>
vex_int PutInto(Map &map, Vector &pool, const Key &key, const Value &value)
{
    auto [it, added] = map.try_emplace(key, static_cast<vex_int>(pool.size()));
    if (added)
        pool.push_back(value);
    return it->second;
}

[[noreturn]] void ThrowWriteError(tVEXScriptBlock *block)
{
    VEXThrowScriptError(VEXInternalError.GetMessage(), block, 0);
}

// The code position of the first instruction of the unit that reads constant index; -1 when none does.
vex_int FindConstantUse(const tVEXInterCodeContext &unit, vex_int index)
{
    const vex_int32 operand = VEXConstantOperand(index);
    for (vex_int p = 0; unit.Code && p < unit.CodeLength;) {
        const vex_int length = VEXGetInstructionLength(unit.Code + p, unit.CodeLength - p);
        if (length == 0)
            return -1;
        const vex_int32 opcode = unit.Code[p];
        for (vex_int w = 1; w < VEXOpcodeTable[opcode].Words; w++)
            if (VEXGetOperandKind(opcode, w) == VEX_OPERAND_CONSTANT && unit.Code[p + w] == operand)
                return p;
        p += length;
    }
    return -1;
}

// More constants than 16-bit numbers reach is the script's own doing (a script of many thousands of
// functions or strings): it is told so at the instruction that reads the first constant past the
// limit (codePos, -1 when none does). Top-level code makes its functions members before its first
// statement, where no source position is recorded: a constant that is a function of the block names
// the function's own place instead.
[[noreturn]] void ThrowTooManyConstants(tVEXScriptBlock *block, tVEXInterCodeContext &unit, vex_int codePos,
                                        vex_int index)
{
    vex_int position = unit.CodePosToSourcePos(std::max(codePos, 0));
    const tVEXVariant *value = index >= 0 && index < unit.DataCount ? &unit.Data[index] : nullptr;
    const iVEXDispatch2 *object = value && value->Type() == VEX_TYPE_OBJECT ? value->AsObjectNoAddRef() : nullptr;
    for (tVEXInterCodeContext *declared : block->GetContexts())
        if (object && static_cast<const iVEXDispatch2 *>(declared) == object)
            position = declared->CodePosToSourcePos(0);
    VEXThrowScriptError(VEXByteCodeTooManyConstants.GetMessage(), block, position);
}

// Code word k of the unit, in its image form, does not fit in 16 bits.
[[noreturn]] void ThrowUnstorableWord(tVEXScriptBlock *block, tVEXInterCodeContext &unit, vex_int k)
{
    for (vex_int p = 0; p <= k;) {
        const vex_int length = VEXGetInstructionLength(unit.Code + p, unit.CodeLength - p);
        if (length == 0)
            break;
        if (k < p + length) {
            const vex_int32 opcode = unit.Code[p];
            if (k - p < VEXOpcodeTable[opcode].Words && VEXGetOperandKind(opcode, k - p) == VEX_OPERAND_CONSTANT)
                ThrowTooManyConstants(block, unit, p, VEXOperandIndex(unit.Code[k]));
            break;
        }
        p += length;
    }
    ThrowWriteError(block);
}

vex_int FindPosition(const tVEXScriptBlock *block, const tVEXInterCodeContext *context)
{
    return context ? block->FindContextIndex(context) : -1;
}

bool IsNullObject(const tVEXVariant &value)
{
    return !value.AsObjectNoAddRef() && !value.AsObjectThisNoAddRef();
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The writer's pool

vex_int vexConstArrayData::PutByte(vex_int8 value)
{
    return PutInto(ByteMap, Bytes, value, value);
}

vex_int vexConstArrayData::PutShort(vex_int16 value)
{
    return PutInto(ShortMap, Shorts, value, value);
}

vex_int vexConstArrayData::PutInteger(vex_int32 value)
{
    return PutInto(IntegerMap, Integers, value, value);
}

vex_int vexConstArrayData::PutLong(vex_int64 value)
{
    return PutInto(LongMap, Longs, value, value);
}

vex_int vexConstArrayData::PutDouble(vex_real value)
{
    // A NaN equals nothing, itself included: each one is an entry of its own. Other reals share an
    // entry only when their bits are the same, so -0.0 keeps its sign instead of becoming 0.0.
    if (std::isnan(value)) {
        Reals.push_back(value);
        return static_cast<vex_int>(Reals.size() - 1);
    }
    return PutInto(RealMap, Reals, std::bit_cast<vex_uint64>(value), value);
}

vex_int vexConstArrayData::PutString(const vex_char *text)
{
    return PutString(text, text ? std::char_traits<vex_char>::length(text) : 0);
}

vex_int vexConstArrayData::PutString(const vex_char *text, vex_size length)
{
    std::u16string key = text ? std::u16string(text, length) : std::u16string();
    return PutInto(StringMap, Strings, key, key);
}

vex_int vexConstArrayData::PutOctet(const tVEXVariantOctet *octet)
{
    std::string key;
    if (octet && octet->GetLength())
        key.assign(reinterpret_cast<const char *>(octet->GetData()), octet->GetLength());
    return PutInto(OctetMap, Octets, key, key);
}

vex_int vexConstArrayData::FindContext(const iVEXDispatch2 *object, const tVEXScriptBlock *block)
{
    if (!object || !block)
        return -1;
    if (IndexedBlock != block) {
        ContextPositions.clear();
        vex_int i = 0;
        for (tVEXInterCodeContext *context : block->GetContexts())
            ContextPositions.try_emplace(static_cast<const iVEXDispatch2 *>(context), i++);
        IndexedBlock = block;
    }
    auto it = ContextPositions.find(object);
    return it == ContextPositions.end() ? -1 : it->second;
}

vex_int vexConstArrayData::GetValueKind(const tVEXVariant &value, const tVEXScriptBlock *block)
{
    switch (value.Type()) {
    case VEX_TYPE_VOID: return VEX_CONST_VOID;
    case VEX_TYPE_STRING: return VEX_CONST_STRING;
    case VEX_TYPE_OCTET: return VEX_CONST_OCTET;
    case VEX_TYPE_REAL: return VEX_CONST_REAL;
    case VEX_TYPE_OBJECT:
        return FindContext(value.AsObjectNoAddRef(), block) >= 0 ? VEX_CONST_CONTEXT : VEX_CONST_OBJECT;
    case VEX_TYPE_INTEGER: {
        const vex_int64 v = value.AsInteger();
        if (v >= -128 && v <= 127)
            return VEX_CONST_BYTE;
        if (v >= -32768 && v <= 32767)
            return VEX_CONST_SHORT;
        if (v >= std::numeric_limits<vex_int32>::min() && v <= std::numeric_limits<vex_int32>::max())
            return VEX_CONST_INTEGER;
        return VEX_CONST_LONG;
    }
    }
    return VEX_CONST_UNKNOWN;
}

vex_int vexConstArrayData::PutVariant(const tVEXVariant &value, const tVEXScriptBlock *block)
{
    switch (GetValueKind(value, block)) {
    case VEX_CONST_VOID: return 0;
    case VEX_CONST_OBJECT: return IsNullObject(value) ? 0 : -1;
    case VEX_CONST_CONTEXT: return FindContext(value.AsObjectNoAddRef(), block);
    case VEX_CONST_STRING: {
        const tVEXVariantString *s = value.AsStringNoAddRef();
        return s ? PutString(*s, static_cast<vex_size>(s->GetLength())) : PutString(nullptr);
    }
    case VEX_CONST_OCTET: return PutOctet(value.AsOctetNoAddRef());
    case VEX_CONST_REAL: return PutDouble(value.AsReal());
    case VEX_CONST_BYTE: return PutByte(static_cast<vex_int8>(value.AsInteger()));
    case VEX_CONST_SHORT: return PutShort(static_cast<vex_int16>(value.AsInteger()));
    case VEX_CONST_INTEGER: return PutInteger(static_cast<vex_int32>(value.AsInteger()));
    case VEX_CONST_LONG: return PutLong(value.AsInteger());
    default: return -1;
    }
}

bool vexConstArrayData::IsCarried(const tVEXVariant &value, const tVEXScriptBlock *block)
{
    switch (GetValueKind(value, block)) {
    case VEX_CONST_OBJECT: return IsNullObject(value);
    case VEX_CONST_UNKNOWN: return false;
    default: return true;
    }
}

vex_int vexConstArrayData::GetLargestIndex() const
{
    vex_size n = std::max({Bytes.size(), Shorts.size(), Integers.size(), Longs.size(), Reals.size(),
                           Strings.size(), Octets.size()});
    return n ? static_cast<vex_int>(n - 1) : -1;
}

std::vector<vex_uint8> vexConstArrayData::ExportBuffer() const
{
    vex_size total = 7 * 4 + Bytes.size() + PadTo4(Bytes.size()) + 2 * Shorts.size() + PadTo4(2 * Shorts.size()) +
                     4 * Integers.size() + 8 * Longs.size() + 8 * Reals.size();
    for (const std::u16string &s : Strings)
        total += 4 + 2 * s.size() + PadTo4(2 * s.size());
    for (const std::string &o : Octets)
        total += 4 + o.size() + PadTo4(o.size());

    std::vector<vex_uint8> out;
    out.reserve(total);
    tByteWriter w(out);
    w.U32(static_cast<vex_uint32>(Bytes.size()));
    for (vex_int8 v : Bytes)
        w.U8(static_cast<vex_uint8>(v));
    w.Zeros(PadTo4(Bytes.size()));
    w.U32(static_cast<vex_uint32>(Shorts.size()));
    for (vex_int16 v : Shorts)
        w.I16(v);
    w.Zeros(PadTo4(2 * Shorts.size()));
    w.U32(static_cast<vex_uint32>(Integers.size()));
    for (vex_int32 v : Integers)
        w.I32(v);
    w.U32(static_cast<vex_uint32>(Longs.size()));
    for (vex_int64 v : Longs)
        w.U64(static_cast<vex_uint64>(v));
    w.U32(static_cast<vex_uint32>(Reals.size()));
    for (vex_real v : Reals)
        w.U64(std::bit_cast<vex_uint64>(v));
    w.U32(static_cast<vex_uint32>(Strings.size()));
    for (const std::u16string &s : Strings) {
        w.U32(static_cast<vex_uint32>(s.size()));
        for (char16_t c : s)
            w.U16(c);
        w.Zeros(PadTo4(2 * s.size()));
    }
    w.U32(static_cast<vex_uint32>(Octets.size()));
    for (const std::string &o : Octets) {
        w.U32(static_cast<vex_uint32>(o.size()));
        w.Bytes(o.data(), o.size());
        w.Zeros(PadTo4(o.size()));
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Writing

void VEXExportCodeOperands(tVEXScriptBlock *block, vex_int32 *code, vex_int count)
{
    if (!VEXNormalizeCodeWords(code, count))
        ThrowWriteError(block);
}

std::vector<vex_uint8> VEXExportContextByteCode(tVEXInterCodeContext *context, bool outputDebug,
                                                tVEXScriptBlock *block, vexConstArrayData &pool)
{
    tVEXInterCodeContext &unit = *context;
    if ((unit.DataCount > 0 && !unit.Data) || (unit.CodeLength > 0 && !unit.Code))
        ThrowWriteError(block); // a unit that was never completed
    if (outputDebug && !unit.PositionsSorted)
        unit.SortPositions();

    const vex_int positionCount = outputDebug ? unit.PositionCount : 0;
    const vex_int memberCount = unit.LoadTimeMembers ? static_cast<vex_int>(unit.LoadTimeMembers->size()) : 0;
    const vex_size bodyLength = 68 + 8 * static_cast<vex_size>(positionCount) +
                                2 * static_cast<vex_size>(unit.CodeLength) + (unit.CodeLength % 2 ? 2 : 0) +
                                4 * static_cast<vex_size>(unit.DataCount) + 4 * unit.SuperClassEntryPoints.size() +
                                8 * static_cast<vex_size>(memberCount);
    std::vector<vex_uint8> body;
    body.reserve(bodyLength);
    tByteWriter w(body);

    w.I32(FindPosition(block, unit.ParentContext));
    w.I32(unit.ContextName ? pool.PutString(unit.ContextName) : -1);
    w.I32(static_cast<vex_int8>(unit.Kind));
    w.I32(unit.LocalCount);
    w.I32(unit.ReservedRegisters);
    w.I32(unit.MaxTempRegister);
    w.I32(unit.ArgCount);
    w.I32(unit.FirstUnnamedArg);
    w.I32(unit.RestArgIndex);
    w.I32(FindPosition(block, unit.SetterContext));
    w.I32(FindPosition(block, unit.GetterContext));
    w.I32(FindPosition(block, unit.SuperGetterContext));

    w.I32(positionCount);
    for (vex_int i = 0; i < positionCount; i++)
        w.I32(unit.Positions[i].CodePos);
    for (vex_int i = 0; i < positionCount; i++)
        w.I32(unit.Positions[i].SourcePos);

    // The code is translated in a copy: the unit stays runnable.
    std::vector<vex_int32> code(unit.Code, unit.Code + unit.CodeLength);
    VEXExportCodeOperands(block, code.data(), unit.CodeLength);
    w.I32(unit.CodeLength);
    for (vex_int k = 0; k < unit.CodeLength; k++) {
        if (code[k] < SlotMin || code[k] > SlotMax)
            ThrowUnstorableWord(block, unit, k);
        w.I16(code[k]);
    }
    if (unit.CodeLength % 2)
        w.Zeros(2);

    w.I32(unit.DataCount);
    for (vex_int j = 0; j < unit.DataCount; j++) {
        const vex_int kind = pool.GetValueKind(unit.Data[j], block);
        const vex_int index = pool.PutVariant(unit.Data[j], block);
        if (index > SlotMax)
            ThrowTooManyConstants(block, unit, FindConstantUse(unit, j), j);
        if (index < -1)
            ThrowWriteError(block);
        w.I16(kind);
        w.I16(index);
    }

    w.I32(static_cast<vex_int>(unit.SuperClassEntryPoints.size()));
    for (vex_int position : unit.SuperClassEntryPoints)
        w.I32(position);

    w.I32(memberCount);
    for (vex_int i = 0; i < memberCount; i++) {
        const tVEXInterCodeContext::tProperty &member = (*unit.LoadTimeMembers)[i];
        w.I32(pool.PutString(member.Name));
        w.I32(FindPosition(block, member.Context));
    }
    return body;
}

namespace {

// An image of a block with a constant that the image cannot carry would fail only where the
// constant is used, far from its cause (a "(const)" array would load as a null object): such a block
// is refused before anything is written, at the first place in its text that uses one.
void CheckConstantsCarried(tVEXScriptBlock *block, vexConstArrayData &pool)
{
    bool found = false;
    vex_int first = 0;
    for (tVEXInterCodeContext *unit : block->GetContexts()) {
        // (A unit that was never completed has no constants yet; writing it fails on its own.)
        for (vex_int j = 0; unit->Data && j < unit->DataCount; j++) {
            if (pool.IsCarried(unit->Data[j], block))
                continue;
            // A constant that no instruction reads is reported at the start of its unit.
            const vex_int use = FindConstantUse(*unit, j);
            const vex_int position = unit->CodePosToSourcePos(use >= 0 ? use : 0);
            if (!found || position < first)
                first = position;
            found = true;
        }
    }
    if (!found)
        return;
    ttstr text(VEXNotImplemented.GetMessage());
    text += u"(byte code cannot hold a constant object, such as a \"(const)\" array or dictionary)";
    block->ReportCompileError(text.c_str(), first);
    VEXThrowCompileError(text.c_str(), block, first);
}

} // namespace

std::vector<vex_uint8> VEXBuildByteCodeImage(tVEXScriptBlock *block, tVEXInterCodeContext *topLevel,
                                             bool outputDebug)
{
    vexConstArrayData pool;
    CheckConstantsCarried(block, pool);
    // The bodies first: building them is what fills the pool.
    std::vector<std::vector<vex_uint8>> bodies;
    vex_uint64 objects = 16;
    for (tVEXInterCodeContext *context : block->GetContexts()) {
        bodies.push_back(VEXExportContextByteCode(context, outputDebug, block, pool));
        objects += 8 + bodies.back().size();
    }
    const std::vector<vex_uint8> data = pool.ExportBuffer();
    const vex_uint64 dataLength = data.size() + 8;
    const vex_uint64 total = 12 + dataLength + objects;
    if (total > std::numeric_limits<vex_uint32>::max())
        ThrowWriteError(block);

    std::vector<vex_uint8> image;
    image.reserve(static_cast<vex_size>(total));
    tByteWriter w(image);
    w.Bytes(VEXByteCodeFileTag, VEX_BYTECODE_FILE_TAG_SIZE);
    w.U32(static_cast<vex_uint32>(total));
    w.Tag(DataTag);
    w.U32(static_cast<vex_uint32>(dataLength));
    w.Bytes(data.data(), data.size());
    w.Tag(ObjsTag);
    w.U32(static_cast<vex_uint32>(objects));
    w.I32(FindPosition(block, topLevel));
    w.I32(static_cast<vex_int>(bodies.size()));
    for (const std::vector<vex_uint8> &body : bodies) {
        w.Tag(RecordTag);
        w.U32(static_cast<vex_uint32>(body.size()));
        w.Bytes(body.data(), body.size());
    }
    return image;
}

// ---------------------------------------------------------------------------------------------------
// Reading

bool tVEXByteCodeLoader::IsByteCode(const vex_uint8 *bytes)
{
    return std::memcmp(bytes, VEXByteCodeFileTag, VEX_BYTECODE_FILE_TAG_SIZE) == 0;
}

void tVEXByteCodeLoader::ImportCodeOperands(tVEXScriptBlock *block, vex_int32 *code, vex_int count)
{
    if (!VEXDenormalizeCodeWords(code, count))
        VEXThrowScriptError(VEXByteCodeBroken.GetMessage(), block, 0);
}

bool tVEXByteCodeLoader::ReadDataArea(const vex_uint8 *image, vex_size offset, vex_size end)
{
    BytePool = nullptr;
    ByteCount = 0;
    Shorts.clear();
    Integers.clear();
    Longs.clear();
    Reals.clear();
    Strings.clear();
    Octets.clear();
    try {
        tCursor c(image, offset, end);
        // A count of 0 or less is an empty section, followed by nothing.
        if (vex_int n = c.I32(); n > 0) {
            BytePool = c.TakeItems(n, 1);
            ByteCount = static_cast<vex_size>(n);
            c.Skip(PadTo4(ByteCount));
        }
        if (vex_int n = c.I32(); n > 0) {
            const vex_uint8 *p = c.TakeItems(n, 2);
            Shorts.reserve(n);
            for (vex_int i = 0; i < n; i++)
                Shorts.push_back(static_cast<vex_int16>(tCursor::Load(p + 2 * i, 2)));
            c.Skip(PadTo4(2 * static_cast<vex_size>(n)));
        }
        if (vex_int n = c.I32(); n > 0) {
            const vex_uint8 *p = c.TakeItems(n, 4);
            Integers.reserve(n);
            for (vex_int i = 0; i < n; i++)
                Integers.push_back(static_cast<vex_int32>(LoadU32(p + 4 * i)));
        }
        if (vex_int n = c.I32(); n > 0) {
            const vex_uint8 *p = c.TakeItems(n, 8);
            Longs.reserve(n);
            for (vex_int i = 0; i < n; i++)
                Longs.push_back(static_cast<vex_int64>(tCursor::Load(p + 8 * i, 8)));
        }
        if (vex_int n = c.I32(); n > 0) {
            const vex_uint8 *p = c.TakeItems(n, 8);
            Reals.reserve(n);
            for (vex_int i = 0; i < n; i++)
                Reals.push_back(std::bit_cast<vex_real>(tCursor::Load(p + 8 * i, 8)));
        }
        if (vex_int n = c.I32(); n > 0) {
            // Every string takes at least its length field: the count cannot promise more.
            if (static_cast<vex_size>(n) > c.Remaining() / 4)
                Broken();
            Strings.reserve(n);
            std::u16string text;
            for (vex_int i = 0; i < n; i++) {
                const vex_int length = c.I32();
                const vex_uint8 *p = c.TakeItems(length, 2);
                c.Skip(PadTo4(2 * static_cast<vex_size>(length)));
                text.resize(length);
                for (vex_int k = 0; k < length; k++)
                    text[k] = static_cast<char16_t>(tCursor::Load(p + 2 * k, 2));
                // The text ends at its first zero unit; an empty one is the empty (null) string.
                tVEXVariantString *rec = VEXAllocVariantString(text.c_str(), length);
                ttstr s(rec);
                if (rec)
                    rec->Release();
                Strings.push_back(VEXMapGlobalStringMap(s));
            }
        }
        if (vex_int n = c.I32(); n > 0) {
            if (static_cast<vex_size>(n) > c.Remaining() / 4)
                Broken();
            Octets.reserve(n);
            for (vex_int i = 0; i < n; i++) {
                const vex_int length = c.I32();
                const vex_uint8 *p = c.TakeItems(length, 1);
                c.Skip(PadTo4(static_cast<vex_size>(length)));
                // An octet of no bytes is the null octet.
                Octets.emplace_back(length ? tVEXVariant(p, static_cast<vex_uint>(length))
                                           : tVEXVariant(static_cast<tVEXVariantOctet *>(nullptr)));
            }
        }
    } catch (const tBroken &) {
        return false;
    }
    return true;
}

bool tVEXByteCodeLoader::MakeConstant(vex_int kind, vex_int index, tVEXVariant &value) const
{
    auto Integer = [](vex_int64 v) { return tVEXVariant(v); };
    // The value of entry index of a pool of size entries; false outside the pool.
    auto from = [&](vex_size size, auto &&entry) {
        if (index < 0 || static_cast<vex_size>(index) >= size)
            return false;
        value = entry(static_cast<vex_size>(index));
        return true;
    };
    value.Clear();
    switch (kind) {
    case VEX_CONST_OBJECT: value = tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr), nullptr); return true;
    case VEX_CONST_STRING: return from(Strings.size(), [&](vex_size i) { return tVEXVariant(Strings[i]); });
    case VEX_CONST_OCTET: return from(Octets.size(), [&](vex_size i) { return Octets[i]; });
    case VEX_CONST_REAL: return from(Reals.size(), [&](vex_size i) { return tVEXVariant(Reals[i]); });
    case VEX_CONST_BYTE:
        return from(ByteCount, [&](vex_size i) { return Integer(static_cast<vex_int8>(BytePool[i])); });
    case VEX_CONST_SHORT: return from(Shorts.size(), [&](vex_size i) { return Integer(Shorts[i]); });
    case VEX_CONST_INTEGER: return from(Integers.size(), [&](vex_size i) { return Integer(Integers[i]); });
    case VEX_CONST_LONG: return from(Longs.size(), [&](vex_size i) { return tVEXVariant(Longs[i]); });
    default: return true; // void, units (filled in later), and every kind the format does not know
    }
}

namespace {

// What a record says of its unit besides what the unit itself holds.
struct tRecord
{
    vex_int Parent = -1;
    vex_int Setter = -1;
    vex_int Getter = -1;
    vex_int SuperGetter = -1;
    tVEXContextType Kind = VEX_CONTEXT_TOP_LEVEL;
    // (string-pool index of the name, position of the unit or -1)
    std::vector<std::pair<vex_int, vex_int>> Members;
    // (constant index, position of the unit it holds)
    std::vector<std::pair<vex_int, vex_int>> UnitConstants;
};

// A position field: negative is none; beyond the records is damage.
vex_int ReadPosition(tCursor &c, vex_int count)
{
    vex_int position = c.I32();
    if (position >= count)
        Broken();
    return position < 0 ? -1 : position;
}

bool IsAccessor(tVEXContextType kind)
{
    return kind == VEX_CONTEXT_PROPERTY_SETTER || kind == VEX_CONTEXT_PROPERTY_GETTER;
}

// Fails when a unit holds itself through the references between units: constants, member
// registrations (the parent holds the unit registered) and the links to setters, getters and
// super-class getter proxies.
void CheckNoCycles(const std::vector<tRecord> &records)
{
    const vex_size n = records.size();
    std::vector<std::vector<vex_int>> held(n);
    for (vex_size i = 0; i < n; i++) {
        const tRecord &r = records[i];
        for (vex_int link : {r.Setter, r.Getter, r.SuperGetter})
            if (link >= 0)
                held[i].push_back(link);
        for (const auto &constant : r.UnitConstants)
            held[i].push_back(constant.second);
        for (const auto &member : r.Members)
            if (member.second >= 0)
                held[r.Parent].push_back(member.second);
    }
    // Depth-first, without recursion: 0 unvisited, 1 on the current path, 2 done.
    std::vector<vex_uint8> state(n, 0);
    std::vector<std::pair<vex_int, vex_size>> path;
    for (vex_size start = 0; start < n; start++) {
        if (state[start])
            continue;
        state[start] = 1;
        path.emplace_back(static_cast<vex_int>(start), 0);
        while (!path.empty()) {
            auto &[unit, next] = path.back();
            if (next == held[unit].size()) {
                state[unit] = 2;
                path.pop_back();
                continue;
            }
            const vex_int to = held[unit][next++];
            if (state[to] == 1)
                Broken();
            if (state[to] == 0) {
                state[to] = 1;
                path.emplace_back(to, 0);
            }
        }
    }
}

// The links between the units must have the shape the compiler gives them, because the units rely on
// it: the top-level unit is of the top-level kind, and no other unit holds a unit of that kind (it
// holds no reference on its block, so it must not outlive it); a setter or getter is held by its
// property alone (it names itself after its parent, which must therefore outlive it); a member
// registration needs a parent to go into; and no unit holds itself through other units (the
// compiler's units hold only units nested in them), so that the units go when their owners go.
void CheckLinks(const std::vector<tRecord> &records, vex_int topLevel)
{
    const vex_int n = static_cast<vex_int>(records.size());
    if (topLevel >= 0 && records[topLevel].Kind != VEX_CONTEXT_TOP_LEVEL)
        Broken();
    // Units that constants, registrations and class links may not refer to.
    auto unheld = [&](vex_int position) {
        return position >= 0 &&
               (records[position].Kind == VEX_CONTEXT_TOP_LEVEL || IsAccessor(records[position].Kind));
    };
    for (vex_int i = 0; i < n; i++) {
        const tRecord &r = records[i];
        if (r.Setter >= 0 || r.Getter >= 0) {
            if (r.Kind != VEX_CONTEXT_PROPERTY)
                Broken();
            if (r.Setter >= 0 &&
                (records[r.Setter].Kind != VEX_CONTEXT_PROPERTY_SETTER || records[r.Setter].Parent != i))
                Broken();
            if (r.Getter >= 0 &&
                (records[r.Getter].Kind != VEX_CONTEXT_PROPERTY_GETTER || records[r.Getter].Parent != i))
                Broken();
        }
        if (IsAccessor(r.Kind)) {
            if (r.Parent < 0)
                Broken();
            const tRecord &property = records[r.Parent];
            if ((r.Kind == VEX_CONTEXT_PROPERTY_SETTER ? property.Setter : property.Getter) != i)
                Broken();
        }
        if (unheld(r.SuperGetter))
            Broken();
        if (!r.Members.empty() && r.Parent < 0)
            Broken();
        for (const auto &member : r.Members)
            if (unheld(member.second))
                Broken();
        for (const auto &constant : r.UnitConstants)
            if (unheld(constant.second))
                Broken();
    }
    CheckNoCycles(records);
}

// Drops the creation references of units that were never handed to the block.
struct tUnitList
{
    std::vector<tVEXInterCodeContext *> Units;
    ~tUnitList()
    {
        for (tVEXInterCodeContext *unit : Units)
            if (unit)
                unit->Release();
    }
};

} // namespace

void tVEXByteCodeLoader::ReadObjects(tVEXScriptBlock *block, const vex_uint8 *image, vex_size offset, vex_size end)
{
    tUnitList units;
    std::vector<tRecord> records;
    vex_int topLevel = -1;
    try {
        tCursor c(image, offset, end);
        topLevel = c.I32();
        const vex_int count = c.I32();
        // Every record takes its tag, its length and the 68 bytes of a body without arrays.
        if (count < 0 || static_cast<vex_size>(count) > c.Remaining() / 76 || topLevel >= count)
            Broken();
        if (topLevel < 0)
            topLevel = -1;
        records.resize(count);
        units.Units.assign(count, nullptr);

        for (vex_int i = 0; i < count; i++) {
            tRecord &record = records[i];
            if (!c.Tag(RecordTag))
                Broken();
            // The body is read inside its own length.
            const vex_uint32 bodyLength = c.U32();
            const vex_size bodyStart = c.Position();
            c.Skip(bodyLength);
            tCursor b(image, bodyStart, bodyStart + bodyLength);

            record.Parent = ReadPosition(b, count);
            const vex_int nameIndex = b.I32();
            const vex_int kind = b.I32() & 0xFF;
            const vex_int localCount = b.I32();
            const vex_int reservedRegisters = b.I32();
            const vex_int maxTempRegister = b.I32();
            const vex_int argCount = b.I32();
            const vex_int firstUnnamedArg = b.I32();
            const vex_int restArgIndex = b.I32();
            record.Setter = ReadPosition(b, count);
            record.Getter = ReadPosition(b, count);
            record.SuperGetter = ReadPosition(b, count);
            if (kind > VEX_CONTEXT_SUPER_CLASS_GETTER)
                Broken();
            record.Kind = static_cast<tVEXContextType>(kind);
            if (nameIndex >= static_cast<vex_int>(Strings.size()))
                Broken();

            // A count of 0 or less means no table.
            const vex_int positionCount = std::max<vex_int>(b.I32(), 0);
            std::unique_ptr<tVEXSourcePosPair[]> positions;
            if (positionCount > 0) {
                const vex_uint8 *p = b.TakeItems(2 * static_cast<vex_int64>(positionCount), 4);
                positions.reset(new tVEXSourcePosPair[positionCount]);
                for (vex_int k = 0; k < positionCount; k++) {
                    positions[k].CodePos = static_cast<vex_int32>(LoadU32(p + 4 * k));
                    positions[k].SourcePos = static_cast<vex_int32>(LoadU32(p + 4 * (positionCount + k)));
                }
            }

            const vex_int codeLength = b.I32();
            const vex_uint8 *codeBytes = b.TakeItems(codeLength, 2);
            b.Skip(PadTo4(2 * static_cast<vex_size>(codeLength)));
            std::unique_ptr<vex_int32[]> code(codeLength ? new vex_int32[codeLength] : nullptr);
            for (vex_int k = 0; k < codeLength; k++)
                code[k] = static_cast<vex_int16>(tCursor::Load(codeBytes + 2 * k, 2));
            ImportCodeOperands(block, code.get(), codeLength);

            const vex_int dataCount = b.I32();
            const vex_uint8 *pairs = b.TakeItems(dataCount, 4);
            std::unique_ptr<tVEXVariant[]> data(dataCount ? new tVEXVariant[dataCount] : nullptr);
            for (vex_int j = 0; j < dataCount; j++) {
                const vex_int constantKind = static_cast<vex_int16>(tCursor::Load(pairs + 4 * j, 2));
                const vex_int index = static_cast<vex_int16>(tCursor::Load(pairs + 4 * j + 2, 2));
                if (!MakeConstant(constantKind, index, data[j]))
                    Broken();
                if (constantKind == VEX_CONST_CONTEXT || constantKind == VEX_CONST_CONTEXT2) {
                    if (index < 0 || index >= count)
                        Broken();
                    record.UnitConstants.emplace_back(j, index);
                }
            }

            const vex_int entryCount = b.I32();
            const vex_uint8 *entries = b.TakeItems(entryCount, 4);
            std::vector<vex_int> entryPoints(entryCount);
            for (vex_int k = 0; k < entryCount; k++)
                entryPoints[k] = static_cast<vex_int32>(LoadU32(entries + 4 * k));

            if (const vex_int memberCount = b.I32(); memberCount > 0) {
                for (vex_int k = 0; k < memberCount; k++) {
                    const vex_int name = b.I32();
                    const vex_int position = ReadPosition(b, count);
                    if (name < 0 || name >= static_cast<vex_int>(Strings.size()))
                        Broken();
                    record.Members.emplace_back(name, position);
                }
            }
            if (!b.AtEnd())
                Broken();

            // Units are made without their block: one released before the block holds it must not
            // release the block.
            const vex_char *name = nullptr;
            if (nameIndex >= 0)
                name = Strings[nameIndex].IsEmpty() ? u"" : Strings[nameIndex].c_str();
            units.Units[i] = new tVEXInterCodeContext(
                nullptr, name, entryPoints, positionCount, std::move(positions), restArgIndex, firstUnnamedArg,
                argCount, maxTempRegister, reservedRegisters, localCount, dataCount, std::move(data), codeLength,
                std::move(code), record.Kind);
            if (VEXVerifyCodeUnit(*units.Units[i]))
                Broken();
        }
        CheckLinks(records, topLevel);
    } catch (const tBroken &) {
        VEXThrowScriptError(VEXByteCodeBroken.GetMessage(), block, 0);
    }

    // From here on nothing can be damaged: the units go to the block, which takes the creation
    // reference of the top-level unit and one reference of its own for each other unit.
    const vex_int count = static_cast<vex_int>(records.size());
    const std::vector<tVEXInterCodeContext *> all = units.Units;
    for (tVEXInterCodeContext *unit : all)
        unit->OwnerBlock = block;
    block->SetLoadedContexts(topLevel >= 0 ? all[topLevel] : nullptr, all.data(), count);
    if (topLevel >= 0)
        units.Units[topLevel] = nullptr;

    for (vex_int i = 0; i < count; i++) {
        tVEXInterCodeContext *unit = all[i];
        const tRecord &r = records[i];
        unit->ParentContext = r.Parent >= 0 ? all[r.Parent] : nullptr;
        // Each link holds a reference of its own; the creation references go below.
        VEXSetContextLink(unit->SetterContext, r.Setter >= 0 ? all[r.Setter] : nullptr);
        VEXSetContextLink(unit->GetterContext, r.Getter >= 0 ? all[r.Getter] : nullptr);
        VEXSetContextLink(unit->SuperGetterContext, r.SuperGetter >= 0 ? all[r.SuperGetter] : nullptr);
        for (const auto &[j, position] : r.UnitConstants)
            unit->Data[j] = tVEXVariant(static_cast<iVEXDispatch2 *>(all[position]), nullptr);
    }
    // Object reports name loaded units as they name compiled ones (which needs the parents).
    if (VEXIsObjectTrackingOn())
        for (tVEXInterCodeContext *unit : all)
            VEXSetTrackedObjectType(static_cast<tVEXCustomObject *>(unit), unit->DescribeQualified());
    for (vex_int i = 0; i < count; i++) {
        if (records[i].Members.empty())
            continue;
        tVEXInterCodeContext *parent = all[records[i].Parent];
        for (const auto &[name, position] : records[i].Members) {
            tVEXVariant value(position >= 0 ? static_cast<iVEXDispatch2 *>(all[position]) : nullptr, nullptr);
            const ttstr &text = Strings[name];
            parent->SetMember(VEX_FLAG_CREATE_MEMBER | VEX_FLAG_NO_PROPERTY, text.IsEmpty() ? u"" : text.c_str(),
                              nullptr, &value, parent);
        }
    }
    // The units now live as long as what holds them (their parents' constants and members, their
    // properties and classes, the block for the top-level unit), as compiled units do; the list's
    // destructor drops the creation references.
}

tVEXScriptBlock *tVEXByteCodeLoader::ReadByteCode(tVEX *engine, const vex_char *name, const vex_uint8 *image,
                                                  vex_size length)
{
    // The header: the file tag, the image length, "DATA", the constant area, "OBJS".
    if (!image || length < 20 || !IsByteCode(image) || LoadU32(image + 8) != length ||
        std::memcmp(image + 12, DataTag, 4) != 0)
        return nullptr;
    const vex_uint64 dataLength = LoadU32(image + 16);
    if (dataLength < 8 || 12 + dataLength + 8 > length)
        return nullptr;
    const vex_size objects = static_cast<vex_size>(12 + dataLength);
    if (!ReadDataArea(image, 20, objects) || std::memcmp(image + objects, ObjsTag, 4) != 0)
        return nullptr;

    tVEXScriptBlock *block = new tVEXScriptBlock(engine, name, 0);
    try {
        ReadObjects(block, image, objects + 8, length);
    } catch (...) {
        block->Release();
        throw;
    }
    return block;
}
