// CPU detection: the probe over a scripted CPUID, the processor lines, the combination of several
// processors and the overrides, and the real processors (pinned, under taskset, against /proc/cpuinfo).
#include "NYXCPU.h"
#include "StartupTestSupport.h"
#include "VEXError.h"

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

// A scripted processor: the registers of each leaf (missing leaves read as zeros).
struct tFakeCPU
{
    // The four values of a leaf are EAX, EBX, ECX and EDX in this order.
    std::map<vex_uint32, std::array<vex_uint32, 4>> Leaves;
};
// FakeCPUID has no parameter for the processor, so Probe hands it over here. The pointer may refer
// to a temporary that is gone after the statement, so FakeCPUID must run only inside Probe.
const tFakeCPU *CurrentFake = nullptr;

void FakeCPUID(vex_uint32 leaf, vex_uint32 regs[4])
{
    auto it = CurrentFake->Leaves.find(leaf);
    for (int i = 0; i < 4; i++)
        regs[i] = it == CurrentFake->Leaves.end() ? 0 : it->second[i];
}

// Packs four characters in memory order, as CPUID returns its strings: on a little-endian machine
// "Genu" becomes 0x756E6547. The argument must have four readable bytes.
vex_uint32 Chars(const char *four)
{
    vex_uint32 v;
    std::memcpy(&v, four, 4);
    return v;
}

// Leaf 0 of a vendor string of 12 characters: EBX, EDX, ECX.
std::array<vex_uint32, 4> VendorLeaf(const char *v) { return {1, Chars(v), Chars(v + 8), Chars(v + 4)}; }

// Feature bits of EDX in leaf 1.
constexpr vex_uint32 EdxMMX = 1u << 23, EdxCMOV = 1u << 15, EdxSSE = 1u << 25, EdxSSE2 = 1u << 26, EdxTSC = 1u << 4;

tFakeCPU ModernIntel()
{
    tFakeCPU c;
    c.Leaves[0] = VendorLeaf("GenuineIntel");
    // Bits 8 to 11 of EAX are the family: 0x000906EA gives 6, the low digit of the flags the tests
    // expect.
    c.Leaves[1] = {0x000906EA, 0x00100800, 0, EdxMMX | EdxCMOV | EdxSSE | EdxSSE2 | EdxTSC};
    // EAX of this leaf names the highest extended leaf. It must reach 0x80000004 for the brand
    // string to be available.
    c.Leaves[0x80000000] = {0x80000008, 0, 0, 0};
    // Three leaves of 16 bytes make 48, plus the terminator; the bytes after the text are zeros.
    const char brand[49] = "Fake CPU @ 1.00GHz";
    for (vex_uint32 i = 0; i < 3; i++)
    {
        std::array<vex_uint32, 4> r;
        // The first leaf gets "Fake CPU @ 1.00G", the second "Hz" and zeros, the third zeros
        // alone.
        std::memcpy(r.data(), brand + 16 * i, 16);
        c.Leaves[0x80000002 + i] = r;
    }
    return c;
}

tFakeCPU OldAMD() // MMX and the 3DNow! sets, no SSE, no brand string
{
    tFakeCPU c;
    c.Leaves[0] = VendorLeaf("AuthenticAMD");
    c.Leaves[1] = {0x00000580, 0, 0, EdxMMX | EdxTSC};
    // The highest extended leaf is below 0x80000002, so there is no brand to read.
    c.Leaves[0x80000000] = {0x80000001, 0, 0, 0};
    // From the left: 3DNow!, its extension, the MMX extension and CMOV. Leaf 1 above has neither
    // CMOV nor SSE, so the CMOV and EMMX flags expected of this processor can come only from here.
    c.Leaves[0x80000001] = {0, 0, 0, (1u << 31) | (1u << 30) | (1u << 22) | (1u << 15)};
    return c;
}

tNYXCPUProbeRecord Probe(const tFakeCPU &cpu)
{
    CurrentFake = &cpu;
    tNYXCPUProbeRecord r;
    NYXProbeCPUFeatures(r, FakeCPUID);
    return r;
}

