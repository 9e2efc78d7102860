// Value descriptions for messages and dumps, and the expression form of values.
#include "VEXValueDescription.h"

#include "VEXOctet.h"
#include "VEXVariant.h"

namespace {

// Takes over the reference that came with rec: the string is built from the record first, then
// that reference is given back, so callers can append the result without releasing anything. Null,
// which AsString gives for void, skips the release.
ttstr Adopt(tVEXVariantString *rec)
{
    ttstr s(rec);
    if (rec) rec->Release();
    return s;
}

ttstr OctetList(const tVEXVariant &v)
{
    ttstr s(u"<% ");
    s += Adopt(VEXOctetToListString(v.AsOctetNoAddRef()));
    s += u" %>";
    return s;
}

ttstr Quoted(const tVEXVariant &v)
{
    ttstr s(u"\"");
    s += ttstr(v.AsStringNoAddRef()).EscapeC();
    s += u"\"";
    return s;
}

} // namespace

const vex_char *VEXVariantTypeToTypeString(tVEXVariantType type)
{
    switch (type) {
    case VEX_TYPE_VOID: return u"void";
    case VEX_TYPE_OBJECT: return u"object";
    case VEX_TYPE_STRING: return u"string";
    case VEX_TYPE_OCTET: return u"octet";
    case VEX_TYPE_INTEGER: return u"int";
    case VEX_TYPE_REAL: return u"real";
    }
    return u"unknown";
}

ttstr VEXVariantToReadableString(const tVEXVariant &v, vex_int maxlen)
{
    ttstr s;
    // Each case calls only accessors that accept its type. A conversion error raised here would
    // ask this same function for a description of the same value.
    switch (v.Type()) {
    case VEX_TYPE_VOID: s = u"(void)"; break;
    case VEX_TYPE_OBJECT: s = u"(object)"; s += Adopt(v.AsString()); break;
    case VEX_TYPE_STRING: s = u"(string)"; s += Quoted(v); break;
    case VEX_TYPE_OCTET: s = u"(octet)"; s += OctetList(v); break;
    case VEX_TYPE_INTEGER: s = u"(int)"; s += Adopt(v.AsString()); break;
    case VEX_TYPE_REAL: s = u"(real)"; s += Adopt(v.AsString()); break;
    }
    // A negative maxlen means no limit. With maxlen 10, a longer text keeps 7 characters and gains
    // "..."; with maxlen 2 it is just the first two characters, as the dots would not fit.
    if (maxlen >= 0 && s.GetLen() > maxlen) {
        ttstr cut(s, maxlen);
        if (maxlen > 2) {
            cut = ttstr(s, maxlen - 3);
            cut += u"...";
        }
        return cut;
    }
    return s;
}

ttstr VEXVariantToExpressionString(const tVEXVariant &v)
{
    switch (v.Type()) {
    case VEX_TYPE_VOID: return ttstr(u"void");
    case VEX_TYPE_OBJECT: return ttstr();
    case VEX_TYPE_STRING: return Quoted(v);
    case VEX_TYPE_OCTET: return OctetList(v);
    case VEX_TYPE_INTEGER: return Adopt(v.AsString());
    case VEX_TYPE_REAL: {
        ttstr s = Adopt(VEXRealToHexString(v.AsReal()));
        s += u" /* ";
        s += Adopt(v.AsString());
        s += u" */";
        return s;
    }
    }
    return ttstr();
}
