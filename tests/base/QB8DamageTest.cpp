// Damaged QB8 archives: every fault gives its named error, never a read past a buffer or a hang.
// Each case runs in a child process with a time limit, so a loop shows up as a failure.
#include "QB8TestSupport.h"

#include "NYXMessages.h"
#include "VEXMessage.h"
#include "VEXGccWarnings.h"

#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qb8test;

namespace {

// The message that action raises, run in a child; "(hung)" when it takes longer than the limit.
std::u16string ErrorInChild(const std::function<void()> &action, int limitMs = 20000)
{
    int fds[2];
    if (pipe(fds) != 0)
        return u"(no pipe)";
    pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        std::u16string text = ErrorOf(action);
        // The child sends raw UTF-16 code units with no terminator or length in front; the closing
        // of the pipe when it exits marks the end of the text.
        ssize_t ignored = write(fds[1], text.data(), text.size() * sizeof(char16_t));
        (void)ignored;
        // _exit leaves without running static destructors or exit handlers and without flushing
        // the stdio buffers copied by fork. A plain exit could repeat output of the parent and let
        // the child run test framework cleanup.
        _exit(0);
    }
    // The parent has to give up its own copy of the write end. While it stayed open, read would
    // never report the end of the pipe, and each case would run into the time limit and be called
    // hung.
    close(fds[1]);
    std::u16string text;
    pollfd p{fds[0], POLLIN, 0};
    for (;;)
    {
        // The limit counts for each wait, not for the whole run: it starts afresh after every
        // piece of text that arrives. A result of 0 means the time ran out, and a failing poll is
        // treated the same way.
        if (poll(&p, 1, limitMs) <= 0)
        {
            kill(child, SIGKILL);
            text = u"(hung)";
            break;
        }
        char16_t buffer[256];
        ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n) / sizeof(char16_t));
    }
    close(fds[0]);
    int status = 0;
    // This also collects a child killed above, so no zombie process stays behind while the many
    // rows run one after another.
    waitpid(child, &status, 0);
    // A child that crashes closes the pipe just as a finished one does, and would otherwise look
    // like a short or empty message. The hung case is left out of the check because SIGKILL keeps
    // WIFEXITED from being true.
    if (text != u"(hung)" && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        return u"(child died)";
    return text;
}

// The two segments add up to the text's length, 6 + 10 = 16 characters, so this member is
// consistent by itself and a row built on it fails only through the damage it adds.
const char *const One = R"({"name": "m", "text": "0123456789abcdef", "segments": [[6, "zlib"], [10, "raw"]]})";

struct tDamage
{
    const char *What;
    std::string Keys; // the description's keys besides "out"
    const tVEXMessageHolder &Error;
};

std::string Members(const std::string &member) { return "\"members\": [" + member + "]"; }

