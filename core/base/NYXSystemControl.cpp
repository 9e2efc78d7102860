#include "NYXSystemControl.h"

#include "NYXApplication.h"
#include "NYXAtExit.h"
#include "NYXBaseFormHooks.h"
#include "NYXBaseVisualHooks.h"
#include "NYXCPU.h"
#include "NYXController.h"
#include "NYXLocalFileStream.h"
#include "NYXLog.h"
#include "NYXObjectLogTransfer.h"
#include "NYXOptions.h"
#include "NYXPlugins.h"
#include "NYXProjectChoice.h"
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "NYXStandardStreams.h"
#include "NYXStartupSettings.h"
#include "NYXStorages.h"
#include "NYXSystemClass.h"
#include "NYXTerminationSignals.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <atomic>
#include <cstdlib>
#include <exception>

namespace {

std::atomic<vex_int> TerminationCode{0};
bool UninitDone = false;

const vex_char *const ProductName = u"wyfr";

std::string ExecutableFolder()
{
    std::string path = NYXGetExecutablePath();
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The entry's error box: the log first, then the box, unless shutdown has begun.
void ShowStartupError(const ttstr &message)
{
    NYXAddLog(message);
    NYXOnError();
    if (!UninitDone)
        NYXShowApplicationMessageBox(message, NYXGetApplicationTitle(), true);
}

// The process's end, with the status a run that ends normally ends with: a run whose standard output
// lost what it was given has failed, and a run a termination signal ended ends as that signal ends
// any program, whenever it came.
int FinishProcess(int status)
{
    if (!NYXCloseStandardOutput("wyfr") && status == 0)
        status = 1;
    if (int signal = NYXGetApplicationEndingSignal())
        NYXEndWithSignal(signal);
    return status;
}

// Without a display nobody sees the controller, nor on a display that takes no window of the run: a run
// that would wait for the developer ends instead.
bool ControllerCanBeShown()
{
    return !NYXIsHeadless() && !NYXWindowsCannotBeMade();
}

} // namespace

bool NYXTerminationRequest = false;

vex_int NYXGetTerminationCode()
{
    return TerminationCode;
}

bool NYXGetSystemUninitDone()
{
    return UninitDone;
}

void NYXTerminateAsync(vex_int code)
{
    NYXTerminationRequest = true;
    TerminationCode = code;
    NYXGetController().PostWakeUpMessage();
    NYXTerminateApplication();
    NYXGetController().PostWakeUpMessage();
}

void NYXTerminateSync(vex_int code)
{
    NYXSystemUninit();
    std::exit(code);
}

void NYXTerminateOnMainWindowClose()
{
    if (NYXControllerExists() && !NYXGetController().GetVisible() && NYXExitOnWindowClose)
        NYXTerminateAsync(0);
}

void NYXShowControllerOnError()
{
    NYXGetController().SetVisible(true);
}

void NYXAfterScriptErrorReport()
{
    // a run with the controller but no display to show it ends after the report
    if (NYXControllerExists() && !ControllerCanBeShown())
    {
        if (!NYXIsHeadless())
            NYXAddImportantLog(ttstr(u"(info) No window can be made on the display: the run ends."));
        NYXTerminateAsync(1);
    }
}

void NYXSystemInit()
{
    NYXBeforeSystemInit();
    NYXInitScriptEngine();
    NYXBaseVisualHooks.InitPixelOps();
    NYXAfterSystemInit();
    NYXBaseVisualHooks.FillPixelOpsForCPU(NYXGetCPUType());

    ttstr gclim;
    NYXGetOptionList().GetText(u"-gclim", gclim);
    NYXBaseVisualHooks.InitGraphics(gclim);
}

void NYXSystemUninit()
{
    if (UninitDone)
        return;
    UninitDone = true;
    NYXSetSystemUninitBegun(true);
    NYXReportHardwareException();
    NYXBaseVisualHooks.UninitGraphics();
    try
    {
        NYXUninitScriptEngine();
    }
    catch (...)
    {
    }
    if (NYXTimerPeriodSet)
        NYXEndTimerPeriod();
    NYXCallAtExitHandlers();
}

int NYXRunProcess(int argc, char **argv)
{
    if (NYXProcessObjectLog(argc, argv))
        return 0;
    NYXSetProgramArguments(argc, argv);
    bool engineStarted = false;
    try
    {
        // An executable's folder the locale cannot read is refused before the options are read: the
        // data folder they name, which the log's first write makes, is beside the executable by default.
        ttstr exeFolder = NYXNarrowPathToText(ExecutableFolder());
        // The storage unit first: building the options points the log at the data folder by name.
        NYXInitStorageSystem();
        NYXInitScriptEngine();
        engineStarted = true;
        NYXAddImportantLog(ttstr(u"Program started on ") + NYXGetOSName() + u" (" + NYXGetPlatformName() + u")");

        ttstr delimiter;
        if (NYXGetOptionList().GetText(u"-arcdelim", delimiter))
            NYXSetArchiveDelimiter(delimiter);
        NYXSetCurrentDirectory(NYXLocalPathToStorageName(exeFolder));
        if (NYXGetSystemSecurityOption("disablemsgmap") != 1 && NYXIsExistentStorage(ttstr(u"msgmap.vex")))
            NYXExecuteStorage(ttstr(u"msgmap.vex"), nullptr, false, u"");

        NYXInitApplication();
        int served = 0;
        if (NYXServePrintDataPath() || NYXServeCommandDescription(served) || NYXServeUserConfig(served))
            return FinishProcess(served);

        NYXSystemInit();
        if (NYXServeAbout())
            return FinishProcess(0);

        NYXSetApplicationTitle(ttstr(ProductName));
        NYXBaseFormHooks.CreateController();
        NYXAutoLoadPlugins();
        if (NYXGetShowMainFormOnStart())
            NYXGetController().SetVisible(true);
        if (NYXGetRunStartupScript())
            NYXExecuteStartupScript();
        if (NYXGetController().GetVisible() && !ControllerCanBeShown() && !NYXTerminationRequest)
        {
            NYXAddImportantLog(ttstr(u"(info) No display shows the controller: the run ends."));
            NYXTerminateAsync(TerminationCode);
        }
        NYXRunApplication();
        try
        {
            NYXSystemUninit();
        }
        catch (...)
        {
        }
    }
    catch (const eNYXAbort &)
    {
    }
    catch (const eVEX &e)
    {
        // start-up failed: the run failed
        ShowStartupError(e.GetMessage());
        TerminationCode = 1;
    }
    catch (const std::exception &e)
    {
        ShowStartupError(ttstr(e.what()));
        TerminationCode = 1;
    }
    catch (...)
    {
        NYXShowApplicationMessageBox(ttstr(u"Unknown error!"), NYXGetApplicationTitle(), true);
        TerminationCode = 1;
    }
    if (engineStarted)
        NYXUninitScriptEngine();
    NYXBaseFormHooks.DestroyController();
    NYXUninitApplication();
    std::exit(FinishProcess(TerminationCode));
}
