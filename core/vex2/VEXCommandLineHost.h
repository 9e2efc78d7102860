// Running scripts from a command line: the engine set-up that vexrun and the wyfr executable share.
//
// The host makes an engine whose console goes to standard error and adds a global function "print",
// which writes the text forms of its arguments joined by ", " and a line end to standard output. An
// error that escapes a run is printed to standard error (with its trace) and turns into status 1.
// While the host lives it does for the engine what the application's housekeeping timer does: every
// 1500 ms it moves the rehash counter, so that objects resize their member tables.
#pragma once

#include "VEXString.h"

#include <functional>
#include <string>

class iVEXDispatch2;
class tVEX;

// The UTF-8 form of an engine text.
std::string VEXToUtf8(const ttstr &text);

// A script file read for running: VEX source (UTF-8 text, a byte-order mark dropped) or a byte-code
// image, told apart by the image's signature.
struct tVEXScriptFile
{
    std::string Bytes;   // the image, or the UTF-8 text
    std::u16string Text; // the source text (empty for an image)
    bool IsImage = false;
    ttstr Name;          // the file name without its folders: the block's name in messages and traces
};

// Reads the file at path. On failure, false with the reason in error ("cannot read PATH", ...).
bool VEXReadScriptFile(const char *path, tVEXScriptFile &file, std::string &error);

class tVEXCommandLineHost
{
public:
    tVEXCommandLineHost();
    ~tVEXCommandLineHost();
    tVEXCommandLineHost(const tVEXCommandLineHost &) = delete;
    tVEXCommandLineHost &operator=(const tVEXCommandLineHost &) = delete;

    tVEX *Engine() const { return EngineObject; }
    // Adds an object to the global object under name (the global object takes its own reference).
    void SetGlobal(const vex_char *name, iVEXDispatch2 *object);

    // Runs work; an engine error escaping it is reported on standard error. 0, or 1 after an error.
    int Run(const std::function<void()> &work);
    // Runs the file's source or image as a new block named after the file. 0, or 1 after an error.
    int RunFile(const tVEXScriptFile &file);

private:
    class tConsole;
    class tHousekeeping;
    tConsole *Console;
    tVEX *EngineObject;
    tHousekeeping *Housekeeping;
};
