// Processor faults in a child process: the exit status, the report on standard error and the binary
// record in the given folder. (The whole run of a game that faults is tests/base/fault_game.sh.)
#include "NYXHardwareException.h"
#include "NYXThread.h"
#include "StartupTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace R = NYXHardwareExceptionRecord;

namespace {

// The faults are the processor's own: the sanitizers must not see them first.
// Both operands are read and the quotient stored through volatiles, so that no compiler drops the
// division whose result the caller does not use, or turns a division of 1 into compares.
__attribute__((noinline, no_sanitize("address", "undefined"))) int Divide(int a, int b)
{
    volatile int dividend = a, divisor = b;
    volatile int quotient = dividend / divisor;
    return quotient;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("address", "undefined"))) int Descend(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    return Descend(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

__attribute__((noinline, no_sanitize("address", "undefined"))) int ReadNull()
{
    int *volatile p = nullptr;
    return *p;
}

class tFaultingThread : public tNYXThread
{
public:
    tFaultingThread() : tNYXThread(true) { Resume(); }
    ~tFaultingThread() override { WaitFor(); }

protected:
    void Execute() override { Result = ReadNull(); }

private:
    int Result = 0;
};

std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint64_t Field(const std::string &record, std::size_t at, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(record[at + i]);
    return v;
}

struct tFaultCase
{
    const char *Name;
    void (*Fault)();
    int Signal;
    int Kind;
    const char *Line; // the report's line naming the fault
};

const tFaultCase Cases[] = {
    {"division", [] { Divide(1, 0); }, SIGFPE, 3, "Exception : Divide By Zero  at  RIP = 0x[0-9A-F]{16}"},
    {"overflow", [] { Descend(0); }, SIGSEGV, 14, "Exception : Stack Overflow  at  RIP"},
    {"worker", [] { tFaultingThread thread; }, SIGSEGV, 11,
     "Exception : Access Violation\\(read access to 0x0000000000000000\\)"},
};

} // namespace

using HardwareExceptionDeathTest = ::testing::TestWithParam<tFaultCase>;

TEST_P(HardwareExceptionDeathTest, ReportsTheFaultAndEndsWithTheSignalsStatus)
{
    // the child is forked, so it writes into this test's folder
    GTEST_FLAG_SET(death_test_style, "fast");
    const tFaultCase &c = GetParam();
    tStartupTempFolder folder;
    const std::string data = folder / "data";
    EXPECT_EXIT(
        {
            NYXInstallHardwareExceptionHandlers(data);
            c.Fault();
        },
        ::testing::ExitedWithCode(128 + c.Signal),
        std::string(c.Line) + "(.|\n)*Codes at RIP : 0x(.|\n)*Call Trace :");

    const std::string record = ReadAll(data + "/hwexcept.log");
    ASSERT_EQ(record.size(), R::Size) << "one record";
    EXPECT_EQ(record.substr(0, 16), std::string(16, '-'));
    EXPECT_EQ(record.substr(16, 20), "THIS IS A HARDWARE E");
    EXPECT_EQ(Field(record, R::Kind, 4), static_cast<std::uint64_t>(c.Kind));
    EXPECT_EQ(Field(record, R::Registers, 4), 0x2Fu);
    // the saved RIP and RSP are those of the register block, and the code at RIP was read
    EXPECT_EQ(Field(record, R::Rip, 8), Field(record, R::Registers + 8 + 16 * 8, 8));
    EXPECT_EQ(Field(record, R::Rsp, 8), Field(record, R::Registers + 8 + 7 * 8, 8));
    EXPECT_GT(Field(record, R::CodeCount, 4), 0u);
    // an overflowed stack's pointer lies below its readable end: no values can be read there
    if (c.Kind != 14)
    {
        EXPECT_GT(Field(record, R::StackCount, 4), 0u);
    }
    EXPECT_LE(Field(record, R::StackCount, 4), 80u);
    EXPECT_LE(Field(record, R::CallCount, 4), 32u);
    struct stat st{};
    ASSERT_EQ(stat((data + "/hwexcept.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

INSTANTIATE_TEST_SUITE_P(Faults, HardwareExceptionDeathTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<tFaultCase> &info) { return std::string(info.param.Name); });
