/*
 * Builds, joins, reads, compares and prints reference-counted byte strings. The constructors all
 * pass through Fill, which copies the bytes into one block owned by the octet. The allocators test
 * the lengths first and answer null in place of an empty octet, so code taking an octet pointer
 * has to read null as length 0.
 */
#include "VEXOctet.h"

#include "VEXError.h"
#include "VEXVariantString.h"

#include <cstring>
#include <new>

tVEXVariantOctet::tVEXVariantOctet(const vex_uint8 *data, vex_uint length)
{
    Fill(data, length, nullptr, 0);
}

tVEXVariantOctet::tVEXVariantOctet(const vex_uint8 *a, vex_uint alen, const vex_uint8 *b, vex_uint blen)
{
    Fill(a, alen, b, blen);
}

tVEXVariantOctet::tVEXVariantOctet(const tVEXVariantOctet *a, const tVEXVariantOctet *b)
{
    Fill(a ? a->Data : nullptr, a ? a->Length : 0, b ? b->Data : nullptr, b ? b->Length : 0);
}

void tVEXVariantOctet::Fill(const vex_uint8 *a, vex_uint alen, const vex_uint8 *b, vex_uint blen)
{
    if (!a)
        alen = 0;
    if (!b)
        blen = 0;
    // Summed in 64 bits: in 32 bits, 0xFFFFFFFF + 1 would wrap to 0, no block would be allocated,
    // and the copies below would still run.
    vex_uint64 total = vex_uint64(alen) + blen;
    if (total > UINT32_MAX)
        throw std::bad_alloc();  // the length field cannot describe it
    Length = static_cast<vex_uint>(total);
    RefCount = 1;
    Data = Length ? new vex_uint8[Length] : nullptr;
    if (alen)
        std::memcpy(Data, a, alen);
    if (blen)
        std::memcpy(Data + alen, b, blen);
}

tVEXVariantOctet::~tVEXVariantOctet()
{
    delete[] Data;
}

void tVEXVariantOctet::Release()
{
    // The last owner deletes while the count is still 1, so Release never stores a count of 0.
    if (RefCount == 1)
        delete this;
    else
        RefCount--;
}

tVEXVariantOctet *VEXAllocVariantOctet(const vex_uint8 *data, vex_uint length)
{
    if (!data || !length)
        return nullptr;
    return new tVEXVariantOctet(data, length);
}

tVEXVariantOctet *VEXAllocVariantOctet(const vex_uint8 *a, vex_uint alen, const vex_uint8 *b, vex_uint blen)
{
    if ((a ? alen : 0) == 0 && (b ? blen : 0) == 0)
        return nullptr;
    return new tVEXVariantOctet(a, alen, b, blen);
}

tVEXVariantOctet *VEXAllocVariantOctet(const tVEXVariantOctet *a, const tVEXVariantOctet *b)
{
    if ((a ? a->GetLength() : 0) == 0 && (b ? b->GetLength() : 0) == 0)
        return nullptr;
    return new tVEXVariantOctet(a, b);
}

tVEXVariantOctet *VEXAllocVariantOctet(const vex_uint8 **cursor, const vex_uint8 *end)
{
    const vex_uint8 *p = *cursor;
    // The order test comes first, because a negative distance cast to an unsigned size would look
    // huge and pass.
    if (end < p || static_cast<vex_size>(end - p) < 4)
        VEXThrowReadError();
    vex_uint count = vex_uint(p[0]) | (vex_uint(p[1]) << 8) | (vex_uint(p[2]) << 16) | (vex_uint(p[3]) << 24);
    p += 4;
    // Compares the count with the bytes left rather than forming p + count, which could point
    // outside the buffer.
    if (static_cast<vex_size>(end - p) < count)
        VEXThrowReadError();
    // Built before the cursor moves, so a failed allocation also leaves the cursor in place.
    tVEXVariantOctet *octet = count ? new tVEXVariantOctet(p, count) : nullptr;
    *cursor = p + count;
    return octet;
}

void VEXDeallocVariantOctet(tVEXVariantOctet *octet)
{
    delete octet;
}

bool VEXOctetEquals(const tVEXVariantOctet *a, const tVEXVariantOctet *b)
{
    if (a == b)
        return true;
    vex_uint alen = a ? a->GetLength() : 0, blen = b ? b->GetLength() : 0;
    if (alen != blen)
        return false;
    // With both lengths 0 either pointer may be null, so the length test must precede the
    // dereference.
    return alen == 0 || std::memcmp(a->GetData(), b->GetData(), alen) == 0;
}

tVEXVariantString *VEXOctetToListString(const tVEXVariantOctet *octet)
{
    if (!octet || !octet->GetLength())
        return nullptr;
    // Two digits per byte and a space between neighbours: 3 bytes give 8 characters. The early
    // return for length 0 keeps the subtraction from wrapping.
    vex_uint64 chars = 3 * vex_uint64(octet->GetLength()) - 1;
    if (chars > vex_uint64(VEX_VS_MAX_LEN))
        VEXThrowStringAllocError();
    static const char kHex[] = "0123456789ABCDEF";
    tVEXVariantString *rec = VEXAllocVariantStringBuffer(static_cast<vex_uint>(chars));
    vex_char *out = rec->GetBuffer();
    const vex_uint8 *data = octet->GetData();
    for (vex_uint i = 0; i < octet->GetLength(); ++i) {
        if (i)
            *out++ = u' ';
        *out++ = static_cast<vex_char>(kHex[data[i] >> 4]);
        *out++ = static_cast<vex_char>(kHex[data[i] & 0x0F]);
    }
    return rec;
}
