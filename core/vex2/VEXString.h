// tVEXString (ttstr): the string type of every interface of the engine and of the platform.
//
// One pointer to a shared tVEXVariantString record, null for the empty string. Copies share the
// record; every changing operation first gives the string a private record (copy on write). Reference
// counts are plain integers: a string handed to another thread must be a private copy.
#pragma once

#include "VEXVariantString.h"

#include <cstddef>
#include <new>
#include <string>

class tVEXVariant;

// Tag for the constructor that makes an unfilled string of a given length.
struct tVEXStringBufferLength
{
    vex_uint n;
    explicit tVEXStringBufferLength(vex_uint len) : n(len) {}
};

struct tVEXString_S
{
    tVEXVariantString *Ptr;
};

class tVEXString : public tVEXString_S
{
public:
    tVEXString() { Ptr = nullptr; }
    tVEXString(const tVEXString &other);
    tVEXString(tVEXString &&other) noexcept { Ptr = other.Ptr; other.Ptr = nullptr; }
    tVEXString(tVEXVariantString *rec);
    tVEXString(const vex_char *text);
    tVEXString(const vex_nchar *text);
    tVEXString(const tVEXStringBufferLength n);
    tVEXString(vex_char c);
    tVEXString(const tVEXVariant &v);
    tVEXString(const tVEXString &s, int n);
    tVEXString(const vex_char *text, int n);
    tVEXString(vex_int n);
    ~tVEXString();

    tVEXString &operator=(const tVEXString &other);
    tVEXString &operator=(tVEXString &&other) noexcept;
    tVEXString &operator=(const vex_char *text);
    tVEXString &operator=(const vex_nchar *text);
    void Clear();

    // Reading.
    const vex_char *c_str() const;
    vex_int GetLen() const { return Ptr ? Ptr->Length : 0; }
    vex_int length() const { return GetLen(); }
    bool IsEmpty() const { return Ptr == nullptr; }
    vex_char operator[](vex_uint i) const { return Ptr ? static_cast<const vex_char *>(*Ptr)[i] : 0; }
    vex_char GetLastChar() const;
    tVEXVariantString *AsVariantStringNoAddRef() const { return Ptr; }
    vex_uint32 *GetHint() const { return Ptr ? Ptr->GetHint() : nullptr; }
    vex_int64 AsInteger() const;
    bool StartsWith(const vex_char *text) const;
    bool StartsWith(const tVEXString &s) const;
    vex_int GetNarrowStrLen() const;
    // Converts into buf (size + 1 bytes provided); returns the bytes written, -1 when unconvertible.
    vex_int ToNarrowStr(vex_nchar *buf, vex_int size) const;
    std::string AsAnsiString() const;

    // Comparison.
    bool operator==(const tVEXString &s) const;
    bool operator!=(const tVEXString &s) const { return !(*this == s); }
    bool operator==(const vex_char *text) const;
    bool operator!=(const vex_char *text) const { return !(*this == text); }
    bool operator<(const tVEXString &s) const;
    bool operator>(const tVEXString &s) const;
    vex_int CompareIC(const tVEXString &s) const;
    vex_int CompareIC(const vex_char *text) const;

    // Building and changing.
    tVEXString operator+(const tVEXString &s) const;
    tVEXString operator+(const vex_char *text) const;
    tVEXString operator+(vex_char c) const;
    void operator+=(const tVEXString &s);
    void operator+=(const vex_char *text);
    void operator+=(const tVEXVariantString *rec);
    void operator+=(vex_char c);

    vex_char *AllocBuffer(vex_uint n);
    vex_char *AppendBuffer(vex_uint n);
    void FixLen();
    vex_char *Independ();
    // Replaces a shared record by a private copy of its text.
    void IndependCopy();

    void Replace(const tVEXString &from, const tVEXString &to, bool all = true);
    void ToLowerCase();
    void ToUppserCase();
    tVEXString AsLowerCase() const;
    tVEXString AsUpperCase() const;
    void AsLowerCase(tVEXString &out) const { out = AsLowerCase(); }
    void AsUpperCase(tVEXString &out) const { out = AsUpperCase(); }

    // printf-style formatting over UTF-16: %s and %ls take const vex_char *, %hs and %S a narrow text,
    // %c a vex_char; numbers as in C. Returns the number of characters produced.
    int Format(const vex_char *format, ...);

    tVEXString EscapeC() const;
    void EscapeC(tVEXString &out) const { out = EscapeC(); }
    tVEXString UnescapeC() const;
    void UnescapeC(tVEXString &out) const { out = UnescapeC(); }

    VEX_ENGINE_HEAP_ALLOCATION
};

using ttstr = tVEXString;

tVEXString operator+(const vex_char *text, const tVEXString &s);

// Upper-case hexadecimal text of value with at least `digits` digits (1 to 8).
tVEXString VEXInt32ToHex(vex_uint32 value, int digits = 8);
