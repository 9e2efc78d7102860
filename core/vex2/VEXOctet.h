// Octets: the script language's immutable byte-string values, shared by reference count.
//
// A null octet pointer is the empty octet everywhere; the makers never hand out an octet of length 0.
// Unlike a string record (whose count 0 means one owner), a new octet has the count 1.
#pragma once

#include "VEXTypes.h"

class tVEXVariantString;

struct tVEXVariantOctet_S
{
    vex_uint Length;    // bytes
    vex_int32 RefCount; // owners: 1 for a new octet
    vex_uint8 *Data;    // exactly Length bytes, owned by the octet; null when Length is 0
};

class tVEXVariantOctet : public tVEXVariantOctet_S
{
public:
    // A copy of `length` bytes (a null `data` counts as no bytes).
    tVEXVariantOctet(const vex_uint8 *data, vex_uint length);
    // The first part's bytes followed by the second's; a part of length 0 (or null) is not read. A total
    // beyond the 32-bit length raises std::bad_alloc.
    tVEXVariantOctet(const vex_uint8 *a, vex_uint alen, const vex_uint8 *b, vex_uint blen);
    // The bytes of a followed by those of b; a null octet counts as empty.
    tVEXVariantOctet(const tVEXVariantOctet *a, const tVEXVariantOctet *b);
    ~tVEXVariantOctet();
    tVEXVariantOctet(const tVEXVariantOctet &) = delete;
    tVEXVariantOctet &operator=(const tVEXVariantOctet &) = delete;

    void AddRef() { RefCount++; }
    // Deletes the octet when this was its last owner.
    void Release();
    vex_int32 GetRefCount() const { return RefCount; }
    vex_uint GetLength() const { return Length; }
    const vex_uint8 *GetData() const { return Data; }

private:
    void Fill(const vex_uint8 *a, vex_uint alen, const vex_uint8 *b, vex_uint blen);
};

// A new octet of the bytes; null when `data` is null or `length` is 0.
tVEXVariantOctet *VEXAllocVariantOctet(const vex_uint8 *data, vex_uint length);
// A new octet of both parts (a null part counts as length 0); null when the total length is 0.
tVEXVariantOctet *VEXAllocVariantOctet(const vex_uint8 *a, vex_uint alen, const vex_uint8 *b, vex_uint blen);
// A new octet of both (a null octet counts as empty), also when one of them is empty; null when the total
// length is 0.
tVEXVariantOctet *VEXAllocVariantOctet(const tVEXVariantOctet *a, const tVEXVariantOctet *b);
// Reads an octet from a byte stream that ends at `end`: a 32-bit little-endian byte count, then the
// bytes; the cursor is advanced past both. A count of 0 gives null. A count (or count word) reaching
// past `end` raises the read error and leaves the cursor where it was.
tVEXVariantOctet *VEXAllocVariantOctet(const vex_uint8 **cursor, const vex_uint8 *end);
// Deletes the octet whatever its count.
void VEXDeallocVariantOctet(tVEXVariantOctet *octet);

// Same octet, or both non-empty with equal lengths and bytes (an empty and a non-empty one differ).
bool VEXOctetEquals(const tVEXVariantOctet *a, const tVEXVariantOctet *b);

// The bytes as upper-case hexadecimal pairs separated by single spaces ("0A 1B FF"), as a new string
// record; null for a null octet or one of length 0.
tVEXVariantString *VEXOctetToListString(const tVEXVariantOctet *octet);
