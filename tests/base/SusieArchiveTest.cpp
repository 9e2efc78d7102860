// Archives read through Susie archive modules (the C doubles in tests/plugins/susie_archive.c): finding
// the module, listing, extracting, the use count that keeps a module registered, and the loader's calls.
#include "StorageTestSupport.h"
#include "../plugins/SusieDoubles.h"

#include "NYXArchive.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXSusieArchive.h"

using namespace storagetest;

namespace {

// Builds the whole message expected when a module fails, so the tests compare complete texts and
// not fragments.
std::u16string SusieError(const char16_t *text)
{
    return std::u16string(NYXFormatMessage(NYXSusiePluginError, ttstr(text)).c_str());
}

// Adds to the storage fixture a record of the modules a test has registered, so that TearDown can
// unregister whatever the test left behind.
class SusieArchiveFixture : public StorageFixture
{
protected:
    void TearDown() override
    {
        // Cached archives keep their module in use, and unregistering a module in use raises an
        // error, so the cache is emptied first. The loop then calls the unregister function
        // directly, because the fixture's Unregister would erase from the vector being walked.
        NYXClearArchiveCache();
        for (void *module : Registered)
            NYXUnregisterSusieArchivePlugin(module);
        StorageFixture::TearDown();
    }

    void *Open(const char *double_name) { return Doubles.Open(double_name); }
    // The module is recorded after registration succeeds, so one that was refused is not left for
    // TearDown to unregister.
    void *Register(const char *double_name)
    {
        void *module = Open(double_name);
        NYXRegisterSusieArchivePlugin(module);
        Registered.push_back(module);
        return module;
    }
    // The module must be in Registered, since the result of the search is erased unchecked. If
    // unregistering raises, the entry stays and TearDown tries again.
    void Unregister(void *module)
    {
        NYXUnregisterSusieArchivePlugin(module);
        Registered.erase(std::find(Registered.begin(), Registered.end(), module));
    }
    // Returns a reference into the module's own counter, so a test can set it to 0 and later read
    // how often the module was asked.
    static int &Asked(void *module) { return *static_cast<int *>(dlsym(module, "SusieDoubleAsked")); }

    // Lists the members in the archive's own index order, unsorted here, so the tests also check
    // that order. The archive stays cached afterwards and keeps its module in use until
    // NYXClearArchiveCache.
    std::vector<std::string> Names(const std::string &archive)
    {
        tNYXArchiveHolder holder(NYXGetCachedArchive(W(archive)));
        std::vector<std::string> names;
        for (vex_int64 i = 0; i < holder->GetCount(); i++)
            names.push_back(N(holder->GetName(i)));
        return names;
    }

