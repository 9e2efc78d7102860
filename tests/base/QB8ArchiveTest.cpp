// QB8 archives through the storage unit: listing, reading, names, the archive cache and the auto path.
#include "QB8TestSupport.h"

#include "NYXLog.h"
#include "NYXMessages.h"
#include "VEXGccWarnings.h"

using namespace qb8test;

namespace {

// Every form the reader meets in one archive: an index in two parts (0x81 then 0x00) stored in the
// other order, a chunk of another tag before the first File, raw and zlib segments, a member over
// three segments, two names that normalise alike, an empty member.
const char *const MixedArchive = R"(
  "members": [
    {"name": "Data\\A.txt", "text": "earlier"},
    {"name": "three.bin", "text": "abcdefghijklmnopqrstuvwxyz", "segments": [[5, "zlib"], [11, "raw"], [10, "zlib"]]},
    {"name": "Image/B.png", "text": "png bytes", "segments": [[9, "zlib"]]},
    {"name": "data/a.txt", "text": "later", "chunk_order": ["adlr", "segm", "info"]},
    {"name": "empty", "text": ""},
    {"name": "\u00c4rger/x", "text": "accented capital kept"}
  ],
  "parts": [{"members": [0, 1, 2], "zlib": true, "pre_chunk": true}, {"members": [3, 4, 5], "pre_chunk": true}],
  "part_order": [1, 0])";

TEST_F(QB8Fixture, ListsSortedByUnitsAndReadsEveryMemberByteIdentical)
{
    Build("data.qb8", MixedArchive);
    tNYXArchiveHolder archive(NYXGetCachedArchive(W("data.qb8")));
    std::vector<std::string> names;
    for (vex_int64 i = 0; i < archive->GetCount(); i++)
        names.push_back(N(archive->GetName(i)));
    // Both members called data/a.txt stay in the list. The capital A with diaeresis is not folded,
    // and its unit 0xC4 sorts behind all ASCII letters, so that name comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"data/a.txt", "data/a.txt", "empty", "image/b.png", "three.bin",
                                                "\xc3\x84rger/x"}));
    // Later goes by the order of the index parts, not by their place in the file: the winning
    // member is in the second part, which this archive stores first.
    EXPECT_EQ(Read("data.qb8>DATA\\a.TXT"), "later"); // the later of two alike names wins
    // Segments of 5, 11 and 10 bytes, the middle one raw, must join into the 26 letters without a
    // gap.
    EXPECT_EQ(Read("data.qb8>three.bin"), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(Read("data.qb8>image/b.png"), "png bytes");
    EXPECT_EQ(Read("data.qb8>empty"), "");
    EXPECT_EQ(Read("data.qb8>\xc3\x84rger/x"), "accented capital kept");
    // The name asked for is normalised like the stored one: the leading slash goes and the double
    // slash becomes one.
    EXPECT_TRUE(NYXIsExistentStorage(W("data.qb8>/Image//b.png")));
    EXPECT_FALSE(NYXIsExistentStorage(W("data.qb8>\xc3\xa4rger/x"))); // only A-Z are folded
    EXPECT_EQ(ErrorOf([&] { archive->CreateStream(u"missing"); }),
              std::u16string(NYXFormatMessage(NYXStorageInArchiveNotFound, W("missing"),
                                              NYXNormalizeStorageName(W("data.qb8"))).c_str()));
}

TEST_F(QB8Fixture, LogsTheIndexReadWithItsCounts)
{
    Build("data.qb8", MixedArchive);
    // The first read from an archive opens it and reads its index, which writes the log lines
    // looked for below; even an empty member is enough.
    Read("data.qb8>empty");
    std::string log = N(NYXGetLastLogLines(4));
    std::string name = N(NYXNormalizeStorageName(W("data.qb8")));
    EXPECT_NE(log.find("(info) Trying to read QB8 virtual file system information from : " + name), std::string::npos)
        << log;
    // Six files include both members of the same name. Eight segments are three for three.bin and
    // one for each of the other five, the empty member included.
    EXPECT_NE(log.find("(info) Done. (contains 6 file(s), 8 segment(s))"), std::string::npos) << log;
}

