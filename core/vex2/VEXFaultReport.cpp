// The fault report: what the dispatch loop prints on the engine console when an instruction raises an
// error that is not yet a script error (an engine error, a native exception, a thrown text), before it
// turns it into one. The header names the place, the listing shows the code of the faulting source
// line up to the faulting instruction, and the register dump shows the whole frame.
#include "VEXInterCode.h"

#include "VEXValueDescription.h"

#include <cxxabi.h>
#include <string>

namespace {

// Longest readable form of a register's value in the dump.
constexpr vex_int MaxValueLength = 512;

} // namespace

void tVEXInterCodeContext::DumpFaultContext(vex_int position, tVEXVariant *ra)
{
    iVEXCodeUnitBlock *block = OwnerBlock;
    if (!block)
        return;
    // The report only formats and prints: whatever goes wrong in it must not replace the error it
    // reports.
    try
    {
        auto print = [block](const ttstr &line) { block->ConsoleOutput(line.c_str()); };

        ttstr header = ttstr(u"==== An exception occured at ") + DescribePosition(position) + u", VM ip = " +
                       ttstr(position) + u" ====";
        vex_int width = header.GetLen();
        print(header);
        print(ttstr(u"-- Disassembled VM code --"));
        DisassembleSourceLine(position);
        print(ttstr(u"-- Register dump --"));

        ttstr line;
        for (vex_int reg = -(LocalCount + ReservedRegisters); reg <= MaxTempRegister; reg++)
        {
            ttstr item = ttstr(u"%") + ttstr(reg) + u"=" + VEXVariantToReadableString(ra[reg], MaxValueLength);
            if (line.GetLen() + item.GetLen() + 2 > width)
            {
                print(line);
                line = item;
            }
            else
            {
                if (!line.IsEmpty())
                    line += u"  ";
                line += item;
            }
        }
        print(line);

        std::u16string rule(static_cast<vex_size>(width), u'-');
        block->ConsoleOutput(rule.c_str());
    }
    catch (const abi::__forced_unwind &)
    {
        throw;
    }
    catch (...)
    {
    }
}
