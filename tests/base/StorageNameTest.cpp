// Canonical storage names, splitting, and the media registry.
#include "StorageTestSupport.h"

#include <cstddef>
#include <cstdlib>

using namespace storagetest;
using M = eNYXStorageMessage;

namespace {

class StorageNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NYXInitStorageSystem();
        NYXSetCurrentDirectory(u"file://./c/game/");
    }
    void TearDown() override
    {
        // One test switches the delimiter to "#". Restoring it here keeps the others, which write
        // archive names with ">", independent of the order they run in.
        NYXSetArchiveDelimiter(u">");
        NYXUninitStorageSystem();
    }
};

struct NameRow
{
    const char16_t *Input;
    const char16_t *Result = nullptr;   // null when it raises
    // Counts just for rows without a Result; rows that succeed leave it at its default.
    M Error = M::NYXInvalidPathName;
    const char16_t *ErrorArg = nullptr; // %1 of the error
};

TEST_F(StorageNameTest, NormalisesEveryAcceptedForm)
{
    const NameRow rows[] = {
        {u"C:\\Game\\Data\\BG.PNG", u"file://./c/game/data/bg.png"},
        {u"data/bg.png", u"file://./c/game/data/bg.png"},
        {u"/other/x.txt", u"file://./other/x.txt"},
        {u"FILE://./C/Game/A/../B/./C.TXT", u"file://./c/game/b/c.txt"},
        {u"file://./c/game/a/.../c.txt", u"file://./c/c.txt"},
        {u"file:///x", u"file://./x"},
        {u"\\\\Server\\Share\\A.txt", u"file://server/share/a.txt"},
        {u"data.qb8>Image\\BG.PNG", u"file://./c/game/data.qb8>image/bg.png"},
        {u"data.qb8>//image//bg.png", u"file://./c/game/data.qb8>image/bg.png"},
        {u"a//b", u"file://./c/game/a/b"},
        {u"/a/..", u"file://./"},
        {u"", u""},
        {u"c:x", u"file://./cx"},
        {u"z:", u"file://./z"},
        {u"//server/x", u"file://server/x"},
        {u":abc", u"file://./c/game/abc"},
        {u"a.qb8>b>c", u"file://./c/game/a.qb8>b>c"},
        {u"a.qb8>./x", u"file://./c/game/a.qb8>x"},
        {u"a/b/..", u"file://./c/game/a/"},
        {u"a/.", u"file://./c/game/a/"},
        {u"a/>b", u"file://./c/game/a>b"},
        {u"/>x", u"file://./>x"}, // the leading "/" stays beside a delimiter that follows it
        {u"//./>/x", u"file://./>x"},
        {u"\u00C4BC/\u00C4.TXT", u"file://./c/game/\u00C4bc/\u00C4.txt"},
        {u"data.qb8>../x", nullptr, M::NYXInvalidPathName, u"data.qb8>../x"},
        {u">x", nullptr, M::NYXInvalidPathName, u">x"},
        {u"file://server", nullptr, M::NYXInvalidPathName, u"file://server"},
        {u"/..", nullptr, M::NYXInvalidPathName, u"/.."},
        {u"/a/.../b", nullptr, M::NYXInvalidPathName, u"/a/.../b"},
        {u"net://host/x", nullptr, M::NYXUnsupportedMediaName, u"net"},
    };
    for (const auto &row : rows) {
        // Names the row in a failure message, since the expectations below share the same lines
        // for the whole table.
        SCOPED_TRACE(std::string(ttstr(row.Input).AsAnsiString()));
        if (row.Result)
            EXPECT_EQ(std::u16string(NYXNormalizeStorageName(row.Input).c_str()), row.Result);
        else
            EXPECT_EQ(ErrorOf([&] { NYXNormalizeStorageName(row.Input); }), Msg(row.Error, row.ErrorArg));
    }
}

