#include "NYXLog.h"

// Stubs until the log lands.
void NYXAddLog(const ttstr &) {}
void NYXAddImportantLog(const ttstr &) {}
ttstr NYXGetImportantLogText() { return ttstr(); }
ttstr NYXGetLastLogLines(vex_uint) { return ttstr(); }
void NYXSetOnLogCallback(tNYXOnLogCallback) {}
void NYXStartLogToFile(bool) {}
void NYXOnError() {}
void NYXSetLogLocation(const ttstr &) {}
ttstr NYXGetLogLocation() { return ttstr(); }
bool NYXIsLoggingToFile() { return false; }
bool NYXGetLogToFileOnError() { return true; }
void NYXSetLogToFileOnError(bool) {}
bool NYXGetClearLogFileOnError() { return false; }
void NYXSetClearLogFileOnError(bool) {}
void NYXOpenDumpFile() {}
void NYXCloseDumpFile() {}
void NYXWriteDumpLine(const vex_char *) {}
void NYXUninitLog() {}