TEST_F(QB8Fixture, DamagedArchivesRaiseTheirNamedErrors)
{
    const std::string one = Members(One);
    const std::string two = std::string("\"members\": [") + One + ", " + One + "]";
    // Some numbers sit just below a power of two: 18446744073709551600 is 2^64 - 16 and
    // 18446744073709551610 is 2^64 - 6, so adding a small amount wraps past zero. The flags value
    // 135 is 7 with the bit 0x80 set, and 4294967296 is 2^32, which becomes 0 if it is cut to 32
    // bits.
    const tDamage rows[] = {
        {"index encoding 2", one + R"(, "parts": [{"members": [0], "flags": 2}])", NYXReadError},
        {"index encoding 7 in a continued part", one + R"(, "parts": [{"members": [0], "flags": 135}])", NYXReadError},
        {"zlib index one byte too long", one + R"(, "parts": [{"members": [0], "zlib": true, "usize_delta": 1}])",
         NYXUncompressionFailed},
        {"zlib index stated 2^32 - 1 long", one + R"(, "parts": [{"members": [0], "zlib": true, "usize_delta": 4294967000}])",
         NYXUncompressionFailed},
        {"corrupt zlib index", one + R"(, "parts": [{"members": [0], "zlib": true, "corrupt": true}])",
         NYXUncompressionFailed},
        {"truncated index", one + R"(, "truncate": 90)", NYXReadError},
        {"raw index size 2^32", one + R"(, "parts": [{"members": [0], "size_override": 4294967296}])", NYXReadError},
        {"raw index past the file", one + R"(, "parts": [{"members": [0], "size_override": 100000}])", NYXReadError},
        {"zlib index stored size 2^32", one + R"(, "parts": [{"members": [0], "zlib": true, "size_override": 4294967296}])",
         NYXReadError},
        {"index chain loops", two + R"(, "parts": [{"members": [0]}, {"members": [1], "next_part": 0}])",
         NYXReadError},
        {"first offset wraps", one + R"(, "first_offset": 18446744073709551600)", NYXReadError},
        {"first offset past the file", one + R"(, "first_offset": 4096)", NYXReadError},
        {"chunk body past its area", one + R"(, "parts": [{"members": [0], "data_hex": "46696c6564000000000000000102"}])",
         NYXReadError},
        {"chunk size 2^32", one + R"(, "parts": [{"members": [0], "data_hex": "46696c650000000001000000"}])", NYXReadError},
        {"a piece of a chunk header after the last chunk", one + R"(, "parts": [{"members": [0], "data_hex": "4a756e6b0000000000000000ffff"}])",
         NYXReadError},
        {"no info", Members(R"({"name": "m", "omit": ["info"]})"), NYXReadError},
        {"no segm", Members(R"({"name": "m", "omit": ["segm"]})"), NYXReadError},
        {"no adlr", Members(R"({"name": "m", "omit": ["adlr"]})"), NYXReadError},
        {"no segment", Members(R"({"name": "m", "segm_override": []})"), NYXReadError},
        {"name longer than its info body", Members(R"({"name": "m", "name_units": 40})"), NYXReadError},
        {"segment sizes short of the member size", Members(R"({"name": "m", "text": "abc", "info_size": 4})"),
         NYXReadError},
        {"stored segment whose stored size differs", Members(R"({"name": "m", "text": "abc", "segm_override": [[0, 0, 3, 4]]})"),
         NYXReadError},
        {"segment past the end of the file", Members(R"({"name": "m", "text": "abc", "segm_override": [[0, 100000, 3, 3]]})"),
         NYXReadError},
        {"segment start that wraps", Members(R"({"name": "m", "text": "abc", "segm_override": [[0, 18446744073709551610, 3, 3]]})"),
         NYXReadError},
        {"compressed segment of 2^32 bytes", Members(R"({"name": "m", "info_size": 4294967296, "segm_override": [[1, 19, 4294967296, 8]]})"),
         NYXReadError},
        {"segment encoding 2", Members(R"({"name": "m", "text": "abc", "segm_override": [[2, 19, 3, 3]]})"), NYXReadError},
        {"corrupt zlib segment", Members(R"({"name": "m", "text": "abcabcabc", "segments": [[9, "zlib"]]})") +
                                     R"(, "patch": [[21, "0000"]])",
         NYXUncompressionFailed},
    };
    std::vector<std::pair<std::string, std::string>> archives;
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (size_t i = 0; i < std::size(rows); i++)
        archives.emplace_back("d" + std::to_string(i) + ".qb8", rows[i].Keys);
    VEX_GCC_IGNORE_END
    BuildMany(archives);
    // The index ties the three lists together: row 3 was built as "d3.qb8" from rows[3].Keys and
    // must raise rows[3].Error. Rows may be added anywhere, as the names are made from the
    // position.
    for (size_t i = 0; i < std::size(rows); i++)
    {
        std::string name = archives[i].first;
        // The child both opens the member and reads it to the end, since some faults show in the
        // index and others only when a segment is read. The parent never opens the damaged
        // archive, so its caches stay free of it.
        EXPECT_EQ(ErrorInChild([&] {
                      std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(W(name + ">m"), NYX_BS_READ));
                      std::string all(static_cast<size_t>(s->GetSize()), '\0');
                      s->ReadExact(all.data(), static_cast<vex_uint>(all.size()));
                  }),
                  std::u16string(rows[i].Error.GetMessage()))
            << rows[i].What;
    }
}

// An archive cut while a game has it open: reading a member whose bytes lay past the cut raises the
// read error naming the archive and the member, stored or compressed.
TEST_F(QB8Fixture, AMemberPastTheCutOfAnArchiveNamesBoth)
{
    std::string hex;
    // The fixed seed gives the same bytes on every run. They are close to random, so zlib cannot
    // shrink 65536 of them below the cut at 32768, and the compressed member loses data just as
    // the stored one does.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 65536; i++)
    {
        seed = seed * 1103515245u + 12345u;
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", (seed >> 16) & 0xFF);
        hex += byte;
    }
    for (const char *kind : {"raw", "zlib"})
    {
        const std::string name = std::string("cut-") + kind + ".qb8";
        Build(name, std::string(R"("members": [{"name": "Dir/Member.bin", "hex": ")") + hex + R"(", "segments": [[65536, ")" +
                        kind + R"("]]}])");
        // The stream has to be opened before the file is cut, so that the index is already read
        // and the failure comes from the member's data. The name is asked for in lower case, and
        // the expected error text carries that form, not "Dir/Member.bin".
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(W(name + ">dir/member.bin"), NYX_BS_READ));
        ASSERT_EQ(truncate(Path(name).c_str(), 32768), 0);
        std::string all(65536, '\0');
        EXPECT_EQ(ErrorOf([&] { s->ReadExact(all.data(), static_cast<vex_uint>(all.size())); }),
                  std::u16string(VEXReadError.GetMessage()) + u" : " + NYXGetPlacedPath(W(name)).c_str() + u">dir/member.bin")
            << kind;
    }
}

} // namespace
