/*
 * Finds out which instruction sets the program may use and keeps the answer as one word of flags.
 * For each processor in the affinity mask a thread pins itself there and probes it with CPUID; the
 * records are logged, and only features common to the processors checked are kept. Options can
 * then remove or force single features. Detection runs once, on the first request for the word,
 * and the time stamp reader depends on its result.
 */
#include "NYXCPU.h"

#include "NYXOptions.h"
#include "NYXThread.h"
#include "VEXError.h"

#include <atomic>
#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <x86intrin.h>

// --- The probe ----------------------------------------------------------------------------------------

void NYXCPUID(vex_uint32 leaf, vex_uint32 regs[4])
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Subleaf 0 is given explicitly because some leaves also take ECX as input.
    __cpuid_count(leaf, 0, a, b, c, d);
    // The order is EAX, EBX, ECX, EDX, and the probe's indexes rely on it: r[2] is ECX and r[3] is
    // EDX.
    regs[0] = a;
    regs[1] = b;
    regs[2] = c;
    regs[3] = d;
}

namespace {

// The vendor codes by the last four characters of the vendor string (ECX of leaf 0), and the names
// the processor lines give them.
struct tVendor
{
    vex_uint32 Ecx; // 0: none matches
    vex_uint32 Code;
    const char16_t *Name;
};
// Two rows may share a code, as the AMD ones do; a search by code stops at the first, which has
// the same name.
constexpr tVendor Vendors[] = {
    {0x6C65746E, 0x10, u"  Intel"},     // "ntel"
    {0x444D4163, 0x20, u"  AMD"},       // "cAMD"
    {0x52455454, 0x20, u"  AMD"},       // "TTER"
    {0x736C7561, 0x30, u"  IDT"},       // "auls"
    {0x64616574, 0x40, u"  Cyrix"},     // "tead"
    {0x6E657669, 0x50, u"  NexGen"},    // "iven"
    {0x65736952, 0x60, u"  Rise"},      // "Rise"
    {0x20434D55, 0x70, u"  UMC"},       // "UMC "
    {0x3638784D, 0x80, u"  Transmeta"}, // "Mx86"
};

const char16_t *VendorName(vex_uint32 code)
{
    for (const tVendor &v : Vendors)
        if (v.Code == code)
            return v.Name;
    return u"  Unknown";
}

bool Bit(vex_uint32 value, int bit) { return (value >> bit) & 1; }

} // namespace