TEST(CPUProbe, FeaturesFromTheLeaves)
{
    tNYXCPUProbeRecord intel = Probe(ModernIntel());
    // 0x6 is the family and 0x10 the vendor code. FPU is expected although the script does not set
    // its bit, and EMMX because SSE includes those instructions.
    EXPECT_EQ(intel.Flags, 0x6u | 0x10u | NYX_CPU_HAS_FPU | NYX_CPU_HAS_MMX | NYX_CPU_HAS_CMOV | NYX_CPU_HAS_SSE |
                               NYX_CPU_HAS_EMMX | NYX_CPU_HAS_SSE2 | NYX_CPU_HAS_TSC);
    EXPECT_STREQ(intel.Vendor, "GenuineIntel");
    EXPECT_STREQ(intel.Brand, "Fake CPU @ 1.00GHz");

    tNYXCPUProbeRecord amd = Probe(OldAMD());
    EXPECT_EQ(amd.Flags, 0x5u | 0x20u | NYX_CPU_HAS_FPU | NYX_CPU_HAS_MMX | NYX_CPU_HAS_3DN | NYX_CPU_HAS_E3DN |
                             NYX_CPU_HAS_EMMX | NYX_CPU_HAS_CMOV | NYX_CPU_HAS_TSC);
    EXPECT_STREQ(amd.Brand, "");

    tFakeCPU family4 = ModernIntel();
    // 0x480 is family 4. EDX still lists MMX, SSE and the rest, yet none of them may show up in
    // the flags.
    family4.Leaves[1][0] = 0x00000480;
    EXPECT_EQ(Probe(family4).Flags, 0x4u | 0x10u | NYX_CPU_HAS_FPU); // no feature bits
}

TEST(CPUProbe, VendorCodes)
{
    struct Case
    {
        const char *vendor;
        vex_uint32 code;
        const char *name;
    } cases[] = {
        {"GenuineIntel", 0x10, "  Intel"}, {"AuthenticAMD", 0x20, "  AMD"},     {"AMDisbetter!", 0x00, "  Unknown"},
        {"CentaurHauls", 0x30, "  IDT"},   {"CyrixInstead", 0x40, "  Cyrix"},   {"NexGenDriven", 0x50, "  NexGen"},
        {"RiseRiseRise", 0x60, "  Rise"},  {"UMC UMC UMC ", 0x70, "  UMC"},     {"GenuineTMx86", 0x80, "  Transmeta"},
        {"HygonGenuine", 0x00, "  Unknown"},
    };
    // Describing a processor also writes its line to the log; the capture takes those lines.
    tStartupLogCapture log;
    for (const Case &c : cases)
    {
        tFakeCPU cpu = ModernIntel();
        // Only the vendor is replaced. The family stays 6, since NYXDescribeProcessor throws for a
        // family of 4 or less.
        cpu.Leaves[0] = VendorLeaf(c.vendor);
        tNYXCPUProbeRecord r = Probe(cpu);
        // The mask leaves the vendor code alone, without the family and the feature bits that all
        // these processors share.
        EXPECT_EQ(r.Flags & NYX_CPU_VENDOR_MASK, c.code) << c.vendor;
        std::string line = U8(NYXDescribeProcessor(0, r));
        EXPECT_NE(line.find(std::string(c.name) + "(" + c.vendor + ")"), std::string::npos) << line;
    }
}

TEST(CPUProbe, FeatureTextAndProcessorLine)
{
    EXPECT_EQ(U8(NYXDescribeCPUFeatures(NYX_CPU_HAS_FPU | NYX_CPU_HAS_MMX | NYX_CPU_HAS_TSC)),
              "  FPU:yes  MMX:yes  3DN:no  SSE:no  CMOVcc:no  E3DN:no  EMMX:no  SSE2:no  TSC:yes");
    tStartupLogCapture log;
    std::string line = U8(NYXDescribeProcessor(3, Probe(ModernIntel())));
    EXPECT_EQ(line, "(info) CPU #3 :   FPU:yes  MMX:yes  3DN:no  SSE:yes  CMOVcc:yes  E3DN:no  EMMX:yes  SSE2:yes  "
                    "TSC:yes  Intel(GenuineIntel) [Fake CPU @ 1.00GHz]  CPUID(1)/EAX=000906EA CPUID(1)/EBX=00100800");
    // The line returned is also the one logged, and it is logged once.
    EXPECT_EQ(log.Lines, std::vector<std::string>{line});
    // Without a brand string the vendor is followed by the signature at once.
    std::string amd = U8(NYXDescribeProcessor(0, Probe(OldAMD())));
    EXPECT_NE(amd.find("  AMD(AuthenticAMD)  CPUID(1)/EAX=00000580 CPUID(1)/EBX=00000000"), std::string::npos) << amd;
}

