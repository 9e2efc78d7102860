// Processor faults (an invalid access, a division by zero, a stack overflow, an illegal instruction) are
// reported before the process ends: a binary record of the fault is appended to "hwexcept.log" in the
// data folder, the readable report goes to the log file and to standard error, and the process exits
// with 128 + the signal's number. The report runs inside the signal handler and uses only calls that
// are safe there: nothing is allocated, no lock is taken and nothing is left for later.
#pragma once

#include <cstddef>
#include <string>

// Installs the handlers of SIGSEGV, SIGBUS, SIGFPE and SIGILL and gives the calling thread its alternate
// stack; other threads get theirs from tNYXFaultStack (NYXFaultStack.h). The record file's folder, the
// program version and the report's message text are taken now: install again when they change.
void NYXInstallHardwareExceptionHandlers();
// The same with the record file's folder given (a native path; "/" is added when missing).
void NYXInstallHardwareExceptionHandlers(const std::string &folder);

// Takes the report's first line again from the message table (after a script replaced a message).
void NYXUpdateHardwareExceptionText();

// One record of "hwexcept.log": a 160-byte header (the file's banner and the program version), then the
// fault: kind, access kind, addresses, registers, module path, code bytes, stack values and the bytes
// they point to, the guessed call trace and its code bytes. All numbers are little-endian.
namespace NYXHardwareExceptionRecord
{
constexpr std::size_t Size = 4408;
constexpr std::size_t Kind = 160, AccessKind = 164, Rip = 168, Rsp = 176, Address = 184;
constexpr std::size_t Registers = 192; // flags (4), 0 (4), RAX RBX RCX RDX RSI RDI RBP RSP R8-R15 RIP RFLAGS
constexpr std::size_t Segments = 344;  // CS GS FS 0 (2 each)
constexpr std::size_t Traps = 352;     // ERR TRAPNO OLDMASK CR2 (8 each)
constexpr std::size_t FloatingPoint = 384; // the 512-byte FXSAVE area
constexpr std::size_t ModulePath = 896, ModulePathSize = 260;
constexpr std::size_t Code = 1156, CodeCount = 1252;
constexpr std::size_t Stack = 1256, StackCount = 1896;
constexpr std::size_t Pointed = 1904, PointedCounts = 3184;
constexpr std::size_t Calls = 3504, CallCount = 3760;
constexpr std::size_t CallCode = 3768, CallCodeCounts = 4280;
} // namespace NYXHardwareExceptionRecord
