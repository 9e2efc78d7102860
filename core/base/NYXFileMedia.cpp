// The "file" media: the local file system. Canonical names arrive lower-cased, so each component of a
// path is matched against the folder's entries: the exact spelling when present, else the entry whose
// A-Z-lowered name matches (the first in byte order when several do). Folder scans are kept until the
// folder's modification time changes, or the engine changes that folder itself.
#include "NYXLocalFileStream.h"
#include "NYXStorageErrors.h"
#include "NYXStorageMediaManager.h"

#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXMessage.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <iterator>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
bool IsUtf8CodePage() { return VEXGetSystemCodePage() == "UTF-8"; }

// UTF-8 without a converter: every text with well-formed surrogates has exactly one form.
bool WideToUtf8(const ttstr &text, std::string &out)
{
    const vex_char *p = text.c_str();
    for (vex_int i = 0; i < text.GetLen(); i++)
    {
        if (p[i] == 0)
            return false;
        if (p[i] >= 0xD800 && p[i] <= 0xDBFF && i + 1 < text.GetLen() && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF)
            i++;
        else if (p[i] >= 0xD800 && p[i] <= 0xDFFF)
            return false;
    }
    vex_int n = NYXWideCharToUtf8String(p, nullptr);
    if (n < 0)
        return false;
    out.resize(static_cast<size_t>(n));
    NYXWideCharToUtf8String(p, out.data());
    return true;
}
} // namespace

bool NYXToNarrowPath(const ttstr &path, std::string &narrow)
{
    narrow.clear();
    if (path.IsEmpty())
        return true;
    if (IsUtf8CodePage())
        return WideToUtf8(path, narrow);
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
    bool utf8 = IsUtf8CodePage();
    vex_int n = utf8 ? NYXUtf8ToWideCharString(name, nullptr) : VEXConvertNarrowToWide(nullptr, name, 0);
    if (n < 0)
        return false;
    if (n == 0)
    {
        text.Clear();
        return true;
    }
    std::u16string buf(static_cast<size_t>(n) + 1, u'\0');
    if (utf8)
        NYXUtf8ToWideCharString(name, buf.data());
    else if (VEXConvertNarrowToWide(buf.data(), name, n + 1) != n)
        return false;
    text = ttstr(buf.c_str(), n);
    return true;
}

ttstr NYXNarrowPathToText(const std::string &path)
{
    ttstr text;
    if (NYXFromNarrowName(path.c_str(), text))
        return text;
    // The locale cannot read the bytes (a UTF-8 name under EUC-JP, say): the error names the path with
    // every byte that is no printable ASCII written as \xNN.
    ttstr shown;
    for (unsigned char c : path)
    {
        if (c >= 0x20 && c < 0x7F)
        {
            shown += static_cast<vex_char>(c);
            continue;
        }
        static const char digits[] = "0123456789ABCDEF";
        const vex_char escape[] = {u'\\', u'x', static_cast<vex_char>(digits[c >> 4]),
                                   static_cast<vex_char>(digits[c & 15]), 0};
        shown += escape;
    }
    throw eVEXError(ttstr(VEXNarrowToWideConversionError.GetMessage()) + u" : " + shown);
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

enum tKind : unsigned char
{
    KindUnknown, // a link or a file system without entry types: ask stat
    KindMissing,
    KindFolder,
    KindOther,   // a regular file
    KindSpecial, // a FIFO, a socket or a device: not a storage
};

struct tEntry
{
    std::string Name;
    tKind Kind;
};

struct tFolderScan
{
    struct timespec MTime;
    dev_t Device;
    ino_t Inode;
    std::unordered_map<std::string, tKind> Exact;
    std::unordered_map<std::u16string, tEntry> Lowered; // the first in byte order wins
};

// A folder whose path differs from its lowered spelling: the lowered path of the folder, the spelling on
// disk, and the time of the folder above it when they were matched (a new entry there could be an exact
// spelling that wins).
struct tFolderAlias
{
    std::string Actual;
    std::string Above;
    struct timespec AboveMTime;
    dev_t AboveDevice;
    ino_t AboveInode;
};

std::mutex ScanLock;
std::unordered_map<std::string, tFolderScan> Scans;
std::unordered_map<std::string, tFolderAlias> Aliases;
std::atomic<bool> HasAliases{false};
tNYXFolderScanHook ScanHook = nullptr;
constexpr size_t MaxScans = 512, MaxAliases = 4096;
// A scan made this soon after the folder's last change may have missed a change made within the same
// tick of the file system's clock (a few milliseconds): it is used once but not kept. A time of whole
// seconds comes from a file system that keeps no finer ones (ext4 with small inodes, network and FUSE
// file systems; FAT's tick is two seconds): a change later in the same tick leaves the time as it was,
// so only a scan made more than two seconds after it is kept.
constexpr long long RacyWindowNs = 100000000;
constexpr long long CoarseRacyWindowNs = 2000000000 + RacyWindowNs;

bool SameTime(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsSettled(const struct timespec &mtime)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    long long age = (now.tv_sec - mtime.tv_sec) * 1000000000LL + (now.tv_nsec - mtime.tv_nsec);
    return age > (mtime.tv_nsec == 0 ? CoarseRacyWindowNs : RacyWindowNs);
}

tKind KindOfType(unsigned char type)
{
    switch (type)
    {
    case DT_DIR: return KindFolder;
    case DT_REG: return KindOther;
    case DT_UNKNOWN:
    case DT_LNK: return KindUnknown;
    default: return KindSpecial;
    }
}

tKind KindOfStat(const struct stat &st)
{
    return S_ISDIR(st.st_mode) ? KindFolder : S_ISREG(st.st_mode) ? KindOther : KindSpecial;
}

bool ScanFolder(const std::string &folder, tFolderScan &scan)
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return false;
    if (ScanHook)
        ScanHook(folder);
    while (struct dirent *e = readdir(dir))
    {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        ttstr text;
        if (!NYXFromNarrowName(n, text))
            continue;
        std::string name(n);
        tKind kind = KindOfType(e->d_type);
        scan.Exact.emplace(name, kind);
        auto key = LowerAsciiText(text);
        auto found = scan.Lowered.find(key);
        if (found == scan.Lowered.end())
            scan.Lowered.emplace(std::move(key), tEntry{name, kind});
        else if (name < found->second.Name)
            found->second = tEntry{name, kind};
    }
    closedir(dir);
    return true;
}

