// vexrun FILE: compiles and runs one VEX script (UTF-8 text) with the script engine, for development
// and for the script tests. FILE may also be a byte-code image, which the engine recognises by its
// signature and runs as it runs source. vexrun -c IMAGE FILE compiles the script to the image
// IMAGE without running it; IMAGE is written whole or not at all, and stays as it was when the script
// does not compile (status 1) or the image cannot be written (status 2). vexrun -classes lists what
// the platform's engine registers (classes, their members, the start-up constants; NYXScriptReference.h).
// vexrun --help (or -h) prints the usage on standard output; a wrong command line prints it on standard
// error (status 2).
//
// The script sees the engine's global object plus the command-line host's function "print" (the text
// forms of its arguments joined by ", " and a line end, on standard output), the game's start-up
// constants and the classes Scripts (the game's, on this engine), Debug, Storages, ROQParser, and Window,
// Layer and MenuItem (which show nothing).
// The engine's console (compile messages, fault reports, warnings) goes to standard error. An
// exception that escapes the script prints its message (and its trace) to standard error and ends the
// run with status 1; so does a compile error, a thread the engine needs that cannot be made, and an
// engine error while the engine is set up (a stack too small for it: `ulimit -s`). A run
// that would end with status 0 ends with 2 when its standard output could not take what it printed.
// Storage names count from the working directory, where
// Array.load, Array.save and saveStruct read and write.
#include "NYXDebugClass.h"
#include "NYXLocalFileStream.h"
#include "NYXROQParserClass.h"
#include "NYXScriptManager.h"
#include "NYXScriptReference.h"
#include "NYXScriptsClass.h"
#include "NYXStandardStreams.h"
#include "NYXStartupConstants.h"
#include "NYXStorages.h"
#include "NYXStoragesClass.h"
#include "NYXTerminationSignals.h"
#include "visual/NYXLayerClass.h"
#include "visual/NYXMenuItem.h"
#include "visual/NYXWindow.h"
#include "VEX.h"
#include "VEXCharset.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"
#include "VEXStreamHooks.h"
#include "VEXVariant.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// Collects the image being written.
class tImageSink : public tVEXBinaryStream
{
public:
    vex_uint64 Seek(vex_int64, vex_int) override { return Bytes.size(); }
    vex_uint Read(void *, vex_uint) override { return 0; }
    vex_uint Write(const void *buffer, vex_uint size) override
    {
        Bytes.append(static_cast<const char *>(buffer), size);
        return size;
    }
    vex_uint64 GetSize() override { return Bytes.size(); }

    std::string Bytes;
};

// Writes the bytes into a new file beside path, which then takes path's place: a write that fails
// part of the way, or a termination signal, leaves what path held and nothing beside it.
bool WriteWhole(const char *path, const std::string &bytes)
{
    const std::string part = std::string(path) + ".part" + std::to_string(getpid());
    int file = NYXCreateUnfinishedFile(part);
    if (file < 0)
        return false;
    bool written = NYXWriteFully(file, bytes.data(), static_cast<vex_uint>(bytes.size())) == bytes.size();
    written = close(file) == 0 && written;
    bool replaced = written && std::rename(part.c_str(), path) == 0;
    if (!replaced)
        std::remove(part.c_str());
    NYXForgetUnfinishedFile(part);
    return replaced;
}

// first of all, before any static object of the engine is made
[[gnu::constructor(101)]] void OpenStandardStreamsFirst()
{
    NYXOpenClosedStandardStreams();
}

int Run(int argc, char **argv)
{
    const char *imagePath = nullptr;
    if (argc == 4 && std::strcmp(argv[1], "-c") == 0)
    {
        imagePath = argv[2];
        argc -= 2;
        argv += 2;
    }
    const char *usage = "usage: vexrun FILE\n       vexrun -c IMAGE FILE\n       vexrun -classes\n";
    if (argc == 2 && !imagePath && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "-classes") == 0)
        return NYXPrintScriptReference();
    if (argc != 2)
    {
        std::fputs(usage, stderr);
        return 2;
    }
    tVEXScriptFile file;
    std::string error;
    if (!VEXReadScriptFile(argv[1], file, error))
    {
        std::fprintf(stderr, "vexrun: %s\n", error.c_str());
        return 2;
    }
    if (file.IsImage && imagePath)
    {
        std::fprintf(stderr, "vexrun: %s is a byte-code image already\n", argv[1]);
        return 2;
    }

    try
    {
        NYXStartStoragesInFolder(u".");
    }
    catch (const eVEX &e)
    {
        std::fprintf(stderr, "vexrun: %s\n", VEXToUtf8(e.GetMessage()).c_str());
        return 2;
    }
    tVEXCommandLineHost host;
    // as in the game: the constants exist before any platform class
    NYXDefineStartupConstants(host.Engine());
    NYXAddScriptsToCommandLineHost(host);
    // the script manager lets go of the host's engine before the host ends
    struct tLent
    {
        ~tLent() { NYXLendScriptEngine(nullptr); }
    } lent;
    NYXAddDebugToCommandLineHost(host);
    NYXAddStoragesToCommandLineHost(host);
    NYXAddROQParserToCommandLineHost(host);
    NYXAddWindowToCommandLineHost(host);
    NYXAddMenuItemToCommandLineHost(host);
    NYXAddLayerToCommandLineHost(host);
    // SIGTERM, SIGINT, SIGHUP and SIGQUIT end the run at once, as they end any program, but leave no
    // part of a save behind
    NYXEndOnTerminationSignals();
    if (!imagePath)
        return host.RunFile(file);

    bool written = true;
    int status = host.Run([&] {
        tImageSink image;
        host.Engine()->CompileToByteCode(file.Text.c_str(), &image, false, true, false, file.Name.c_str());
        written = WriteWhole(imagePath, image.Bytes);
    });
    if (!written)
    {
        std::fprintf(stderr, "vexrun: cannot write %s\n", imagePath);
        return 2;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // the signal state the run is written for, whatever the launcher left, before any thread inherits it
    NYXResetInheritedSignals();
    int status;
    try
    {
        status = Run(argc, argv);
    }
    catch (const std::system_error &e)
    {
        // as std::thread tells that it cannot make a thread
        std::fprintf(stderr, "vexrun: cannot start a thread: %s\n", e.what());
        status = 1;
    }
    catch (const eVEX &e)
    {
        // an engine error outside the script: while the engine is set up (a stack too small for it)
        std::fprintf(stderr, "vexrun: %s\n", VEXToUtf8(e.GetMessage()).c_str());
        status = 1;
    }
    // output that was lost makes a run that went well a failed one
    if (!NYXCloseStandardOutput("vexrun") && status == 0)
        status = 2;
    return status;
}
