// The description hand-shake with an executable, and the option descriptions of plug-in modules.
#include "NYXConfigDialog.h"
#include "NYXLayeredOption.h"

#include "NYXOptions.h"
#include "VEXCommandLineHost.h"
#include "VEXError.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool HasExtension(const std::string &name, const std::string &ext)
{
    if (name.size() <= ext.size() + 1 || name[name.size() - ext.size() - 1] != '.')
        return false;
    for (size_t i = 0; i < ext.size(); i++)
    {
        char c = name[name.size() - ext.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != ext[i])
            return false;
    }
    return true;
}

std::string Utf16ToUtf8(const char16_t *text) { return VEXToUtf8(ttstr(text)); }

// The folder, event and child of one exchange, released on every path.
struct tExchange
{
    std::string Folder, File, EventName;
    sem_t *Event = SEM_FAILED;
    pid_t Child = -1;
    bool Replied = false;

    ~tExchange()
    {
        if (Child > 0)
            waitpid(Child, nullptr, Replied ? 0 : WNOHANG);
        if (Event != SEM_FAILED)
        {
            sem_close(Event);
            sem_unlink(EventName.c_str());
        }
        if (!File.empty())
            unlink(File.c_str());
        if (!Folder.empty())
            rmdir(Folder.c_str());
    }
};

} // namespace

std::string NYXGetOptionDescMarker()
{
    // joined here: the program's own data never holds the marker whole
    std::string marker("(--has-op");
    const char *volatile rest = "tion--)";
    return marker + rest;
}

bool NYXHasOptionDescMarker(const std::string &head)
{
    const std::string marker = NYXGetOptionDescMarker();
    size_t limit = std::min<size_t>(head.size(), 2048);
    for (size_t at = 0; at + marker.size() <= limit; at++)
        if (head[at] == '(' && head.compare(at, marker.size(), marker) == 0)
            return true;
    return false;
}

std::string TConfMainFrame::GetPluginOptionDesc(const std::string &modulePath)
{
    std::string head;
    if (NYXReadFileBytes(modulePath, 0, 2048, head, nullptr) != 0 || !NYXHasOptionDescMarker(head))
        return std::string();
    void *module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return std::string();
    std::string text;
    using tGetOptionDesc = const char16_t *(*)();
    if (auto get = reinterpret_cast<tGetOptionDesc>(dlsym(module, "GetOptionDesc")))
        if (const char16_t *desc = get())
            text = Utf16ToUtf8(desc);
    dlclose(module);
    return text;
}

std::string TConfMainFrame::CollectPluginOptionDescs(const std::string &exePath, const std::string &subfolder,
                                                     const std::string &extension)
{
    std::string folder = FolderOf(exePath) + "/" + subfolder;
    std::string text;
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return text;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir))
        if (HasExtension(entry->d_name, extension))
            names.push_back(entry->d_name);
    closedir(dir);
    for (const std::string &name : names)
        text += GetPluginOptionDesc(folder + name);
    return text;
}

std::vector<std::string> TConfMainFrame::ReadOptionsDescription(const std::string &exePath, vex_uint32 windowId,
                                                                vex_int timeoutMilliseconds)
{
    const std::string pid = std::to_string(getpid());
    tExchange x;
    const char *tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/wyfrot-XXXXXX";
    if (!mkdtemp(folder.data()))
        throw eVEXError(ttstr((std::string("Cannot create a folder in ") + FolderOf(folder)).c_str()));
    x.Folder = folder;
    x.File = folder + "/wyfrot" + pid;
    x.EventName = "/wyfrot" + pid;
    sem_unlink(x.EventName.c_str()); // a stale one of an earlier process of this id
    x.Event = sem_open(x.EventName.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (x.Event == SEM_FAILED)
        throw eVEXError(ttstr((std::string("Cannot create the event ") + x.EventName).c_str()));

    const std::string noReply = "The program \"" + exePath + "\" did not reply!";
    std::string window = std::to_string(windowId);
    std::string switchName = "-@cmddesc";
    char *argv[] = {const_cast<char *>(exePath.c_str()), switchName.data(), window.data(), x.File.data(),
                    x.EventName.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, exePath.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw eVEXError(ttstr(noReply.c_str())); // nothing could answer
    x.Child = child;

    timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMilliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMilliseconds % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000)
    {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000;
    }
    int waited;
    while ((waited = sem_timedwait(x.Event, &deadline)) != 0 && errno == EINTR)
    {
    }
    if (waited != 0)
        throw eVEXError(ttstr(noReply.c_str()));
    x.Replied = true;

    std::string bytes;
    if (int error = NYXReadFileBytes(x.File, 0, UINT64_MAX, bytes, nullptr))
        throw eVEXError(ttstr((x.File + ": " + std::strerror(error)).c_str()));
    std::u16string units(bytes.size() / 2, u'\0'); // an odd last byte is ignored
    for (size_t i = 0; i < units.size(); i++)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    std::string text = Utf16ToUtf8(units.c_str());
    text += CollectPluginOptionDescs(exePath, "", "so");
    text += CollectPluginOptionDescs(exePath, "", "qpm");
    text += CollectPluginOptionDescs(exePath, "plugin/", "so");
    text += CollectPluginOptionDescs(exePath, "plugin/", "qpm");
    return NYXSplitOptionLines(text);
}
