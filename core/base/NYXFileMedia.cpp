// The "file" media: the local file system. Canonical names arrive lower-cased, so each component of a
// path is matched against the folder's entries: the exact spelling when present, else the entry whose
// A-Z-lowered name matches (the first in byte order when several do). Folder scans are kept until the
// folder's modification time changes.
#include "NYXLocalFileStream.h"
#include "NYXStorageErrors.h"
#include "NYXStorageMediaManager.h"

#include "VEXCharset.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

bool NYXToNarrowPath(const ttstr &path, std::string &narrow)
{
    narrow.clear();
    if (path.IsEmpty())
        return true;
    vex_int n = VEXConvertWideToNarrow(nullptr, path.c_str(), 0);
    if (n < 0)
        return false;
    narrow.resize(static_cast<size_t>(n));
    if (n > 0 && VEXConvertWideToNarrow(narrow.data(), path.c_str(), n) != n)
        return false;
    if (narrow.find('\0') != std::string::npos)
        return false;
    // characters without a narrow form come out as "?": the path must convert back unchanged
    ttstr back;
    return NYXFromNarrowName(narrow.c_str(), back) && back == path;
}

bool NYXFromNarrowName(const char *name, ttstr &text)
{
    vex_int n = VEXConvertNarrowToWide(nullptr, name, 0);
    if (n < 0)
        return false;
    if (n == 0)
    {
        text.Clear();
        return true;
    }
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    if (VEXConvertNarrowToWide(buf.data(), name, n + 1) != n)
        return false;
    text = ttstr(buf.c_str(), n);
    return true;
}

namespace
{
vex_char LowerAscii(vex_char c) { return (c >= u'A' && c <= u'Z') ? vex_char(c - u'A' + u'a') : c; }

std::u16string LowerAsciiText(const ttstr &s)
{
    std::u16string out(s.c_str(), static_cast<size_t>(s.GetLen()));
    for (auto &c : out)
        c = LowerAscii(c);
    return out;
}

// --- folder scans ------------------------------------------------------------------------------------

struct tFolderScan
{
    struct timespec MTime;
    dev_t Device;
    ino_t Inode;
    std::unordered_set<std::string> Exact;
    std::unordered_map<std::u16string, std::string> Lowered; // the first in byte order wins
};

std::mutex ScanLock;
std::unordered_map<std::string, tFolderScan> Scans;
constexpr size_t MaxScans = 512;
// A scan made this soon after the folder's last change may have missed a change made within the same
// tick of the file system's clock (a few milliseconds): it is used once but not kept.
constexpr long RacyWindowNs = 100000000;

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool ScanFolder(const std::string &folder, tFolderScan &scan)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (struct dirent *e = readdir(dir))
    {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        ttstr text;
        if (!NYXFromNarrowName(n, text))
            continue;
        std::string name(n);
        scan.Exact.insert(name);
        auto key = LowerAsciiText(text);
        auto found = scan.Lowered.find(key);
        if (found == scan.Lowered.end())
            scan.Lowered.emplace(std::move(key), name);
        else if (name < found->second)
            found->second = name;
    }
    closedir(dir);
    return true;
}

// The entry of folder (an existing folder, its stat given) that a lowered component names, or "".
std::string MatchInFolder(const std::string &folder, const struct stat &st, const std::string &exact,
                          const std::u16string &lowered)
{
    std::lock_guard<std::mutex> lock(ScanLock);
    auto it = Scans.find(folder);
    if (it != Scans.end() &&
        (!SameTime(it->second.MTime, st.st_mtim) || it->second.Device != st.st_dev || it->second.Inode != st.st_ino))
    {
        Scans.erase(it);
        it = Scans.end();
    }
    tFolderScan fresh;
    const tFolderScan *scan = nullptr;
    if (it != Scans.end())
        scan = &it->second;
    else
    {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        fresh.MTime = st.st_mtim;
        fresh.Device = st.st_dev;
        fresh.Inode = st.st_ino;
        if (!ScanFolder(folder, fresh))
            return std::string();
        long long age = (now.tv_sec - st.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_mtim.tv_nsec);
        if (age > RacyWindowNs)
        {
            if (Scans.size() >= MaxScans)
                Scans.clear();
            scan = &Scans.emplace(folder, std::move(fresh)).first->second;
        }
        else
            scan = &fresh;
    }
    if (!exact.empty() && scan->Exact.count(exact))
        return exact;
    auto found = scan->Lowered.find(lowered);
    return found == scan->Lowered.end() ? std::string() : found->second;
}