// Returns the message of an eVEX thrown by f. Without one it returns a text that no expected
// message equals, so a missing error fails the comparison; other exceptions pass through.
std::string ErrorOf(const std::function<void()> &f)
{
    try
    {
        f();
    }
    catch (const eVEX &e)
    {
        return U8(e.GetMessage());
    }
    return "(no error)";
}

TEST(CPUProbe, FamilyFourOrLessIsRejected)
{
    tStartupLogCapture log;
    // Families 0 and 4: bits 8 to 11 of 0x480 hold 4.
    for (vex_uint32 eax : {0x00000000u, 0x00000480u})
    {
        tFakeCPU cpu = ModernIntel();
        cpu.Leaves[1][0] = eax;
        tNYXCPUProbeRecord r = Probe(cpu);
        // The probe accepts such a processor; the refusal comes only when it is described.
        std::string error = ErrorOf([&] { NYXDescribeProcessor(1, r); });
        // The message ends with the processor's own line, which must therefore be logged before
        // the exception is thrown.
        EXPECT_EQ(error, "CPU check failure: CPU family 4 or lesser is not supported\r\n" + log.Lines.back());
    }
}

// Detection over scripted processors: cpu number -> its scripted processor.
vex_uint32 Detect(const std::vector<tFakeCPU> &cpus, tNYXOptionList &options)
{
    // Processors get the odd numbers 1, 3, 5 and so on, so that a position in the list taken for a
    // processor number would show in the log.
    std::vector<int> numbers;
    for (size_t i = 0; i < cpus.size(); i++)
        numbers.push_back(static_cast<int>(i) * 2 + 1);
    return NYXDetectCPUFeatures(numbers,
                                [&](int cpu, tNYXCPUProbeRecord &r) {
                                    // Halving undoes the numbering: 1 / 2 is 0 and 3 / 2 is 1.
                                    r = Probe(cpus[static_cast<size_t>(cpu / 2)]);
                                    return true;
                                },
                                options);
}

TEST(CPUDetection, CommonFeaturesAndOverrides)
{
    tFakeCPU intel = ModernIntel(), amd = OldAMD();
    const vex_uint32 intelWord = Probe(intel).Flags;
    struct Case
    {
        const char *what;
        std::vector<tFakeCPU> cpus;
        // As the cases show, "force" sets a feature's bit, "no" clears it and "yes" leaves it as
        // detected. The values are case-sensitive, and clearing SSE does not clear SSE2.
        std::vector<std::pair<const char16_t *, const char16_t *>> options;
        // For the mixed pair, the features are those both processors have, but the low bits are
        // not combined that way: 0x25 is the vendor and family of the AMD one, listed first, while
        // 5 & 6 would give family 4.
        vex_uint32 expected;
    } cases[] = {
        {"one processor", {intel}, {}, intelWord},
        {"only one has 3DNow!", {amd, intel},
         {}, 0x25u | NYX_CPU_HAS_FPU | NYX_CPU_HAS_MMX | NYX_CPU_HAS_CMOV | NYX_CPU_HAS_EMMX | NYX_CPU_HAS_TSC},
        {"force SSE", {amd}, {{u"-cpusse", u"force"}}, Probe(amd).Flags | NYX_CPU_HAS_SSE},
        {"no MMX", {intel}, {{u"-cpummx", u"no"}}, intelWord & ~NYX_CPU_HAS_MMX},
        {"No is no value", {intel}, {{u"-cpummx", u"No"}}, intelWord},
        {"yes changes nothing", {amd}, {{u"-cpusse", u"yes"}}, Probe(amd).Flags},
        {"no SSE keeps SSE2", {intel}, {{u"-cpusse", u"no"}}, intelWord & ~NYX_CPU_HAS_SSE},
        {"every override", {intel},
         {{u"-cpu3dn", u"force"}, {u"-cpue3dn", u"force"}, {u"-cpucmov", u"no"}, {u"-cpuemmx", u"no"},
          {u"-cpusse2", u"no"}},
         (intelWord | NYX_CPU_HAS_3DN | NYX_CPU_HAS_E3DN) & ~(NYX_CPU_HAS_CMOV | NYX_CPU_HAS_EMMX | NYX_CPU_HAS_SSE2)},
    };
    for (const Case &c : cases)
    {
        tStartupLogCapture log;
        tNYXOptionList options;
        for (auto &[name, value] : c.options)
            options.Set(name, ttstr(value));
        EXPECT_EQ(Detect(c.cpus, options), c.expected) << c.what;
        // One line for each processor and the summary after them.
        ASSERT_EQ(log.Lines.size(), c.cpus.size() + 1) << c.what;
        // rfind with position 0 tests only the start of the line.
        EXPECT_EQ(log.Lines[0].rfind("(info) CPU #1 : ", 0), 0u);
        // The summary is logged after the overrides are applied, so it shows the forced and
        // removed features as well.
        EXPECT_EQ(log.Lines.back(), "(info) finally detected CPU features : " + U8(NYXDescribeCPUFeatures(c.expected)));
    }
}