// Builds the flag word from the vendor code, the family number and the feature bits. CPUID comes
// in as a function, so the decoding can run on any register values supplied to it.
void NYXProbeCPUFeatures(tNYXCPUProbeRecord &record, tNYXCPUIDFunction cpuid)
{
    // Clears the whole record, PinError and RanOn included, so the caller must set those after the
    // probe.
    record = tNYXCPUProbeRecord();
    vex_uint32 flags = NYX_CPU_HAS_FPU;
    vex_uint32 r[4];

    cpuid(0, r);
    // The vendor string is laid out in the order EBX, EDX, ECX, hence r[1], r[3], r[2].
    std::memcpy(record.Vendor + 0, &r[1], 4);
    std::memcpy(record.Vendor + 4, &r[3], 4);
    std::memcpy(record.Vendor + 8, &r[2], 4);
    for (const tVendor &v : Vendors)
        if (v.Ecx == r[2])
        {
            flags |= v.Code;
            break;
        }

    cpuid(1, r);
    record.Leaf1EAX = r[0];
    record.Leaf1EBX = r[1];
    vex_uint32 leaf1Edx = r[3];
    // Bits 8 to 11 hold the base family: an EAX of 0x000906EA gives 6. The extended family field
    // is not added.
    vex_uint32 family = (r[0] >> 8) & 0xF;
    flags |= family;
    // Family 4 stops here with only vendor, family and FPU flags; NYXDescribeProcessor later
    // rejects it.
    if (family == 4)
    {
        record.Flags = flags;
        return;
    }

    cpuid(0x80000000, r);
    // Leaf 0x80000000 answers the highest extended leaf, which must be checked before the higher
    // ones are read.
    vex_uint32 maxExtended = r[0];
    if (maxExtended >= 0x80000001)
    {
        cpuid(0x80000001, r);
        if (Bit(r[3], 31))
            flags |= NYX_CPU_HAS_3DN;
        if (Bit(r[3], 15))
            flags |= NYX_CPU_HAS_CMOV;
        if (Bit(r[3], 30))
            flags |= NYX_CPU_HAS_E3DN;
        if (Bit(r[3], 22))
            flags |= NYX_CPU_HAS_EMMX;
    }
    if (Bit(leaf1Edx, 23))
        flags |= NYX_CPU_HAS_MMX;
    if (Bit(leaf1Edx, 15))
        flags |= NYX_CPU_HAS_CMOV;
    // SSE also brought the extended MMX integer instructions, so this bit sets both flags, even
    // where the extended leaf reports no EMMX.
    if (Bit(leaf1Edx, 25))
        flags |= NYX_CPU_HAS_SSE | NYX_CPU_HAS_EMMX;
    if (Bit(leaf1Edx, 26))
        flags |= NYX_CPU_HAS_SSE2;
    if (Bit(leaf1Edx, 4))
        flags |= NYX_CPU_HAS_TSC;
    // The brand string takes three leaves of 16 bytes each, 48 in all, and is read only if the
    // last of them exists.
    if (maxExtended >= 0x80000004)
        for (vex_uint32 i = 0; i < 3; i++)
        {
            cpuid(0x80000002 + i, r);
            std::memcpy(record.Brand + 16 * i, r, 16);
        }
    record.Flags = flags;
}

// --- Texts --------------------------------------------------------------------------------------------

ttstr NYXDescribeCPUFeatures(vex_uint32 flags)
{
    ttstr text;
// Expanded once per feature in the list. The empty u"" joins with the plain label literal and
// makes it UTF-16.
#define NYX_CPU_FEATURE_TEXT(name, flag, label, option) \
    text += ttstr(u"" label) + ((flags & (flag)) ? u":yes" : u":no");
    NYX_CPU_FEATURES(NYX_CPU_FEATURE_TEXT)
#undef NYX_CPU_FEATURE_TEXT
    return text;
}

// Besides building the line it logs it, and throws for an unsupported family, so a processor that
// returns from here has passed that check.
ttstr NYXDescribeProcessor(int cpu, const tNYXCPUProbeRecord &record)
{
    // One byte longer than the field and zeroed, because a vendor or brand that fills its field
    // has no terminator.
    char vendor[sizeof record.Vendor + 1] = {};
    char brand[sizeof record.Brand + 1] = {};
    std::memcpy(vendor, record.Vendor, sizeof record.Vendor);
    std::memcpy(brand, record.Brand, sizeof record.Brand);
    ttstr line;
    line.Format(u"(info) CPU #%d : ", cpu);
    line += NYXDescribeCPUFeatures(record.Flags);
    line += VendorName(record.Flags & NYX_CPU_VENDOR_MASK);
    line += ttstr(u"(") + ttstr(vendor) + u")";
    if (brand[0])
        line += ttstr(u" [") + ttstr(brand) + u"]";
    line += ttstr(u"  CPUID(1)/EAX=") + VEXInt32ToHex(record.Leaf1EAX, 8) + u" CPUID(1)/EBX=" +
            VEXInt32ToHex(record.Leaf1EBX, 8);
    NYXStartupLog(line);
    // Checked after logging, so the log shows the rejected processor too. An EAX of 0x00000480
    // gives family 4 and throws, while 0x000906EA gives 6 and passes.
    if (((record.Leaf1EAX >> 8) & 0xF) <= 4)
        VEXThrowError(ttstr(u"CPU check failure: CPU family 4 or lesser is not supported\r\n") + line);
    return line;
}