TEST_F(StorageNameTest, CurrentDirectoryInsideAnArchiveAndItsErrors)
{
    // The current directory may be an archive: a relative name then becomes a member of it.
    NYXSetCurrentDirectory(u"data.qb8>");
    EXPECT_EQ(std::u16string(NYXNormalizeStorageName(u"bg.png").c_str()), u"file://./c/game/data.qb8>bg.png");
    // without a trailing delimiter nothing changes
    EXPECT_EQ(ErrorOf([] { NYXSetCurrentDirectory(u"file://./c/x"); }), Msg(M::NYXMissingPathDelimiterAtLast));
    EXPECT_EQ(ErrorOf([] { NYXSetCurrentDirectory(u""); }), Msg(M::NYXMissingPathDelimiterAtLast));
    // The two refused calls must leave the earlier directory in force.
    EXPECT_EQ(std::u16string(NYXNormalizeStorageName(u"bg.png").c_str()), u"file://./c/game/data.qb8>bg.png");
    NYXSetCurrentDirectory(u"D:\\Other\\");
    EXPECT_EQ(std::u16string(NYXNormalizeStorageName(u"x").c_str()), u"file://./d/other/x");
}

TEST_F(StorageNameTest, ANameWithoutMediaNeedsACurrentDirectory)
{
    // Starting again drops the current directory that SetUp chose. A relative name then has no
    // media to take over and raises, while a full name still works.
    NYXUninitStorageSystem();
    NYXInitStorageSystem();
    EXPECT_EQ(ErrorOf([] { NYXNormalizeStorageName(u"a.txt"); }), Msg(M::NYXUnsupportedMediaName, u""));
    EXPECT_EQ(std::u16string(NYXNormalizeStorageName(u"file://./A").c_str()), u"file://./a");
}

TEST_F(StorageNameTest, AnotherArchiveDelimiter)
{
    NYXSetArchiveDelimiter(u"");
    EXPECT_EQ(NYXGetArchiveDelimiter(), u'>');
    NYXSetArchiveDelimiter(u"#");
    // Once "#" separates archives, ">" is an ordinary character and stays inside the member name.
    EXPECT_EQ(std::u16string(NYXNormalizeStorageName(u"d.qb8#A>B").c_str()), u"file://./c/game/d.qb8#a>b");
    EXPECT_EQ(std::u16string(NYXExtractStorageName(u"x.qb8#y.png").c_str()), u"y.png");
}

// The extension starts at the last dot after the last separator, so a.d/b has none and .profile is
// nothing but extension. In each row Path plus File gives the name back, and so does Chopped plus
// Ext. Slash, backslash and the archive delimiter all end a path.
TEST_F(StorageNameTest, Splitting)
{
    struct Row
    {
        const char16_t *Name, *Ext, *File, *Path, *Chopped;
    } rows[] = {
        {u"a/b.tar.gz", u".gz", u"b.tar.gz", u"a/", u"a/b.tar"},
        {u"a.d/b", u"", u"b", u"a.d/", u"a.d/b"},
        {u".profile", u".profile", u".profile", u"", u""},
        {u"file://./c/a/b.txt", u".txt", u"b.txt", u"file://./c/a/", u"file://./c/a/b"},
        {u"x.qb8>y.png", u".png", u"y.png", u"x.qb8>", u"x.qb8>y"},
        {u"b.", u".", u"b.", u"", u"b"},
        {u"dir\\f.x", u".x", u"f.x", u"dir\\", u"dir\\f"},
        {u"abc", u"", u"abc", u"", u"abc"},
        {u"a/", u"", u"", u"a/", u"a/"},
        {u"", u"", u"", u"", u""},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(ttstr(r.Name).AsAnsiString()));
        EXPECT_EQ(std::u16string(NYXExtractStorageExt(r.Name).c_str()), r.Ext);
        EXPECT_EQ(std::u16string(NYXExtractStorageName(r.Name).c_str()), r.File);
        EXPECT_EQ(std::u16string(NYXExtractStoragePath(r.Name).c_str()), r.Path);
        EXPECT_EQ(std::u16string(NYXChopStorageExt(r.Name).c_str()), r.Chopped);
    }
}

