// Binary structured data: the writer of single values and the reader of whole trees.
#include "VEXBinarySerializer.h"

#include "VEXArray.h"
#include "VEXDictionary.h"
#include "VEXError.h"
#include "VEXInterpreterPrivate.h"
#include "VEXMessage.h"
#include "VEXStreamHooks.h"
#include "VEXStructSave.h"
#include "VEXVariant.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------------
// Writing

const vex_uint8 tVEXBinarySerializer::Signature[SignatureSize] = {'Q', 'D', 'S', 'A', '1', '0', '0', 0};

// Reads all 8 signature bytes, the closing zero included, so the caller must have that many bytes
// in hand.
bool tVEXBinarySerializer::CheckSignature(const vex_uint8 *bytes)
{
    return std::memcmp(bytes, Signature, SignatureSize) == 0;
}

void tVEXBinarySerializer::WriteTag(tVEXBinaryStream *output, vex_uint8 tag, vex_uint64 number, vex_uint numberbytes)
{
    // One tag byte plus at most 8 number bytes, so numberbytes must not exceed 8.
    vex_uint8 buf[9];
    buf[0] = tag;
    // Lowest byte first: 300 in two bytes goes out as 2C 01. Bits of number above numberbytes are
    // dropped, so callers pick a width that holds the value.
    for (vex_uint i = 0; i < numberbytes; i++) buf[1 + i] = static_cast<vex_uint8>(number >> (8 * i));
    output->Write(buf, 1 + numberbytes);
}

void tVEXBinarySerializer::WriteContainerHeader(tVEXBinaryStream *output, vex_uint8 shortbase, vex_uint8 tag16,
                                                vex_uint8 tag32, vex_uint64 n)
{
    // The count is added into the low four bits of the base: 3 entries on base 0x90 give 0x93,
    // which ReadValue takes apart as tag - 0x90. A base must therefore have those bits clear.
    if (n <= 15) WriteTag(output, static_cast<vex_uint8>(shortbase + n), 0, 0);
    else if (n <= 0xFFFF) WriteTag(output, tag16, n, 2);
    else WriteTag(output, tag32, n, 4);
}

void tVEXBinarySerializer::WriteString(tVEXBinaryStream *output, const vex_char *text, vex_uint length)
{
    // Text of 31 units or fewer carries its length in the tag, so "ab" becomes A2 61 00 62 00, and
    // 32 units is the first length to need a count byte (C4 20).
    if (length < 32) WriteTag(output, static_cast<vex_uint8>(0xA0 + length), 0, 0);
    else if (length < 0x100) WriteTag(output, 0xC4, length, 1);
    else if (length < 0x10000) WriteTag(output, 0xC5, length, 2);
    else WriteTag(output, 0xC6, length, 4);
    // Leaves before text is touched, which lets WriteScalarValue pass a null pointer for a string
    // without a record.
    if (!length) return;
    // Lengths are below 2^31 units, so the byte count fits the 32-bit write size.
    const vex_uint bytes = length * 2;
    // On a little-endian host the units in memory already have the byte order of the format and go
    // out as they are; otherwise each unit is split by hand, low byte first.
    if constexpr (std::endian::native == std::endian::little) {
        output->Write(text, bytes);
    } else {
        std::vector<vex_uint8> buf(bytes);
        for (vex_uint i = 0; i < length; i++) {
            buf[2 * i] = static_cast<vex_uint8>(text[i]);
            buf[2 * i + 1] = static_cast<vex_uint8>(text[i] >> 8);
        }
        output->Write(buf.data(), bytes);
    }
}

