// The log: every part of the system reports what it does, one line at a time, through NYXAddLog and
// NYXAddImportantLog. Lines are time-stamped and kept in memory for the console; important lines
// also gather into the text the about box shows; once file logging has started every line also
// goes to "wyfr.console.log" in the log folder (UTF-16LE, CR LF, flushed per line). Any thread may log.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"

#include <atomic>

class tVEXVariant;

void NYXAddLog(const ttstr &line);
void NYXAddImportantLog(const ttstr &line);

// Every important line so far, each as "HH:MM:SS ! text" CR LF; empty after shutdown.
ttstr NYXGetImportantLogText();
// The about text followed by every important log line so far.
ttstr NYXGetAboutString();
// The last n lines kept in memory, oldest first, each as "HH:MM:SS text" CR LF.
ttstr NYXGetLastLogLines(vex_uint n);

// Sees every display line ("HH:MM:SS text") as it is logged; null removes it. Called with the log's
// lock held: the callback must not log.
typedef void (*tNYXOnLogCallback)(const ttstr &line);
void NYXSetOnLogCallback(tNYXOnLogCallback callback);

// Starts writing the log file (the important lines and the last 100 lines first). A second start
// does nothing, also with clear.
void NYXStartLogToFile(bool clear);
// An error is being reported: starts the log file when log-to-file-on-error is set.
void NYXOnError();

// How the log reads storage names and the options, which stand above it: the storage system installs
// these when it starts. Without them a name stays as it is, has no local path, and no option is set.
struct tNYXLogStorageHooks
{
    ttstr (*NormalizeName)(const ttstr &name) = nullptr; // raises for a name that is no storage name
    ttstr (*TryGetLocalName)(const ttstr &name) = nullptr; // empty when it has none
    bool (*GetOption)(const vex_char *name, tVEXVariant *value) = nullptr;
};
void NYXSetLogStorageHooks(const tNYXLogStorageHooks &hooks);

// The log folder (a storage name; the file goes to its local path). Closes the current file, then
// applies the options "-forcelog" and "-logerror".
void NYXSetLogLocation(const ttstr &name);
// Called before the first write into the log folder (the log file, the dump file): makes the folder
// when it is the data folder that is not made yet. Null: nothing is called.
void NYXSetLogFolderMaker(void (*maker)());
// Called by NYXOnError after the log file is started (the controller shows its console when it is set
// to). Null: nothing is called.
void NYXSetErrorHandler(void (*handler)());
// The log folder as a canonical storage name; empty when it has no local path.
ttstr NYXGetLogLocation();

// Whether file logging has started (other subsystems log extra detail only then). There is no way back.
extern std::atomic<bool> NYXLoggingToFile;
bool NYXIsLoggingToFile();
bool NYXGetLogToFileOnError();
void NYXSetLogToFileOnError(bool b);
bool NYXGetClearLogFileOnError();
void NYXSetClearLogFileOnError(bool b);

// The engine dump file, "wyfr.dump.txt" beside the log file (none without a log folder).
void NYXOpenDumpFile();
void NYXCloseDumpFile();
// Writes one line (UTF-16LE and CR LF) into the open dump file; nothing when none is open.
void NYXWriteDumpLine(const vex_char *line);

// For a fault report, which may neither allocate nor lock: the log file's local path in a fixed buffer
// ("" without a log folder), and whether a report writes it (file logging has started, or starts on errors).
const char *NYXGetLogFilePathForFault();
bool NYXGetLogFileWantedForFault();

// The at-exit run of the log: drops the in-memory log; every later log call does nothing.
void NYXUninitLog();