TEST_F(StorageNameTest, LocalNamesOfTheFileMedia)
{
    ttstr name = NYXNormalizeStorageName(u"/NoSuchFolder/A.TXT");
    // Rewrites its argument in place. No such folder exists, so there is no spelling on disk to
    // take over and the lower-case form stays.
    NYXGetLocalName(name);
    EXPECT_EQ(std::u16string(name.c_str()), u"/nosuchfolder/a.txt");
    ttstr root = u"file://./";
    NYXGetLocalName(root);
    EXPECT_EQ(std::u16string(root.c_str()), u"/");
    // another domain and archive members have no local form
    for (const char16_t *n : {u"file://server/share/a.txt", u"file://./c/game/data.qb8>a.png"}) {
        // A fresh copy, because the call may change its argument and the message is compared with
        // the original name.
        ttstr other = n;
        EXPECT_EQ(ErrorOf([&] { NYXGetLocalName(other); }), Msg(M::NYXCannotGetLocalName, n));
        EXPECT_TRUE(NYXTryGetLocalName(n).IsEmpty());
    }
    // For another domain the existence check raises instead of answering false. The name in this
    // message has no media prefix.
    EXPECT_EQ(ErrorOf([] { NYXIsExistentStorageNoSearch(u"\\\\srv\\x"); }),
              Msg(M::NYXCannotGetLocalName, u"srv/x"));
}

// A media that names nothing: enough to see the registry's rules.
struct NullMedia
{
    // Must stay first, because Self() casts a pointer to it back to the NullMedia around it.
    iNYXStorageMedia Intf;
    int Refs;
    const char16_t *Name;
};

NullMedia *Self(iNYXStorageMedia *m) { return reinterpret_cast<NullMedia *>(m); }
// The two entries after the name getter leave their string unchanged, so this media keeps the case
// of its names. Existence is answered with false and an open with null.
const tNYXStorageMediaTable NullMediaTable = {
    sizeof(tNYXStorageMediaTable),
    NYX_STORAGE_MEDIA_VERSION,
    [](iNYXStorageMedia *m) { Self(m)->Refs++; },
    [](iNYXStorageMedia *m) { Self(m)->Refs--; },
    [](iNYXStorageMedia *m, ttstr *n) { *n = Self(m)->Name; },
    [](iNYXStorageMedia *, ttstr *) {},
    [](iNYXStorageMedia *, ttstr *) {},
    [](iNYXStorageMedia *, const ttstr *) { return false; },
    [](iNYXStorageMedia *, const ttstr *, uint32_t) -> tVEXBinaryStream * { return nullptr; },
    [](iNYXStorageMedia *, const ttstr *, iNYXStorageLister *) {},
    [](iNYXStorageMedia *, ttstr *n) { n->Clear(); },
};