    tSusieDoubles Doubles;
    std::vector<void *> Registered;
};

// After the mark, each line is folder|name|content. The order and letter case are mixed to show
// sorting and lower-casing, and the last line has an empty name and must not be listed, which
// leaves 3 of 4.
const char *const ThreeMembers = "SARC\nZeta|b.txt|B\ndata|A.TXT|hello\n|a.txt|top\nskip||nothing\n";

TEST_F(SusieArchiveFixture, ListsJoinedNormalisedSortedMembersAndExtractsThem)
{
    Register("susie_archive");
    EXPECT_NE(N(NYXGetLastLogLines(1)).find("(info) Susie plugin info : Test archive double"), std::string::npos);
    Make("x.sar", ThreeMembers);
    EXPECT_EQ(Names("x.sar"), (std::vector<std::string>{"a.txt", "data/a.txt", "zeta/b.txt"}));
    // Read before anything is extracted, because the two listing lines are expected to be the last
    // in the log.
    std::string log = N(NYXGetLastLogLines(2));
    EXPECT_NE(log.find("(info) Listing files in " + Path("x.sar") + " ..."), std::string::npos) << log;
    EXPECT_NE(log.find("(info) 3 files found."), std::string::npos) << log;
    EXPECT_EQ(ReadStorage(W("x.sar>data/a.txt")), "hello");
    // The requested name is normalised too: A.TXT finds the top-level a.txt with "top", not
    // data/a.txt with "hello".
    EXPECT_EQ(ReadStorage(W("x.sar>A.TXT")), "top");
    EXPECT_EQ(ReadStorage(W("x.sar>zeta/b.txt")), "B");
}

TEST_F(SusieArchiveFixture, WhatTheModuleAnswersDecidesTheArchive)
{
    Register("susie_archive");
    // The mode is written after the archive's mark and selects how the double answers. Just the
    // low 8 bits of a code count: 258 is 256 + 2, so its warning also names errorcode 2.
    struct {
        const char *mode;
        const char16_t *openError; // the archive cannot be made
        const char16_t *readError; // the member cannot be read
        const char *warning;
    } rows[] = {
        {"code2", nullptr, nullptr,
         "Warning : invalid errorcode 2 was returned from tNYXSusieArchivePlugin::GetArchiveInfo, continuing anyway."},
        {"code258", nullptr, nullptr,
         "Warning : invalid errorcode 2 was returned from tNYXSusieArchivePlugin::GetArchiveInfo, continuing anyway."},
        {"nohandle", u"tNYXSusieArchivePlugin::GetArchiveInfo failed, errorcode = 2", nullptr, nullptr},
        {"noend", nullptr, nullptr, nullptr},
        {"short", nullptr, u"tNYXSusieArchivePlugin::GetFile failed : invalid memory block.", nullptr},
    };
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.mode);
        const std::string name = std::string(row.mode) + ".sar";
        Make(name, std::string("SARC ") + row.mode + "\nd|one|first\n|two|second\n");
        if (row.openError)
        {
            // Release runs only if no error is raised, so an archive made unexpectedly is given
            // back while the comparison fails.
            EXPECT_EQ(ErrorOf([&] { NYXGetCachedArchive(W(name))->Release(); }), SusieError(row.openError));
            continue;
        }
        EXPECT_EQ(Names(name), (std::vector<std::string>{"d/one", "two"}));
        if (row.warning)
        {
            // Listing adds two log lines of its own, so the warning is sought among the last
            // three.
            EXPECT_NE(N(NYXGetLastLogLines(3)).find(row.warning), std::string::npos);
        }
        if (row.readError)
            EXPECT_EQ(ErrorOf([&] { ReadStorage(W(name + ">two")); }), SusieError(row.readError));
        else
            EXPECT_EQ(ReadStorage(W(name + ">two")), "second");
    }
    // an archive that could not be made holds no use: the module unregisters
    NYXClearArchiveCache();
    Unregister(Registered.front());
}

TEST_F(SusieArchiveFixture, TheLaterOfTwoAcceptingModulesWinsAndEitherUnregistersAlone)
{
    // The second double prefixes member names with "b_", so the listed name tells which module
    // read the archive.
    void *a = Register("susie_archive");
    void *b = Register("susie_archive_b");
    Make("x.sar", "SARC\n|m|text\n");
    EXPECT_EQ(Names("x.sar"), std::vector<std::string>{"b_m"});
    // Emptying the cache frees the module and also makes the next listing choose a module afresh.
    NYXClearArchiveCache();
    Unregister(a); // the first goes, the other stays in use
    EXPECT_EQ(Names("x.sar"), std::vector<std::string>{"b_m"});
    NYXClearArchiveCache();
    // The handle is already open, so it is registered directly and recorded by hand for TearDown.
    NYXRegisterSusieArchivePlugin(a); // now the later one
    Registered.push_back(a);
    EXPECT_EQ(Names("x.sar"), std::vector<std::string>{"m"});
    NYXClearArchiveCache();
    Unregister(b);
    EXPECT_EQ(Names("x.sar"), std::vector<std::string>{"m"});
    NYXClearArchiveCache();
    // a file no module reads is left to QB8
    Asked(a) = 0;
    Make("plain.bin", "not an archive");
    Make("high.sar", "SARX\n|m|text\n"); // answers yes only in bits above the low 8
    for (const char *name : {"plain.bin", "high.sar"})
        EXPECT_NE(ErrorOf([&] { NYXGetCachedArchive(W(name))->Release(); }), u"(nothing raised)") << name;
    // One question for each of the two files: the module was consulted and declined, not skipped.
    EXPECT_EQ(Asked(a), 2);
}