// The entry of folder (an existing folder, its stat given) that a lowered component names; an empty
// name when there is none. The caller holds ScanLock.
tEntry MatchInFolder(const std::string &folder, const struct stat &st, const std::string &exact,
                     const std::u16string &lowered)
{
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
        fresh.MTime = st.st_mtim;
        fresh.Device = st.st_dev;
        fresh.Inode = st.st_ino;
        if (!ScanFolder(folder, fresh))
            return tEntry{std::string(), KindMissing};
        if (IsSettled(st.st_mtim))
        {
            if (Scans.size() >= MaxScans)
                Scans.clear();
            scan = &Scans.emplace(folder, std::move(fresh)).first->second;
        }
        else
            scan = &fresh;
    }
    auto exactFound = exact.empty() ? scan->Exact.end() : scan->Exact.find(exact);
    if (exactFound != scan->Exact.end())
        return tEntry{exact, exactFound->second};
    auto found = scan->Lowered.find(lowered);
    return found == scan->Lowered.end() ? tEntry{std::string(), KindMissing} : found->second;
}

std::string FolderPart(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A local path resolved against the disk: each existing component spelled as on disk, the missing ones
// as given, and what the last one is when that is known without another stat.
struct tResolved
{
    std::string Path;
    tKind Kind = KindUnknown;
};

// The last component through a remembered folder spelling; false when there is none or it is stale.
bool ResolveThroughAlias(const std::string &folderLowered, const std::string &exact, const std::u16string &lowered,
                         tResolved &out)
{
    std::lock_guard<std::mutex> lock(ScanLock);
    auto it = Aliases.find(folderLowered);
    if (it == Aliases.end())
        return false;
    struct stat above, folder;
    if (stat(it->second.Above.c_str(), &above) != 0 || !SameTime(above.st_mtim, it->second.AboveMTime) ||
        stat(it->second.Actual.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    {
        Aliases.erase(it);
        return false;
    }
    tEntry e = MatchInFolder(it->second.Actual, folder, exact, lowered);
    out.Path = it->second.Actual + "/" + (e.Name.empty() ? exact : e.Name);
    out.Kind = e.Name.empty() ? KindMissing : e.Kind;
    return true;
}

void RememberAlias(const std::string &folderLowered, const std::string &actual)
{
    std::string above = FolderPart(actual);
    struct stat st;
    if (stat(above.c_str(), &st) != 0 || !IsSettled(st.st_mtim))
        return;
    std::lock_guard<std::mutex> lock(ScanLock);
    if (Aliases.size() >= MaxAliases)
        Aliases.clear();
    Aliases[folderLowered] = tFolderAlias{actual, above, st.st_mtim, st.st_dev, st.st_ino};
    HasAliases = true;
}

// False when the text has no narrow form.
bool ResolveLocalPath(const ttstr &path, tResolved &out)
{
    std::string narrow;
    if (!NYXToNarrowPath(path, narrow))
        return false;
    bool trailing = path.GetLastChar() == u'/';
    // a file in a folder whose spelling differs from its lowered name: straight through the alias
    size_t lastSlash = narrow.rfind('/');
    if (!trailing && lastSlash != std::string::npos && lastSlash > 0 && HasAliases.load(std::memory_order_relaxed))
    {
        const vex_char *p = path.c_str();
        vex_int tail = path.GetLen();
        while (tail > 0 && p[tail - 1] != u'/')
            tail--;
        std::u16string lowered(p + tail, static_cast<size_t>(path.GetLen() - tail));
        for (auto &c : lowered)
            c = LowerAscii(c);
        if (ResolveThroughAlias(narrow.substr(0, lastSlash), narrow.substr(lastSlash + 1), lowered, out))
            return true;
    }
    struct stat st;
    if (narrow.empty() || stat(narrow.c_str(), &st) == 0)
    {
        out.Path = narrow;
        out.Kind = narrow.empty() ? KindUnknown : KindOfStat(st);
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
    std::string parentLowered = parts.size() > 1 && !trailing ? join(parts.size() - 1) : std::string();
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
    tKind kind = isFolder ? KindFolder : KindOther;
    for (; k < parts.size() && isFolder; k++)
    {
        std::string folder = cur.empty() ? std::string("/") : cur;
        tEntry match;
        {
            std::lock_guard<std::mutex> lock(ScanLock);
            match = MatchInFolder(folder, folderSt, narrowParts[k], LowerAsciiText(parts[k]));
        }
        if (match.Name.empty())
            break;
        cur += "/" + match.Name;
        kind = match.Kind;
        if (k + 1 < parts.size())
        {
            isFolder = stat(cur.c_str(), &folderSt) == 0 && S_ISDIR(folderSt.st_mode);
            if (isFolder && k + 2 == parts.size() && cur != parentLowered && !parentLowered.empty())
                RememberAlias(parentLowered, cur);
        }
    }
    if (k < parts.size())
        kind = KindMissing;
    for (; k < parts.size(); k++)
        cur += "/" + narrowParts[k];
    if (cur.empty() || trailing)
        cur += "/";
    out.Path = cur;
    out.Kind = kind;
    return true;
}

// --- the media's names -------------------------------------------------------------------------------

// "./x/y" is the local "/x/y"; another domain has no local form.
bool MediaNameToLocal(const ttstr &name, tResolved &local)
{
    if (name.GetLen() < 2 || name[0] != u'.' || name[1] != u'/')
        return false;
    return ResolveLocalPath(ttstr(name.c_str() + 1), local);
}

tResolved ResolvedOrThrow(const ttstr &name)
{
    tResolved local;
    if (!MediaNameToLocal(name, local))
        NYXStorageThrow(eNYXStorageMessage::NYXCannotGetLocalName, name);
    return local;
}

std::string LocalOrThrow(const ttstr &name) { return ResolvedOrThrow(name).Path; }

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
    tResolved local = ResolvedOrThrow(*name);
    if (local.Kind == KindUnknown)
    {
        struct stat st;
        return stat(local.Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    return local.Kind == KindOther;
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
    tResolved local;
    ttstr text;
    if (MediaNameToLocal(*name, local) && NYXFromNarrowName(local.Path.c_str(), text))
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

void NYXForgetFolderScan(const std::string &folder)
{
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Scans are kept by the path they were reached through: a link to the folder, or another spelling
    // of its path, is found by the folder's identity. A folder just removed has none; its path is enough.
    struct stat st;
    bool known = !path.empty() && stat(path.c_str(), &st) == 0;
    auto same = [&](const std::string &key, dev_t device, ino_t inode) {
        return key == path || (known && device == st.st_dev && inode == st.st_ino);
    };
    std::lock_guard<std::mutex> lock(ScanLock);
    for (auto it = Scans.begin(); it != Scans.end();)
        it = same(it->first, it->second.Device, it->second.Inode) ? Scans.erase(it) : std::next(it);
    // a spelling matched in the folder may have lost to a new entry there
    for (auto it = Aliases.begin(); it != Aliases.end();)
        it = same(it->second.Above, it->second.AboveDevice, it->second.AboveInode) ? Aliases.erase(it)
                                                                                     : std::next(it);
}

void NYXSetFolderScanHook(tNYXFolderScanHook hook)
{
    std::lock_guard<std::mutex> lock(ScanLock);
    ScanHook = hook;
}

void NYXClearFolderScanCache()
{
    std::lock_guard<std::mutex> lock(ScanLock);
    Scans.clear();
    Aliases.clear();
    HasAliases = false;
}
