// Storage names, lookup and opening (being built: every entry raises until it lands).
#include "NYXStorages.h"

#include "VEXError.h"

namespace
{
// Gives the storage interface bodies that do no storage work. Most of them raise one common error
// through NotYet, which never returns, so the functions with a result need no return statement.
// Start, end, the delimiter setter, cache clearing and the holder's cleanup return without effect,
// the delimiter reads as ">" and the current directory as empty. No state is kept between calls,
// so their order makes no difference.
[[noreturn]] void NotYet() { VEXThrowError(u"storage: not available yet"); }
} // namespace

void NYXInitStorageSystem() {}
void NYXUninitStorageSystem() {}
vex_char NYXGetArchiveDelimiter() { return u'>'; }
// The argument is ignored, so the getter above answers ">" whatever was set.
void NYXSetArchiveDelimiter(const ttstr &) {}
ttstr NYXNormalizeStorageName(const ttstr &) { NotYet(); }
void NYXSetCurrentDirectory(const ttstr &) { NotYet(); }
ttstr NYXGetCurrentDirectory() { return ttstr(); }
void NYXGetLocalName(ttstr &) { NotYet(); }
ttstr NYXTryGetLocalName(const ttstr &) { NotYet(); }
ttstr NYXExtractStorageExt(const ttstr &) { NotYet(); }
ttstr NYXExtractStorageName(const ttstr &) { NotYet(); }
ttstr NYXExtractStoragePath(const ttstr &) { NotYet(); }
ttstr NYXChopStorageExt(const ttstr &) { NotYet(); }
void NYXRegisterStorageMedia(iNYXStorageMedia *) { NotYet(); }
void NYXUnregisterStorageMedia(iNYXStorageMedia *) { NotYet(); }
bool NYXIsExistentStorageNoSearchNoNormalize(const ttstr &) { NotYet(); }
bool NYXIsExistentStorageNoSearch(const ttstr &) { NotYet(); }
ttstr NYXGetPlacedPath(const ttstr &) { NotYet(); }
ttstr NYXGetPlacedPathOrThrow(const ttstr &) { NotYet(); }
bool NYXIsExistentStorage(const ttstr &) { NotYet(); }
void NYXAddAutoPath(const ttstr &) { NotYet(); }
void NYXRemoveAutoPath(const ttstr &) { NotYet(); }
void NYXClearStorageCaches() {}
void NYXGetStorageListAt(const ttstr &, std::vector<ttstr> &) { NotYet(); }
tVEXBinaryStream *NYXOpenStorageStream(const ttstr &, vex_uint32) { NotYet(); }
bool NYXCheckExistentLocalFile(const ttstr &) { NotYet(); }
bool NYXCheckExistentLocalFolder(const ttstr &) { NotYet(); }
bool NYXCreateFolders(const ttstr &) { NotYet(); }
bool NYXRemoveFile(const ttstr &) { NotYet(); }
bool NYXRemoveFolder(const ttstr &) { NotYet(); }
ttstr NYXExtractLocalFolder(const ttstr &) { NotYet(); }
ttstr NYXGetTemporaryName() { NotYet(); }
ttstr NYXGetAppPath() { NotYet(); }
// The constructor raises, so no holder ever comes into being; the destructor runs only for
// completed objects and has nothing to remove.
tNYXLocalTempStorageHolder::tNYXLocalTempStorageHolder(const ttstr &) { NotYet(); }
tNYXLocalTempStorageHolder::~tNYXLocalTempStorageHolder() {}
void tNYXLocalTempStorageHolder::Cleanup() {}