// The local path of an absolute path text ("/" separated), each existing component spelled as on disk
// and the missing ones as given. False when the text has no narrow form.
bool ResolveLocalPath(const ttstr &path, std::string &resolved)
{
    std::string narrow;
    if (!NYXToNarrowPath(path, narrow))
        return false;
    struct stat st;
    if (narrow.empty() || stat(narrow.c_str(), &st) == 0)
    {
        resolved = narrow;
        return true;
    }
    // components of the text, each with its narrow form
    std::vector<ttstr> parts;
    {
        const vex_char *p = path.c_str();
        vex_int len = path.GetLen(), i = 0;
        while (i < len)
        {
            while (i < len && p[i] == u'/')
                i++;
            vex_int s = i;
            while (i < len && p[i] != u'/')
                i++;
            if (i > s)
                parts.emplace_back(p + s, i - s);
        }
    }
    bool trailing = path.GetLastChar() == u'/';
    std::vector<std::string> narrowParts(parts.size());
    for (size_t k = 0; k < parts.size(); k++)
        if (!NYXToNarrowPath(parts[k], narrowParts[k]))
            return false;
    auto join = [&](size_t count) {
        std::string s;
        for (size_t k = 0; k < count; k++)
            s += "/" + narrowParts[k];
        return s.empty() ? std::string("/") : s;
    };
    // the deepest folder that exists exactly as given
    size_t known = parts.size();
    struct stat folderSt;
    while (known > 0)
    {
        known--;
        if (stat(join(known).c_str(), &folderSt) == 0)
            break;
    }
    if (known == 0 && stat("/", &folderSt) != 0)
        return false;
    std::string cur = known == 0 ? std::string() : join(known);
    size_t k = known;
    bool isFolder = S_ISDIR(folderSt.st_mode);
    for (; k < parts.size() && isFolder; k++)
    {
        std::string folder = cur.empty() ? std::string("/") : cur;
        std::string match = MatchInFolder(folder, folderSt, narrowParts[k], LowerAsciiText(parts[k]));
        if (match.empty())
            break;
        cur += "/" + match;
        if (k + 1 < parts.size())
            isFolder = stat(cur.c_str(), &folderSt) == 0 && S_ISDIR(folderSt.st_mode);
    }
    for (; k < parts.size(); k++)
        cur += "/" + narrowParts[k];
    if (cur.empty() || trailing)
        cur += "/";
    resolved = cur;
    return true;
}

// --- the media's names -------------------------------------------------------------------------------

// "./x/y" is the local "/x/y"; another domain has no local form.
bool MediaNameToLocal(const ttstr &name, std::string &local)
{
    if (name.GetLen() < 2 || name[0] != u'.' || name[1] != u'/')
        return false;
    return ResolveLocalPath(ttstr(name.c_str() + 1), local);
}

std::string LocalOrThrow(const ttstr &name)
{
    std::string local;
    if (!MediaNameToLocal(name, local))
        NYXStorageThrow(eNYXStorageMessage::NYXCannotGetLocalName, name);
    return local;
}

struct tFileMedia
{
    iNYXStorageMedia Intf;
    std::atomic<vex_int32> RefCount;
};

void FM_AddRef(iNYXStorageMedia *self) { reinterpret_cast<tFileMedia *>(self)->RefCount++; }

void FM_Release(iNYXStorageMedia *self)
{
    auto *m = reinterpret_cast<tFileMedia *>(self);
    if (--m->RefCount == 0)
        delete m;
}

void FM_GetName(iNYXStorageMedia *, ttstr *name) { *name = u"file"; }

void FM_Normalize(iNYXStorageMedia *, ttstr *name)
{
    if (vex_char *p = name->Independ())
        for (; *p; p++)
            *p = LowerAscii(*p);
}

bool FM_CheckExistentStorage(iNYXStorageMedia *, const ttstr *name)
{
    if (name->IsEmpty())
        return false;
    std::string local = LocalOrThrow(*name);
    struct stat st;
    return stat(local.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

tVEXBinaryStream *FM_Open(iNYXStorageMedia *, const ttstr *name, uint32_t flags)
{
    if (name->IsEmpty())
        NYXStorageThrow(eNYXStorageMessage::NYXCannotOpenStorage, u"\"\"");
    std::string local = LocalOrThrow(*name);
    return new tNYXLocalFileStream(ttstr(u"file://") + *name, local, flags);
}

void FM_GetListAt(iNYXStorageMedia *, const ttstr *name, iNYXStorageLister *lister)
{
    std::string folder = LocalOrThrow(*name);
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    std::vector<ttstr> names;
    while (struct dirent *e = readdir(dir))
    {
        bool regular = e->d_type == DT_REG;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK)
        {
            struct stat st;
            regular = stat((folder + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }
        ttstr text;
        if (!regular || !NYXFromNarrowName(e->d_name, text))
            continue;
        FM_Normalize(nullptr, &text);
        names.push_back(text);
    }
    closedir(dir);
    // the lister may raise: the folder is closed first
    for (const ttstr &n : names)
        lister->Table->Add(lister, &n);
}

void FM_GetLocallyAccessibleName(iNYXStorageMedia *, ttstr *name)
{
    std::string local;
    ttstr text;
    if (MediaNameToLocal(*name, local) && NYXFromNarrowName(local.c_str(), text))
        *name = text;
    else
        name->Clear();
}

const tNYXStorageMediaTable FileMediaTable = {
    sizeof(tNYXStorageMediaTable),
    NYX_STORAGE_MEDIA_VERSION,
    FM_AddRef,
    FM_Release,
    FM_GetName,
    FM_Normalize,
    FM_Normalize,
    FM_CheckExistentStorage,
    FM_Open,
    FM_GetListAt,
    FM_GetLocallyAccessibleName,
};
} // namespace

iNYXStorageMedia *NYXCreateFileMedia()
{
    auto *m = new tFileMedia;
    m->Intf.Table = &FileMediaTable;
    m->RefCount = 1;
    return &m->Intf;
}

void NYXClearFolderScanCache()
{
    std::lock_guard<std::mutex> lock(ScanLock);
    Scans.clear();
}
