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
// run with status 1; so does a compile error. Storage names count from the working directory, where
// Array.load, Array.save and saveStruct read and write.
#include "NYXDebugClass.h"
#include "NYXROQParserClass.h"
#include "NYXScriptManager.h"
#include "NYXScriptReference.h"
#include "NYXScriptsClass.h"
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
// part of the way leaves what path held.
bool WriteWhole(const char *path, const std::string &bytes)
{
    const std::string part = std::string(path) + ".part" + std::to_string(getpid());
    std::FILE *file = std::fopen(part.c_str(), "wbx");
    if (!file)
        return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(part.c_str(), path) == 0)
        return true;
    std::remove(part.c_str());
    return false;
}

} // namespace

int main(int argc, char **argv)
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