TEST_F(QB8Fixture, MemberNamesNormalise)
{
    // Backslashes become slashes, runs of them shrink to one, leading ones go and a trailing one
    // stays, so //x/ gives x/. A name of slashes alone becomes empty. Folding touches the B in the
    // last row but not the accented letter before it.
    struct { const char16_t *in, *out; } rows[] = {
        {u"\\DATA\\\\Sub\\A.TXT", u"data/sub/a.txt"}, {u"//x/", u"x/"}, {u"", u""}, {u"///", u""},
        {u"\u00c4B", u"\u00c4b"}};
    for (auto &r : rows)
        EXPECT_EQ(std::u16string(NYXNormalizeArchiveMemberName(r.in).c_str()), std::u16string(r.out));
}

TEST_F(QB8Fixture, FirstIndexStartingWithAPrefix)
{
    Build("p.qb8", R"("members": [{"name": "a.txt"}, {"name": "dir/b.txt"}, {"name": "dir/c.txt"}, {"name": "e.txt"}])");
    tNYXArchiveHolder archive(NYXGetCachedArchive(W("p.qb8")));
    // The sorted names have the indexes 0 to 3, and dir/ fits 1 and 2, of which the lower is
    // returned. No match gives -1; the empty prefix fits the first name and gives 0.
    EXPECT_EQ(archive->GetFirstIndexStartsWith(u"dir/"), 1);
    EXPECT_EQ(archive->GetFirstIndexStartsWith(u"zz/"), -1);
    EXPECT_EQ(archive->GetFirstIndexStartsWith(u""), 0);
    EXPECT_EQ(archive->GetFirstIndexStartsWith(u"e"), 3);
    // Callers have two cases to handle: null here, but an exception for a name that is not found.
    EXPECT_EQ(archive->CreateStream(u""), nullptr); // an empty member name opens nothing
}

TEST_F(QB8Fixture, TheCacheOpensOnceAndDropsTheLeastRecentlyUsedOf65)
{
    std::vector<std::pair<std::string, std::string>> archives;
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (int i = 0; i < 65; i++)
        archives.emplace_back("a" + std::to_string(i) + ".qb8", R"("members": [{"name": "m", "text": "x"}])");
    VEX_GCC_IGNORE_END
    BuildMany(archives);
    // Each call hands out a reference that the caller must release, even when both calls return
    // the same object.
    tNYXArchive *first = NYXGetCachedArchive(W("a0.qb8"));
    tNYXArchive *again = NYXGetCachedArchive(W("a0.qb8"));
    EXPECT_EQ(first, again);
    // The serial is read while the archive is still held. It identifies the opened archive better
    // than the pointer does, since a new object may be given the address of a freed one.
    vex_uint64 serial = first->GetSerial();
    first->Release();
    again->Release();
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (int i = 1; i < 65; i++)
        NYXGetCachedArchive(W("a" + std::to_string(i) + ".qb8"))->Release();
    VEX_GCC_IGNORE_END
    EXPECT_EQ(NYXGetArchiveCacheCount(), 64);
    tNYXArchiveHolder reopened(NYXGetCachedArchive(W("a0.qb8")));
    EXPECT_NE(reopened->GetSerial(), serial); // a0 was dropped and is read anew
    EXPECT_EQ(ErrorOf([&] { NYXGetCachedArchive(W("none.qb8")); }),
              std::u16string(NYXFormatMessage(NYXCannotFindStorage, NYXNormalizeStorageName(W("none.qb8"))).c_str()));
}

