// Storage names: the canonical form, the splitting functions and the registry of storage media.
#include "NYXStorageErrors.h"
#include "NYXStorageMediaManager.h"

#include <atomic>

namespace
{
std::atomic<vex_char> ArchiveDelimiter{u'>'};
tNYXStorageMediaManager *Manager = nullptr;

bool IsAsciiLetter(vex_char c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
vex_char LowerAscii(vex_char c) { return (c >= u'A' && c <= u'Z') ? vex_char(c - u'A' + u'a') : c; }

vex_int MediaNameLength(const ttstr &name)
{
    const vex_char *p = name.c_str();
    vex_int n = 0;
    while (p[n] && p[n] != u':')
        n++;
    return n;
}

// A start at or past the end gives an empty text, and a negative or too large count is cut to what
// is left: for "abcd", start 2 and count 9 give "cd".
ttstr Mid(const ttstr &s, vex_int start, vex_int count = -1)
{
    vex_int len = s.GetLen();
    if (start >= len)
        return ttstr();
    if (count < 0 || start + count > len)
        count = len - start;
    return ttstr(s.c_str() + start, count);
}

bool IsDelimiterOrSlash(vex_char c, vex_char delim) { return c == u'/' || c == u'\\' || c == delim; }

// Scans back from the end to the last "/", "\" or archive delimiter; -1 when there is none.
vex_int LastDelimiter(const ttstr &name)
{
    vex_char delim = NYXGetArchiveDelimiter();
    const vex_char *p = name.c_str();
    for (vex_int i = name.GetLen() - 1; i >= 0; i--)
        if (IsDelimiterOrSlash(p[i], delim))
            return i;
    return -1;
}

// Folds "." / ".." / "..." segments and runs of delimiters of a path that begins with "/".
ttstr FoldPath(const ttstr &path, const ttstr &input)
{
    vex_char delim = NYXGetArchiveDelimiter();
    const vex_char *p = path.c_str();
    vex_int len = path.GetLen();
    std::u16string out;
    out.reserve(len);
    // positions in out of the delimiters that end each kept segment (the leading "/" first)
    std::vector<size_t> delims;
    vex_int i = 0;
    if (len > 0 && (p[0] == u'/' || p[0] == delim))
    {
        out.push_back(p[0]);
        delims.push_back(0);
        i = 1;
    }
    auto isDelim = [&](vex_char c) { return c == u'/' || c == delim; };
    while (i < len)
    {
        vex_int start = i;
        while (i < len && !isDelim(p[i]))
            i++;
        vex_int segLen = i - start;
        bool hasDelim = i < len;
        vex_char d = hasDelim ? p[i] : 0;
        if (hasDelim)
            i++;
        if (segLen == 0)
        {
            // a run of delimiters becomes its last one; the path's leading "/" stays, so that an
            // archive delimiter right after it is kept beside it
            if (!hasDelim)
                continue;
            // True while out holds just the leading "/" or that and one more delimiter. The second
            // one is then rebuilt for each further delimiter, so "/>>a" becomes "/>a", while
            // "/a/>b" takes the other branch and becomes "/a>b".
            bool onlyLeading = out.size() == 1 || (out.size() == 2 && delims.size() == 2);
            if (onlyLeading)
            {
                out.resize(1);
                delims.resize(1);
                if (d != out[0])
                {
                    out.push_back(d);
                    delims.push_back(1);
                }
            }
            else
                out.back() = d;
            continue;
        }
        bool dots = true;
        for (vex_int k = start; k < start + segLen; k++)
            if (p[k] != u'.')
            {
                dots = false;
                break;
            }
        if (!dots)
        {
            out.append(p + start, segLen);
            if (hasDelim)
            {
                out.push_back(d);
                delims.push_back(out.size() - 1);
            }
            continue;
        }
        // n dots: this segment and the n - 1 before it go
        for (vex_int up = segLen - 1; up > 0; up--)
        {
            // Position 0 is the root and must stay, so "/.." raises instead of climbing above it.
            if (delims.size() < 2)
                NYXStorageThrow(eNYXStorageMessage::NYXInvalidPathName, input);
            // Dots may not climb out of an archive into the folder around it: in "/x>b/../../c"
            // the first ".." leaves "/x>", and the second meets the ">" and raises.
            if (out[delims.back()] == delim)
                NYXStorageThrow(eNYXStorageMessage::NYXInvalidPathName, input);
            delims.pop_back();
        }
        if (delims.empty())
            NYXStorageThrow(eNYXStorageMessage::NYXInvalidPathName, input);
        // For a single "." the loop above does not run and this cut changes nothing, which is how
        // "/a/./b" becomes "/a/b".
        out.resize(delims.back() + 1);
    }
    return ttstr(out.c_str(), static_cast<int>(out.size()));
}
} // namespace

// Relaxed order is enough because the delimiter is one value on its own; no other data is
// published through it.
vex_char NYXGetArchiveDelimiter() { return ArchiveDelimiter.load(std::memory_order_relaxed); }

void NYXSetArchiveDelimiter(const ttstr &delimiter)
{
    // an empty value would make the delimiter NUL, which ends every name: keep the current one
    if (!delimiter.IsEmpty())
        ArchiveDelimiter.store(delimiter[0], std::memory_order_relaxed);
}

ttstr NYXNormalizeArchiveMemberName(const ttstr &name)
{
    std::u16string out;
    const vex_char *p = name.c_str();
    for (vex_int i = 0; i < name.GetLen(); i++)
    {
        vex_char c = p[i] == u'\\' ? u'/' : LowerAscii(p[i]);
        // Drops a slash at the start or after another slash, but keeps a single one at the end:
        // "\A//B/" becomes "a/b/".
        if (c == u'/' && (out.empty() || out.back() == u'/'))
            continue;
        out.push_back(c);
    }
    return ttstr(out.c_str(), static_cast<int>(out.size()));
}

// --- splitting ---------------------------------------------------------------------------------------

ttstr NYXExtractStorageExt(const ttstr &name)
{
    vex_char delim = NYXGetArchiveDelimiter();
    const vex_char *p = name.c_str();
    for (vex_int i = name.GetLen() - 1; i >= 0; i--)
    {
        if (p[i] == u'.')
            return Mid(name, i);
        if (IsDelimiterOrSlash(p[i], delim))
            break;
    }
    return ttstr();
}

// Without a delimiter LastDelimiter gives -1, so the name starts at 0 and is the whole text; the
// path function below then takes 0 units.
ttstr NYXExtractStorageName(const ttstr &name) { return Mid(name, LastDelimiter(name) + 1); }

ttstr NYXExtractStoragePath(const ttstr &name) { return Mid(name, 0, LastDelimiter(name) + 1); }

// Cuts at the same dot NYXExtractStorageExt finds, so the two results joined give the name back:
// "a/b.tar.gz" leaves "a/b.tar".
ttstr NYXChopStorageExt(const ttstr &name)
{
    vex_char delim = NYXGetArchiveDelimiter();
    const vex_char *p = name.c_str();
    for (vex_int i = name.GetLen() - 1; i >= 0; i--)
    {
        if (p[i] == u'.')
            return Mid(name, 0, i);
        if (IsDelimiterOrSlash(p[i], delim))
            break;
    }
    return name;
}

// --- the manager -------------------------------------------------------------------------------------

bool tNYXStorageMediaManager::tMediaNameString::operator==(const tMediaNameString &other) const
{
    // Compares the media parts only, and case counts, so a lookup needs a media name that is
    // already in lower case.
    vex_int a = MediaNameLength(Name), b = MediaNameLength(other.Name);
    if (a != b)
        return false;
    const vex_char *p = Name.c_str(), *q = other.Name.c_str();
    for (vex_int i = 0; i < a; i++)
        if (p[i] != q[i])
            return false;
    return true;
}

// Hashes exactly the part operator== compares. Keys that compare equal must hash alike, or a whole
// storage name would miss the record stored under the bare media name.
vex_uint32 tNYXStorageMediaManager::tHashFunc::Hash(const tMediaNameString &key)
{
    return VEXHashUnits(key.GetName().c_str(), static_cast<vex_size>(MediaNameLength(key.GetName())));
}

tNYXStorageMediaManager::tNYXStorageMediaManager() {}

// The records hold plain pointers, so each reference taken in Register has to be given back while
// the table can still be walked.
tNYXStorageMediaManager::~tNYXStorageMediaManager()
{
    for (auto *e = Table.GetNewest(); e; e = e->GetOlder())
        if (e->GetValue().Media)
            NYXMedia::Release(e->GetValue().Media);
    Table.Clear();
}

void tNYXStorageMediaManager::Register(iNYXStorageMedia *media)
{
    const tNYXStorageMediaTable *t = media ? media->Table : nullptr;
    // The table is checked before anything is called through it, since GetName and AddRef below
    // already go through the media's own functions.
    if (!t || t->SizeOfSelf < sizeof(tNYXStorageMediaTable) || t->Version != NYX_STORAGE_MEDIA_VERSION ||
        !t->AddRef || !t->Release || !t->GetName || !t->NormalizeDomainName || !t->NormalizePathName ||
        !t->CheckExistentStorage || !t->Open || !t->GetListAt || !t->GetLocallyAccessibleName)
        NYXStorageThrowText(u"Storage media has no usable operation table (version 1 expected)");
    ttstr name = NYXMedia::GetName(media);
    bool usable = !name.IsEmpty();
    // NormalizeStorageName reads letters only and lowers them, so a media registered with a digit
    // or a capital in its name could not be reached by a normalised name.
    for (vex_int i = 0; i < name.GetLen(); i++)
        if (name[i] < u'a' || name[i] > u'z')
            usable = false;
    if (!usable)
        NYXStorageThrowText(ttstr(u"Media name \"") + name + u"\" is not usable (lower-case letters a-z only)");
    if (Table.Find(name))
        NYXStorageThrowText(ttstr(u"Media name \"") + name + u"\" had already been registered");
    tMediaRecord rec;
    // These defaults serve until SetCurrentDirectory names this media: "file:a.txt" is then
    // completed with domain "." and path "/a.txt" before the media normalises them.
    rec.CurrentDomain = u".";
    rec.CurrentDirectory = u"/";
    rec.Media = media;
    rec.NameLength = name.GetLen();
    Table.Add(name, rec);
    // The reference is taken after the record is stored, so a registration that raises earlier
    // leaves the media's count alone.
    NYXMedia::AddRef(media);
}

void tNYXStorageMediaManager::Unregister(iNYXStorageMedia *media)
{
    ttstr name = NYXMedia::GetName(media);
    auto *e = Table.Find(name);
    if (!e)
        NYXStorageThrowText(ttstr(u"Media name \"") + name + u"\" is not registered");
    // Read before Delete removes the record e points to; the reference itself is released last,
    // after the manager has stopped naming the media.
    iNYXStorageMedia *held = e->GetValue().Media;
    Table.Delete(name);
    // Without this, names that have no media would go on being completed with one that is gone.
    // After it they raise until a new current directory is set.
    if (CurrentMedia == name)
        CurrentMedia.Clear();
    NYXMedia::Release(held);
}

// Takes a bare media name or a whole canonical name. The result refers to the record in the table,
// so changes made through it last, and it must not be used once that media is unregistered.
tNYXStorageMediaManager::tMediaRecord &tNYXStorageMediaManager::GetMediaRecord(const ttstr &name)
{
    auto *e = name.IsEmpty() ? nullptr : Table.Find(name);
    if (!e)
        NYXStorageThrow(eNYXStorageMessage::NYXUnsupportedMediaName, Mid(name, 0, MediaNameLength(name)));
    return e->GetValue();
}

ttstr tNYXStorageMediaManager::NormalizeStorageName(const ttstr &input, ttstr *outMedia, ttstr *outDomain,
                                                    ttstr *outPath)
{
    if (input.IsEmpty())
        return ttstr();
    vex_char delim = NYXGetArchiveDelimiter();

    // Windows path forms keep naming the same storages
    ttstr name = input;
    vex_int len = name.GetLen();
    if (len >= 2 && IsAsciiLetter(name[0]) && name[1] == u':')
        name = ttstr(u"file://./") + ttstr(name[0]) + Mid(name, 2);
    else if (len >= 3 && ((name[0] == u'\\' && name[1] == u'\\') || (name[0] == u'/' && name[1] == u'/')))
        name = ttstr(u"file:") + name;
    name.Replace(u"\\", u"/");

    ttstr member;
    bool hasMember = false;
    {
        const vex_char *p = name.c_str();
        // The first delimiter ends the archive's name and the rest, further delimiters included,
        // is the member: "x>B>C" gives "x" and "b>c". Splitting here keeps the member away from
        // the media and domain parsing.
        for (vex_int i = 0; i < name.GetLen(); i++)
            if (p[i] == delim)
            {
                member = NYXNormalizeArchiveMemberName(Mid(name, i + 1));
                name = Mid(name, 0, i);
                hasMember = true;
                break;
            }
        if (hasMember && name.IsEmpty())
            NYXStorageThrow(eNYXStorageMessage::NYXInvalidPathName, input);
    }

    // media
    ttstr media;
    const vex_char *p = name.c_str();
    vex_int pos = 0;
    {
        vex_int i = 0;
        // Only letters directly before a ":" make a media name. In "a1:b" the scan stops at the
        // digit, so the text is treated as a path.
        while (i < name.GetLen() && IsAsciiLetter(p[i]))
            i++;
        if (i < name.GetLen() && p[i] == u':')
        {
            media = Mid(name, 0, i);
            pos = i + 1;
        }
    }

    // domain
    ttstr domain;
    vex_int rest = name.GetLen() - pos;
    if (rest >= 2 && p[pos] == u'/' && p[pos + 1] == u'/')
    {
        if (rest >= 3 && p[pos + 2] == u'/')
            pos += 2;
        else
        {
            vex_int i = pos + 2;
            while (i < name.GetLen() && p[i] != u'/')
                i++;
            if (i >= name.GetLen())
                NYXStorageThrow(eNYXStorageMessage::NYXInvalidPathName, input);
            domain = Mid(name, pos + 2, i - pos - 2);
            pos = i;
        }
    }
    ttstr path = Mid(name, pos);

    if (media.IsEmpty())
        media = NYXPrivateCopy(CurrentMedia);
    {
        // Only the media name is lowered here; how case counts in domain and path is left to the
        // media.
        vex_char *m = media.IsEmpty() ? nullptr : media.Independ();
        for (vex_int i = 0; m && i < media.GetLen(); i++)
            m[i] = LowerAscii(m[i]);
    }
    // Raises for an unknown media, and also when the name has none and no current directory has
    // been set.
    tMediaRecord &rec = GetMediaRecord(media);
    if (domain.IsEmpty())
        domain = NYXPrivateCopy(rec.CurrentDomain);
    rec.Media->Table->NormalizeDomainName(rec.Media, &domain);
    if (path.IsEmpty())
        path = u"/";
    else if (path[0] != u'/')
        path = rec.CurrentDirectory + path;
    rec.Media->Table->NormalizePathName(rec.Media, &path);
    // The member is joined on after the media has normalised the path, so media rules for file
    // names are not applied to it.
    if (hasMember)
        path = path + ttstr(delim) + member;
    // Folding comes last so that it sees the joined path: "/a/b/" with "../c.txt" ends as
    // "/a/c.txt", and dots inside the member are held to the same limits.
    path = FoldPath(path, input);
    // The outputs are written once nothing more can be refused, so a bad name leaves the caller's
    // variables as they were.
    if (outMedia)
        *outMedia = media;
    if (outDomain)
        *outDomain = domain;
    if (outPath)
        *outPath = path;
    return media + u"://" + domain + path;
}

void tNYXStorageMediaManager::SetCurrentDirectory(const ttstr &name)
{
    vex_char last = name.GetLastChar();
    if (name.IsEmpty() || !IsDelimiterOrSlash(last, NYXGetArchiveDelimiter()))
        NYXStorageThrow(eNYXStorageMessage::NYXMissingPathDelimiterAtLast);
    // Everything that can refuse the name happens before the record is changed. Each media keeps
    // its own folder, so moving to another media does not lose this one's.
    ttstr media, domain, path;
    NormalizeStorageName(name, &media, &domain, &path);
    tMediaRecord &rec = GetMediaRecord(media);
    rec.CurrentDomain = domain;
    rec.CurrentDirectory = path;
    CurrentMedia = media;
}

ttstr tNYXStorageMediaManager::GetCurrentDirectory()
{
    if (CurrentMedia.IsEmpty())
        return ttstr();
    tMediaRecord &rec = GetMediaRecord(CurrentMedia);
    return NYXPrivateCopy(CurrentMedia + u"://" + rec.CurrentDomain + rec.CurrentDirectory);
}

bool tNYXStorageMediaManager::CheckExistentStorage(const ttstr &name)
{
    tMediaRecord &rec = GetMediaRecord(name);
    ttstr rel = Mid(name, rec.NameLength + 3);
    return rec.Media->Table->CheckExistentStorage(rec.Media, &rel);
}

tVEXBinaryStream *tNYXStorageMediaManager::Open(const ttstr &name, vex_uint32 flags)
{
    tMediaRecord &rec = GetMediaRecord(name);
    ttstr rel = Mid(name, rec.NameLength + 3);
    tVEXBinaryStream *stream = rec.Media->Table->Open(rec.Media, &rel, flags);
    // A null stream from the media becomes an error carrying the full name, so callers need not
    // test the result.
    if (!stream)
        NYXStorageThrow(eNYXStorageMessage::NYXCannotOpenStorage, name);
    return stream;
}

void tNYXStorageMediaManager::GetListAt(const ttstr &name, iNYXStorageLister *lister)
{
    tMediaRecord &rec = GetMediaRecord(name);
    ttstr rel = Mid(name, rec.NameLength + 3);
    rec.Media->Table->GetListAt(rec.Media, &rel, lister);
}

ttstr tNYXStorageMediaManager::GetLocallyAccessibleName(const ttstr &name)
{
    tMediaRecord &rec = GetMediaRecord(name);
    ttstr rel = Mid(name, rec.NameLength + 3);
    // The media rewrites rel in place, from domain and path to the local name, and what it leaves
    // there is the answer.
    rec.Media->Table->GetLocallyAccessibleName(rec.Media, &rel);
    return rel;
}

// --- the exported name functions ---------------------------------------------------------------------

tNYXStorageMediaManager *NYXGetStorageMediaManager() { return Manager; }

void NYXCreateStorageMediaManager()
{
    if (Manager)
        return;
    Manager = new tNYXStorageMediaManager();
    iNYXStorageMedia *file = NYXCreateFileMedia();
    Manager->Register(file);
    // Register took a reference for the manager, so the one from creation is given back and the
    // manager's keeps the media alive.
    NYXMedia::Release(file);
}

void NYXDestroyStorageMediaManager()
{
    delete Manager;
    // Cleared so that later calls raise through M() instead of using the deleted manager, and so
    // that it can be created again.
    Manager = nullptr;
}

namespace
{
tNYXStorageMediaManager &M()
{
    if (!Manager)
        NYXStorageThrowText(u"The storage system is not started");
    return *Manager;
}
} // namespace

// An empty name is answered before the manager is asked for, so it works even when the system is
// not started.
ttstr NYXNormalizeStorageName(const ttstr &name) { return name.IsEmpty() ? ttstr() : M().NormalizeStorageName(name); }

void NYXRegisterStorageMedia(iNYXStorageMedia *media) { M().Register(media); }
void NYXUnregisterStorageMedia(iNYXStorageMedia *media) { M().Unregister(media); }

ttstr NYXTryGetLocalName(const ttstr &name)
{
    const vex_char *p = name.c_str();
    vex_char delim = NYXGetArchiveDelimiter();
    // An archive member has no file of its own, so a delimiter anywhere ends the search with an
    // empty answer before the media is asked. The name has to be canonical.
    for (vex_int i = 0; i < name.GetLen(); i++)
        if (p[i] == delim)
            return ttstr();
    return M().GetLocallyAccessibleName(name);
}

void NYXGetLocalName(ttstr &name)
{
    ttstr local = NYXTryGetLocalName(name);
    if (local.IsEmpty())
        NYXStorageThrow(eNYXStorageMessage::NYXCannotGetLocalName, name);
    // Assigned only on success; when this raises, the caller's name is unchanged.
    name = local;
}
