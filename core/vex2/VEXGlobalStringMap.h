// The global string map: one process-wide table that interns strings, so that equal texts share one
// string record and the record's hint word (its cached hash) serves every member lookup made with it.
//
// The map forgets the least recently interned strings beyond 5000. It has no lock: every caller runs on
// the thread that runs the script engine.
#pragma once

#include "VEXHash.h"
#include "VEXString.h"

class tVEXGlobalStringMap
{
public:
	static constexpr vex_int BucketCount = 1024;
	static constexpr vex_size MaxCount = 5000;

	using tTable = tVEXHashCache<tVEXString, tVEXEmptyClass, tVEXHashFunc<tVEXString>, BucketCount>;

	tVEXGlobalStringMap() : Table(MaxCount) {}
	tVEXGlobalStringMap(const tVEXGlobalStringMap &) = delete;
	tVEXGlobalStringMap &operator=(const tVEXGlobalStringMap &) = delete;

	// The string record the map holds for string's text (storing string when there is none yet); the
	// hash is written into the hint word of the record returned.
	ttstr Map(const ttstr &string);

	void AddRef() { RefCount++; }
	// Drops a reference; true when it was the last one (the caller then deletes the map).
	bool Release() { return --RefCount == 0; }

	const tTable &GetTable() const { return Table; }

private:
	tTable Table;
	vex_int RefCount = 1;
};

// Makes the map on first use, otherwise adds a reference. The script engine holds one while it exists.
void VEXAddRefGlobalStringMap();
// Drops a reference; the last one removes every entry (releasing its string) and deletes the map.
void VEXReleaseGlobalStringMap();
// The interned string for s; s itself while there is no map.
ttstr VEXMapGlobalStringMap(const ttstr &s);
// The map, or null while there is none.
tVEXGlobalStringMap *VEXGetGlobalStringMap();