TEST_F(SusieArchiveFixture, ArchiveMembersAndFilesWithoutLocalNamesAreNeverOffered)
{
    void *module = Register("susie_archive");
    Make("x.sar", "SARC\n|inner.sar|SARC\n");
    Asked(module) = 0;
    std::string local;
    // The inner file carries the same mark as archives the module accepts, so the null result
    // comes from its place inside another archive, and the zero count shows the module was not
    // consulted.
    EXPECT_EQ(NYXFindSusieArchivePlugin(NYXNormalizeStorageName(W("x.sar>inner.sar")), local), nullptr);
    EXPECT_EQ(Asked(module), 0);
}

TEST_F(SusieArchiveFixture, AModuleInUseStaysRegisteredUntilItsArchivesGo)
{
    void *module = Register("susie_archive");
    Make("x.sar", ThreeMembers);
    const std::u16string inUse = streamtest::Text(NYXCannotReleasePlugin);
    {
        std::unique_ptr<tVEXBinaryStream> member(NYXOpenStorageStream(W("x.sar>a.txt"), NYX_BS_READ));
        // The cached archive holds the use. A refused retirement changes nothing, so the
        // unregistering after it meets the same error.
        EXPECT_EQ(ErrorOf([&] { NYXRetireSusieArchivePlugin(module); }), inUse);
        EXPECT_EQ(ErrorOf([&] { NYXUnregisterSusieArchivePlugin(module); }), inUse);
        NYXClearArchiveCache();
        // members are extracted whole: the stream holds no archive
    }
    NYXRetireSusieArchivePlugin(module);
    // retired: it reads no new archive (the file goes to QB8, which refuses it)
    EXPECT_NE(ErrorOf([&] { NYXGetCachedArchive(W("x.sar"))->Release(); }), u"(nothing raised)");
    NYXRestoreSusieArchivePlugin(module);
    // Restoring makes the module available for new archives again, and this listing caches one,
    // which is why unregistering is refused next.
    EXPECT_EQ(Names("x.sar").size(), 3u);
    EXPECT_EQ(ErrorOf([&] { NYXUnregisterSusieArchivePlugin(module); }), inUse);
    NYXClearArchiveCache();
    Unregister(module);
    EXPECT_EQ(ErrorOf([&] { NYXRetireSusieArchivePlugin(module); }),
              std::u16string(NYXFormatMessage(NYXNotLoadedPlugin, NYXSusieModuleName(module)).c_str()));
}

TEST_F(SusieArchiveFixture, RegistrationRefusesWrongModulesAndSecondRegistrations)
{
    void *module = Register("susie_archive");
    const std::u16string twice = ErrorOf([&] { NYXRegisterSusieArchivePlugin(module); });
    // A prefix test: rfind from position 0 matches at the very start or not at all, so the rest of
    // the message is left open.
    EXPECT_EQ(twice.rfind(u"内部エラーが発生しました", 0), 0u) << N(ttstr(twice.c_str()));
    const std::u16string notSusie = streamtest::Text(NYXNotSusiePlugin);
    for (const char *wrong : {"susie_archive_nolisting", "susie_picture"})
    {
        SCOPED_TRACE(wrong);
        // Opened without the fixture's Register, so TearDown does not try to unregister it. The
        // "not loaded" error below shows that a refused registration leaves no entry behind.
        void *other = Open(wrong);
        EXPECT_EQ(ErrorOf([&] { NYXRegisterSusieArchivePlugin(other); }), notSusie);
        EXPECT_EQ(ErrorOf([&] { NYXUnregisterSusieArchivePlugin(other); }),
                  std::u16string(NYXFormatMessage(NYXNotLoadedPlugin, NYXSusieModuleName(other)).c_str()));
    }
}

} // namespace