TEST_F(QB8Fixture, AReplacedArchiveReadsItsNewBytesAfterTheCacheIsCleared)
{
    // Both texts have 9 bytes, so a wrong length cannot give a stale read away; the content has to
    // differ.
    const char *v1 = R"("members": [{"name": "m", "text": "old bytes", "segments": [[9, "zlib"]]}])";
    const char *v2 = R"("members": [{"name": "m", "text": "new bytes", "segments": [[9, "zlib"]]}])";
    BuildMany({{"r.qb8", v1}, {"r2.qb8", v2}});
    EXPECT_EQ(Read("r.qb8>m"), "old bytes");
    // The rename puts another file under the old name, but a file opened earlier still leads to
    // the old bytes. The cached archive must therefore be dropped before the next read.
    std::filesystem::rename(Path("r2.qb8"), Path("r.qb8"));
    NYXClearArchiveCache();
    EXPECT_EQ(Read("r.qb8>m"), "new bytes");
}

TEST_F(QB8Fixture, AnAutoPathIntoAnArchiveFolderFindsOnlyItsDirectMembers)
{
    Build("data.qb8", R"("members": [{"name": "image/a.png", "text": "A"}, {"name": "image/sub/c.png", "text": "C"},
                                     {"name": "other/d.png", "text": "D"}])");
    NYXAddAutoPath(W("data.qb8>image/"));
    // Only a.png lies directly in image/. c.png is one folder deeper and d.png in another folder,
    // so neither is found by its bare name.
    EXPECT_EQ(N(NYXGetPlacedPath(W("a.png"))), N(NYXNormalizeStorageName(W("data.qb8>image/a.png"))));
    EXPECT_EQ(Read("a.png"), "A");
    EXPECT_TRUE(NYXGetPlacedPath(W("c.png")).IsEmpty());
    EXPECT_TRUE(NYXGetPlacedPath(W("d.png")).IsEmpty());
    // The first path has to go, or a.png would still be found through it. The top of the archive
    // has no direct members, so the path added next finds nothing.
    NYXRemoveAutoPath(W("data.qb8>image/"));
    NYXAddAutoPath(W("data.qb8>"));
    EXPECT_TRUE(NYXGetPlacedPath(W("a.png")).IsEmpty());
}

TEST_F(QB8Fixture, MembersAreReadOnly)
{
    Build("data.qb8", R"("members": [{"name": "a.txt", "text": "A"}])");
    for (vex_uint32 access : {NYX_BS_WRITE, NYX_BS_APPEND, NYX_BS_UPDATE})
        EXPECT_EQ(ErrorOf([&] { WriteStorage(W("data.qb8>a.txt"), "x", access); }),
                  Msg(eNYXStorageMessage::NYXCannotWriteToArchive))
            << access;
    // nothing.qb8 does not exist, yet the error is the refusal to write: the access mode is turned
    // down before the archive is looked for.
    EXPECT_EQ(ErrorOf([&] { WriteStorage(W("nothing.qb8>a.txt"), "x"); }),
              Msg(eNYXStorageMessage::NYXCannotWriteToArchive));
    EXPECT_EQ(Read("data.qb8>a.txt"), "A");
}

TEST_F(QB8Fixture, NotAnArchive)
{
    // The first bytes decide the error: plain text lacks the archive mark, while a file starting
    // with "MZ" is searched for an appended archive and gets the message for executables.
    Make("plain.txt", "just some text that is no archive");
    Make("exe.bin", "MZ and nothing appended to it at all, not even padding......");
    EXPECT_EQ(ErrorOf([&] { Read("plain.txt>a"); }),
              std::u16string(NYXFormatMessage(NYXCannotFindQB8Mark, NYXNormalizeStorageName(W("plain.txt"))).c_str()));
    EXPECT_EQ(ErrorOf([&] { Read("exe.bin>a"); }),
              std::u16string(NYXFormatMessage(NYXCannotUnbindQB8EXE, NYXNormalizeStorageName(W("exe.bin"))).c_str()));
    // The query answers false where opening would raise an error, for a missing file as well.
    EXPECT_FALSE(NYXIsQB8Archive(W("plain.txt")));
    EXPECT_FALSE(NYXIsQB8Archive(W("missing.qb8")));
    EXPECT_EQ(NYXGetArchiveCacheCount(), 0); // nothing half-read is kept
}

} // namespace
