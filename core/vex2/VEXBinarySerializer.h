// Binary structured data ("QDSA100"): the compact form in which saveStruct writes trees of Dictionary
// and Array objects holding strings, numbers and octets, and the reader that turns it back into such
// a tree.
//
// A file is the 8-byte signature followed by one encoded value. A value is a tag byte, for some tags
// a count or a number (little-endian), then a payload: small integers, short strings, short arrays and
// short maps fit in the tag itself; strings are UTF-16LE counted in units, octets counted in bytes.
// A map's entries are (string key, value) pairs.
//
// Saved data comes from files anyone can edit: the reader never reads beyond the data, refuses to
// nest deeper than the writer can write, and ends every malformed input in VEXReadError.
#pragma once

#include "VEXTypes.h"

class iVEXDispatch2;
class tVEXBinaryStream;
class tVEXVariant;

class tVEXBinarySerializer
{
public:
    static constexpr vex_uint SignatureSize = 8;
    static constexpr vex_uint HEADER_LENGTH = SignatureSize;
    static const vex_uint8 Signature[SignatureSize]; // "QDSA100" and a NUL

    // The deepest nesting of containers the reader accepts: as deep as the writer goes (less where
    // the native stack left is short, as for the writer).
    static constexpr vex_int MaxDepth = 1000;

    tVEXBinarySerializer() = default;
    tVEXBinarySerializer(const tVEXBinarySerializer &) = delete;
    tVEXBinarySerializer &operator=(const tVEXBinarySerializer &) = delete;
    ~tVEXBinarySerializer();

    static bool CheckSignature(const vex_uint8 *bytes);

    // --- Writing ----------------------------------------------------------------------------------
    // One void, string, octet, integer or real value with the smallest tag of its kind; nothing for
    // an object value (the containers write those themselves).
    static void WriteScalarValue(tVEXBinaryStream *output, const tVEXVariant &value);
    // A string (also a member name) of `length` UTF-16 units: its tag and count, then the units.
    static void WriteString(tVEXBinaryStream *output, const vex_char *text, vex_uint length);
    // A tag byte followed by a count of 0, 1, 2, 4 or 8 little-endian bytes, in one write.
    static void WriteTag(tVEXBinaryStream *output, vex_uint8 tag, vex_uint64 number, vex_uint numberbytes);
    // The header of a container of n entries: the short tag (shortbase + n) up to 15, else the
    // 16-bit or 32-bit form.
    static void WriteContainerHeader(tVEXBinaryStream *output, vex_uint8 shortbase, vex_uint8 tag16,
                                     vex_uint8 tag32, vex_uint64 n);

    // --- Reading ----------------------------------------------------------------------------------
    // The value that starts at the stream's position (just after the signature), read from the rest
    // of the stream: a new value for the caller to delete, or null when the rest is empty. Containers
    // come back bound to themselves. A short read or malformed data raises VEXReadError.
    tVEXVariant *ReadFromStream(tVEXBinaryStream *stream);

    // The value at position of buffer[0, n), position advanced past it; false when position is at the
    // end (no value there). depth is the nesting of the containers around the value.
    bool ReadValue(const vex_uint8 *buffer, vex_size n, vex_size &position, tVEXVariant &value, vex_int depth = 0);

private:
    void ReadArray(const vex_uint8 *buffer, vex_size n, vex_size &position, vex_uint64 count, tVEXVariant &value,
                   vex_int depth);
    void ReadDictionary(const vex_uint8 *buffer, vex_size n, vex_size &position, vex_uint64 count,
                        tVEXVariant &value, vex_int depth);
    // A string of count units at position, after its tag and count.
    static void ReadString(const vex_uint8 *buffer, vex_size n, vex_size &position, vex_uint64 count,
                           tVEXVariant &value);
    static iVEXDispatch2 *CreateArray();
    iVEXDispatch2 *CreateDictionary(vex_uint64 count);
    static void AppendArrayItem(iVEXDispatch2 *array, const tVEXVariant &item);
    static void SetDictionaryItem(iVEXDispatch2 *dictionary, const tVEXVariant &key, const tVEXVariant &value);

    // The Dictionary class object, fetched when the first map is read.
    iVEXDispatch2 *DictionaryClass = nullptr;
};
