// Fault reports from signal handlers. Everything below the handler runs in signal context: fixed
// buffers only, system calls that are safe there, no allocation, no stdio, no locks. Memory of the
// faulting process is never touched directly: every copy goes through process_vm_readv on our own
// process (falling back to /proc/self/mem), which answers how much of a range was readable.
#include "NYXHardwareException.h"

#include "NYXFaultStack.h"
#include "NYXLog.h"
#include "NYXMessages.h"
#include "NYXOptions.h"
#include "VEXCharset.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

namespace R = NYXHardwareExceptionRecord;

namespace {

// The signals the installer hooks. KindOf maps each of them to a kind number, so a signal added
// here without a case there is reported as 21, which has no name in KindName.
const int FaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// ---- What the handler needs, prepared before any fault ---------------------------------------------

char RecordPath[4096];      // the folder + "hwexcept.log"; "" when there is none
char RaisedText[1024];      // the report's first line (UTF-8)
std::uint32_t Version[4];   // the program version for the record header
long LocalOffset = 0;       // seconds east of UTC, for the log lines' time stamps
int SelfMem = -1;           // /proc/self/mem, when process_vm_readv is refused
// Kernel thread id of the thread that owns the report, 0 while there is none. It is set once and
// not reset, because Handler ends in _exit.
std::atomic<pid_t> ReportingThread{0};
tNYXFaultStack *MainFaultStack = nullptr;

// ---- Reading memory that may not be readable -------------------------------------------------------

bool VmReadWorks = true;

// Copies the readable head of [address, address + size): the number of bytes copied.
std::size_t SafeCopy(void *to, std::uintptr_t address, std::size_t size)
{
    if (size == 0)
        return 0;
    // EFAULT means the address itself is unreadable, so the answer is 0 bytes. Any other error
    // means the call is refused for this process. VmReadWorks then goes false, and this and later
    // copies go through SelfMem without trying again.
    if (VmReadWorks) {
        iovec local{to, size};
        iovec remote{reinterpret_cast<void *>(address), size};
        ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno == EFAULT)
            return 0;
        VmReadWorks = false;
    }
    if (SelfMem < 0)
        return 0;
    std::size_t done = 0;
    // pread may return less than asked for, so the loop goes on until the range is full or the
    // first unreadable byte ends it. What was copied so far still counts.
    while (done < size) {
        ssize_t n = pread(SelfMem, static_cast<char *>(to) + done, size - done, static_cast<off_t>(address + done));
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// ---- The process's mappings, read from /proc/self/maps -----------------------------------------------

struct tMapping
{
    std::uintptr_t Start, End;
    // Offset 0 can stand for "no path" because ReadMappings puts the file's text at offset 1.
    // Entries such as [stack], which do not begin with a slash, get 0 too.
    std::uint32_t Path; // offset into MapText of a NUL-terminated path; 0: anonymous
    bool Executable;
};

// Static, since the handler must not allocate. Paths in Mappings point into this text, so it has
// to stay unchanged for as long as the table is used. Text beyond its size and entries beyond the
// table's 16384 are left out.
char MapText[1 << 20];
tMapping Mappings[16384];
std::size_t MappingCount = 0;

// Leaves p on the first character that is not a lower-case hex digit, so the caller can go on from
// the separator. From "7f10-7f20" it returns 0x7f10 with p on the dash.
std::uintptr_t ParseHex(const char *&p)
{
    std::uintptr_t v = 0;
    for (;; p++) {
        char c = *p;
        if (c >= '0' && c <= '9') v = v * 16 + (c - '0');
        else if (c >= 'a' && c <= 'f') v = v * 16 + (c - 'a' + 10);
        else break;
    }
    return v;
}

// Lines are "start-end perms offset dev inode   path"; each line is cut in place into its path.
void ReadMappings()
{
    MappingCount = 0;
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    std::size_t length = 1; // MapText[0] stays the empty path
    MapText[0] = 0;
    // The kernel hands the maps out in pieces, so read is repeated until it gives nothing more or
    // the buffer is full. One byte stays free for the closing NUL.
    while (length < sizeof MapText - 1) {
        ssize_t n = read(fd, MapText + length, sizeof MapText - 1 - length);
        if (n <= 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    close(fd);
    MapText[length] = 0;
    char *p = MapText + 1;
    char *end = MapText + length;
    while (p < end && MappingCount < sizeof Mappings / sizeof Mappings[0]) {
        char *eol = p;
        while (eol < end && *eol != '\n') eol++;
        if (eol == end)
            break; // a cut last line
        *eol = 0;
        const char *q = p;
        tMapping m{};
        m.Start = ParseHex(q);
        if (*q == '-') q++;
        m.End = ParseHex(q);
        while (*q == ' ') q++;
        // q stands on the permissions, as in "r-xp", where the third character is the execute
        // right. The two tests before it keep a short line from being read past its end.
        m.Executable = q[0] && q[1] && q[2] == 'x';
        // Each round skips one field and the blanks after it. After four rounds q is on the path,
        // or on the NUL when the line has none.
        for (int field = 0; field < 4 && *q; field++) { // perms, offset, dev, inode
            while (*q && *q != ' ') q++;
            while (*q == ' ') q++;
        }
        m.Path = *q == '/' ? static_cast<std::uint32_t>(q - MapText) : 0;
        Mappings[MappingCount++] = m;
        p = eol + 1;
    }
}

// Binary search, which relies on the kernel listing mappings in ascending order without overlap.
// End is exclusive: with a mapping 0x1000-0x2000, address 0x1fff is found and 0x2000 is not.
// Returns null for a gap or an empty table.
const tMapping *FindMapping(std::uintptr_t address)
{
    std::size_t lo = 0, hi = MappingCount;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (address < Mappings[mid].Start) hi = mid;
        else if (address >= Mappings[mid].End) lo = mid + 1;
        else return &Mappings[mid];
    }
    return nullptr;
}

// The module holding an address: its path, or null when the address lies in no file's mapping.
const char *ModuleOf(std::uintptr_t address)
{
    const tMapping *m = FindMapping(address);
    return m && m->Path ? MapText + m->Path : nullptr;
}

// Where the module is loaded: the lowest mapping of the same file.
std::uintptr_t ModuleBase(const tMapping *m)
{
    std::uintptr_t base = m->Start;
    for (std::size_t i = 0; i < MappingCount; i++) {
        if (Mappings[i].Path && std::strcmp(MapText + Mappings[i].Path, MapText + m->Path) == 0 &&
            Mappings[i].Start < base)
            base = Mappings[i].Start;
    }
    return base;
}

// ---- The record -----------------------------------------------------------------------------------------

unsigned char Record[R::Size];

// Fields are written byte by byte, lowest byte first, so neither alignment nor the type of the
// target matters. There is no bounds check: the offset plus the width must lie within R::Size.
void Put16(std::size_t at, std::uint16_t v)
{
    Record[at] = v & 0xFF;
    Record[at + 1] = v >> 8;
}
void Put32(std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; i++) Record[at + i] = (v >> (8 * i)) & 0xFF;
}
void Put64(std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; i++) Record[at + i] = (v >> (8 * i)) & 0xFF;
}
std::uint64_t Get64(const unsigned char *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}
std::uint32_t Get32(const unsigned char *p)
{
    // The top byte is cast before shifting because a value from 0x80 up would not fit a signed int
    // after a shift by 24.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

const char Banner[] = "THIS IS A HARDWARE EXCEPTION LOG FILE OF WAYFARER. PLEASE SEND THIS FILE TO THE AUTHOR "
                      "WITH *.console.log FILE. ";
// Capture copies exactly 112 bytes, and the fields after the banner have fixed offsets (16 + 112 =
// 128), so a change of the wording must keep this length.
static_assert(sizeof Banner - 1 == 112);

// Turns a signal into the kind number stored in the record. KindName has the matching words; 21
// has none, so its report shows an empty name.
int KindOf(int signal, const siginfo_t *info, std::uintptr_t rsp)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS: {
        std::uintptr_t a = reinterpret_cast<std::uintptr_t>(info->si_addr);
        // A fault address within 64 KiB of the stack pointer, on either side, counts as a stack
        // overflow. With rsp 0x7ffc00001000 and address 0x7ffc00000ff8 the distance is 8, giving
        // 14. A null access is far from rsp and gives 11.
        std::uintptr_t distance = a > rsp ? a - rsp : rsp - a;
        return distance <= 0x10000 ? 14 : 11;
    }
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV: return 3;
        case FPE_INTOVF: return 5;
        case FPE_FLTDIV: return 7;
        case FPE_FLTOVF: return 8;
        case FPE_FLTUND: return 9;
        default: return 6;
        }
    case SIGILL:
        return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? 12 : 21;
    default:
        return 21;
    }
}

