// Generated from core/app/NYXExportTable.txt by cmake/GenerateExports.py: do not edit.
// The entries of the function exporter: NYX_EXPORT_COUNT signature texts, in table order, and for
// entry i the function-pointer type tNYXExportFn<i> to call its address through. Included by
// wyfr/plugin.h.
#pragma once

#define NYX_EXPORT_COUNT 645

// 0: void tVEXVariant::ChangeClosureObjThis(iVEXDispatch2 *)
typedef void (*tNYXExportFn0)(tVEXVariant *self, iVEXDispatch2 *a1);
// 1: tVEXVariant::tVEXVariant()
typedef void (*tNYXExportFn1)(tVEXVariant *self);
// 2: tVEXVariant::tVEXVariant(const tVEXVariant &)
typedef void (*tNYXExportFn2)(tVEXVariant *self, const tVEXVariant *a1);
// 3: tVEXVariant::tVEXVariant(iVEXDispatch2 *)
typedef void (*tNYXExportFn3)(tVEXVariant *self, iVEXDispatch2 *a1);
// 4: tVEXVariant::tVEXVariant(iVEXDispatch2 *,iVEXDispatch2 *)
typedef void (*tNYXExportFn4)(tVEXVariant *self, iVEXDispatch2 *a1, iVEXDispatch2 *a2);
// 5: tVEXVariant::tVEXVariant(const vex_char *)
typedef void (*tNYXExportFn5)(tVEXVariant *self, const vex_char *a1);
// 6: tVEXVariant::tVEXVariant(const tVEXString &)
typedef void (*tNYXExportFn6)(tVEXVariant *self, const tVEXString *a1);
// 7: tVEXVariant::tVEXVariant(const vex_nchar *)
typedef void (*tNYXExportFn7)(tVEXVariant *self, const vex_nchar *a1);
// 8: tVEXVariant::tVEXVariant(const vex_uint8 *,vex_uint)
typedef void (*tNYXExportFn8)(tVEXVariant *self, const vex_uint8 *a1, vex_uint a2);
// 9: tVEXVariant::tVEXVariant(bool)
typedef void (*tNYXExportFn9)(tVEXVariant *self, bool a1);
// 10: tVEXVariant::tVEXVariant(vex_int32)
typedef void (*tNYXExportFn10)(tVEXVariant *self, vex_int32 a1);
// 11: tVEXVariant::tVEXVariant(vex_int64)
typedef void (*tNYXExportFn11)(tVEXVariant *self, vex_int64 a1);
// 12: tVEXVariant::tVEXVariant(vex_real)
typedef void (*tNYXExportFn12)(tVEXVariant *self, vex_real a1);
// 13: tVEXVariant::tVEXVariant(const vex_uint8 * *)
typedef void (*tNYXExportFn13)(tVEXVariant *self, const vex_uint8 * *a1);
// 14: tVEXVariant::~ tVEXVariant()
typedef void (*tNYXExportFn14)(tVEXVariant *self);
// 15: tVEXVariantType tVEXVariant::Type()
typedef tVEXVariantType (*tNYXExportFn15)(tVEXVariant *self);
// 16: void tVEXVariant::Clear()
typedef void (*tNYXExportFn16)(tVEXVariant *self);
// 17: tVEXVariantClosure & tVEXVariant::AsObjectClosure()
typedef tVEXVariantClosure * (*tNYXExportFn17)(tVEXVariant *self);
// 18: void tVEXVariant::ToObject()
typedef void (*tNYXExportFn18)(tVEXVariant *self);
// 19: tVEXVariant::operator iVEXDispatch2 *()
typedef iVEXDispatch2 * (*tNYXExportFn19)(tVEXVariant *self);
// 20: void tVEXVariant::ToString()
typedef void (*tNYXExportFn20)(tVEXVariant *self);
// 21: vex_uint32 * tVEXVariant::GetHint()
typedef vex_uint32 * (*tNYXExportFn21)(tVEXVariant *self);
// 22: void tVEXVariant::ToOctet()
typedef void (*tNYXExportFn22)(tVEXVariant *self);
// 23: void tVEXVariant::ToInteger()
typedef void (*tNYXExportFn23)(tVEXVariant *self);
// 24: void tVEXVariant::ToReal()
typedef void (*tNYXExportFn24)(tVEXVariant *self);
// 25: tVEXVariant & tVEXVariant::operator =(const tVEXVariant &)
typedef tVEXVariant * (*tNYXExportFn25)(tVEXVariant *self, const tVEXVariant *a1);
// 26: void tVEXVariant::CopyRef(const tVEXVariant &)
typedef void (*tNYXExportFn26)(tVEXVariant *self, const tVEXVariant *a1);
// 27: tVEXVariant & tVEXVariant::operator =(iVEXDispatch2 *)
typedef tVEXVariant * (*tNYXExportFn27)(tVEXVariant *self, iVEXDispatch2 *a1);
// 28: tVEXVariant & tVEXVariant::SetObject(iVEXDispatch2 *)
typedef tVEXVariant * (*tNYXExportFn28)(tVEXVariant *self, iVEXDispatch2 *a1);
// 29: tVEXVariant & tVEXVariant::SetObject(iVEXDispatch2 *,iVEXDispatch2 *)
typedef tVEXVariant * (*tNYXExportFn29)(tVEXVariant *self, iVEXDispatch2 *a1, iVEXDispatch2 *a2);
// 30: tVEXVariant & tVEXVariant::operator =(tVEXVariantClosure)
typedef tVEXVariant * (*tNYXExportFn30)(tVEXVariant *self, tVEXVariantClosure a1);
// 31: tVEXVariant & tVEXVariant::operator =(tVEXVariantString *)
typedef tVEXVariant * (*tNYXExportFn31)(tVEXVariant *self, tVEXVariantString *a1);
// 32: tVEXVariant & tVEXVariant::operator =(tVEXVariantOctet *)
typedef tVEXVariant * (*tNYXExportFn32)(tVEXVariant *self, tVEXVariantOctet *a1);
// 33: tVEXVariant & tVEXVariant::operator =(const tVEXString &)
typedef tVEXVariant * (*tNYXExportFn33)(tVEXVariant *self, const tVEXString *a1);
// 34: tVEXVariant & tVEXVariant::operator =(const vex_char *)
typedef tVEXVariant * (*tNYXExportFn34)(tVEXVariant *self, const vex_char *a1);
// 35: tVEXVariant & tVEXVariant::operator =(const vex_nchar *)
typedef tVEXVariant * (*tNYXExportFn35)(tVEXVariant *self, const vex_nchar *a1);
// 36: tVEXVariant & tVEXVariant::operator =(bool)
typedef tVEXVariant * (*tNYXExportFn36)(tVEXVariant *self, bool a1);
// 37: tVEXVariant & tVEXVariant::operator =(vex_int32)
typedef tVEXVariant * (*tNYXExportFn37)(tVEXVariant *self, vex_int32 a1);
// 38: tVEXVariant & tVEXVariant::operator =(const tTVInteger)
typedef tVEXVariant * (*tNYXExportFn38)(tVEXVariant *self, vex_int64 a1);
// 39: tVEXVariant & tVEXVariant::operator =(vex_real)
typedef tVEXVariant * (*tNYXExportFn39)(tVEXVariant *self, vex_real a1);
// 40: void tVEXVariant::logicalorequal(const tVEXVariant &)
typedef void (*tNYXExportFn40)(tVEXVariant *self, const tVEXVariant *a1);
// 41: void tVEXVariant::logicalandequal(const tVEXVariant &)
typedef void (*tNYXExportFn41)(tVEXVariant *self, const tVEXVariant *a1);
// 42: void tVEXVariant::operator |=(const tVEXVariant &)
typedef void (*tNYXExportFn42)(tVEXVariant *self, const tVEXVariant *a1);
// 43: void tVEXVariant::increment()
typedef void (*tNYXExportFn43)(tVEXVariant *self);
// 44: void tVEXVariant::decrement()
typedef void (*tNYXExportFn44)(tVEXVariant *self);
// 45: void tVEXVariant::operator ^=(const tVEXVariant &)
typedef void (*tNYXExportFn45)(tVEXVariant *self, const tVEXVariant *a1);
// 46: void tVEXVariant::operator &=(const tVEXVariant &)
typedef void (*tNYXExportFn46)(tVEXVariant *self, const tVEXVariant *a1);
// 47: void tVEXVariant::operator >>=(const tVEXVariant &)
typedef void (*tNYXExportFn47)(tVEXVariant *self, const tVEXVariant *a1);
// 48: void tVEXVariant::rbitshiftequal(const tVEXVariant &)
typedef void (*tNYXExportFn48)(tVEXVariant *self, const tVEXVariant *a1);
// 49: void tVEXVariant::operator <<=(const tVEXVariant &)
typedef void (*tNYXExportFn49)(tVEXVariant *self, const tVEXVariant *a1);
// 50: void tVEXVariant::operator %=(const tVEXVariant &)
typedef void (*tNYXExportFn50)(tVEXVariant *self, const tVEXVariant *a1);
// 51: void tVEXVariant::operator /=(const tVEXVariant &)
typedef void (*tNYXExportFn51)(tVEXVariant *self, const tVEXVariant *a1);
// 52: void tVEXVariant::idivequal(const tVEXVariant &)
typedef void (*tNYXExportFn52)(tVEXVariant *self, const tVEXVariant *a1);
// 53: void tVEXVariant::operator *=(const tVEXVariant &)
typedef void (*tNYXExportFn53)(tVEXVariant *self, const tVEXVariant *a1);
// 54: void tVEXVariant::logicalnot()
typedef void (*tNYXExportFn54)(tVEXVariant *self);
// 55: void tVEXVariant::bitnot()
typedef void (*tNYXExportFn55)(tVEXVariant *self);
// 56: void tVEXVariant::tonumber()
typedef void (*tNYXExportFn56)(tVEXVariant *self);
// 57: void tVEXVariant::changesign()
typedef void (*tNYXExportFn57)(tVEXVariant *self);
// 58: void tVEXVariant::operator -=(const tVEXVariant &)
typedef void (*tNYXExportFn58)(tVEXVariant *self, const tVEXVariant *a1);
// 59: void tVEXVariant::operator +=(const tVEXVariant &)
typedef void (*tNYXExportFn59)(tVEXVariant *self, const tVEXVariant *a1);
// 60: tVEXVariantType tVEXVariant::Type() const
typedef tVEXVariantType (*tNYXExportFn60)(const tVEXVariant *self);
// 61: bool tVEXVariant::NormalCompare(const tVEXVariant &) const
typedef bool (*tNYXExportFn61)(const tVEXVariant *self, const tVEXVariant *a1);
// 62: bool tVEXVariant::DiscernCompare(const tVEXVariant &) const
typedef bool (*tNYXExportFn62)(const tVEXVariant *self, const tVEXVariant *a1);
// 63: bool tVEXVariant::DiscernCompareStrictReal(const tVEXVariant &) const
typedef bool (*tNYXExportFn63)(const tVEXVariant *self, const tVEXVariant *a1);
// 64: bool tVEXVariant::GreaterThan(const tVEXVariant &) const
typedef bool (*tNYXExportFn64)(const tVEXVariant *self, const tVEXVariant *a1);
// 65: bool tVEXVariant::LittlerThan(const tVEXVariant &) const
typedef bool (*tNYXExportFn65)(const tVEXVariant *self, const tVEXVariant *a1);
// 66: bool tVEXVariant::IsInstanceOf(const vex_char *) const
typedef bool (*tNYXExportFn66)(const tVEXVariant *self, const vex_char *a1);
// 67: iVEXDispatch2 * tVEXVariant::AsObject() const
typedef iVEXDispatch2 * (*tNYXExportFn67)(const tVEXVariant *self);
// 68: iVEXDispatch2 * tVEXVariant::AsObjectNoAddRef() const
typedef iVEXDispatch2 * (*tNYXExportFn68)(const tVEXVariant *self);
// 69: iVEXDispatch2 * tVEXVariant::AsObjectThis() const
typedef iVEXDispatch2 * (*tNYXExportFn69)(const tVEXVariant *self);
// 70: iVEXDispatch2 * tVEXVariant::AsObjectThisNoAddRef() const
typedef iVEXDispatch2 * (*tNYXExportFn70)(const tVEXVariant *self);
// 71: tVEXVariantClosure & tVEXVariant::AsObjectClosureNoAddRef() const
typedef tVEXVariantClosure * (*tNYXExportFn71)(const tVEXVariant *self);
// 72: tVEXVariantString * tVEXVariant::AsString() const
typedef tVEXVariantString * (*tNYXExportFn72)(const tVEXVariant *self);
// 73: tVEXVariantString * tVEXVariant::AsStringNoAddRef() const
typedef tVEXVariantString * (*tNYXExportFn73)(const tVEXVariant *self);
// 74: const vex_char * tVEXVariant::GetString() const
typedef const vex_char * (*tNYXExportFn74)(const tVEXVariant *self);
// 75: tVEXVariantOctet * tVEXVariant::AsOctet() const
typedef tVEXVariantOctet * (*tNYXExportFn75)(const tVEXVariant *self);
// 76: tVEXVariantOctet * tVEXVariant::AsOctetNoAddRef() const
typedef tVEXVariantOctet * (*tNYXExportFn76)(const tVEXVariant *self);
// 77: tTVInteger tVEXVariant::AsInteger() const
typedef vex_int64 (*tNYXExportFn77)(const tVEXVariant *self);
// 78: void tVEXVariant::AsNumber(tVEXVariant &) const
typedef void (*tNYXExportFn78)(const tVEXVariant *self, tVEXVariant *a1);
// 79: tVEXVariant::operator tTVInteger() const
typedef vex_int64 (*tNYXExportFn79)(const tVEXVariant *self);
// 80: tVEXVariant::operator bool() const
typedef bool (*tNYXExportFn80)(const tVEXVariant *self);
// 81: tVEXVariant::operator vex_int() const
typedef vex_int (*tNYXExportFn81)(const tVEXVariant *self);
// 82: tTVReal tVEXVariant::AsReal() const
typedef vex_real (*tNYXExportFn82)(const tVEXVariant *self);
// 83: tVEXVariant::operator tTVReal() const
typedef vex_real (*tNYXExportFn83)(const tVEXVariant *self);
// 84: tVEXVariant tVEXVariant::operator ||(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn84)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 85: tVEXVariant tVEXVariant::operator &&(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn85)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 86: tVEXVariant tVEXVariant::operator |(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn86)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 87: tVEXVariant tVEXVariant::operator ^(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn87)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 88: tVEXVariant tVEXVariant::operator &(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn88)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 89: tVEXVariant tVEXVariant::operator !=(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn89)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 90: tVEXVariant tVEXVariant::operator ==(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn90)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 91: tVEXVariant tVEXVariant::operator <(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn91)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 92: tVEXVariant tVEXVariant::operator >(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn92)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 93: tVEXVariant tVEXVariant::operator <=(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn93)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 94: tVEXVariant tVEXVariant::operator >=(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn94)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 95: tVEXVariant tVEXVariant::operator >>(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn95)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 96: tVEXVariant tVEXVariant::rbitshift(vex_int) const
typedef tVEXVariant * (*tNYXExportFn96)(tVEXVariant *r, const tVEXVariant *self, vex_int a1);
// 97: tVEXVariant tVEXVariant::operator <<(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn97)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 98: tVEXVariant tVEXVariant::operator %(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn98)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 99: tVEXVariant tVEXVariant::operator /(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn99)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 100: tVEXVariant tVEXVariant::idiv(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn100)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 101: tVEXVariant tVEXVariant::operator *(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn101)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 102: tVEXVariant tVEXVariant::operator !() const
typedef tVEXVariant * (*tNYXExportFn102)(tVEXVariant *r, const tVEXVariant *self);
// 103: tVEXVariant tVEXVariant::operator ~() const
typedef tVEXVariant * (*tNYXExportFn103)(tVEXVariant *r, const tVEXVariant *self);
// 104: tVEXVariant tVEXVariant::operator -(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn104)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 105: tVEXVariant tVEXVariant::operator +() const
typedef tVEXVariant * (*tNYXExportFn105)(tVEXVariant *r, const tVEXVariant *self);
// 106: tVEXVariant tVEXVariant::operator -() const
typedef tVEXVariant * (*tNYXExportFn106)(tVEXVariant *r, const tVEXVariant *self);
// 107: tVEXVariant tVEXVariant::operator +(const tVEXVariant &) const
typedef tVEXVariant * (*tNYXExportFn107)(tVEXVariant *r, const tVEXVariant *self, const tVEXVariant *a1);
// 108: void * tVEXVariant::operator new(size_t)
typedef void * (*tNYXExportFn108)(size_t a1);
// 109: void tVEXVariant::operator delete(void *)
typedef void (*tNYXExportFn109)(void *a1);
// 110: void * tVEXVariant::operator new [](size_t)
typedef void * (*tNYXExportFn110)(size_t a1);
// 111: void tVEXVariant::operator delete [](void *)
typedef void (*tNYXExportFn111)(void *a1);
// 112: void * tVEXVariant::operator new(size_t,void *)
typedef void * (*tNYXExportFn112)(size_t a1, void *a2);
// 113: tVEXVariantOctet::tVEXVariantOctet(const vex_uint8 *,vex_uint)
typedef void (*tNYXExportFn113)(tVEXVariantOctet *self, const vex_uint8 *a1, vex_uint a2);
// 114: tVEXVariantOctet::tVEXVariantOctet(const vex_uint8 *,vex_uint,const vex_uint8 *,vex_uint)
typedef void (*tNYXExportFn114)(tVEXVariantOctet *self, const vex_uint8 *a1, vex_uint a2, const vex_uint8 *a3, vex_uint a4);
// 115: tVEXVariantOctet::tVEXVariantOctet(const tVEXVariantOctet *,const tVEXVariantOctet *)
typedef void (*tNYXExportFn115)(tVEXVariantOctet *self, const tVEXVariantOctet *a1, const tVEXVariantOctet *a2);
// 116: tVEXVariantOctet::~ tVEXVariantOctet()
typedef void (*tNYXExportFn116)(tVEXVariantOctet *self);
// 117: void tVEXVariantOctet::AddRef()
typedef void (*tNYXExportFn117)(tVEXVariantOctet *self);
// 118: void tVEXVariantOctet::Release()
typedef void (*tNYXExportFn118)(tVEXVariantOctet *self);
// 119: vex_uint tVEXVariantOctet::GetLength() const
typedef vex_uint (*tNYXExportFn119)(const tVEXVariantOctet *self);
// 120: const vex_uint8 * tVEXVariantOctet::GetData() const
typedef const vex_uint8 * (*tNYXExportFn120)(const tVEXVariantOctet *self);
// 121: tVEXString::tVEXString()
typedef void (*tNYXExportFn121)(tVEXString *self);
// 122: tVEXString::tVEXString(const tVEXString &)
typedef void (*tNYXExportFn122)(tVEXString *self, const tVEXString *a1);
// 123: tVEXString::tVEXString(tVEXVariantString *)
typedef void (*tNYXExportFn123)(tVEXString *self, tVEXVariantString *a1);
// 124: tVEXString::tVEXString(const vex_char *)
typedef void (*tNYXExportFn124)(tVEXString *self, const vex_char *a1);
// 125: tVEXString::tVEXString(const vex_nchar *)
typedef void (*tNYXExportFn125)(tVEXString *self, const vex_nchar *a1);
// 126: tVEXString::tVEXString(const tVEXStringBufferLength)
typedef void (*tNYXExportFn126)(tVEXString *self, tVEXStringBufferLength a1);
// 127: tVEXString::tVEXString(vex_char)
typedef void (*tNYXExportFn127)(tVEXString *self, vex_char a1);
// 128: tVEXString::tVEXString(const tVEXVariant &)
typedef void (*tNYXExportFn128)(tVEXString *self, const tVEXVariant *a1);
// 129: tVEXString::tVEXString(const tVEXString &,int)
typedef void (*tNYXExportFn129)(tVEXString *self, const tVEXString *a1, int a2);
// 130: tVEXString::tVEXString(const vex_char *,int)
typedef void (*tNYXExportFn130)(tVEXString *self, const vex_char *a1, int a2);
// 131: tVEXString::tVEXString(vex_int)
typedef void (*tNYXExportFn131)(tVEXString *self, vex_int a1);
// 132: tVEXString::~ tVEXString()
typedef void (*tNYXExportFn132)(tVEXString *self);
// 133: tVEXString & tVEXString::operator =(const tVEXString &)
typedef tVEXString * (*tNYXExportFn133)(tVEXString *self, const tVEXString *a1);
// 134: tVEXString & tVEXString::operator =(const vex_char *)
typedef tVEXString * (*tNYXExportFn134)(tVEXString *self, const vex_char *a1);
// 135: tVEXString & tVEXString::operator =(const vex_nchar *)
typedef tVEXString * (*tNYXExportFn135)(tVEXString *self, const vex_nchar *a1);
// 136: void tVEXString::operator +=(const tVEXString &)
typedef void (*tNYXExportFn136)(tVEXString *self, const tVEXString *a1);
// 137: void tVEXString::operator +=(const tVEXVariantString *)
typedef void (*tNYXExportFn137)(tVEXString *self, const tVEXVariantString *a1);
// 138: void tVEXString::operator +=(const vex_char *)
typedef void (*tNYXExportFn138)(tVEXString *self, const vex_char *a1);
// 139: void tVEXString::operator +=(vex_char)
typedef void (*tNYXExportFn139)(tVEXString *self, vex_char a1);
// 140: void tVEXString::Clear()
typedef void (*tNYXExportFn140)(tVEXString *self);
// 141: vex_char * tVEXString::AllocBuffer(vex_uint)
typedef vex_char * (*tNYXExportFn141)(tVEXString *self, vex_uint a1);
// 142: vex_char * tVEXString::AppendBuffer(vex_uint)
typedef vex_char * (*tNYXExportFn142)(tVEXString *self, vex_uint a1);
// 143: void tVEXString::FixLen()
typedef void (*tNYXExportFn143)(tVEXString *self);
// 144: void tVEXString::Replace(const tVEXString &,const tVEXString &,bool)
typedef void (*tNYXExportFn144)(tVEXString *self, const tVEXString *a1, const tVEXString *a2, bool a3);
// 145: void tVEXString::ToLowerCase()
typedef void (*tNYXExportFn145)(tVEXString *self);
// 146: void tVEXString::ToUppserCase()
typedef void (*tNYXExportFn146)(tVEXString *self);
// 147: vex_uint32 * tVEXString::GetHint()
typedef vex_uint32 * (*tNYXExportFn147)(tVEXString *self);
// 148: vex_char * tVEXString::Independ()
typedef vex_char * (*tNYXExportFn148)(tVEXString *self);
// 149: const vex_char * tVEXString::c_str() const
typedef const vex_char * (*tNYXExportFn149)(const tVEXString *self);
// 150: tVEXVariantString * tVEXString::AsVariantStringNoAddRef() const
typedef tVEXVariantString * (*tNYXExportFn150)(const tVEXString *self);
// 151: vex_int64 tVEXString::AsInteger() const
typedef vex_int64 (*tNYXExportFn151)(const tVEXString *self);
// 152: bool tVEXString::operator ==(const tVEXString &) const
typedef bool (*tNYXExportFn152)(const tVEXString *self, const tVEXString *a1);
// 153: bool tVEXString::operator !=(const tVEXString &) const
typedef bool (*tNYXExportFn153)(const tVEXString *self, const tVEXString *a1);
// 154: vex_int tVEXString::CompareIC(const tVEXString &) const
typedef vex_int (*tNYXExportFn154)(const tVEXString *self, const tVEXString *a1);
// 155: bool tVEXString::operator ==(const vex_char *) const
typedef bool (*tNYXExportFn155)(const tVEXString *self, const vex_char *a1);
// 156: bool tVEXString::operator !=(const vex_char *) const
typedef bool (*tNYXExportFn156)(const tVEXString *self, const vex_char *a1);
// 157: vex_int tVEXString::CompareIC(const vex_char *) const
typedef vex_int (*tNYXExportFn157)(const tVEXString *self, const vex_char *a1);
// 158: bool tVEXString::operator <(const tVEXString &) const
typedef bool (*tNYXExportFn158)(const tVEXString *self, const tVEXString *a1);
// 159: bool tVEXString::operator >(const tVEXString &) const
typedef bool (*tNYXExportFn159)(const tVEXString *self, const tVEXString *a1);
// 160: tVEXString tVEXString::operator +(const tVEXString &) const
typedef tVEXString * (*tNYXExportFn160)(tVEXString *r, const tVEXString *self, const tVEXString *a1);
// 161: tVEXString tVEXString::operator +(const vex_char *) const
typedef tVEXString * (*tNYXExportFn161)(tVEXString *r, const tVEXString *self, const vex_char *a1);
// 162: tVEXString tVEXString::operator +(vex_char) const
typedef tVEXString * (*tNYXExportFn162)(tVEXString *r, const tVEXString *self, vex_char a1);
// 163: vex_char tVEXString::operator [](vex_uint) const
typedef vex_char (*tNYXExportFn163)(const tVEXString *self, vex_uint a1);
// 164: void tVEXString::AsLowerCase(tVEXString &) const
typedef void (*tNYXExportFn164)(const tVEXString *self, tVEXString *a1);
// 165: void tVEXString::AsUpperCase(tVEXString &) const
typedef void (*tNYXExportFn165)(const tVEXString *self, tVEXString *a1);
// 166: void tVEXString::EscapeC(tVEXString &) const
typedef void (*tNYXExportFn166)(const tVEXString *self, tVEXString *a1);
// 167: void tVEXString::UnescapeC(tVEXString &) const
typedef void (*tNYXExportFn167)(const tVEXString *self, tVEXString *a1);
// 168: bool tVEXString::StartsWith(const vex_char *) const
typedef bool (*tNYXExportFn168)(const tVEXString *self, const vex_char *a1);
// 169: bool tVEXString::StartsWith(const tVEXString &) const
typedef bool (*tNYXExportFn169)(const tVEXString *self, const tVEXString *a1);
// 170: vex_int tVEXString::GetNarrowStrLen() const
typedef vex_int (*tNYXExportFn170)(const tVEXString *self);
// 171: void tVEXString::ToNarrowStr(vex_nchar *,vex_int) const
typedef void (*tNYXExportFn171)(const tVEXString *self, vex_nchar *a1, vex_int a2);
// 172: bool tVEXString::IsEmpty() const
typedef bool (*tNYXExportFn172)(const tVEXString *self);
// 173: vex_int tVEXString::GetLen() const
typedef vex_int (*tNYXExportFn173)(const tVEXString *self);
// 174: vex_int tVEXString::length() const
typedef vex_int (*tNYXExportFn174)(const tVEXString *self);
// 175: vex_char tVEXString::GetLastChar() const
typedef vex_char (*tNYXExportFn175)(const tVEXString *self);
// 176: void * tVEXString::operator new(size_t)
typedef void * (*tNYXExportFn176)(size_t a1);
// 177: void tVEXString::operator delete(void *)
typedef void (*tNYXExportFn177)(void *a1);
// 178: void * tVEXString::operator new [](size_t)
typedef void * (*tNYXExportFn178)(size_t a1);
// 179: void tVEXString::operator delete [](void *)
typedef void (*tNYXExportFn179)(void *a1);
// 180: void * tVEXString::operator new(size_t,void *)
typedef void * (*tNYXExportFn180)(size_t a1, void *a2);
// 181: void tVEXVariantString::AddRef()
typedef void (*tNYXExportFn181)(tVEXVariantString *self);
// 182: void tVEXVariantString::Release()
typedef void (*tNYXExportFn182)(tVEXVariantString *self);
// 183: void tVEXVariantString::SetString(const vex_char *,vex_int)
typedef void (*tNYXExportFn183)(tVEXVariantString *self, const vex_char *a1, vex_int a2);
// 184: void tVEXVariantString::SetString(const vex_nchar *)
typedef void (*tNYXExportFn184)(tVEXVariantString *self, const vex_nchar *a1);
// 185: void tVEXVariantString::AllocBuffer(vex_uint)
typedef void (*tNYXExportFn185)(tVEXVariantString *self, vex_uint a1);
// 186: void tVEXVariantString::ResetString(const vex_char *)
typedef void (*tNYXExportFn186)(tVEXVariantString *self, const vex_char *a1);
// 187: void tVEXVariantString::AppendBuffer(vex_uint)
typedef void (*tNYXExportFn187)(tVEXVariantString *self, vex_uint a1);
// 188: void tVEXVariantString::Append(const vex_char *)
typedef void (*tNYXExportFn188)(tVEXVariantString *self, const vex_char *a1);
// 189: void tVEXVariantString::Append(const vex_char *,vex_int)
typedef void (*tNYXExportFn189)(tVEXVariantString *self, const vex_char *a1, vex_int a2);
// 190: tVEXVariantString * tVEXVariantString::FixLength()
typedef tVEXVariantString * (*tNYXExportFn190)(tVEXVariantString *self);
// 191: vex_uint32 * tVEXVariantString::GetHint()
typedef vex_uint32 * (*tNYXExportFn191)(tVEXVariantString *self);
// 192: tVEXVariantString::operator const vex_char *() const
typedef const vex_char * (*tNYXExportFn192)(const tVEXVariantString *self);
// 193: vex_int tVEXVariantString::GetLength() const
typedef vex_int (*tNYXExportFn193)(const tVEXVariantString *self);
// 194: tTVInteger tVEXVariantString::ToInteger() const
typedef vex_int64 (*tNYXExportFn194)(const tVEXVariantString *self);
// 195: tTVReal tVEXVariantString::ToReal() const
typedef vex_real (*tNYXExportFn195)(const tVEXVariantString *self);
// 196: void tVEXVariantString::ToNumber(tVEXVariant &) const
typedef void (*tNYXExportFn196)(const tVEXVariantString *self, tVEXVariant *a1);
// 197: vex_int tVEXVariantString::GetRefCount() const
typedef vex_int (*tNYXExportFn197)(const tVEXVariantString *self);
// 198: vex_int ::VEX_atoi(const vex_char *)
typedef vex_int (*tNYXExportFn198)(const vex_char *a1);
// 199: vex_char * ::VEX_int_to_str(vex_int,vex_char *)
typedef vex_char * (*tNYXExportFn199)(vex_int a1, vex_char *a2);
// 200: vex_char * ::VEX_tTVInt_to_str(vex_int64,vex_char *)
typedef vex_char * (*tNYXExportFn200)(vex_int64 a1, vex_char *a2);
// 201: vex_int ::VEX_strnicmp(const vex_char *,const vex_char *,size_t)
typedef vex_int (*tNYXExportFn201)(const vex_char *a1, const vex_char *a2, size_t a3);
// 202: vex_int ::VEX_stricmp(const vex_char *,const vex_char *)
typedef vex_int (*tNYXExportFn202)(const vex_char *a1, const vex_char *a2);
// 203: void ::VEX_strcpy_maxlen(vex_char *,const vex_char *,size_t)
typedef void (*tNYXExportFn203)(vex_char *a1, const vex_char *a2, size_t a3);
// 204: void ::VEX_strcpy(vex_char *,const vex_char *)
typedef void (*tNYXExportFn204)(vex_char *a1, const vex_char *a2);
// 205: size_t ::VEX_strlen(const vex_char *)
typedef size_t (*tNYXExportFn205)(const vex_char *a1);
// 206: vex_char * ::VEXVS_malloc(vex_uint)
typedef vex_char * (*tNYXExportFn206)(vex_uint a1);
// 207: vex_char * ::VEXVS_realloc(vex_char *,vex_uint)
typedef vex_char * (*tNYXExportFn207)(vex_char *a1, vex_uint a2);
// 208: void ::VEXVS_free(vex_char *)
typedef void (*tNYXExportFn208)(vex_char *a1);
// 209: tVEXVariantString * ::VEXAllocVariantString(const vex_char *,const vex_char *)
typedef tVEXVariantString * (*tNYXExportFn209)(const vex_char *a1, const vex_char *a2);
// 210: tVEXVariantString * ::VEXAllocVariantString(const vex_char *,vex_int)
typedef tVEXVariantString * (*tNYXExportFn210)(const vex_char *a1, vex_int a2);
// 211: tVEXVariantString * ::VEXAllocVariantString(const vex_char *)
typedef tVEXVariantString * (*tNYXExportFn211)(const vex_char *a1);
// 212: tVEXVariantString * ::VEXAllocVariantString(const vex_nchar *)
typedef tVEXVariantString * (*tNYXExportFn212)(const vex_nchar *a1);
// 213: tVEXVariantString * ::VEXAllocVariantString(const vex_uint8 * *)
typedef tVEXVariantString * (*tNYXExportFn213)(const vex_uint8 * *a1);
// 214: tVEXVariantString * ::VEXAllocVariantStringBuffer(vex_uint)
typedef tVEXVariantString * (*tNYXExportFn214)(vex_uint a1);
// 215: tVEXVariantString * ::VEXAppendVariantString(tVEXVariantString *,const vex_char *)
typedef tVEXVariantString * (*tNYXExportFn215)(tVEXVariantString *a1, const vex_char *a2);
// 216: tVEXVariantString * ::VEXAppendVariantString(tVEXVariantString *,const tVEXVariantString *)
typedef tVEXVariantString * (*tNYXExportFn216)(tVEXVariantString *a1, const tVEXVariantString *a2);
// 217: tVEXVariantString * ::VEXFormatString(const vex_char *,vex_uint,tVEXVariant * *)
typedef tVEXVariantString * (*tNYXExportFn217)(const vex_char *a1, vex_uint a2, tVEXVariant * *a3);
// 218: const vex_char * ::VEXVariantTypeToTypeString(tVEXVariantType)
typedef const vex_char * (*tNYXExportFn218)(tVEXVariantType a1);
// 219: tVEXString ::VEXVariantToReadableString(const tVEXVariant &,vex_int)
typedef tVEXString * (*tNYXExportFn219)(tVEXString *r, const tVEXVariant *a1, vex_int a2);
// 220: tVEXString ::VEXVariantToExpressionString(const tVEXVariant &)
typedef tVEXString * (*tNYXExportFn220)(tVEXString *r, const tVEXVariant *a1);
// 221: void * ::VEXAlignedAlloc(vex_uint,vex_uint)
typedef void * (*tNYXExportFn221)(vex_uint a1, vex_uint a2);
// 222: void ::VEXAlignedDealloc(void *)
typedef void (*tNYXExportFn222)(void *a1);
// 223: vex_uint32 ::VEXGetFPClass(vex_real)
typedef vex_uint32 (*tNYXExportFn223)(vex_real a1);
// 224: tVEXString ::operator +(const vex_char *,const tVEXString &)
typedef tVEXString * (*tNYXExportFn224)(tVEXString *r, const vex_char *a1, const tVEXString *a2);
// 225: tVEXString ::VEXInt32ToHex(vex_uint32,int)
typedef tVEXString * (*tNYXExportFn225)(tVEXString *r, vex_uint32 a1, int a2);
// 226: vex_int32 ::VEXRegisterNativeClass(const vex_char *)
typedef vex_int32 (*tNYXExportFn226)(const vex_char *a1);
// 227: vex_int32 ::VEXFindNativeClassID(const vex_char *)
typedef vex_int32 (*tNYXExportFn227)(const vex_char *a1);
// 228: const vex_char * ::VEXFindNativeClassName(vex_int32)
typedef const vex_char * (*tNYXExportFn228)(vex_int32 a1);
// 229: tVEXNativeClassMethod * ::VEXCreateNativeClassMethod(tVEXNativeClassMethodCallback)
typedef tVEXNativeClassMethod * (*tNYXExportFn229)(tVEXNativeClassMethodCallback a1);
// 230: tVEXNativeClassMethod * ::VEXCreateNativeClassConstructor(tVEXNativeClassMethodCallback)
typedef tVEXNativeClassMethod * (*tNYXExportFn230)(tVEXNativeClassMethodCallback a1);
// 231: tVEXNativeClassProperty * ::VEXCreateNativeClassProperty(tVEXNativeClassPropertyGetCallback,tVEXNativeClassPropertySetCallback)
typedef tVEXNativeClassProperty * (*tNYXExportFn231)(tVEXNativeClassPropertyGetCallback a1, tVEXNativeClassPropertySetCallback a2);
// 232: void ::VEXNativeClassRegisterNCM(tVEXNativeClass *,const vex_char *,iVEXDispatch2 *,const vex_char *,tVEXNativeInstanceType,vex_uint32)
typedef void (*tNYXExportFn232)(tVEXNativeClass *a1, const vex_char *a2, iVEXDispatch2 *a3, const vex_char *a4, tVEXNativeInstanceType a5, vex_uint32 a6);
// 233: void ::VEXNativeClassSetClassID(tVEXNativeClass *,vex_int32)
typedef void (*tNYXExportFn233)(tVEXNativeClass *a1, vex_int32 a2);
// 234: tVEXNativeClassForPlugin * ::VEXCreateNativeClassForPlugin(const ttstr &,tVEXCreateNativeInstance)
typedef tVEXNativeClassForPlugin * (*tNYXExportFn234)(const ttstr *a1, tVEXCreateNativeInstance a2);
// 235: void ::VEXThrowNullAccess()
typedef void (*tNYXExportFn235)(void);
// 236: void ::VEXThrowDivideByZero()
typedef void (*tNYXExportFn236)(void);
// 237: tVEXVariantOctet * ::VEXAllocVariantOctet(const vex_uint8 *,vex_uint)
typedef tVEXVariantOctet * (*tNYXExportFn237)(const vex_uint8 *a1, vex_uint a2);
// 238: tVEXVariantOctet * ::VEXAllocVariantOctet(const vex_uint8 *,vex_uint,const vex_uint8 *,vex_uint)
typedef tVEXVariantOctet * (*tNYXExportFn238)(const vex_uint8 *a1, vex_uint a2, const vex_uint8 *a3, vex_uint a4);
// 239: tVEXVariantOctet * ::VEXAllocVariantOctet(const tVEXVariantOctet *,const tVEXVariantOctet *)
typedef tVEXVariantOctet * (*tNYXExportFn239)(const tVEXVariantOctet *a1, const tVEXVariantOctet *a2);
// 240: tVEXVariantOctet * ::VEXAllocVariantOctet(const vex_uint8 * *)
typedef tVEXVariantOctet * (*tNYXExportFn240)(const vex_uint8 * *a1);
// 241: void ::VEXDeallocVariantOctet(tVEXVariantOctet *)
typedef void (*tNYXExportFn241)(tVEXVariantOctet *a1);
// 242: tVEXVariantString * ::VEXOctetToListString(const tVEXVariantOctet *)
typedef tVEXVariantString * (*tNYXExportFn242)(const tVEXVariantOctet *a1);
// 243: tVEXVariantString * ::VEXObjectToString(const tVEXVariantClosure &)
typedef tVEXVariantString * (*tNYXExportFn243)(const tVEXVariantClosure *a1);
// 244: tVEXVariantString * ::VEXIntegerToString(vex_int64)
typedef tVEXVariantString * (*tNYXExportFn244)(vex_int64 a1);
// 245: tVEXVariantString * ::VEXRealToString(vex_real)
typedef tVEXVariantString * (*tNYXExportFn245)(vex_real a1);
// 246: tVEXVariantString * ::VEXRealToHexString(vex_real)
typedef tVEXVariantString * (*tNYXExportFn246)(vex_real a1);
// 247: tTVInteger ::VEXStringToInteger(const vex_char *)
typedef vex_int64 (*tNYXExportFn247)(const vex_char *a1);
// 248: tTVReal ::VEXStringToReal(const vex_char *)
typedef vex_real (*tNYXExportFn248)(const vex_char *a1);
// 249: iVEXDispatch2 * ::VEXCreateArrayObject(iVEXDispatch2 * *)
typedef iVEXDispatch2 * (*tNYXExportFn249)(iVEXDispatch2 * *a1);
// 250: vex_int ::VEXGetArrayElementCount(iVEXDispatch2 *)
typedef vex_int (*tNYXExportFn250)(iVEXDispatch2 *a1);
// 251: vex_int ::VEXCopyArrayElementTo(iVEXDispatch2 *,tVEXVariant *,vex_uint,vex_int)
typedef vex_int (*tNYXExportFn251)(iVEXDispatch2 *a1, tVEXVariant *a2, vex_uint a3, vex_int a4);
// 252: iVEXDispatch2 * ::VEXCreateDictionaryObject(iVEXDispatch2 * *)
typedef iVEXDispatch2 * (*tNYXExportFn252)(iVEXDispatch2 * *a1);
// 253: ttstr ::VEXGetMessageMapMessage(const vex_char *)
typedef tVEXString * (*tNYXExportFn253)(tVEXString *r, const vex_char *a1);
// 254: ttstr ::VEXMapGlobalStringMap(const ttstr &)
typedef tVEXString * (*tNYXExportFn254)(tVEXString *r, const ttstr *a1);
// 255: void ::VEXDoVariantOperation(vex_int,tVEXVariant &,const tVEXVariant *)
typedef void (*tNYXExportFn255)(vex_int a1, tVEXVariant *a2, const tVEXVariant *a3);
// 256: void ::VEXDoRehash()
typedef void (*tNYXExportFn256)(void);
// 257: iVEXDispatch2 * ::VEXCreateCustomObject()
typedef iVEXDispatch2 * (*tNYXExportFn257)(void);
// 258: ttstr ::NYXGetTemporaryName()
typedef tVEXString * (*tNYXExportFn258)(tVEXString *r);
// 259: ttstr ::NYXGetAppPath()
typedef tVEXString * (*tNYXExportFn259)(tVEXString *r);
// 260: void ::NYXRegisterStorageMedia(iNYXStorageMedia *)
typedef void (*tNYXExportFn260)(iNYXStorageMedia *a1);
// 261: void ::NYXUnregisterStorageMedia(iNYXStorageMedia *)
typedef void (*tNYXExportFn261)(iNYXStorageMedia *a1);
// 262: bool ::NYXIsExistentStorageNoSearch(const ttstr &)
typedef bool (*tNYXExportFn262)(const ttstr *a1);
// 263: bool ::NYXIsExistentStorageNoSearchNoNormalize(const ttstr &)
typedef bool (*tNYXExportFn263)(const ttstr *a1);
// 264: ttstr ::NYXNormalizeStorageName(const ttstr &)
typedef tVEXString * (*tNYXExportFn264)(tVEXString *r, const ttstr *a1);
// 265: void ::NYXSetCurrentDirectory(const ttstr &)
typedef void (*tNYXExportFn265)(const ttstr *a1);
// 266: void ::NYXGetLocalName(ttstr &)
typedef void (*tNYXExportFn266)(ttstr *a1);
// 267: ttstr ::NYXExtractStorageExt(const ttstr &)
typedef tVEXString * (*tNYXExportFn267)(tVEXString *r, const ttstr *a1);
// 268: ttstr ::NYXExtractStorageName(const ttstr &)
typedef tVEXString * (*tNYXExportFn268)(tVEXString *r, const ttstr *a1);
// 269: ttstr ::NYXExtractStoragePath(const ttstr &)
typedef tVEXString * (*tNYXExportFn269)(tVEXString *r, const ttstr *a1);
// 270: ttstr ::NYXChopStorageExt(const ttstr &)
typedef tVEXString * (*tNYXExportFn270)(tVEXString *r, const ttstr *a1);
// 271: void ::NYXAddAutoPath(const ttstr &)
typedef void (*tNYXExportFn271)(const ttstr *a1);
// 272: void ::NYXRemoveAutoPath(const ttstr &)
typedef void (*tNYXExportFn272)(const ttstr *a1);
// 273: ttstr ::NYXGetPlacedPath(const ttstr &)
typedef tVEXString * (*tNYXExportFn273)(tVEXString *r, const ttstr *a1);
// 274: bool ::NYXIsExistentStorage(const ttstr &)
typedef bool (*tNYXExportFn274)(const ttstr *a1);
// 275: void ::NYXClearStorageCaches()
typedef void (*tNYXExportFn275)(void);
// 276: iVEXTextReadStream * ::NYXCreateTextStreamForRead(const ttstr &,const ttstr &)
typedef iVEXTextReadStream * (*tNYXExportFn276)(const ttstr *a1, const ttstr *a2);
// 277: iVEXTextWriteStream * ::NYXCreateTextStreamForWrite(const ttstr &,const ttstr &)
typedef iVEXTextWriteStream * (*tNYXExportFn277)(const ttstr *a1, const ttstr *a2);
// 278: vex_int ::NYXWideCharToUtf8String(const vex_char *,char *)
typedef vex_int (*tNYXExportFn278)(const vex_char *a1, char *a2);
// 279: vex_int ::NYXUtf8ToWideCharString(const char *,vex_char *)
typedef vex_int (*tNYXExportFn279)(const char *a1, vex_char *a2);
// 280: void ::NYXSetQB8ArchiveExtractionFilter(tNYXQB8ArchiveExtractionFilter)
typedef void (*tNYXExportFn280)(tNYXQB8ArchiveExtractionFilter a1);
// 281: void ::NYXBreathe()
typedef void (*tNYXExportFn281)(void);
// 282: bool ::NYXGetBreathing()
typedef bool (*tNYXExportFn282)(void);
// 283: void ::NYXSetSystemEventDisabledState(bool)
typedef void (*tNYXExportFn283)(bool a1);
// 284: bool ::NYXGetSystemEventDisabledState()
typedef bool (*tNYXExportFn284)(void);
// 285: void ::NYXPostEvent(iVEXDispatch2 *,iVEXDispatch2 *,ttstr &,vex_uint32,vex_uint32,vex_uint,tVEXVariant *)
typedef void (*tNYXExportFn285)(iVEXDispatch2 *a1, iVEXDispatch2 *a2, ttstr *a3, vex_uint32 a4, vex_uint32 a5, vex_uint a6, tVEXVariant *a7);
// 286: vex_int ::NYXCancelEvents(iVEXDispatch2 *,iVEXDispatch2 *,const ttstr &,vex_uint32)
typedef vex_int (*tNYXExportFn286)(iVEXDispatch2 *a1, iVEXDispatch2 *a2, const ttstr *a3, vex_uint32 a4);
// 287: bool ::NYXAreEventsInQueue(iVEXDispatch2 *,iVEXDispatch2 *,const ttstr &,vex_uint32)
typedef bool (*tNYXExportFn287)(iVEXDispatch2 *a1, iVEXDispatch2 *a2, const ttstr *a3, vex_uint32 a4);
// 288: vex_int ::NYXCountEventsInQueue(iVEXDispatch2 *,iVEXDispatch2 *,const ttstr &,vex_uint32)
typedef vex_int (*tNYXExportFn288)(iVEXDispatch2 *a1, iVEXDispatch2 *a2, const ttstr *a3, vex_uint32 a4);
// 289: void ::NYXCancelEventsByTag(iVEXDispatch2 *,iVEXDispatch2 *,vex_uint32)
typedef void (*tNYXExportFn289)(iVEXDispatch2 *a1, iVEXDispatch2 *a2, vex_uint32 a3);
// 290: void ::NYXCancelSourceEvents(iVEXDispatch2 *)
typedef void (*tNYXExportFn290)(iVEXDispatch2 *a1);
// 291: iVEXDispatch2 * ::NYXCreateEventObject(const vex_char *,iVEXDispatch2 *,iVEXDispatch2 *)
typedef iVEXDispatch2 * (*tNYXExportFn291)(const vex_char *a1, iVEXDispatch2 *a2, iVEXDispatch2 *a3);
// 292: void ::NYXAddContinuousEventHook(tNYXContinuousEventCallbackIntf *)
typedef void (*tNYXExportFn292)(tNYXContinuousEventCallbackIntf *a1);
// 293: void ::NYXRemoveContinuousEventHook(tNYXContinuousEventCallbackIntf *)
typedef void (*tNYXExportFn293)(tNYXContinuousEventCallbackIntf *a1);
// 294: void ::NYXAddCompactEventHook(tNYXCompactEventCallbackIntf *)
typedef void (*tNYXExportFn294)(tNYXCompactEventCallbackIntf *a1);
// 295: void ::NYXRemoveCompactEventHook(tNYXCompactEventCallbackIntf *)
typedef void (*tNYXExportFn295)(tNYXCompactEventCallbackIntf *a1);
// 296: ttstr ::NYXGetPlatformName()
typedef tVEXString * (*tNYXExportFn296)(tVEXString *r);
// 297: ttstr ::NYXGetOSName()
typedef tVEXString * (*tNYXExportFn297)(tVEXString *r);
// 298: bool ::NYXGetAsyncKeyState(vex_uint,bool)
typedef bool (*tNYXExportFn298)(vex_uint a1, bool a2);
// 299: iVEXDispatch2 * ::NYXGetScriptDispatch()
typedef iVEXDispatch2 * (*tNYXExportFn299)(void);
// 300: void ::NYXExecuteScript(const ttstr &,tVEXVariant *)
typedef void (*tNYXExportFn300)(const ttstr *a1, tVEXVariant *a2);
// 301: void ::NYXExecuteScript(const ttstr &,iVEXDispatch2 *,tVEXVariant *)
typedef void (*tNYXExportFn301)(const ttstr *a1, iVEXDispatch2 *a2, tVEXVariant *a3);
// 302: void ::NYXExecuteExpression(const ttstr &,tVEXVariant *)
typedef void (*tNYXExportFn302)(const ttstr *a1, tVEXVariant *a2);
// 303: void ::NYXExecuteExpression(const ttstr &,iVEXDispatch2 *,tVEXVariant *)
typedef void (*tNYXExportFn303)(const ttstr *a1, iVEXDispatch2 *a2, tVEXVariant *a3);
// 304: void ::NYXExecuteScript(const ttstr &,const ttstr &,vex_int,tVEXVariant *)
typedef void (*tNYXExportFn304)(const ttstr *a1, const ttstr *a2, vex_int a3, tVEXVariant *a4);
// 305: void ::NYXExecuteScript(const ttstr &,const ttstr &,vex_int,iVEXDispatch2 *,tVEXVariant *)
typedef void (*tNYXExportFn305)(const ttstr *a1, const ttstr *a2, vex_int a3, iVEXDispatch2 *a4, tVEXVariant *a5);
// 306: void ::NYXExecuteExpression(const ttstr &,const ttstr &,vex_int,tVEXVariant *)
typedef void (*tNYXExportFn306)(const ttstr *a1, const ttstr *a2, vex_int a3, tVEXVariant *a4);
// 307: void ::NYXExecuteExpression(const ttstr &,const ttstr &,vex_int,iVEXDispatch2 *,tVEXVariant *)
typedef void (*tNYXExportFn307)(const ttstr *a1, const ttstr *a2, vex_int a3, iVEXDispatch2 *a4, tVEXVariant *a5);
// 308: void ::NYXExecuteStorage(const ttstr &,tVEXVariant *,bool,const vex_char *)
typedef void (*tNYXExportFn308)(const ttstr *a1, tVEXVariant *a2, bool a3, const vex_char *a4);
// 309: void ::NYXExecuteStorage(const ttstr &,iVEXDispatch2 *,tVEXVariant *,bool,const vex_char *)
typedef void (*tNYXExportFn309)(const ttstr *a1, iVEXDispatch2 *a2, tVEXVariant *a3, bool a4, const vex_char *a5);
// 310: void ::NYXDumpScriptEngine()
typedef void (*tNYXExportFn310)(void);
// 311: void ::NYXExecuteBytecode(const vex_uint8 *,size_t,iVEXDispatch2 *,tVEXVariant *,const vex_char *)
typedef void (*tNYXExportFn311)(const vex_uint8 *a1, size_t a2, iVEXDispatch2 *a3, tVEXVariant *a4, const vex_char *a5);
// 312: void ::NYXCreateMessageMapFile(const ttstr &)
typedef void (*tNYXExportFn312)(const ttstr *a1);
// 313: bool ::NYXCheckExistentLocalFolder(const ttstr &)
typedef bool (*tNYXExportFn313)(const ttstr *a1);
// 314: bool ::NYXCheckExistentLocalFile(const ttstr &)
typedef bool (*tNYXExportFn314)(const ttstr *a1);
// 315: bool ::NYXCreateFolders(const ttstr &)
typedef bool (*tNYXExportFn315)(const ttstr *a1);
// 316: IStream * ::NYXCreateIStream(const ttstr &,vex_uint32)
typedef IStream * (*tNYXExportFn316)(const ttstr *a1, vex_uint32 a2);
// 317: tVEXBinaryStream * ::NYXCreateBinaryStreamAdapter(IStream *)
typedef tVEXBinaryStream * (*tNYXExportFn317)(IStream *a1);
// 318: void ::NYXThrowPluginUnboundFunctionError(const char *)
typedef void (*tNYXExportFn318)(const char *a1);
// 319: void ::NYXThrowPluginUnboundFunctionError(const vex_char *)
typedef void (*tNYXExportFn319)(const vex_char *a1);
// 320: void * ::NYX_malloc(size_t)
typedef void * (*tNYXExportFn320)(size_t a1);
// 321: void * ::NYX_realloc(void *,size_t)
typedef void * (*tNYXExportFn321)(void *a1, size_t a2);
// 322: void ::NYX_free(void *)
typedef void (*tNYXExportFn322)(void *a1);
// 323: vex_int ::NYXGetAutoLoadPluginCount()
typedef vex_int (*tNYXExportFn323)(void);
// 324: int ::ZLIB_uncompress(unsigned char *,unsigned long *,const unsigned char *,unsigned long)
typedef int (*tNYXExportFn324)(unsigned char *a1, unsigned long *a2, const unsigned char *a3, unsigned long a4);
// 325: int ::ZLIB_compress(unsigned char *,unsigned long *,const unsigned char *,unsigned long)
typedef int (*tNYXExportFn325)(unsigned char *a1, unsigned long *a2, const unsigned char *a3, unsigned long a4);
// 326: int ::ZLIB_compress2(unsigned char *,unsigned long *,const unsigned char *,unsigned long,int)
typedef int (*tNYXExportFn326)(unsigned char *a1, unsigned long *a2, const unsigned char *a3, unsigned long a4, int a5);
// 327: void ::NYX_md5_init(NYX_md5_state_t *)
typedef void (*tNYXExportFn327)(NYX_md5_state_t *a1);
// 328: void ::NYX_md5_append(NYX_md5_state_t *,const vex_uint8 *,int)
typedef void (*tNYXExportFn328)(NYX_md5_state_t *a1, const vex_uint8 *a2, int a3);
// 329: void ::NYX_md5_finish(NYX_md5_state_t *,vex_uint8 *)
typedef void (*tNYXExportFn329)(NYX_md5_state_t *a1, vex_uint8 *a2);
// 330: HWND ::NYXGetApplicationWindowHandle()
typedef HWND (*tNYXExportFn330)(void);
// 331: void ::NYXProcessApplicationMessages()
typedef void (*tNYXExportFn331)(void);
// 332: void ::NYXHandleApplicationMessage()
typedef void (*tNYXExportFn332)(void);
// 333: bool ::NYXRegisterGlobalObject(const vex_char *,iVEXDispatch2 *)
typedef bool (*tNYXExportFn333)(const vex_char *a1, iVEXDispatch2 *a2);
// 334: bool ::NYXRemoveGlobalObject(const vex_char *)
typedef bool (*tNYXExportFn334)(const vex_char *a1);
// 335: void ::NYXDoTryBlock(tNYXTryBlockFunction,tNYXCatchBlockFunction,tNYXFinallyBlockFunction,void *)
typedef void (*tNYXExportFn335)(tNYXTryBlockFunction a1, tNYXCatchBlockFunction a2, tNYXFinallyBlockFunction a3, void *a4);
// 336: bool ::NYXGetFileVersionOf(const char *,vex_int &,vex_int &,vex_int &,vex_int &)
typedef bool (*tNYXExportFn336)(const char *a1, vex_int *a2, vex_int *a3, vex_int *a4, vex_int *a5);
// 337: bool ::NYXGetCommandLine(const vex_char *,tVEXVariant *)
typedef bool (*tNYXExportFn337)(const vex_char *a1, tVEXVariant *a2);
// 338: vex_int ::NYXGetCommandLineArgumentGeneration()
typedef vex_int (*tNYXExportFn338)(void);
// 339: void ::NYXSetCommandLine(const vex_char *,const ttstr &)
typedef void (*tNYXExportFn339)(const vex_char *a1, const ttstr *a2);
// 340: vex_uint32 ::NYXGetCPUType()
typedef vex_uint32 (*tNYXExportFn340)(void);
// 341: vex_int ::NYXGetProcessorNum()
typedef vex_int (*tNYXExportFn341)(void);
// 342: vex_int ::NYXGetThreadNum()
typedef vex_int (*tNYXExportFn342)(void);
// 343: void ::NYXBeginThreadTask(vex_int)
typedef void (*tNYXExportFn343)(vex_int a1);
// 344: void ::NYXExecThreadTask(NYX_THREAD_TASK_FUNC,NYX_THREAD_PARAM)
typedef void (*tNYXExportFn344)(NYX_THREAD_TASK_FUNC a1, NYX_THREAD_PARAM a2);
// 345: void ::NYXEndThreadTask()
typedef void (*tNYXExportFn345)(void);
// 346: void ::NYXAddLog(const ttstr &)
typedef void (*tNYXExportFn346)(const ttstr *a1);
// 347: void ::NYXAddImportantLog(const ttstr &)
typedef void (*tNYXExportFn347)(const ttstr *a1);
// 348: void ::NYXPushEnvironNoise(const void *,vex_int)
typedef void (*tNYXExportFn348)(const void *a1, vex_int a2);
// 349: void ::NYXGetRandomBits128(void *)
typedef void (*tNYXExportFn349)(void *a1);
// 350: bool ::NYXClipboardHasFormat(tNYXClipboardFormat)
typedef bool (*tNYXExportFn350)(tNYXClipboardFormat a1);
// 351: void ::NYXClipboardSetText(const ttstr &)
typedef void (*tNYXExportFn351)(const ttstr *a1);
// 352: bool ::NYXClipboardGetText(ttstr &)
typedef bool (*tNYXExportFn352)(ttstr *a1);
// 353: vex_uint64 ::NYXGetTickCount()
typedef vex_uint64 (*tNYXExportFn353)(void);
// 354: ttstr ::NYXFormatMessage(const vex_char *,const ttstr &)
typedef tVEXString * (*tNYXExportFn354)(tVEXString *r, const vex_char *a1, const ttstr *a2);
// 355: ttstr ::NYXFormatMessage(const vex_char *,const ttstr &,const ttstr &)
typedef tVEXString * (*tNYXExportFn355)(tVEXString *r, const vex_char *a1, const ttstr *a2, const ttstr *a3);
// 356: void ::NYXThrowExceptionMessage(const vex_char *)
typedef void (*tNYXExportFn356)(const vex_char *a1);
// 357: void ::NYXThrowExceptionMessage(const vex_char *,const ttstr &,vex_int)
typedef void (*tNYXExportFn357)(const vex_char *a1, const ttstr *a2, vex_int a3);
// 358: void ::NYXThrowExceptionMessage(const vex_char *,const ttstr &)
typedef void (*tNYXExportFn358)(const vex_char *a1, const ttstr *a2);
// 359: void ::NYXThrowExceptionMessage(const vex_char *,const ttstr &,const ttstr &)
typedef void (*tNYXExportFn359)(const vex_char *a1, const ttstr *a2, const ttstr *a3);
// 360: ttstr ::NYXGetAboutString()
typedef tVEXString * (*tNYXExportFn360)(tVEXString *r);
// 361: ttstr ::NYXGetVersionInformation()
typedef tVEXString * (*tNYXExportFn361)(tVEXString *r);
// 362: ttstr ::NYXGetVersionString()
typedef tVEXString * (*tNYXExportFn362)(tVEXString *r);
// 363: void ::NYXGetSystemVersion(vex_int &,vex_int &,vex_int &,vex_int &)
typedef void (*tNYXExportFn363)(vex_int *a1, vex_int *a2, vex_int *a3, vex_int *a4);
// 364: void ::NYXGetVEXVersion(vex_int &,vex_int &,vex_int &)
typedef void (*tNYXExportFn364)(vex_int *a1, vex_int *a2, vex_int *a3);
// 365: void ::NYXConvertPCMTo16bits(vex_int16 *,const void *,const tNYXWaveFormat &,vex_int,bool)
typedef void (*tNYXExportFn365)(vex_int16 *a1, const void *a2, const tNYXWaveFormat *a3, vex_int a4, bool a5);
// 366: void ::NYXConvertPCMTo16bits(vex_int16 *,const void *,vex_int,vex_int,vex_int,bool,vex_int,bool)
typedef void (*tNYXExportFn366)(vex_int16 *a1, const void *a2, vex_int a3, vex_int a4, vex_int a5, bool a6, vex_int a7, bool a8);
// 367: void ::NYXConvertPCMToFloat(float *,const void *,vex_int,vex_int,vex_int,bool,vex_int)
typedef void (*tNYXExportFn367)(float *a1, const void *a2, vex_int a3, vex_int a4, vex_int a5, bool a6, vex_int a7);
// 368: void ::NYXConvertPCMToFloat(float *,const void *,const tNYXWaveFormat &,vex_int)
typedef void (*tNYXExportFn368)(float *a1, const void *a2, const tNYXWaveFormat *a3, vex_int a4);
// 369: void ::NYXReleaseDirectSound()
typedef void (*tNYXExportFn369)(void);
// 370: IDirectSound * ::NYXGetDirectSound()
typedef IDirectSound * (*tNYXExportFn370)(void);
// 371: void ::NYXMIDIOutData(const vex_uint8 *,int)
typedef void (*tNYXExportFn371)(const vex_uint8 *a1, int a2);
// 372: void ::NYXClearGraphicCache()
typedef void (*tNYXExportFn372)(void);
// 373: vex_uint32 ::NYXToActualColor(vex_uint32)
typedef vex_uint32 (*tNYXExportFn373)(vex_uint32 a1);
// 374: vex_uint32 ::NYXFromActualColor(vex_uint32)
typedef vex_uint32 (*tNYXExportFn374)(vex_uint32 a1);
// 375: iVEXDispatch2 * ::NYXGetObjectFrom_NI_BaseLayer(tVEXNI_BaseLayer *)
typedef iVEXDispatch2 * (*tNYXExportFn375)(tVEXNI_BaseLayer *a1);
// 376: vex_uint32 ::NYXGetCurrentShiftKeyState()
typedef vex_uint32 (*tNYXExportFn376)(void);
// 377: void ::NYXEnsureDirectDrawObject()
typedef void (*tNYXExportFn377)(void);
// 378: IDirectDraw2 * ::NYXGetDirectDrawObjectNoAddRef()
typedef IDirectDraw2 * (*tNYXExportFn378)(void);
// 379: IDirectDraw7 * ::NYXGetDirectDraw7ObjectNoAddRef()
typedef IDirectDraw7 * (*tNYXExportFn379)(void);
// 380: IDirectDrawSurface * ::NYXGetDDPrimarySurfaceNoAddRef()
typedef IDirectDrawSurface * (*tNYXExportFn380)(void);
// 381: void ::NYXSetDDPrimaryClipper(IDirectDrawClipper *)
typedef void (*tNYXExportFn381)(IDirectDrawClipper *a1);
// 382: void ::NYXReleaseDDPrimarySurface()
typedef void (*tNYXExportFn382)(void);
// 383: iNYXScanLineProvider * ::NYXSLPLoadImage(const ttstr &,vex_int,vex_uint32,vex_uint,vex_uint)
typedef iNYXScanLineProvider * (*tNYXExportFn383)(const ttstr *a1, vex_int a2, vex_uint32 a3, vex_uint a4, vex_uint a5);
// 384: void ::NYXAddTransHandlerProvider(iNYXTransHandlerProvider *)
typedef void (*tNYXExportFn384)(iNYXTransHandlerProvider *a1);
// 385: void ::NYXRemoveTransHandlerProvider(iNYXTransHandlerProvider *)
typedef void (*tNYXExportFn385)(iNYXTransHandlerProvider *a1);
// 386: void ::NYXAlphaBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn386)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 387: void ::NYXAlphaBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn387)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 388: void ::NYXAlphaBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn388)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 389: void ::NYXAlphaBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn389)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 390: void ::NYXAlphaBlend_d(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn390)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 391: void ::NYXAlphaBlend_a(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn391)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 392: void ::NYXAlphaBlend_do(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn392)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 393: void ::NYXAlphaBlend_ao(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn393)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 394: void ::NYXAlphaColorMat(vex_uint32 *,const vex_uint32,vex_int)
typedef void (*tNYXExportFn394)(vex_uint32 *a1, const vex_uint32 a2, vex_int a3);
// 395: void ::NYXAdditiveAlphaBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn395)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 396: void ::NYXAdditiveAlphaBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn396)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 397: void ::NYXAdditiveAlphaBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn397)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 398: void ::NYXAdditiveAlphaBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn398)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 399: void ::NYXAdditiveAlphaBlend_a(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn399)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 400: void ::NYXAdditiveAlphaBlend_ao(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn400)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 401: void ::NYXConvertAdditiveAlphaToAlpha(vex_uint32 *,vex_int)
typedef void (*tNYXExportFn401)(vex_uint32 *a1, vex_int a2);
// 402: void ::NYXConvertAlphaToAdditiveAlpha(vex_uint32 *,vex_int)
typedef void (*tNYXExportFn402)(vex_uint32 *a1, vex_int a2);
// 403: void ::NYXStretchAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn403)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 404: void ::NYXStretchAlphaBlend_HDA(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn404)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 405: void ::NYXStretchAlphaBlend_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn405)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 406: void ::NYXStretchAlphaBlend_HDA_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn406)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 407: void ::NYXStretchAlphaBlend_d(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn407)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 408: void ::NYXStretchAlphaBlend_a(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn408)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 409: void ::NYXStretchAlphaBlend_do(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn409)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 410: void ::NYXStretchAlphaBlend_ao(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn410)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 411: void ::NYXStretchAdditiveAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn411)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 412: void ::NYXInterpStretchAdditiveAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn412)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, const vex_uint32 *a4, vex_int a5, vex_int a6, vex_int a7);
// 413: void ::NYXStretchAdditiveAlphaBlend_HDA(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn413)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 414: void ::NYXStretchAdditiveAlphaBlend_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn414)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 415: void ::NYXInterpStretchAdditiveAlphaBlend_o(vex_uint32 *,vex_int,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn415)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, const vex_uint32 *a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 416: void ::NYXStretchAdditiveAlphaBlend_HDA_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn416)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 417: void ::NYXStretchAdditiveAlphaBlend_a(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn417)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 418: void ::NYXStretchAdditiveAlphaBlend_ao(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn418)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 419: void ::NYXLinTransAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn419)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 420: void ::NYXLinTransAlphaBlend_HDA(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn420)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 421: void ::NYXLinTransAlphaBlend_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn421)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 422: void ::NYXLinTransAlphaBlend_HDA_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn422)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 423: void ::NYXLinTransAlphaBlend_d(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn423)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 424: void ::NYXLinTransAlphaBlend_a(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn424)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 425: void ::NYXLinTransAlphaBlend_do(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn425)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 426: void ::NYXLinTransAlphaBlend_ao(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn426)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 427: void ::NYXLinTransAdditiveAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn427)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 428: void ::NYXInterpLinTransAdditiveAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn428)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 429: void ::NYXLinTransAdditiveAlphaBlend_HDA(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn429)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 430: void ::NYXLinTransAdditiveAlphaBlend_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn430)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 431: void ::NYXInterpLinTransAdditiveAlphaBlend_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn431)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 432: void ::NYXLinTransAdditiveAlphaBlend_HDA_o(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn432)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 433: void ::NYXLinTransAdditiveAlphaBlend_a(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn433)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 434: void ::NYXLinTransAdditiveAlphaBlend_ao(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn434)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 435: void ::NYXCopyOpaqueImage(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn435)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 436: void ::NYXConstAlphaBlend(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn436)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 437: void ::NYXConstAlphaBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn437)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 438: void ::NYXConstAlphaBlend_d(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn438)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 439: void ::NYXConstAlphaBlend_a(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn439)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 440: void ::NYXStretchCopyOpaqueImage(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn440)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 441: void ::NYXStretchConstAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn441)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 442: void ::NYXInterpStretchConstAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn442)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, const vex_uint32 *a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 443: void ::NYXStretchConstAlphaBlend_HDA(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn443)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 444: void ::NYXStretchConstAlphaBlend_d(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn444)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 445: void ::NYXStretchConstAlphaBlend_a(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn445)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6);
// 446: void ::NYXLinTransCopyOpaqueImage(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn446)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 447: void ::NYXLinTransConstAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn447)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 448: void ::NYXInterpLinTransConstAlphaBlend(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn448)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 449: void ::NYXLinTransConstAlphaBlend_HDA(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn449)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 450: void ::NYXLinTransConstAlphaBlend_d(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn450)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 451: void ::NYXLinTransConstAlphaBlend_a(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn451)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9);
// 452: void ::NYXConstAlphaBlend_SD(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn452)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 453: void ::NYXConstAlphaBlend_SD_a(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn453)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 454: void ::NYXConstAlphaBlend_SD_d(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn454)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 455: void ::NYXInitUnivTransBlendTable(vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn455)(vex_uint32 *a1, vex_int a2, vex_int a3);
// 456: void ::NYXInitUnivTransBlendTable_d(vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn456)(vex_uint32 *a1, vex_int a2, vex_int a3);
// 457: void ::NYXInitUnivTransBlendTable_a(vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn457)(vex_uint32 *a1, vex_int a2, vex_int a3);
// 458: void ::NYXUnivTransBlend(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,const vex_uint8 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn458)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, const vex_uint8 *a4, const vex_uint32 *a5, vex_int a6);
// 459: void ::NYXUnivTransBlend_switch(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,const vex_uint8 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn459)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, const vex_uint8 *a4, const vex_uint32 *a5, vex_int a6, vex_int a7, vex_int a8);
// 460: void ::NYXUnivTransBlend_d(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,const vex_uint8 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn460)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, const vex_uint8 *a4, const vex_uint32 *a5, vex_int a6);
// 461: void ::NYXUnivTransBlend_switch_d(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,const vex_uint8 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn461)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, const vex_uint8 *a4, const vex_uint32 *a5, vex_int a6, vex_int a7, vex_int a8);
// 462: void ::NYXUnivTransBlend_a(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,const vex_uint8 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn462)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, const vex_uint8 *a4, const vex_uint32 *a5, vex_int a6);
// 463: void ::NYXUnivTransBlend_switch_a(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,const vex_uint8 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn463)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, const vex_uint8 *a4, const vex_uint32 *a5, vex_int a6, vex_int a7, vex_int a8);
// 464: void ::NYXApplyColorMap(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn464)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 465: void ::NYXApplyColorMap_o(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn465)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 466: void ::NYXApplyColorMap65(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn466)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 467: void ::NYXApplyColorMap65_o(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn467)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 468: void ::NYXApplyColorMap_HDA(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn468)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 469: void ::NYXApplyColorMap_HDA_o(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn469)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 470: void ::NYXApplyColorMap65_HDA(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn470)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 471: void ::NYXApplyColorMap65_HDA_o(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn471)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 472: void ::NYXApplyColorMap_d(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn472)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 473: void ::NYXApplyColorMap65_d(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn473)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 474: void ::NYXApplyColorMap_a(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn474)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 475: void ::NYXApplyColorMap65_a(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn475)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4);
// 476: void ::NYXApplyColorMap_do(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn476)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 477: void ::NYXApplyColorMap65_do(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn477)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 478: void ::NYXApplyColorMap_ao(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn478)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 479: void ::NYXApplyColorMap65_ao(vex_uint32 *,const vex_uint8 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn479)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_uint32 a4, vex_int a5);
// 480: void ::NYXConstColorAlphaBlend(vex_uint32 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn480)(vex_uint32 *a1, vex_int a2, vex_uint32 a3, vex_int a4);
// 481: void ::NYXConstColorAlphaBlend_d(vex_uint32 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn481)(vex_uint32 *a1, vex_int a2, vex_uint32 a3, vex_int a4);
// 482: void ::NYXConstColorAlphaBlend_a(vex_uint32 *,vex_int,vex_uint32,vex_int)
typedef void (*tNYXExportFn482)(vex_uint32 *a1, vex_int a2, vex_uint32 a3, vex_int a4);
// 483: void ::NYXRemoveConstOpacity(vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn483)(vex_uint32 *a1, vex_int a2, vex_int a3);
// 484: void ::NYXRemoveOpacity(vex_uint32 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn484)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3);
// 485: void ::NYXRemoveOpacity_o(vex_uint32 *,const vex_uint8 *,vex_int,vex_int)
typedef void (*tNYXExportFn485)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_int a4);
// 486: void ::NYXRemoveOpacity65(vex_uint32 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn486)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3);
// 487: void ::NYXRemoveOpacity65_o(vex_uint32 *,const vex_uint8 *,vex_int,vex_int)
typedef void (*tNYXExportFn487)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, vex_int a4);
// 488: void ::NYXAddBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn488)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 489: void ::NYXAddBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn489)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 490: void ::NYXAddBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn490)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 491: void ::NYXAddBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn491)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 492: void ::NYXSubBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn492)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 493: void ::NYXSubBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn493)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 494: void ::NYXSubBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn494)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 495: void ::NYXSubBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn495)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 496: void ::NYXMulBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn496)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 497: void ::NYXMulBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn497)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 498: void ::NYXMulBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn498)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 499: void ::NYXMulBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn499)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 500: void ::NYXColorDodgeBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn500)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 501: void ::NYXColorDodgeBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn501)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 502: void ::NYXColorDodgeBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn502)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 503: void ::NYXColorDodgeBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn503)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 504: void ::NYXDarkenBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn504)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 505: void ::NYXDarkenBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn505)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 506: void ::NYXDarkenBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn506)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 507: void ::NYXDarkenBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn507)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 508: void ::NYXLightenBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn508)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 509: void ::NYXLightenBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn509)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 510: void ::NYXLightenBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn510)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 511: void ::NYXLightenBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn511)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 512: void ::NYXScreenBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn512)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 513: void ::NYXScreenBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn513)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 514: void ::NYXScreenBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn514)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 515: void ::NYXScreenBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn515)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 516: void ::NYXStretchCopy(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn516)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 517: void ::NYXInterpStretchCopy(vex_uint32 *,vex_int,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn517)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, const vex_uint32 *a4, vex_int a5, vex_int a6, vex_int a7);
// 518: void ::NYXFastLinearInterpH2F(vex_uint32 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn518)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3);
// 519: void ::NYXFastLinearInterpH2B(vex_uint32 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn519)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3);
// 520: void ::NYXFastLinearInterpV2(vex_uint32 *,vex_int,const vex_uint32 *,const vex_uint32 *)
typedef void (*tNYXExportFn520)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, const vex_uint32 *a4);
// 521: void ::NYXStretchColorCopy(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn521)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5);
// 522: void ::NYXLinTransCopy(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn522)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 523: void ::NYXInterpLinTransCopy(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn523)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 524: void ::NYXLinTransColorCopy(vex_uint32 *,vex_int,const vex_uint32 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn524)(vex_uint32 *a1, vex_int a2, const vex_uint32 *a3, vex_int a4, vex_int a5, vex_int a6, vex_int a7, vex_int a8);
// 525: void ::NYXMakeAlphaFromKey(vex_uint32 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn525)(vex_uint32 *a1, vex_int a2, vex_uint32 a3);
// 526: void ::NYXCopyMask(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn526)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 527: void ::NYXCopyColor(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn527)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 528: void ::NYXBindMaskToMain(vex_uint32 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn528)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3);
// 529: void ::NYXFillARGB(vex_uint32 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn529)(vex_uint32 *a1, vex_int a2, vex_uint32 a3);
// 530: void ::NYXFillARGB_NC(vex_uint32 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn530)(vex_uint32 *a1, vex_int a2, vex_uint32 a3);
// 531: void ::NYXFillColor(vex_uint32 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn531)(vex_uint32 *a1, vex_int a2, vex_uint32 a3);
// 532: void ::NYXFillMask(vex_uint32 *,vex_int,vex_uint32)
typedef void (*tNYXExportFn532)(vex_uint32 *a1, vex_int a2, vex_uint32 a3);
// 533: void ::NYXAddSubVertSum16(vex_uint16 *,const vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn533)(vex_uint16 *a1, const vex_uint32 *a2, const vex_uint32 *a3, vex_int a4);
// 534: void ::NYXAddSubVertSum16_d(vex_uint16 *,const vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn534)(vex_uint16 *a1, const vex_uint32 *a2, const vex_uint32 *a3, vex_int a4);
// 535: void ::NYXAddSubVertSum32(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn535)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, vex_int a4);
// 536: void ::NYXAddSubVertSum32_d(vex_uint32 *,const vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn536)(vex_uint32 *a1, const vex_uint32 *a2, const vex_uint32 *a3, vex_int a4);
// 537: void ::NYXDoBoxBlurAvg16(vex_uint32 *,vex_uint16 *,const vex_uint16 *,const vex_uint16 *,vex_int,vex_int)
typedef void (*tNYXExportFn537)(vex_uint32 *a1, vex_uint16 *a2, const vex_uint16 *a3, const vex_uint16 *a4, vex_int a5, vex_int a6);
// 538: void ::NYXDoBoxBlurAvg16_d(vex_uint32 *,vex_uint16 *,const vex_uint16 *,const vex_uint16 *,vex_int,vex_int)
typedef void (*tNYXExportFn538)(vex_uint32 *a1, vex_uint16 *a2, const vex_uint16 *a3, const vex_uint16 *a4, vex_int a5, vex_int a6);
// 539: void ::NYXDoBoxBlurAvg32(vex_uint32 *,vex_uint32 *,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn539)(vex_uint32 *a1, vex_uint32 *a2, const vex_uint32 *a3, const vex_uint32 *a4, vex_int a5, vex_int a6);
// 540: void ::NYXDoBoxBlurAvg32_d(vex_uint32 *,vex_uint32 *,const vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn540)(vex_uint32 *a1, vex_uint32 *a2, const vex_uint32 *a3, const vex_uint32 *a4, vex_int a5, vex_int a6);
// 541: void ::NYXSwapLine8(vex_uint8 *,vex_uint8 *,vex_int)
typedef void (*tNYXExportFn541)(vex_uint8 *a1, vex_uint8 *a2, vex_int a3);
// 542: void ::NYXSwapLine32(vex_uint32 *,vex_uint32 *,vex_int)
typedef void (*tNYXExportFn542)(vex_uint32 *a1, vex_uint32 *a2, vex_int a3);
// 543: void ::NYXReverse8(vex_uint8 *,vex_int)
typedef void (*tNYXExportFn543)(vex_uint8 *a1, vex_int a2);
// 544: void ::NYXReverse32(vex_uint32 *,vex_int)
typedef void (*tNYXExportFn544)(vex_uint32 *a1, vex_int a2);
// 545: void ::NYXDoGrayScale(vex_uint32 *,vex_int)
typedef void (*tNYXExportFn545)(vex_uint32 *a1, vex_int a2);
// 546: void ::NYXInitGammaAdjustTempData(tNYXGLGammaAdjustTempData *,const tNYXGLGammaAdjustData *)
typedef void (*tNYXExportFn546)(tNYXGLGammaAdjustTempData *a1, const tNYXGLGammaAdjustData *a2);
// 547: void ::NYXUninitGammaAdjustTempData(tNYXGLGammaAdjustTempData *)
typedef void (*tNYXExportFn547)(tNYXGLGammaAdjustTempData *a1);
// 548: void ::NYXAdjustGamma(vex_uint32 *,vex_int,tNYXGLGammaAdjustTempData *)
typedef void (*tNYXExportFn548)(vex_uint32 *a1, vex_int a2, tNYXGLGammaAdjustTempData *a3);
// 549: void ::NYXAdjustGamma_a(vex_uint32 *,vex_int,tNYXGLGammaAdjustTempData *)
typedef void (*tNYXExportFn549)(vex_uint32 *a1, vex_int a2, tNYXGLGammaAdjustTempData *a3);
// 550: void ::NYXChBlurMulCopy65(vex_uint8 *,const vex_uint8 *,vex_int,vex_int)
typedef void (*tNYXExportFn550)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3, vex_int a4);
// 551: void ::NYXChBlurAddMulCopy65(vex_uint8 *,const vex_uint8 *,vex_int,vex_int)
typedef void (*tNYXExportFn551)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3, vex_int a4);
// 552: void ::NYXChBlurCopy65(vex_uint8 *,vex_int,vex_int,vex_int,const vex_uint8 *,vex_int,vex_int,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn552)(vex_uint8 *a1, vex_int a2, vex_int a3, vex_int a4, const vex_uint8 *a5, vex_int a6, vex_int a7, vex_int a8, vex_int a9, vex_int a10);
// 553: void ::NYXBLExpand1BitTo8BitPal(vex_uint8 *,const vex_uint8 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn553)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3, const vex_uint32 *a4);
// 554: void ::NYXBLExpand1BitTo8Bit(vex_uint8 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn554)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3);
// 555: void ::NYXBLExpand1BitTo32BitPal(vex_uint32 *,const vex_uint8 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn555)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, const vex_uint32 *a4);
// 556: void ::NYXBLExpand4BitTo8BitPal(vex_uint8 *,const vex_uint8 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn556)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3, const vex_uint32 *a4);
// 557: void ::NYXBLExpand4BitTo8Bit(vex_uint8 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn557)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3);
// 558: void ::NYXBLExpand4BitTo32BitPal(vex_uint32 *,const vex_uint8 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn558)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, const vex_uint32 *a4);
// 559: void ::NYXBLExpand8BitTo8BitPal(vex_uint8 *,const vex_uint8 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn559)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3, const vex_uint32 *a4);
// 560: void ::NYXBLExpand8BitTo32BitPal(vex_uint32 *,const vex_uint8 *,vex_int,const vex_uint32 *)
typedef void (*tNYXExportFn560)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3, const vex_uint32 *a4);
// 561: void ::NYXExpand8BitTo32BitGray(vex_uint32 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn561)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3);
// 562: void ::NYXBLConvert15BitTo8Bit(vex_uint8 *,const vex_uint16 *,vex_int)
typedef void (*tNYXExportFn562)(vex_uint8 *a1, const vex_uint16 *a2, vex_int a3);
// 563: void ::NYXBLConvert15BitTo32Bit(vex_uint32 *,const vex_uint16 *,vex_int)
typedef void (*tNYXExportFn563)(vex_uint32 *a1, const vex_uint16 *a2, vex_int a3);
// 564: void ::NYXBLConvert24BitTo8Bit(vex_uint8 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn564)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3);
// 565: void ::NYXBLConvert24BitTo32Bit(vex_uint32 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn565)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3);
// 566: void ::NYXConvert24BitTo32Bit(vex_uint32 *,const vex_uint8 *,vex_int)
typedef void (*tNYXExportFn566)(vex_uint32 *a1, const vex_uint8 *a2, vex_int a3);
// 567: void ::NYXBLConvert32BitTo8Bit(vex_uint8 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn567)(vex_uint8 *a1, const vex_uint32 *a2, vex_int a3);
// 568: void ::NYXBLConvert32BitTo32Bit_NoneAlpha(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn568)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 569: void ::NYXBLConvert32BitTo32Bit_MulAddAlpha(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn569)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 570: void ::NYXBLConvert32BitTo32Bit_AddAlpha(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn570)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 571: void ::NYXDither32BitTo16Bit565(vex_uint16 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn571)(vex_uint16 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4, vex_int a5);
// 572: void ::NYXDither32BitTo16Bit555(vex_uint16 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn572)(vex_uint16 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4, vex_int a5);
// 573: void ::NYXDither32BitTo8Bit(vex_uint8 *,const vex_uint32 *,vex_int,vex_int,vex_int)
typedef void (*tNYXExportFn573)(vex_uint8 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4, vex_int a5);
// 574: void ::NYXYQM5ComposeColors3To4(vex_uint8 *,const vex_uint8 *,vex_uint8 * const *,vex_int)
typedef void (*tNYXExportFn574)(vex_uint8 *a1, const vex_uint8 *a2, vex_uint8 *const *a3, vex_int a4);
// 575: void ::NYXYQM5ComposeColors4To4(vex_uint8 *,const vex_uint8 *,vex_uint8 * const *,vex_int)
typedef void (*tNYXExportFn575)(vex_uint8 *a1, const vex_uint8 *a2, vex_uint8 *const *a3, vex_int a4);
// 576: vex_int ::NYXYQM5DecompressSlide(vex_uint8 *,const vex_uint8 *,vex_int,vex_uint8 *,vex_int)
typedef vex_int (*tNYXExportFn576)(vex_uint8 *a1, const vex_uint8 *a2, vex_int a3, vex_uint8 *a4, vex_int a5);
// 577: void ::NYXYQM6DecodeGolombValuesForFirst(vex_int8 *,vex_int,vex_uint8 *)
typedef void (*tNYXExportFn577)(vex_int8 *a1, vex_int a2, vex_uint8 *a3);
// 578: void ::NYXYQM6DecodeGolombValues(vex_int8 *,vex_int,vex_uint8 *)
typedef void (*tNYXExportFn578)(vex_int8 *a1, vex_int a2, vex_uint8 *a3);
// 579: void ::NYXYQM6DecodeLineGeneric(vex_uint32 *,vex_uint32 *,vex_int,vex_int,vex_int,vex_uint8 *,vex_int,vex_uint32 *,vex_uint32,vex_int,vex_int)
typedef void (*tNYXExportFn579)(vex_uint32 *a1, vex_uint32 *a2, vex_int a3, vex_int a4, vex_int a5, vex_uint8 *a6, vex_int a7, vex_uint32 *a8, vex_uint32 a9, vex_int a10, vex_int a11);
// 580: void ::NYXYQM6DecodeLine(vex_uint32 *,vex_uint32 *,vex_int,vex_int,vex_uint8 *,vex_int,vex_uint32 *,vex_uint32,vex_int,vex_int)
typedef void (*tNYXExportFn580)(vex_uint32 *a1, vex_uint32 *a2, vex_int a3, vex_int a4, vex_uint8 *a5, vex_int a6, vex_uint32 *a7, vex_uint32 a8, vex_int a9, vex_int a10);
// 581: void ::NYXPsAlphaBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn581)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 582: void ::NYXPsAlphaBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn582)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 583: void ::NYXPsAlphaBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn583)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 584: void ::NYXPsAlphaBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn584)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 585: void ::NYXPsAddBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn585)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 586: void ::NYXPsAddBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn586)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 587: void ::NYXPsAddBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn587)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 588: void ::NYXPsAddBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn588)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 589: void ::NYXPsSubBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn589)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 590: void ::NYXPsSubBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn590)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 591: void ::NYXPsSubBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn591)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 592: void ::NYXPsSubBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn592)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 593: void ::NYXPsMulBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn593)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 594: void ::NYXPsMulBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn594)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 595: void ::NYXPsMulBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn595)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 596: void ::NYXPsMulBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn596)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 597: void ::NYXPsScreenBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn597)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 598: void ::NYXPsScreenBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn598)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 599: void ::NYXPsScreenBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn599)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 600: void ::NYXPsScreenBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn600)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 601: void ::NYXPsOverlayBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn601)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 602: void ::NYXPsOverlayBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn602)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 603: void ::NYXPsOverlayBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn603)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 604: void ::NYXPsOverlayBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn604)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 605: void ::NYXPsHardLightBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn605)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 606: void ::NYXPsHardLightBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn606)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 607: void ::NYXPsHardLightBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn607)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 608: void ::NYXPsHardLightBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn608)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 609: void ::NYXPsSoftLightBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn609)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 610: void ::NYXPsSoftLightBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn610)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 611: void ::NYXPsSoftLightBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn611)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 612: void ::NYXPsSoftLightBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn612)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 613: void ::NYXPsColorDodgeBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn613)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 614: void ::NYXPsColorDodgeBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn614)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 615: void ::NYXPsColorDodgeBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn615)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 616: void ::NYXPsColorDodgeBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn616)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 617: void ::NYXPsColorDodge5Blend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn617)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 618: void ::NYXPsColorDodge5Blend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn618)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 619: void ::NYXPsColorDodge5Blend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn619)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 620: void ::NYXPsColorDodge5Blend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn620)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 621: void ::NYXPsColorBurnBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn621)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 622: void ::NYXPsColorBurnBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn622)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 623: void ::NYXPsColorBurnBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn623)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 624: void ::NYXPsColorBurnBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn624)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 625: void ::NYXPsLightenBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn625)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 626: void ::NYXPsLightenBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn626)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 627: void ::NYXPsLightenBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn627)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 628: void ::NYXPsLightenBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn628)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 629: void ::NYXPsDarkenBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn629)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 630: void ::NYXPsDarkenBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn630)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 631: void ::NYXPsDarkenBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn631)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 632: void ::NYXPsDarkenBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn632)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 633: void ::NYXPsDiffBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn633)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 634: void ::NYXPsDiffBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn634)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 635: void ::NYXPsDiffBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn635)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 636: void ::NYXPsDiffBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn636)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 637: void ::NYXPsDiff5Blend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn637)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 638: void ::NYXPsDiff5Blend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn638)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 639: void ::NYXPsDiff5Blend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn639)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 640: void ::NYXPsDiff5Blend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn640)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 641: void ::NYXPsExclusionBlend(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn641)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 642: void ::NYXPsExclusionBlend_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn642)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
// 643: void ::NYXPsExclusionBlend_HDA(vex_uint32 *,const vex_uint32 *,vex_int)
typedef void (*tNYXExportFn643)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3);
// 644: void ::NYXPsExclusionBlend_HDA_o(vex_uint32 *,const vex_uint32 *,vex_int,vex_int)
typedef void (*tNYXExportFn644)(vex_uint32 *a1, const vex_uint32 *a2, vex_int a3, vex_int a4);
