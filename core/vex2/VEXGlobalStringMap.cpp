#include "VEXGlobalStringMap.h"

#include "VEXCharset.h"

namespace {
tVEXGlobalStringMap *GlobalStringMap = nullptr;
}

ttstr tVEXGlobalStringMap::Map(const ttstr &string)
{
	vex_uint32 hash = tVEXHashFunc<tVEXString>::Hash(string);
	tTable::element *e = Table.FindAndTouchWithHash(string, hash);
	ttstr result = e ? e->GetKey() : (Table.AddWithHash(string, hash), string);
	// The hint is the member-lookup hash, which ends at the first NUL: only a text without one has it.
	if (vex_uint32 *hint = result.GetHint(); hint && VEX_strlen(result.c_str()) == static_cast<vex_size>(result.GetLen())) *hint = hash;
	return result;
}

void VEXAddRefGlobalStringMap()
{
	if (GlobalStringMap) GlobalStringMap->AddRef();
	else GlobalStringMap = new tVEXGlobalStringMap();
}

void VEXReleaseGlobalStringMap()
{
	if (!GlobalStringMap) return;
	if (!GlobalStringMap->Release()) return;
	// Cleared first, so that nothing reached while the entries are released finds a dying map.
	tVEXGlobalStringMap *map = GlobalStringMap;
	GlobalStringMap = nullptr;
	delete map;
}

ttstr VEXMapGlobalStringMap(const ttstr &s)
{
	if (!GlobalStringMap) return s;
	return GlobalStringMap->Map(s);
}

tVEXGlobalStringMap *VEXGetGlobalStringMap()
{
	return GlobalStringMap;
}
