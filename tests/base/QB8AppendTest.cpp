// Archives appended to an executable: an ELF file (the built wyfr) or an "MZ" file, with the mark at
// a 16-aligned position after the image.
#include "QB8TestSupport.h"

#include "NYXMessages.h"

using namespace qb8test;

namespace {

// The tail of each builder description, placed after fields that end in a comma. The one segment
// covers all 7 bytes of "carried".
const std::string Member = R"("members": [{"name": "startup.vex", "text": "carried", "segments": [[7, "zlib"]]}])";

// The message names the normalised storage, so the short name is converted in the same way first.
std::u16string Unbind(const std::string &name)
{
    return std::u16string(NYXFormatMessage(NYXCannotUnbindQB8EXE, NYXNormalizeStorageName(W(name))).c_str());
}

TEST_F(QB8Fixture, AnArchiveAppendedToTheExecutableIsFound)
{
    const std::string exe = std::string(R"("prefix_file": ")") + WYFR_EXECUTABLE + "\", ";
    std::vector<long> bases = BuildMany({{"copy", exe + R"("align": 16, )" + Member},
                                         {"decoyed", exe + R"("align": 16, "decoy": true, )" + Member},
                                         {"unaligned", exe + R"("align": 16, "extra_pad": 1, )" + Member}});
    std::filesystem::copy_file(WYFR_EXECUTABLE, Path("bare"));
    EXPECT_EQ(Read("copy>startup.vex"), "carried");
    EXPECT_EQ(Read("decoyed>startup.vex"), "carried");
    EXPECT_TRUE(NYXIsQB8Archive(W("copy")));
    tNYXArchiveHolder archive(NYXGetCachedArchive(W("decoyed")));
    // The text alone would not show which mark was followed, so the base is compared with the
    // position the builder reported.
    EXPECT_EQ(static_cast<long>(static_cast<tNYXQB8Archive *>(archive.Get())->GetBase()), bases[1]);
    // One byte of extra padding takes the mark off the 16-byte grid. The scan misses it, and the
    // error is the one for bare, which carries no archive.
    EXPECT_EQ(ErrorOf([&] { Read("unaligned>startup.vex"); }), Unbind("unaligned"));
    EXPECT_EQ(ErrorOf([&] { Read("bare>startup.vex"); }), Unbind("bare"));
    EXPECT_FALSE(NYXIsQB8Archive(W("bare")));
}

TEST_F(QB8Fixture, MZFilesAreScannedFrom16)
{
    // The prefix is just "MZ", padded to a multiple of align: 1024 is 0x400, and 262192 is
    // 0x40030, beyond the first 256 KiB. The 8 extra bytes of odd.exe leave the 16-byte grid.
    std::vector<long> bases = BuildMany({{"at400.exe", R"("prefix_hex": "4d5a", "align": 1024, )" + Member},
                                         {"at40030.exe", R"("prefix_hex": "4d5a", "align": 262192, )" + Member},
                                         {"decoy.exe", R"("prefix_hex": "4d5a", "align": 16, "decoy": true, )" + Member},
                                         {"odd.exe", R"("prefix_hex": "4d5a", "align": 16, "extra_pad": 8, )" + Member}});
    EXPECT_EQ(bases[0], 0x400);
    EXPECT_EQ(bases[1], 0x40030);
    for (const char *name : {"at400.exe", "at40030.exe", "decoy.exe"})
    {
        EXPECT_EQ(Read(std::string(name) + ">startup.vex"), "carried") << name;
        tNYXArchiveHolder archive(NYXGetCachedArchive(W(name)));
        // name is a plain pointer; the std::string on the right makes these comparisons go by
        // text, not by address.
        EXPECT_EQ(static_cast<long>(static_cast<tNYXQB8Archive *>(archive.Get())->GetBase()),
                  bases[name == std::string("at400.exe") ? 0 : name == std::string("at40030.exe") ? 1 : 2]);
    }
    EXPECT_EQ(ErrorOf([&] { Read("odd.exe>startup.vex"); }), Unbind("odd.exe"));
}

} // namespace
