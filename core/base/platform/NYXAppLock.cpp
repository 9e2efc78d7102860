#include "platform/NYXAppLock.h"

#include "NYXMD5.h"
#include "VEXCommandLineHost.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string NYXAppLockFileName(const ttstr &name)
{
    // letters, digits, "-" and "_" stay; every other byte is %XX, so the name can never leave the folder
    // and distinct names stay distinct
    std::string utf8 = VEXToUtf8(name);
    std::string encoded;
    for (unsigned char c : utf8)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
        {
            encoded += static_cast<char>(c);
        }
        else
        {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    if (encoded.size() > 200)
    {
        // too long for one file name: the digest of the name stands for it
        NYX_md5_state_t state;
        NYX_md5_init(&state);
        NYX_md5_append(&state, reinterpret_cast<const vex_uint8 *>(utf8.data()), static_cast<int>(utf8.size()));
        vex_uint8 digest[16];
        NYX_md5_finish(&state, digest);
        encoded = "md5-";
        for (vex_uint8 d : digest)
        {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", d);
            encoded += hex;
        }
    }
    return "wyfr-" + encoded + ".lock";
}

namespace {

// A folder only this user can enter or change: a real folder (no link), owned by the user, closed to
// everyone else.
bool IsPrivateFolder(const std::string &path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

std::string NYXGetPrivateFolderIn(const std::string &parent)
{
    std::string folder = parent;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += "wyfr-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // made by another user (or a link to elsewhere) before this one: not ours to use
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::vector<std::string> NYXGetAppLockFoldersOf(const std::string &runtime, const std::string &tmp, std::string *why)
{
    // the user's runtime folder when it is the user's alone, and one of the user's own in /tmp: chosen
    // from the user alone, so that every copy of every game the user runs, however it was started and
    // whatever its data folder or $TMPDIR, takes the same locks; the one in /tmp always, since the
    // runtime folder comes with a login and goes with the last logout while copies run. Without the one
    // in /tmp there is none: a lock in the runtime folder alone is missed by a copy started after the
    // logout (which finds /tmp's once its squatter has gone), so two copies would hold one name.
    std::vector<std::string> folders;
    std::string refused;
    std::string own = NYXGetPrivateFolderIn(tmp);
    if (!own.empty())
    {
        if (IsPrivateFolder(runtime))
            folders.push_back(runtime);
        folders.push_back(own);
    }
    else
    {
        std::string path = tmp;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += "wyfr-" + std::to_string(geteuid());
        refused = path + " is not a folder of the user's own that nobody else may write into, and every copy "
                         "of the user's looks there";
    }
    if (why)
        *why = refused;
    return folders;
}

std::vector<std::string> NYXGetAppLockFolders(std::string *why)
{
    return NYXGetAppLockFoldersOf("/run/user/" + std::to_string(geteuid()), "/tmp", why);
}

bool NYXCreateAppLock(const ttstr &name, const std::vector<std::string> &folders, std::string *why)
{
    if (why)
        why->clear();
    if (folders.empty())
    {
        if (why)
            *why = "no folder for locks";
        return false;
    }
    std::vector<int> taken;
    auto giveBack = [&taken] {
        for (int fd : taken)
            close(fd);
        return false;
    };
    for (const std::string &folder : folders)
    {
        std::string path = folder;
        if (path.empty() || path.back() != '/')
            path += '/';
        path += NYXAppLockFileName(name);
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (why)
                *why = "cannot open " + path + ": " + std::strerror(errno);
            return giveBack();
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            int error = errno;
            close(fd);
            // held: by another process, or by this one through another call
            if (error != EWOULDBLOCK && why)
                *why = "cannot lock " + path + ": " + std::strerror(error);
            return giveBack();
        }
        taken.push_back(fd);
    }
    // kept open (and so locked) until the process ends
    return true;
}

bool NYXCreateAppLock(const ttstr &name, const std::string &folder)
{
    if (folder.empty())
        return false;
    return NYXCreateAppLock(name, std::vector<std::string>{folder});
}
