#include "VEXGlobalStringMap.h"

namespace {
tVEXGlobalStringMap *GlobalStringMap = nullptr;
}

ttstr tVEXGlobalStringMap::Map(const ttstr &string)
{
	vex_uint32 hash = tVEXHashFunc<tVEXString>::Hash(string);
	tTable::element *e = Table.FindAndTouchWithHash(string, hash);
	ttstr result = e ? e->GetKey() : (Table.AddWithHash(string, hash), string);
	if (vex_uint32 *hint = result.GetHint()) *hint = hash;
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