TEST(CPUDetection, Failures)
{
    tStartupLogCapture log;
    tNYXOptionList options;
    // A check that fails without giving a pin error leaves only the bare message.
    EXPECT_EQ(ErrorOf([&] {
                  NYXDetectCPUFeatures({0}, [](int, tNYXCPUProbeRecord &) { return false; }, options);
              }),
              "CPU check failure");

    tFakeCPU noFeatures = ModernIntel();
    log.Lines.clear();
    std::string error = ErrorOf([&] {
        NYXDetectCPUFeatures({0, 1},
                             [&](int, tNYXCPUProbeRecord &r) {
                                 r = Probe(noFeatures);
                                 // Cleared after the probe, which by itself reports at least the
                                 // FPU.
                                 r.Flags = 0; // a processor without FPU and vendor
                                 return true;
                             },
                             options);
    });
    ASSERT_EQ(log.Lines.size(), 2u);
    // Both processors are logged before detection gives up, and the message repeats each line with
    // a line break after it.
    EXPECT_EQ(error, "CPU check failure: Not supported CPU\r\n" + log.Lines[0] + "\r\n" + log.Lines[1] + "\r\n");
}

// A check that could not pin itself: the processor it ran on stands for all of them, and the log says
// why; one the processor itself refused ends detection with the reason.
TEST(CPUDetection, ACheckThatCannotPinItself)
{
    tFakeCPU intel = ModernIntel(), amd = OldAMD();
    int checks = 0;
    // Makes a check that reports the given pin error and result. Processor 0 is the Intel one and
    // all others are AMD, so the flags show which were probed. The checks refer to local variables
    // and must not outlive this test.
    auto check = [&](int error, bool succeeded) {
        return [&checks, &intel, &amd, error, succeeded](int cpu, tNYXCPUProbeRecord &r) {
            checks++;
            r = Probe(cpu == 0 ? intel : amd);
            r.PinError = error;
            // Differs from every number asked for, so the log shows whether the processor the
            // check ran on is named, or the one requested.
            r.RanOn = 6;
            return succeeded;
        };
    };
    tStartupLogCapture log;
    tNYXOptionList options;
    // Plain Intel flags: had processors 1 and 2 been combined in, SSE and SSE2 would be missing.
    EXPECT_EQ(NYXDetectCPUFeatures({0, 1, 2}, check(EPERM, true), options), Probe(intel).Flags);
    EXPECT_EQ(checks, 1);
    ASSERT_EQ(log.Lines.size(), 3u);
    EXPECT_EQ(log.Lines[0], "(info) CPU check: the system refuses to pin a thread to processor 0 (" +
                                std::string(std::strerror(EPERM)) + "); checking the processor the check runs on");
    EXPECT_EQ(log.Lines[1].rfind("(info) CPU #6 : ", 0), 0u) << log.Lines[1];

    // With the same kind of pin error but a failed check, detection throws instead of carrying on.
    EXPECT_EQ(ErrorOf([&] { NYXDetectCPUFeatures({3}, check(EINVAL, false), options); }),
              "CPU check failure: the check cannot run on processor 3 (" + std::string(std::strerror(EINVAL)) + ")");
}

// --- The real processors ------------------------------------------------------------------------------

// The flags every processor of /proc/cpuinfo lists.
std::set<std::string> CpuinfoFlags()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::set<std::string> common;
    bool first = true;
    while (std::getline(in, line))
    {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::set<std::string> these;
        for (std::string w; words >> w;)
            these.insert(w);
        // The first processor's flags start the set and later ones only remove from it; starting
        // with an empty set would leave it empty.
        if (first)
            common = these;
        else
            std::erase_if(common, [&](const std::string &w) { return !these.count(w); });
        first = false;
    }
    // Empty when the file cannot be read or has no "flags" lines, which the caller asserts
    // against.
    return common;
}

