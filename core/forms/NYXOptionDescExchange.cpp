// The description hand-shake with an executable, and the option descriptions of plug-in modules.
#include "NYXConfigDialog.h"
#include "NYXLayeredOption.h"

#include "NYXLocalFileStream.h"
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

// The folder, file, event and child of one exchange, released on every path. The folder lies in the
// temporary folder, where others may be able to move it aside and put one of their own in its place:
// it is held by descriptor from the moment it is made, and the file in it is made and read through
// that descriptor, never through the folder's path again.
struct tExchange
{
    std::string Folder, FileName, EventName;
    int FolderHandle = -1, File = -1;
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
        if (File >= 0)
        {
            unlinkat(FolderHandle, FileName.c_str(), 0);
            close(File);
        }
        if (FolderHandle >= 0)
        {
            NYXRemoveMadeFolder(Folder, FolderHandle);
            close(FolderHandle);
        }
    }
};

// A name nobody can guess for the exchange's event: another user who made the event of a guessed name
// first would keep the exchange from starting.
std::string EventNameFor(const std::string &pid)
{
    unsigned char bytes[8];
    NYXGetRandomBytes(bytes, sizeof bytes);
    std::string name = "/wyfrot" + pid + "-";
    for (unsigned char b : bytes)
    {
        name += "0123456789abcdef"[b >> 4];
        name += "0123456789abcdef"[b & 15];
    }
    return name;
}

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
    std::string folder = NYXGetTemporaryFolder() + "wyfrot-XXXXXX";
    if (!mkdtemp(folder.data()))
        throw eVEXError(ttstr((std::string("Cannot create a folder in ") + FolderOf(folder)).c_str()));
    x.Folder = folder;
    x.FolderHandle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (x.FolderHandle < 0 || fstat(x.FolderHandle, &st) != 0 || st.st_uid != geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    {
        // what is there now is not the private folder made a moment ago
        if (x.FolderHandle >= 0)
            close(x.FolderHandle);
        x.FolderHandle = -1;
        throw eVEXError(ttstr((std::string("Cannot create a folder in ") + FolderOf(folder)).c_str()));
    }
    x.FileName = "wyfrot" + pid;
    x.File = openat(x.FolderHandle, x.FileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (x.File < 0)
        throw eVEXError(ttstr((std::string("Cannot create file \"") + folder + "/" + x.FileName + "\"").c_str()));
    const std::string path = folder + "/" + x.FileName;
    for (int attempt = 0; attempt < 16 && x.Event == SEM_FAILED; attempt++)
    {
        x.EventName = EventNameFor(pid);
        x.Event = sem_open(x.EventName.c_str(), O_CREAT | O_EXCL, 0600, 0);
        if (x.Event == SEM_FAILED && errno != EEXIST)
            break;
    }
    if (x.Event == SEM_FAILED)
        throw eVEXError(ttstr((std::string("Cannot create the event ") + x.EventName).c_str()));

    const std::string noReply = "The program \"" + exePath + "\" did not reply!";
    std::string window = std::to_string(windowId);
    std::string switchName = "-@cmddesc";
    std::string file = path;
    char *argv[] = {const_cast<char *>(exePath.c_str()), switchName.data(), window.data(), file.data(),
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
    struct stat there;
    if (lstat(folder.c_str(), &there) != 0 || there.st_dev != st.st_dev || there.st_ino != st.st_ino)
        throw eVEXError(ttstr((path + ": the folder was replaced while the program wrote into it").c_str()));

    // read through the file made here: whatever the folder's path names by now
    std::string bytes;
    char block[65536];
    for (off_t at = 0;;)
    {
        ssize_t n = pread(x.File, block, sizeof block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw eVEXError(ttstr((path + ": " + std::strerror(errno)).c_str()));
        if (n == 0)
            break;
        bytes.append(block, static_cast<size_t>(n));
        at += n;
    }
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
