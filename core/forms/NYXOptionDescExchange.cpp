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
#include <sys/mman.h>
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
// temporary folder: it is held by descriptor from the moment it is made, and the file in it is made and
// read through that descriptor, never through the folder's path again.
struct tExchange
{
    std::string Folder, FileName, EventName;
    int FolderHandle = -1, File = -1, Said = -1;
    sem_t *Event = SEM_FAILED;
    pid_t Child = -1;
    bool Replied = false;

    ~tExchange()
    {
        if (Child > 0)
            waitpid(Child, nullptr, Replied ? 0 : WNOHANG);
        if (Said >= 0)
            close(Said);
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

    // What the child wrote on its standard error so far.
    std::string ChildSaid() const
    {
        std::string text;
        char block[4096];
        for (off_t at = 0; Said >= 0 && text.size() < 65536;)
        {
            ssize_t n = pread(Said, block, sizeof block, at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            text.append(block, static_cast<size_t>(n));
            at += n;
        }
        return text;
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

// Makes the exchange's private folder in the temporary folder and holds it: the temporary folder is
// reached name by name and refused when another user may change a name on its way (who could then
// put a folder or link of their own where the answering program writes).
void MakeExchangeFolder(tExchange &x)
{
    const std::string temporary = NYXGetTemporaryFolder();
    char *resolved = realpath(temporary.c_str(), nullptr);
    if (!resolved)
        throw eNYXOptionExchangeError(
            ttstr(("Cannot create a folder in " + temporary + ": " + std::strerror(errno)).c_str()));
    std::string base = resolved;
    std::free(resolved);
    std::string changeable;
    int parent = NYXOpenFolderOthersCannotChange(base, changeable);
    if (parent < 0)
        throw eNYXOptionExchangeError(ttstr(
            (changeable.empty()
                 ? "Cannot create a folder in " + temporary + ": " + std::strerror(errno)
                 : "Cannot use the temporary folder " + temporary + ": other users may change the folder " +
                       changeable + " on its way; name a folder of your own with TMPDIR")
                .c_str()));
    if (base.back() != '/')
        base += '/';
    for (int attempt = 0; attempt < 64 && x.FolderHandle < 0; attempt++)
    {
        unsigned char bytes[6];
        NYXGetRandomBytes(bytes, sizeof bytes);
        std::string name = "wyfrot-";
        for (unsigned char b : bytes)
            name += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[b % 62];
        if (mkdirat(parent, name.c_str(), 0700) != 0)
        {
            if (errno == EEXIST)
                continue;
            break;
        }
        x.Folder = base + name;
        x.FolderHandle = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (x.FolderHandle < 0)
        {
            // made but not held (out of descriptors): nothing else removes it
            const int error = errno;
            unlinkat(parent, name.c_str(), AT_REMOVEDIR);
            errno = error;
            break;
        }
    }
    int error = errno;
    close(parent);
    if (x.FolderHandle < 0)
        throw eNYXOptionExchangeError(
            ttstr(("Cannot create a folder in " + temporary + ": " + std::strerror(error)).c_str()));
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
    MakeExchangeFolder(x);
    const std::string &folder = x.Folder;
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
    // The child's standard error is kept (in memory, the disk may be what is full): when it fails, what
    // it says is the one message of the exchange; otherwise it is passed on.
    x.Said = memfd_create("wyfrot-said", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (x.Said >= 0)
        posix_spawn_file_actions_adddup2(&actions, x.Said, 2);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, exePath.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw eVEXError(ttstr(noReply.c_str())); // nothing could answer
    x.Child = child;
    auto passOn = [&x] {
        std::string said = x.ChildSaid();
        NYXWriteFully(2, said.data(), static_cast<vex_uint>(said.size()));
    };

    // Waits for the event; a child that ends failing before it posted it has told why.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + timeoutMilliseconds;
    bool childEnded = false;
    for (;;)
    {
        if (sem_trywait(x.Event) == 0)
            break;
        int status = 0;
        if (!childEnded && waitpid(child, &status, WNOHANG) == child)
        {
            childEnded = true;
            x.Child = -1;
            if (sem_trywait(x.Event) == 0)
                break;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            {
                // an executable of this engine names the file it could not make or fill: that is the
                // one message; anything else did not answer
                const std::string said = x.ChildSaid();
                for (size_t at = 0; at < said.size();)
                {
                    size_t end = said.find('\n', at);
                    if (end == std::string::npos)
                        end = said.size();
                    const std::string line = said.substr(at, end - at);
                    for (const char *failed : {"Cannot create file \"", "Cannot write file \""})
                        if (line.rfind(failed + path + "\"", 0) == 0)
                            throw eNYXOptionExchangeError(ttstr(line.c_str()));
                    at = end + 1;
                }
                passOn();
                throw eVEXError(ttstr(noReply.c_str()));
            }
            // ended well without answering: perhaps a launcher whose program answers yet
        }
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * 1000LL + now.tv_nsec / 1000000 >= deadline)
        {
            passOn();
            throw eVEXError(ttstr(noReply.c_str()));
        }
        usleep(10000);
    }
    x.Replied = true;
    if (x.Child > 0)
    {
        while (waitpid(x.Child, nullptr, 0) < 0 && errno == EINTR)
        {
        }
        x.Child = -1;
    }
    passOn();
    struct stat st, there;
    if (fstat(x.FolderHandle, &st) != 0 || lstat(folder.c_str(), &there) != 0 || there.st_dev != st.st_dev ||
        there.st_ino != st.st_ino)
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