TEST_F(StorageNameTest, RegistryKeepsOneMediaPerName)
{
    // Both claim the same name and start with one reference, held by the test.
    NullMedia a{{&NullMediaTable}, 1, u"null"}, b{{&NullMediaTable}, 1, u"null"};
    NYXRegisterStorageMedia(&a.Intf);
    EXPECT_EQ(a.Refs, 2);
    EXPECT_EQ(ErrorOf([&] { NYXRegisterStorageMedia(&b.Intf); }), u"Media name \"null\" had already been registered");
    // The refused media must not keep a reference from the failed attempt.
    EXPECT_EQ(b.Refs, 1);
    // The media name is matched in lower case, but the rest is left to the media, which changes
    // nothing here.
    EXPECT_EQ(std::u16string(NYXNormalizeStorageName(u"NULL://Host/X").c_str()), u"null://Host/X");
    // a media that cannot open answers null: the open raises
    EXPECT_EQ(ErrorOf([] { delete NYXOpenStorageStream(u"null://h/x", NYX_BS_WRITE); }),
              Msg(M::NYXCannotOpenStorage, u"null://h/x"));
    NYXUnregisterStorageMedia(&b.Intf); // by name: removes a's record
    // The reference released is that of the registered media a, although b was passed in.
    EXPECT_EQ(a.Refs, 1);
    EXPECT_EQ(ErrorOf([&] { NYXUnregisterStorageMedia(&a.Intf); }), u"Media name \"null\" is not registered");
    EXPECT_EQ(ErrorOf([] { NYXNormalizeStorageName(u"null://h/x"); }), Msg(M::NYXUnsupportedMediaName, u"null"));

    // a table of another version or with an unusable name is refused
    tNYXStorageMediaTable v2 = NullMediaTable;
    v2.Version = 2;
    NullMedia c{{&v2}, 1, u"other"}, d{{&NullMediaTable}, 1, u"Upper"};
    // ErrorOf gives "(nothing raised)" when no exception came, so this asks for some error without
    // fixing its text.
    EXPECT_NE(ErrorOf([&] { NYXRegisterStorageMedia(&c.Intf); }), u"(nothing raised)");
    EXPECT_NE(ErrorOf([&] { NYXRegisterStorageMedia(&d.Intf); }), u"(nothing raised)");
    // Each started at 1, so a reference kept by a refused registration would raise the sum.
    EXPECT_EQ(c.Refs + d.Refs, 2);
}

} // namespace

namespace {

// Plug-ins may be written in C: the plug-in header must compile as C on its own.
TEST(StorageMediaTable, HeaderIsPlainC)
{
    std::string header = std::string(WYFR_TEST_DATA) + "/../../include/wyfr/plugin.h";
    // The header is the one thing compiled, as /dev/null adds no code, so it cannot lean on
    // earlier includes. A warning fails the check too.
    std::string command = "cc -std=c11 -Wall -Werror -fsyntax-only -x c -include " + header + " /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // The layout is a binary contract with plug-ins: 8 bytes ahead of nine function pointers, 80
    // bytes with 8-byte pointers. Moving an entry would make compiled plug-ins call the wrong
    // function.
    EXPECT_EQ(sizeof(tNYXStorageMediaTable), 8 + 9 * sizeof(void *));
    EXPECT_EQ(offsetof(tNYXStorageMediaTable, AddRef), 8u);
    EXPECT_EQ(offsetof(tNYXStorageMediaTable, GetLocallyAccessibleName), 8 + 8 * sizeof(void *));
}

TEST(StorageStartUp, LocalPathsAndTheStartFolder)
{
    NYXInitStorageSystem();
    // Unlike normalising, this conversion keeps the case of the local path.
    EXPECT_EQ(std::u16string(NYXLocalPathToStorageName(u"/Abs/Path").c_str()), u"file://./Abs/Path");
    ttstr relative = NYXLocalPathToStorageName(u"rel");
    // A relative path comes back as a full storage name whose last part is still rel.
    EXPECT_TRUE(relative.StartsWith(u"file://./"));
    EXPECT_EQ(std::u16string(NYXExtractStorageName(relative).c_str()), u"rel");
    EXPECT_EQ(ErrorOf([] { NYXStartStoragesInFolder(u"/no/such/folder"); }),
              Msg(eNYXStorageMessage::NYXCannotOpenStorage, u"/no/such/folder"));
    // The root must not gain a second slash when the trailing delimiter is ensured.
    NYXStartStoragesInFolder(u"/");
    EXPECT_EQ(std::u16string(NYXGetCurrentDirectory().c_str()), u"file://./");
    // This test has no fixture, so it pairs the initialising call itself.
    NYXUninitStorageSystem();
}

} // namespace