// --- Processors and pinned checks ---------------------------------------------------------------------

std::vector<int> NYXGetAffinityProcessors()
{
    std::vector<int> cpus;
    // The kernel answers EINVAL when the set is smaller than its own mask, so the size doubles and
    // the call is repeated; other errors end the search.
    for (int count = CPU_SETSIZE;; count *= 2)
    {
        cpu_set_t *set = CPU_ALLOC(count);
        size_t bytes = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0)
        {
            for (int i = 0; i < count; i++)
                if (CPU_ISSET_S(i, bytes, set))
                    cpus.push_back(i);
            CPU_FREE(set);
            break;
        }
        CPU_FREE(set);
        if (errno != EINVAL || count > (1 << 20))
            break;
    }
    // Callers can rely on at least one entry, even when the mask could not be read.
    if (cpus.empty())
        cpus.push_back(0);
    return cpus;
}

namespace {

// Pins the calling thread to one processor (the kernel moves it there before returning): 0, or the
// system's reason it could not.
int PinCallingThread(int cpu)
{
    // Processors count from 0, so a set that contains processor cpu needs cpu + 1 bits.
    size_t bytes = CPU_ALLOC_SIZE(cpu + 1);
    cpu_set_t *set = CPU_ALLOC(cpu + 1);
    if (!set)
        return ENOMEM;
    CPU_ZERO_S(bytes, set);
    CPU_SET_S(cpu, bytes, set);
    int error = pthread_setaffinity_np(pthread_self(), bytes, set);
    CPU_FREE(set);
    return error;
}

// Reasons that concern the pinning, not the processor: a sandbox's filter refuses the call (EPERM, or
// ENOSYS for a call it does not know), a security module denies it.
bool PinningRefused(int error) { return error == EPERM || error == EACCES || error == ENOSYS; }

// A thread that probes the processor it pins itself to.
class tNYXCPUCheckThread : public tNYXThread
{
public:
    tNYXCPUCheckThread(int cpu, tNYXCPUProbeRecord &record) : tNYXThread(true), Cpu(cpu), Record(record) {}
    bool Succeeded = true;

protected:
    void Execute() override
    {
        try
        {
            int error = PinCallingThread(Cpu);
            // Any other reason, such as a processor that has gone offline, means this processor
            // cannot be checked. A refusal still allows a probe wherever the thread happens to
            // run.
            if (error != 0 && !PinningRefused(error))
            {
                Record.PinError = error;
                Succeeded = false;
                return;
            }
            NYXProbeCPUFeatures(Record);
            // Written only now because the probe has just reset the record. Success with a nonzero
            // PinError tells the caller that the result is from an unpinned thread.
            if (error != 0)
            {
                Record.PinError = error;
                Record.RanOn = sched_getcpu();
            }
        }
        catch (...)
        {
            // Nothing may escape the thread. PinError is still 0 in this case, which sets a failed
            // probe apart from a failed pinning.
            Succeeded = false;
        }
    }

private:
    int Cpu;
    tNYXCPUProbeRecord &Record;
};

} // namespace

bool NYXCheckCPUOnProcessor(int cpu, tNYXCPUProbeRecord &record)
{
    try
    {
        tNYXCPUCheckThread thread(cpu, record);
        thread.Resume();
        thread.SetTerminated(true);
        // The thread writes through a reference to the caller's record, so it must be finished
        // before the result is read or the record goes away.
        thread.WaitFor();
        return thread.Succeeded;
    }
    catch (const eVEX &)
    {
        NYXThrowStartupThreadShortage(); // no thread could be made: nothing is known of the processor
    }
}

// --- Detection ----------------------------------------------------------------------------------------