// Whether the 16 bytes before a return address end in a call: a relative near call, or an indirect one.
bool EndsInCall(const unsigned char *before)
{
    // A relative call is E8 and a 4-byte distance, five bytes in all, so its opcode lies at 16 - 5
    // = 11.
    if (before[11] == 0xE8)
        return true;
    // An indirect call is FF with 2 in the middle three bits of the next byte. FF D0 (call rax)
    // passes, as 0xD0 & 0x38 is 0x10. Its length varies with the operand, so the pair is accepted
    // at any position, and data that looks alike passes too.
    for (int k = 0; k < 15; k++) {
        if (before[k] == 0xFF && (before[k + 1] & 0x38) == 0x10)
            return true;
    }
    return false;
}

// Fills Record from the signal's context and the process's memory. ReadMappings must have run
// before, since the module path and the call trace look addresses up in its table. Dump later
// reads the values back from Record, so file and readable report agree.
void Capture(int signal, const siginfo_t *info, const ucontext_t *uc)
{
    // Clearing first gives meaning to what is skipped later: counts stay 0, strings stay
    // terminated, and the access fields stay 0 for kinds other than 11.
    std::memset(Record, 0, sizeof Record);
    std::memset(Record, '-', 16);
    std::memcpy(Record + 16, Banner, 112);
    std::memset(Record + 128, '-', 16);
    for (int i = 0; i < 4; i++) Put32(144 + 4 * i, Version[i]);

    const greg_t *g = uc->uc_mcontext.gregs;
    const std::uintptr_t rip = static_cast<std::uintptr_t>(g[REG_RIP]);
    const std::uintptr_t rsp = static_cast<std::uintptr_t>(g[REG_RSP]);
    const int kind = KindOf(signal, info, rsp);
    Put32(R::Kind, static_cast<std::uint32_t>(kind));
    if (kind == 11) {
        std::uint64_t err = static_cast<std::uint64_t>(g[REG_ERR]);
        // The processor's page fault error code: bit 0x10 marks an instruction fetch, bit 0x2 a
        // write. So 0x14 is stored as 8 (execute), 0x6 as 1 (write) and 0x4 as 0 (read). The fetch
        // is tested first.
        Put32(R::AccessKind, err & 0x10 ? 8 : err & 0x2 ? 1 : 0);
        Put64(R::Address, reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    Put64(R::Rip, rip);
    Put64(R::Rsp, rsp);

    // the registers, in the order of the record
    const bool fp = uc->uc_mcontext.fpregs != nullptr;
    // The flags tell DumpRegisters which groups are there. 0x08 and 0x20, the floating point and
    // XMM parts, are set when the kernel supplied that state.
    Put32(R::Registers, 0x01 | 0x02 | 0x04 | (fp ? 0x08 | 0x20 : 0));
    // DumpRegisters addresses these by position (6 is RBP, 16 is RIP, 17 the flags), so the order
    // must change in both places together.
    const int order[] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_RSP, REG_R8,
                         REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP, REG_EFL};
    for (std::size_t i = 0; i < sizeof order / sizeof order[0]; i++)
        Put64(R::Registers + 8 + 8 * i, static_cast<std::uint64_t>(g[order[i]]));
    // The kernel packs the selectors into one 64-bit value, 16 bits each: CS lowest, then GS, then
    // FS. They are stored in that same order.
    std::uint64_t csgsfs = static_cast<std::uint64_t>(g[REG_CSGSFS]);
    Put16(R::Segments, csgsfs & 0xFFFF);
    Put16(R::Segments + 2, (csgsfs >> 16) & 0xFFFF);
    Put16(R::Segments + 4, (csgsfs >> 32) & 0xFFFF);
    Put64(R::Traps, static_cast<std::uint64_t>(g[REG_ERR]));
    Put64(R::Traps + 8, static_cast<std::uint64_t>(g[REG_TRAPNO]));
    Put64(R::Traps + 16, static_cast<std::uint64_t>(g[REG_OLDMASK]));
    Put64(R::Traps + 24, static_cast<std::uint64_t>(g[REG_CR2]));
    // The 512 bytes are taken whole or not at all: after a short copy the area is zeroed again, so
    // that no half-filled register image is reported.
    if (fp && SafeCopy(Record + R::FloatingPoint, reinterpret_cast<std::uintptr_t>(uc->uc_mcontext.fpregs), 512) != 512)
        std::memset(Record + R::FloatingPoint, 0, 512);

    if (const char *module = ModuleOf(rip)) {
        std::size_t n = std::strlen(module);
        // A longer path is cut, and the last byte stays 0 from the clearing above, so Dump can
        // print the field as a string.
        if (n > R::ModulePathSize - 1) n = R::ModulePathSize - 1;
        std::memcpy(Record + R::ModulePath, module, n);
    }
    // The count may be below 96 when readable memory ends first, and is 0 when the fault came from
    // a jump to an unmapped address.
    Put32(R::CodeCount, static_cast<std::uint32_t>(SafeCopy(Record + R::Code, rip, 96)));

    // Dividing by 8 drops an incomplete last value: 45 readable bytes give 5 values.
    std::size_t values = SafeCopy(Record + R::Stack, rsp, 80 * 8) / 8;
    Put32(R::StackCount, static_cast<std::uint32_t>(values));
    for (std::size_t i = 0; i < values; i++) {
        // Every stack value is tried as an address. For those that are plain numbers the copy
        // usually finds nothing and the count is 0.
        std::uintptr_t v = Get64(Record + R::Stack + 8 * i);
        Put32(R::PointedCounts + 4 * i, static_cast<std::uint32_t>(SafeCopy(Record + R::Pointed + 16 * i, v, 16)));
    }

    // the guessed call trace: stack values that return into a module's code right after a call
    static unsigned char block[4096];
    std::size_t calls = 0;
    // Walks up from rsp in blocks until memory ends or 32 entries are found. It does not follow
    // frame pointers, so it also works for code built without them, at the price of stale return
    // addresses showing up.
    for (std::uintptr_t at = rsp; calls < 32;) {
        std::size_t got = SafeCopy(block, at, sizeof block) / 8;
        if (got == 0)
            break;
        for (std::size_t i = 0; i < got && calls < 32; i++) {
            std::uintptr_t v = Get64(block + 8 * i);
            const tMapping *m = FindMapping(v);
            // The table lookup comes before the copy below, which costs a system call for each
            // candidate. The test against 16 keeps v - 16 from wrapping around.
            if (v < 16 || !m || !m->Path || !m->Executable)
                continue;
            unsigned char around[20];
            if (SafeCopy(around, v - 16, sizeof around) != sizeof around || !EndsInCall(around))
                continue;
            Put64(R::Calls + 8 * calls, v);
            calls++;
        }
        at += got * 8;
    }
    Put32(R::CallCount, static_cast<std::uint32_t>(calls));
    for (std::size_t j = 0; j < calls; j++) {
        std::uintptr_t v = Get64(Record + R::Calls + 8 * j);
        Put32(R::CallCodeCounts + 4 * j, static_cast<std::uint32_t>(SafeCopy(Record + R::CallCode + 16 * j, v, 16)));
    }
}

// Goes on after short writes and interrupted calls, and gives up silently on any other error, as
// there is nobody left to report it to.
void WriteAll(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void AppendRecordFile()
{
    if (!RecordPath[0])
        return;
    // the data folder may not exist yet; the record holds raw stack memory: the owner alone reads it
    char folder[sizeof RecordPath];
    std::memcpy(folder, RecordPath, sizeof folder);
    if (char *slash = std::strrchr(folder, '/')) {
        *slash = 0;
        // Creates the last folder level alone. The result is ignored because the folder normally
        // exists already, and the open below decides. For a path directly under the root the
        // folder is empty and nothing is created.
        if (folder[0]) mkdir(folder, 0700);
    }
    // Append mode keeps earlier records: the file is a row of blocks of R::Size bytes, one for
    // each fault.
    int fd = open(RecordPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    WriteAll(fd, Record, sizeof Record);
    close(fd);
}

// ---- The readable report --------------------------------------------------------------------------------

char Line[4096];
// Fill state of the one line being built. The Add functions append to it, and EndLine writes it
// out and sets this back to 0. Text that does not fit is dropped, leaving room for the closing
// NUL.
std::size_t LineLength = 0;
int LogFd = -1;

void Add(const char *text)
{
    while (*text && LineLength < sizeof Line - 1) Line[LineLength++] = *text++;
}
// Prints exactly `digits` digits with leading zeros, so 0x2B with 4 gives 002B; higher digits are
// lost. The buffer allows at most 16.
void AddHex(std::uint64_t v, int digits)
{
    char buf[17];
    for (int i = digits - 1; i >= 0; i--) {
        buf[i] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    }
    buf[digits] = 0;
    Add(buf);
}
void AddHex0x(std::uint64_t v, int digits)
{
    Add("0x");
    AddHex(v, digits);
}
// A label and its value.
void AddNamed(const char *label, std::uint64_t v, int digits)
{
    Add(label);
    AddHex0x(v, digits);
}
// Unsigned decimal, right-aligned in width.
void AddDecimal(std::uint64_t v, int width)
{
    char buf[24];
    int n = 0;
    // Digits come out lowest first and are reversed below. The do loop makes 0 print as one digit.
    // A value of 8 with width 3 becomes two blanks and an 8.
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    for (int i = n; i < width; i++) Add(" ");
    char out[24];
    for (int i = 0; i < n; i++) out[i] = buf[n - 1 - i];
    out[n] = 0;
    Add(out);
}
// A real in exponent form with `digits` significant digits, right-aligned in width.
void AddReal(long double v, int width, int digits)
{
    char buf[64];
    int n = 0;
    // A NaN is the one value unequal to itself. It has to be caught first, as the comparisons
    // below would all be false for it.
    if (v != v) {
        std::memcpy(buf, "nan", 3);
        n = 3;
    } else {
        if (v < 0) {
            buf[n++] = '-';
            v = -v;
        }
        if (v > 1e4932L) {
            std::memcpy(buf + n, "inf", 3);
            n += 3;
        } else {
            int exponent = 0;
            if (v != 0) {
                // Scales the value into 1 to below 10 and counts the steps. Zero is left out,
                // since multiplying would never bring it up to 1.
                while (v >= 10) { v /= 10; exponent++; }
                while (v < 1) { v *= 10; exponent--; }
            }
            for (int i = 0; i < digits; i++) {
                int d = static_cast<int>(v);
                // Rounding in the multiplication by 10 can bring the rest up to 10, which would
                // print a character that is no digit.
                if (d > 9) d = 9;
                buf[n++] = static_cast<char>('0' + d);
                if (i == 0 && digits > 1) buf[n++] = '.';
                v = (v - d) * 10;
            }
            buf[n++] = 'e';
            buf[n++] = exponent < 0 ? '-' : '+';
            unsigned e = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
            char eb[8];
            int en = 0;
            do { eb[en++] = static_cast<char>('0' + e % 10); e /= 10; } while (e);
            // Pads the exponent to two digits. The buffer is reversed, so the zero added last is
            // printed first: 5 becomes e+05.
            if (en < 2) eb[en++] = '0';
            while (en) buf[n++] = eb[--en];
        }
    }
    buf[n] = 0;
    for (int i = n; i < width; i++) Add(" ");
    Add(buf);
}

// UTF-8 to UTF-16LE for the log file (bad bytes become U+FFFD).
std::size_t ToUtf16(const char *s, std::size_t n, unsigned char *out)
{
    std::size_t o = 0;
    for (std::size_t i = 0; i < n;) {
        unsigned c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = 0xFFFD;
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) {
            i++;
        } else {
            // Keeps the payload bits of the lead byte. For C3 A9 the length is 2 and the mask
            // 0x1F, leaving 3; shifted by 6 and joined with 0x29 this gives U+00E9.
            cp = len == 1 ? c : c & (0x7F >> len);
            bool ok = true;
            for (int k = 1; k < len; k++) {
                unsigned b = static_cast<unsigned char>(s[i + k]);
                if ((b & 0xC0) != 0x80) ok = false;
                cp = cp << 6 | (b & 0x3F);
            }
            // After a bad sequence it moves on by a single byte, so a valid character that starts
            // inside it is still found.
            i += ok ? len : 1;
            if (!ok || cp > 0x10FFFF) cp = 0xFFFD;
        }
        if (cp >= 0x10000) {
            // Beyond U+FFFF a surrogate pair is needed. For U+1F600 the rest is 0xF600, giving
            // D83D and DE00.
            std::uint32_t hi = 0xD800 + ((cp - 0x10000) >> 10), lo = 0xDC00 + ((cp - 0x10000) & 0x3FF);
            out[o++] = hi & 0xFF; out[o++] = hi >> 8; out[o++] = lo & 0xFF; out[o++] = lo >> 8;
        } else {
            out[o++] = cp & 0xFF; out[o++] = cp >> 8;
        }
    }
    return o;
}

// Ends the line: standard error gets it as it is, the log file stamped and in UTF-16LE with CR LF.
void EndLine()
{
    Line[LineLength] = 0;
    WriteAll(STDERR_FILENO, Line, LineLength);
    WriteAll(STDERR_FILENO, "\n", 1);
    if (LogFd >= 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // Time of day by plain arithmetic, with the offset taken at installation, since localtime
        // may take locks. Second 3723 of the day becomes 01:02:03. The offset does not follow a
        // later change of daylight saving time.
        long day = static_cast<long>((now.tv_sec + LocalOffset) % 86400);
        if (day < 0) day += 86400;
        char stamp[10] = {static_cast<char>('0' + day / 36000), static_cast<char>('0' + day / 3600 % 10), ':',
                          static_cast<char>('0' + day % 3600 / 600), static_cast<char>('0' + day % 600 / 60), ':',
                          static_cast<char>('0' + day % 60 / 10), static_cast<char>('0' + day % 10), ' ', 0};
        static unsigned char wide[sizeof Line * 2 + 64];
        std::size_t n = ToUtf16(stamp, 9, wide);
        n += ToUtf16(Line, LineLength, wide + n);
        std::memcpy(wide + n, "\r\0\n\0", 4);
        WriteAll(LogFd, wide, n + 4);
    }
    LineLength = 0;
}

void OpenLogFile()
{
    const char *path = NYXGetLogFilePathForFault();
    if (!path[0] || !NYXGetLogFileWantedForFault())
        return;
    LogFd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat st{};
    // A new, empty file gets the UTF-16LE byte order mark first. An existing one is continued
    // without a second mark.
    if (LogFd >= 0 && fstat(LogFd, &st) == 0 && st.st_size == 0)
        WriteAll(LogFd, "\xFF\xFE", 2);
}

const char *KindName(std::uint32_t kind)
{
    switch (kind) {
    case 3: return "Divide By Zero";
    case 4: return "Range Error";
    case 5: return "Integer Overflow";
    case 6: return "Invalid Operation";
    case 7: return "Zero Divide";
    case 8: return "Overflow";
    case 9: return "Underflow";
    case 10: return "Invalid Cast";
    case 11: return "Access Violation";
    case 12: return "Privilege Violation";
    case 13: return "Control C";
    case 14: return "Stack Overflow";
    default: return "";
    }
}

void AddBytes(const unsigned char *bytes, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; i++) {
        AddHex0x(bytes[i], 2);
        Add(" ");
    }
}

// A 16-byte register's lanes as reals, the highest first.
template <typename T> void AddLanes(const unsigned char *reg, int width, int digits)
{
    // The lane count follows from the type: four floats or two doubles. memcpy reads the lane
    // without asking for alignment.
    for (int lane = 16 / static_cast<int>(sizeof(T)) - 1; lane >= 0; lane--) {
        T value;
        std::memcpy(&value, reg + sizeof(T) * lane, sizeof(T));
        AddReal(value, width, digits);
        Add(" ");
    }
}

void DumpRegisters()
{
    const unsigned char *r = Record + R::Registers;
    // Reads by position in the order Capture stored; the first 8 bytes of the area belong to the
    // flags.
    auto reg = [r](int i) { return Get64(r + 8 + 8 * i); };
    const std::uint32_t flags = Get32(r);
    AddNamed("Context Flags : ", flags, 8);
    Add(" [ ");
    const struct { std::uint32_t Bit; const char *Name; } parts[] = {
        {0x10, "CONTEXT_DEBUG_REGISTERS "}, {0x08, "CONTEXT_FLOATING_POINT "}, {0x04, "CONTEXT_SEGMENTS "},
        {0x02, "CONTEXT_INTEGER "}, {0x01, "CONTEXT_CONTROL "}, {0x20, "CONTEXT_EXTENDED_REGISTERS "}};
    for (const auto &p : parts)
        if (flags & p.Bit) Add(p.Name);
    Add("]");
    EndLine();
    const unsigned char *seg = Record + R::Segments;
    AddNamed("Segment Registers : GS:", seg[2] | seg[3] << 8, 4);
    AddNamed("  FS:", seg[4] | seg[5] << 8, 4);
    AddNamed("  CS:", seg[0] | seg[1] << 8, 4);
    EndLine();
    const struct { const char *Head; int First, Count; const char *Names[4]; } groups[] = {
        {"Integer Registers : ", 0, 4, {"RAX:", "RBX:", "RCX:", "RDX:"}},
        {"Index Registers   : ", 4, 2, {"RSI:", "RDI:"}},
        {"Pointer Registers : ", 6, 2, {"RBP:", "RSP:"}}};
    for (const auto &group : groups) {
        Add(group.Head);
        for (int i = 0; i < group.Count; i++) {
            if (i) Add("  ");
            Add(group.Names[i]);
            AddHex0x(reg(group.First + i), 16);
        }
        if (group.First == 6) {
            Add("  RIP:");
            AddHex0x(reg(16), 16);
        }
        EndLine();
    }
    Add("R8-R15 : ");
    for (int i = 0; i < 8; i++) {
        if (i) Add(" ");
        Add("R");
        AddDecimal(static_cast<std::uint64_t>(8 + i), 0);
        Add(":");
        AddHex0x(reg(8 + i), 16);
    }
    EndLine();
    const std::uint64_t efl = reg(17);
    AddNamed("Flag Register     : ", efl, 16);
    Add(" [ ");
    const struct { std::uint32_t Bit; const char *Name; } low[] = {
        {0x1, "CF"}, {0x4, "PF"}, {0x10, "AF"}, {0x40, "ZF"}, {0x80, "SF"}, {0x100, "TF"}, {0x200, "IF"},
        {0x400, "DF"}, {0x800, "OF"}},
      high[] = {{0x4000, "NF"}, {0x10000, "RF"}, {0x20000, "VM"}, {0x40000, "AC"}, {0x80000, "VF"},
                {0x100000, "VP"}, {0x200000, "ID"}};
    for (const auto &f : low) {
        Add(f.Name);
        Add(efl & f.Bit ? "+ " : "- ");
    }
    Add("IO");
    // The I/O privilege level is a two-bit number in bits 12 and 13, so it is printed as a value
    // from 0 to 3 and not as a plus or minus.
    AddDecimal((efl >> 12) & 3, 0);
    Add(" ");
    for (const auto &f : high) {
        Add(f.Name);
        Add(efl & f.Bit ? "+ " : "- ");
    }
    Add("]");
    EndLine();
    if (!(flags & 0x08))
        return;
    // The area has the processor's FXSAVE layout: control words at the start, MXCSR at 24, the
    // eight ST registers from 32 and the XMM registers from 160, in steps of 16 bytes.
    const unsigned char *fx = Record + R::FloatingPoint;
    AddNamed("FP Control Word : ", fx[0] | fx[1] << 8, 8);
    AddNamed("   FP Status Word : ", fx[2] | fx[3] << 8, 8);
    AddNamed("   FP Tag Word : ", fx[4], 8);
    EndLine();
    AddNamed("FP Error Offset : ", Get64(fx + 8), 16);
    AddNamed("   FP Last Opcode : ", fx[6] | fx[7] << 8, 8);
    EndLine();
    AddNamed("FP Data Offset  : ", Get64(fx + 16), 16);
    EndLine();
    for (int i = 0; i < 8; i++) {
        const unsigned char *st = fx + 32 + 16 * i;
        long double value = 0;
        // An x87 value has 10 bytes; the other 6 of its slot are padding and are left out.
        std::memcpy(&value, st, 10);
        Add("FP ST(");
        AddDecimal(static_cast<std::uint64_t>(i), 0);
        Add(") : ");
        AddReal(value, 28, 21);
        Add(" ");
        // Sign and exponent (16 bits), then the mantissa (64 bits) without a prefix of its own, so
        // the two read as one 20-digit hex number.
        AddHex0x(st[8] | st[9] << 8, 4);
        AddHex(Get64(st), 16);
        EndLine();
    }
    if (!(flags & 0x20))
        return;
    for (int i = 0; i < 16; i++) {
        const unsigned char *x = fx + 160 + 16 * i;
        Add("XMM ");
        AddDecimal(static_cast<std::uint64_t>(i), 0);
        Add(" : [ ");
        AddLanes<float>(x, 15, 8);
        Add("] [ ");
        AddLanes<double>(x, 24, 16);
        Add("] [ ");
        AddHex0x(Get64(x + 8), 16);
        Add("-");
        AddHex0x(Get64(x), 16);
        Add(" ]");
        EndLine();
    }
    AddNamed("MXCSR : ", Get32(fx + 24), 8);
    EndLine();
}

// Prints the filled Record line by line to standard error and, if it is open, the log. It still
// needs the mappings for the module names in the call trace.
void Dump()
{
    OpenLogFile();
    Add(RaisedText);
    EndLine();

    const std::uint32_t kind = Get32(Record + R::Kind);
    Add("Exception : ");
    Add(KindName(kind));
    if (kind == 11) {
        std::uint32_t access = Get32(Record + R::AccessKind);
        Add("(");
        Add(access == 0 ? "read" : access == 1 ? "write" : access == 8 ? "execute" : "unknown");
        Add(" access to ");
        AddHex0x(Get64(Record + R::Address), 16);
        Add(")");
    }
    AddNamed("  at  RIP = ", Get64(Record + R::Rip), 16);
    AddNamed("   RSP = ", Get64(Record + R::Rsp), 16);
    if (Record[R::ModulePath]) {
        Add("   in ");
        Add(reinterpret_cast<const char *>(Record + R::ModulePath));
    }
    EndLine();

    DumpRegisters();

    Add("Codes at RIP : ");
    AddBytes(Record + R::Code, Get32(Record + R::CodeCount));
    EndLine();

    Add("Stack data and data pointed by each stack data :");
    EndLine();
    const std::uint64_t rsp = Get64(Record + R::Rsp);
    for (std::uint32_t i = 0, n = Get32(Record + R::StackCount); i < n && i < 80; i++) {
        AddHex0x(rsp + 8 * i, 16);
        Add(" (RSP+");
        AddDecimal(8 * i, 3);
        Add(") : ");
        AddHex0x(Get64(Record + R::Stack + 8 * i), 16);
        Add(" : ");
        AddBytes(Record + R::Pointed + 16 * i, Get32(Record + R::PointedCounts + 4 * i));
        EndLine();
    }

    Add("Call Trace :");
    EndLine();
    // Without mappings Capture accepts no return address, so the trace below is empty; this line
    // tells the reader why.
    if (MappingCount == 0) {
        Add("(the modules are not named: /proc/self/maps cannot be read; is /proc mounted?)");
        EndLine();
    }
    for (std::uint32_t j = 0, n = Get32(Record + R::CallCount); j < n && j < 32; j++) {
        std::uint64_t v = Get64(Record + R::Calls + 8 * j);
        AddHex0x(v, 16);
        Add(" : ");
        AddBytes(Record + R::CallCode + 16 * j, Get32(Record + R::CallCodeCounts + 4 * j));
        if (const tMapping *m = FindMapping(v); m && m->Path) {
            const char *path = MapText + m->Path;
            const char *name = std::strrchr(path, '/');
            Add(name ? name + 1 : path);
            Add(" base ");
            AddHex0x(ModuleBase(m), 16);
        }
        EndLine();
    }
    if (LogFd >= 0)
        close(LogFd);
    LogFd = -1;
}

void Handler(int signal, siginfo_t *info, void *context)
{
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    pid_t none = 0;
    // The first thread to fault puts its id in place of 0. For later callers the exchange fails
    // and `none` receives the owner's id, which separates a fault inside the report from one in
    // another thread.
    if (!ReportingThread.compare_exchange_strong(none, self)) {
        if (none == self)
            _exit(128 + signal); // the report itself faulted
        for (;;)
            pause(); // another thread is reporting; its end ends the process
    }
    // The order matters: Capture needs the mappings, and the record is on disk before the longer
    // readable report starts, so a fault in Dump does not lose it.
    ReadMappings();
    Capture(signal, info, static_cast<const ucontext_t *>(context));
    AppendRecordFile();
    Dump();
    // Leaves without exit handlers or flushing of stdio, which could hang or fault in a damaged
    // process. The status follows the shell's convention: SIGSEGV, 11, gives 139.
    _exit(128 + signal);
}

// Cuts text that is too long, perhaps in the middle of a UTF-8 character. The size must be at
// least 1 for the NUL.
void CopyText(char *to, std::size_t size, const std::string &text)
{
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

} // namespace

// Does beforehand what the handler cannot: building strings, asking for the version and the time
// zone, opening files. The signals are hooked last, when all of this is ready. An empty folder
// turns the record file off.
void NYXInstallHardwareExceptionHandlers(const std::string &folder)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    if (!path.empty())
        path += "hwexcept.log";
    // A path that is too long becomes empty and is not cut, since a cut path would name some other
    // file.
    CopyText(RecordPath, sizeof RecordPath, path.size() < sizeof RecordPath ? path : std::string());
    NYXUpdateHardwareExceptionText();
    vex_int v[4] = {};
    NYXGetSystemVersion(v[0], v[1], v[2], v[3]);
    for (int i = 0; i < 4; i++) Version[i] = static_cast<std::uint32_t>(v[i]);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local))
        LocalOffset = local.tm_gmtoff;
    // Kept open from here on and opened once, even if the installation is repeated with another
    // folder.
    if (SelfMem < 0)
        SelfMem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);

    if (!MainFaultStack)
        MainFaultStack = new tNYXFaultStack(); // the installing thread's, for the process's life
    struct sigaction action{};
    action.sa_sigaction = Handler;
    // a fault inside the report enters the handler again, which then ends the process at once
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    // With an empty mask and SA_NODEFER no fault signal is blocked during the report, so a
    // different one, such as SIGBUS while handling SIGSEGV, also reaches Handler again.
    sigemptyset(&action.sa_mask);
    for (int s : FaultSignals) sigaction(s, &action, nullptr);
}

// Takes a fresh UTF-8 copy of the message, since converting it allocates and cannot wait for the
// fault. It has to be called again when the message changes, or reports keep the earlier wording.
void NYXUpdateHardwareExceptionText()
{
    ttstr raised(NYXHardwareExceptionRaised);
    // The first call, without a buffer, asks for the length. A negative answer is raised to 0,
    // which leaves RaisedText empty.
    std::string utf8(static_cast<std::size_t>(std::max<vex_int>(NYXWideCharToUtf8String(raised.c_str(), nullptr), 0)), 0);
    if (!utf8.empty())
        NYXWideCharToUtf8String(raised.c_str(), utf8.data());
    CopyText(RaisedText, sizeof RaisedText, utf8);
}

void NYXInstallHardwareExceptionHandlers()
{
    NYXInstallHardwareExceptionHandlers(NYXGetNativeDataPath());
}