void tVEXBinarySerializer::WriteScalarValue(tVEXBinaryStream *output, const tVEXVariant &value)
{
    switch (value.Type()) {
    case VEX_TYPE_VOID: WriteTag(output, 0xC1, 0, 0); break;
    case VEX_TYPE_OBJECT: break;
    case VEX_TYPE_STRING: {
        // The record is borrowed, not owned, so nothing is released here. A null record is written
        // as the empty string, the single byte A0.
        const tVEXVariantString *rec = value.AsStringNoAddRef();
        WriteString(output, rec ? static_cast<const vex_char *>(*rec) : nullptr,
                    rec ? static_cast<vex_uint>(rec->GetLength()) : 0);
        break;
    }
    case VEX_TYPE_OCTET: {
        const tVEXVariantOctet *oct = value.AsOctetNoAddRef();
        const vex_uint n = oct ? oct->GetLength() : 0;
        // Tags D4 to D9 hold lengths 0 to 5, so five bytes start with D9, while six need DA 06 00.
        if (n < 6) WriteTag(output, static_cast<vex_uint8>(0xD4 + n), 0, 0);
        else if (n < 0x10000) WriteTag(output, 0xDA, n, 2);
        else WriteTag(output, 0xDB, n, 4);
        if (n) output->Write(oct->GetData(), n);
        break;
    }
    case VEX_TYPE_INTEGER: {
        const vex_int64 v = value.AsInteger();
        // The unsigned copy keeps the two's complement bits, so the low bytes written for a
        // negative number are what the reader sign-extends again.
        const vex_uint64 u = static_cast<vex_uint64>(v);
        if (v >= 0) {
            // Non-negative values use the unsigned tags, which gives each width its full range:
            // 200 is CC C8, where a signed byte would end at 127.
            if (v < 0x80) WriteTag(output, static_cast<vex_uint8>(v), 0, 0);
            else if (v < 0x100) WriteTag(output, 0xCC, u, 1);
            else if (v < 0x10000) WriteTag(output, 0xCD, u, 2);
            else if (v < 0x100000000LL) WriteTag(output, 0xCE, u, 4);
            else WriteTag(output, 0xCF, u, 8);
        } else {
            // The low byte of -1 to -32 is FF down to E0, a range no other tag uses, so the value
            // is its own tag. From -33 on a width tag is needed: -100 is D0 9C.
            if (v >= -32) WriteTag(output, static_cast<vex_uint8>(u), 0, 0);
            else if (v >= -128) WriteTag(output, 0xD0, u, 1);
            else if (v >= -32768) WriteTag(output, 0xD1, u, 2);
            else if (v >= -2147483648LL) WriteTag(output, 0xD2, u, 4);
            else WriteTag(output, 0xD3, u, 8);
        }
        break;
    }
    case VEX_TYPE_REAL: {
        // The tag, then the payload in a write of its own, as for strings and octets.
        WriteTag(output, 0xCB, 0, 0);
        // The bit pattern is written rather than a converted number, so the sign of -0.0 and
        // infinities come back unchanged.
        const vex_uint64 bits = std::bit_cast<vex_uint64>(value.AsReal());
        vex_uint8 buf[8];
        for (int i = 0; i < 8; i++) buf[i] = static_cast<vex_uint8>(bits >> (8 * i));
        output->Write(buf, 8);
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------------------
// Reading

// What the container writers can nest, the reader reads back.
static_assert(tVEXBinarySerializer::MaxDepth == VEX_STRUCT_MAX_DEPTH);

namespace {

// Does not return, so the checks below can call it and rely on nothing after it being run with bad
// data.
[[noreturn]] void ThrowReadError()
{
    VEXThrowError(VEXReadError.GetMessage());
}

// size bytes at position, which then moves past them; any read beyond n is malformed data.
const vex_uint8 *Take(const vex_uint8 *buffer, vex_size n, vex_size &position, vex_uint64 size)
{
    // Compares with what is left instead of adding size to position, since a huge size could wrap
    // the sum around. This needs position <= n, which holds because position moves only after a
    // check.
    if (size > n - position) ThrowReadError();
    const vex_uint8 *p = buffer + position;
    position += static_cast<vex_size>(size);
    return p;
}

vex_uint64 ReadNumber(const vex_uint8 *buffer, vex_size n, vex_size &position, int bytes)
{
    const vex_uint8 *p = Take(buffer, n, position, bytes);
    vex_uint64 v = 0;
    // Each byte is widened to 64 bits before the shift, because shifting a plain int by 32 or more
    // is undefined. 2C 01 gives 0x2C + 0x100 = 300.
    for (int i = 0; i < bytes; i++) v |= static_cast<vex_uint64>(p[i]) << (8 * i);
    return v;
}

// Bytes of the count (0 inside the tag) of the string tags, -1 for any other tag.
int StringCountBytes(vex_uint8 tag)
{
    if (tag >= 0xA0 && tag <= 0xBF) return 0;
    switch (tag) {
    case 0xC4: return 1;
    case 0xC5: return 2;
    case 0xC6: return 4;
    default: return -1;
    }
}

// A new container as a value bound to itself; the value now holds the creation reference, and lets
// the container go when reading it fails.
tVEXVariant Hold(iVEXDispatch2 *container)
{
    tVEXVariant value(container, container);
    container->Release();
    return value;
}

} // namespace

tVEXBinarySerializer::~tVEXBinarySerializer()
{
    // Gives back the class reference that CreateDictionary stored; it stays null when no map was
    // read.
    if (DictionaryClass) DictionaryClass->Release();
}

tVEXVariant *tVEXBinarySerializer::ReadFromStream(tVEXBinaryStream *stream)
{
    const vex_uint64 start = stream->Tell();
    const vex_uint64 size = stream->GetSize();
    // A position beyond the end counts as an empty rest; the plain unsigned subtraction would wrap
    // to a huge size.
    const vex_uint64 rest = size > start ? size - start : 0;
    if (rest > std::numeric_limits<vex_size>::max()) ThrowReadError();
    std::vector<vex_uint8> buffer(static_cast<vex_size>(rest));
    // Read in pieces the 32-bit count of a Read can express.
    for (vex_size done = 0; done < buffer.size();) {
        const vex_uint piece = static_cast<vex_uint>(std::min<vex_size>(buffer.size() - done, 0x40000000));
        stream->ReadExact(buffer.data() + done, piece);
        done += piece;
    }
    vex_size position = 0;
    tVEXVariant value;
    // False can only mean an empty rest here, as damage inside a value raises instead. Bytes after
    // the first complete value are not examined.
    if (!ReadValue(buffer.data(), buffer.size(), position, value)) return nullptr;
    return new tVEXVariant(std::move(value));
}

bool tVEXBinarySerializer::ReadValue(const vex_uint8 *buffer, vex_size n, vex_size &position, tVEXVariant &value,
                                     vex_int depth)
{
    if (position >= n) return false;
    // The tag is consumed before dispatch, so every helper starts at the count or payload. The
    // range tests below depend on their order: once 00-7F and E0-FF are gone, "tag <= 0x8F" means
    // 80-8F.
    const vex_uint8 tag = buffer[position++];
    if (tag <= 0x7F) {
        value = static_cast<vex_int64>(tag);
    } else if (tag >= 0xE0) {
        // Undoes the one-byte negative form: FF is 255 - 256 = -1 and E0 is -32.
        value = static_cast<vex_int64>(tag) - 256;
    } else if (tag <= 0x8F) {
        ReadDictionary(buffer, n, position, tag - 0x80, value, depth);
    } else if (tag <= 0x9F) {
        ReadArray(buffer, n, position, tag - 0x90, value, depth);
    } else if (tag <= 0xBF) {
        ReadString(buffer, n, position, tag - 0xA0, value);
    } else if (tag >= 0xD4 && tag <= 0xDB) {
        const vex_uint64 length =
            tag <= 0xD9 ? tag - 0xD4 : ReadNumber(buffer, n, position, tag == 0xDA ? 2 : 4);
        // Checked against the remaining data before the octet is built, so a false length cannot
        // cause a read or copy beyond the buffer.
        const vex_uint8 *bytes = Take(buffer, n, position, length);
        // An octet of no bytes is the null octet.
        value = length ? tVEXVariant(bytes, static_cast<vex_uint>(length))
                       : tVEXVariant(static_cast<tVEXVariantOctet *>(nullptr));
    } else {
        switch (tag) {
        case 0xC0: value = tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr), nullptr); break;
        case 0xC1: value.Clear(); break;
        case 0xC2: value = static_cast<vex_int64>(1); break;
        case 0xC3: value = static_cast<vex_int64>(0); break;
        case 0xC4:
        case 0xC5:
        case 0xC6:
            // The position is passed by reference: reading the count as an argument moves it past
            // the count before ReadString begins at the units. The 16-bit and 32-bit container
            // tags below work the same way.
            ReadString(buffer, n, position, ReadNumber(buffer, n, position, StringCountBytes(tag)), value);
            break;
        case 0xCA: {
            const auto bits = static_cast<vex_uint32>(ReadNumber(buffer, n, position, 4));
            value = static_cast<vex_real>(std::bit_cast<float>(bits));
            break;
        }
        case 0xCB: value = std::bit_cast<vex_real>(ReadNumber(buffer, n, position, 8)); break;
        case 0xCC: value = static_cast<vex_int64>(ReadNumber(buffer, n, position, 1)); break;
        case 0xCD: value = static_cast<vex_int64>(ReadNumber(buffer, n, position, 2)); break;
        case 0xCE: value = static_cast<vex_int64>(ReadNumber(buffer, n, position, 4)); break;
        // Values of 2^63 and above turn negative here; the writer uses this tag only for
        // non-negative signed values, which never reach that range.
        case 0xCF: value = static_cast<vex_int64>(ReadNumber(buffer, n, position, 8)); break;
        // Narrowing to the signed type of the stored width and then widening restores the sign: 9C
        // is 156, which becomes -100.
        case 0xD0: value = static_cast<vex_int64>(static_cast<vex_int8>(ReadNumber(buffer, n, position, 1))); break;
        case 0xD1: value = static_cast<vex_int64>(static_cast<vex_int16>(ReadNumber(buffer, n, position, 2))); break;
        case 0xD2: value = static_cast<vex_int64>(static_cast<vex_int32>(ReadNumber(buffer, n, position, 4))); break;
        case 0xD3: value = static_cast<vex_int64>(ReadNumber(buffer, n, position, 8)); break;
        case 0xDC: ReadArray(buffer, n, position, ReadNumber(buffer, n, position, 2), value, depth); break;
        case 0xDD: ReadArray(buffer, n, position, ReadNumber(buffer, n, position, 4), value, depth); break;
        case 0xDE: ReadDictionary(buffer, n, position, ReadNumber(buffer, n, position, 2), value, depth); break;
        case 0xDF: ReadDictionary(buffer, n, position, ReadNumber(buffer, n, position, 4), value, depth); break;
        default: ThrowReadError(); // 0xC7 to 0xC9
        }
    }
    return true;
}

void tVEXBinarySerializer::ReadString(const vex_uint8 *buffer, vex_size n, vex_size &position, vex_uint64 count,
                                      tVEXVariant &value)
{
    // This limit keeps 2 * count from overflowing and lets the length fit the int passed to ttstr
    // below.
    if (count > static_cast<vex_uint64>(std::numeric_limits<vex_int>::max())) ThrowReadError();
    // Taken before the text is allocated, so a count the data cannot back raises without reserving
    // memory for it.
    const vex_uint8 *bytes = Take(buffer, n, position, 2 * count);
    std::u16string text(static_cast<vex_size>(count), u'\0');
    for (vex_size i = 0; i < text.size(); i++) {
        text[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        // the engine's strings end at a NUL unit and its writer never makes one
        if (!text[i]) ThrowReadError();
    }
    value = ttstr(text.c_str(), static_cast<int>(text.size()));
}

void tVEXBinarySerializer::ReadArray(const vex_uint8 *buffer, vex_size n, vex_size &position, vex_uint64 count,
                                     tVEXVariant &value, vex_int depth)
{
    // Every item takes at least its tag byte.
    if (depth >= MaxDepth || VEXVM::StackIsLow() || count > n - position) ThrowReadError();
    // Items are read at depth + 1 through ReadValue, which may come back here. The outermost
    // container has depth 0, so 1000 nested levels are accepted and the 1001st raises.
    tVEXVariant array = Hold(CreateArray());
    tVEXVariant item;
    for (vex_uint64 i = 0; i < count; i++) {
        // Running out of data is an error here, unlike at the top level, because the count
        // promised another item.
        if (!ReadValue(buffer, n, position, item, depth + 1)) ThrowReadError();
        AppendArrayItem(array.AsObjectNoAddRef(), item);
    }
    // Assigned only once every item is in, so a failure leaves the caller's value untouched and
    // the partial array goes with its holder.
    value = std::move(array);
}

void tVEXBinarySerializer::ReadDictionary(const vex_uint8 *buffer, vex_size n, vex_size &position, vex_uint64 count,
                                          tVEXVariant &value, vex_int depth)
{
    // Every entry takes at least a key tag and a value tag; the count is also the size hint of the
    // new Dictionary's member table, which no count the data cannot hold may blow up.
    if (depth >= MaxDepth || VEXVM::StackIsLow() || count > (n - position) / 2) ThrowReadError();
    tVEXVariant dictionary = Hold(CreateDictionary(count));
    tVEXVariant key, item;
    for (vex_uint64 i = 0; i < count; i++) {
        // The key tag is fetched directly instead of through Take or ReadValue, so it needs its
        // own bounds check.
        if (position >= n) ThrowReadError();
        const vex_uint8 tag = buffer[position++];
        const int countBytes = StringCountBytes(tag);
        // Keys must be strings. The -1 has to stop here, before it could be used as a byte width
        // in ReadNumber.
        if (countBytes < 0) ThrowReadError();
        // For the one-entry map 81 A1 61 00 05, the key tag A1 gives length 1, ReadString takes 61
        // 00 as "a", and ReadValue then yields 5.
        const vex_uint64 length = countBytes ? ReadNumber(buffer, n, position, countBytes) : tag - 0xA0;
        ReadString(buffer, n, position, length, key);
        if (!ReadValue(buffer, n, position, item, depth + 1)) ThrowReadError();
        SetDictionaryItem(dictionary.AsObjectNoAddRef(), key, item);
    }
    value = std::move(dictionary);
}

iVEXDispatch2 *tVEXBinarySerializer::CreateArray()
{
    return VEXCreateArrayObject();
}

iVEXDispatch2 *tVEXBinarySerializer::CreateDictionary(vex_uint64 count)
{
    // The first call makes a throwaway dictionary just to obtain the class object, and releases it
    // at once. The class is kept for later maps until the destructor runs.
    if (!DictionaryClass) VEXCreateDictionaryObject(&DictionaryClass)->Release();
    // The constructor takes the member count as a hint and ignores it.
    tVEXVariant hint(static_cast<vex_int64>(count));
    tVEXVariant *params[] = {&hint};
    iVEXDispatch2 *dictionary = nullptr;
    const vex_int32 status =
        DictionaryClass->CreateInstance(0, nullptr, nullptr, &dictionary, 1, params, DictionaryClass);
    // Both a failure status and a missing object count as failure. An object returned along with a
    // failure status has no other owner yet, so it is released before raising.
    if (status < 0 || !dictionary) {
        if (dictionary) dictionary->Release();
        ThrowReadError();
    }
    // The creation reference passes to the caller, where Hold turns it into the value's own.
    return dictionary;
}

void tVEXBinarySerializer::AppendArrayItem(iVEXDispatch2 *array, const tVEXVariant &item)
{
    // Appends through the native array instance instead of a script-level member call, so the
    // argument must be a real Array object, as CreateArray makes.
    VEXGetNativeInstanceOf<tVEXArrayNI>(array, VEXGetArrayClassID())->AppendItem(item);
}

void tVEXBinarySerializer::SetDictionaryItem(iVEXDispatch2 *dictionary, const tVEXVariant &key,
                                             const tVEXVariant &value)
{
    // No member has the empty name: the empty key is malformed data.
    tVEXVariantString *name = key.AsStringNoAddRef();
    // A refused member also ends the whole read, so a tree never comes back with an entry silently
    // left out.
    if (!name || dictionary->SetMemberByStringRecord(VEX_FLAG_CREATE_MEMBER, name, &value, dictionary) < 0)
        ThrowReadError();
}