vex_uint32 NYXDetectCPUFeatures(const std::vector<int> &cpus, const tNYXProcessorCheck &check,
                                tNYXOptionList &options)
{
    vex_uint32 word = 0;
    vex_uint32 common = 0;
    ttstr collected;
    bool first = true;
    for (int cpu : cpus)
    {
        tNYXCPUProbeRecord record;
        if (!check(cpu, record))
        {
            // Without a pinning error there is no system reason to quote, so the message stays
            // general.
            if (record.PinError == 0)
                VEXThrowError(u"CPU check failure");
            ttstr text;
            text.Format(u"CPU check failure: the check cannot run on processor %d (", cpu);
            VEXThrowError(text + ttstr(std::strerror(record.PinError)) + u")");
        }
        bool unpinned = record.PinError != 0;
        if (unpinned)
        {
            ttstr line;
            line.Format(u"(info) CPU check: the system refuses to pin a thread to processor %d (", cpu);
            NYXStartupLog(line + ttstr(std::strerror(record.PinError)) +
                          u"); checking the processor the check runs on");
        }
        // An unpinned probe is listed under the processor it really ran on, unless sched_getcpu
        // failed and left a negative number.
        ttstr line = NYXDescribeProcessor(unpinned && record.RanOn >= 0 ? record.RanOn : cpu, record);
        collected += line + u"\r\n";
        if (first)
        {
            word = record.Flags;
            common = record.Flags & NYX_CPU_FEATURE_MASK;
            first = false;
        }
        else
            common &= record.Flags & NYX_CPU_FEATURE_MASK;
        // the others could be probed no better: they would run unpinned as well
        if (unpinned)
            break;
    }
    // Bits outside the feature mask come from the first processor, features from all those
    // checked. If the first has SSE and SSE2 and the second only SSE, SSE2 is dropped, as a thread
    // may be moved between them.
    word = (word & ~NYX_CPU_FEATURE_MASK) | common;

    ttstr value;
// A feature without an option name is skipped, and a value other than no or force changes nothing.
// As this follows the merge, force sets a bit even if no processor reported it.
#define NYX_CPU_FEATURE_OVERRIDE(name, flag, label, option)    \
    if (option && options.GetText(option, value))              \
    {                                                          \
        if (value == u"no")                                    \
            word &= ~(flag);                                   \
        else if (value == u"force")                            \
            word |= (flag);                                    \
    }
    NYX_CPU_FEATURES(NYX_CPU_FEATURE_OVERRIDE)
#undef NYX_CPU_FEATURE_OVERRIDE

    if (word == 0)
        VEXThrowError(ttstr(u"CPU check failure: Not supported CPU\r\n") + collected);
    NYXStartupLog(ttstr(u"(info) finally detected CPU features : ") + NYXDescribeCPUFeatures(word));
    return word;
}

namespace {

// Plain, unlike the word below, so the first detection must not race with another call.
bool DetectionDone = false;
// Read by other threads (the watchdog's clock estimate) once detection has run.
std::atomic<vex_uint32> DetectedWord{0};

} // namespace

bool NYXImageLibraryMMXEnabled = false;

void NYXDetectProcessorFeatures()
{
    if (DetectionDone)
        return;
    // Set before the work, so detection is tried once; if it throws, later calls return at once
    // and the word stays 0.
    DetectionDone = true;
    DetectedWord = NYXDetectCPUFeatures(NYXGetAffinityProcessors(), NYXCheckCPUOnProcessor, NYXGetOptionList());
}

vex_uint32 NYXGetCPUType()
{
    // Detects on demand, so the first caller bears the probing and any exception from it.
    NYXDetectProcessorFeatures();
    return DetectedWord;
}

// Follows the final word, so an option that turns MMX off or forces it also decides this flag.
void NYXUpdateImageLibraryMMXFlag() { NYXImageLibraryMMXEnabled = (NYXGetCPUType() & NYX_CPU_HAS_MMX) != 0; }

vex_uint64 NYXReadTimeStampCounter()
{
    // Does not start detection itself: it answers 0 until the word is stored, and afterwards when
    // the TSC flag is absent.
    return (DetectedWord.load(std::memory_order_relaxed) & NYX_CPU_HAS_TSC) ? __rdtsc() : 0;
}