TEST(CPUDetection, RealProcessorsHaveTheFeaturesOfProcCpuinfo)
{
    std::set<std::string> flags = CpuinfoFlags();
    ASSERT_FALSE(flags.empty());
    auto has = [&](const char *f) { return flags.count(f) != 0; };
    // EMMX is expected with either flag, since SSE brings those instructions and older AMD
    // processors list them as mmxext.
    struct Row
    {
        vex_uint32 bit;
        bool expected;
    } rows[] = {
        {NYX_CPU_HAS_FPU, has("fpu")},         {NYX_CPU_HAS_MMX, has("mmx")},
        {NYX_CPU_HAS_3DN, has("3dnow")},       {NYX_CPU_HAS_SSE, has("sse")},
        {NYX_CPU_HAS_CMOV, has("cmov")},       {NYX_CPU_HAS_E3DN, has("3dnowext")},
        {NYX_CPU_HAS_EMMX, has("sse") || has("mmxext")}, {NYX_CPU_HAS_SSE2, has("sse2")},
        {NYX_CPU_HAS_TSC, has("tsc")},
    };
    // Each processor is compared with the flags common to all, so the test presumes that the
    // processors agree on these features.
    for (int cpu : NYXGetAffinityProcessors())
    {
        tNYXCPUProbeRecord r;
        ASSERT_TRUE(NYXCheckCPUOnProcessor(cpu, r)) << cpu;
        for (const Row &row : rows)
            EXPECT_EQ((r.Flags & row.bit) != 0, row.expected) << "cpu " << cpu << " " << U8(NYXDescribeCPUFeatures(row.bit));
    }
    vex_uint32 word = NYXGetCPUType();
    // A second call must give the same word.
    EXPECT_EQ(NYXGetCPUType(), word);
    EXPECT_EQ(NYXReadTimeStampCounter() != 0, has("tsc"));
    // The flag is read only after this call, which brings it up to date.
    NYXUpdateImageLibraryMMXFlag();
    EXPECT_EQ(NYXImageLibraryMMXEnabled, has("mmx"));
}

TEST(CPUDetection, ProbingAnAbsentProcessorFails)
{
    // 1 << 16 is processor 65536, a number the test machine is presumed not to have.
    tNYXCPUProbeRecord r;
    EXPECT_FALSE(NYXCheckCPUOnProcessor(1 << 16, r));
}

// Run by RestrictedProcessSetUnderTaskset in a child process.
TEST(CPUDetectionProbe, DISABLED_Detect)
{
    tStartupLogCapture log;
    tNYXOptionList options;
    NYXDetectCPUFeatures(NYXGetAffinityProcessors(), NYXCheckCPUOnProcessor, options);
    // The prefix lets the parent process tell these lines from the output of the test framework.
    for (const std::string &l : log.Lines)
        std::printf("log: %s\n", l.c_str());
}

TEST(CPUDetection, RestrictedProcessSetUnderTaskset)
{
    std::vector<int> cpus = NYXGetAffinityProcessors();
    if (cpus.size() < 2 || system("taskset -V >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs two processors and taskset";
    // With processors 0 to 3 this picks 1 and 3, leaving out the first; with only two it picks
    // both. So a is always the lower of the pair in the list.
    int a = cpus[cpus.size() > 2 ? 1 : 0], b = cpus.back();
    // The higher number is given first on purpose: the result expected below is a, then b, so the
    // order must not come from the command line.
    std::string cmd = "taskset -c " + std::to_string(b) + "," + std::to_string(a) + " '" + NYXGetExecutablePath() +
                      "' --gtest_filter=CPUDetectionProbe.DISABLED_Detect --gtest_also_run_disabled_tests 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::vector<std::string> cpuLines;
    char buf[1024];
    // 17 is the length of the prefix, and the number runs up to the next space. The summary line
    // does not start this way and is left out.
    while (fgets(buf, sizeof buf, p))
        if (std::strncmp(buf, "log: (info) CPU #", 17) == 0)
            cpuLines.push_back(std::string(buf + 17, std::strcspn(buf + 17, " ")));
    pclose(p);
    EXPECT_EQ(cpuLines, (std::vector<std::string>{std::to_string(a), std::to_string(b)}));
}

} // namespace
