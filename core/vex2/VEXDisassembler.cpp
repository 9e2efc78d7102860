// The listing of a code unit: one line per instruction in the notation of the opcode table, with
// the source lines the instructions came from interleaved before them.
#include "VEXInterCode.h"

#include "VEXValueDescription.h"

#include <cstdio>
#include <string>

namespace {

// Constants are shown at most this long in comments.
constexpr vex_int ConstantTextLimit = 512;

// Turns code words into readable text, one instruction at a time, and passes the lines to
// callbacks. ListCode walks the code, emits the source lines an instruction came from and then has
// a tInstructionPrinter decode it by following the operand notation of the opcode table. The
// printer's length answer moves the walk forward, also over words that cannot be decoded.
// Disassemble plugs in the two formatters at the end, which build complete lines and need a
// tVEXDisassembleOutput as their data pointer.
void AppendAscii(std::u16string &out, const char *text)
{
    for (; *text; text++)
        out += static_cast<vex_char>(static_cast<unsigned char>(*text));
}

// Numbers are printed in 64 bits: operand words of damaged code must not overflow while they are
// turned into register numbers and targets.
void AppendNumber(std::u16string &out, const char *format, vex_int64 value)
{
    // Text that does not fit is cut off. The tightest case is "unknown instruction -2147483648",
    // 31 characters plus the terminator, so a longer format needs a larger buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), format, static_cast<long long>(value));
    AppendAscii(out, buffer);
}

// Made for a single Print call: it writes into the caller's text and comment through references
// and points straight into the unit's code.
class tInstructionPrinter
{
public:
    tInstructionPrinter(const tVEXInterCodeContext &unit, vex_int position, std::u16string &text, ttstr &comment)
        : Unit(unit), Position(position), Words(unit.Code + position), Text(text), Comment(comment)
    {
    }

    // Prints the instruction and answers its length (1 for what cannot be decoded).
    vex_int Print()
    {
        vex_int32 opcode = Words[0];
        if (!VEXIsValidOpcode(opcode))
        {
            AppendNumber(Text, "unknown instruction %lld", opcode);
            // Advancing by one word lets the listing go on and pick up the next readable
            // instruction.
            return 1;
        }
        const tVEXOpcodeInfo &info = VEXOpcodeTable[opcode];
        // Checked against the words left before any operand is read; the loop below relies on it
        // and does no bounds checks of its own.
        vex_int length = VEXGetInstructionLength(Words, Unit.CodeLength - Position);
        if (length == 0)
        {
            // Operands past the end of the code, or an argument list that cannot be read.
            AppendNumber(Text, "malformed instruction %lld (", opcode);
            Text += info.Mnemonic;
            Text += u')';
            return 1;
        }

        Text += info.Mnemonic;
        if (*info.Operands)
            Text += u' ';
        // Word 0 is the opcode. Each operand letter takes its words from here on, and other
        // characters of the notation are copied as they are.
        vex_int word = 1;
        vex_int64 lastRegister = 0;
        for (const char *p = info.Operands; *p; p++)
        {
            switch (*p)
            {
            case 'r':
                lastRegister = VEXOperandIndex(Words[word++]);
                AppendNumber(Text, "%%%lld", lastRegister);
                break;
            case 'c':
                PrintConstant(Words[word++]);
                break;
            case 'j':
                // Jump operands are byte distances from the start of this instruction. At position
                // 10, an operand of 3 * VEX_CODE_WORD_BYTES prints 000000013.
                AppendNumber(Text, "%09lld", static_cast<vex_int64>(Position) + Words[word++] / VEX_CODE_WORD_BYTES);
                break;
            case 'k':
                // A count that closes a register range begun by the preceding 'r': after %5, a
                // count of 3 prints %7.
                AppendNumber(Text, "%%%lld", lastRegister + Words[word++] - 1);
                break;
            case 'a':
                // The index is passed by value and does not advance here, so no further operand
                // letter may follow 'a' in a notation.
                PrintArguments(word);
                break;
            default:
                Text += static_cast<vex_char>(*p);
                break;
            }
        }
        return length;
    }

private:
    void PrintConstant(vex_int32 operand)
    {
        vex_int index = VEXOperandIndex(operand);
        AppendNumber(Text, "*%lld", index);
        // An index outside the data area still prints its number, only without a comment.
        if (Unit.Data && index >= 0 && index < Unit.DataCount)
        {
            std::u16string comment;
            AppendNumber(comment, "*%lld = ", index);
            ttstr readable = VEXVariantToReadableString(Unit.Data[index], ConstantTextLimit);
            comment.append(readable.c_str(), readable.GetLen());
            Comment = ttstr(comment.c_str(), static_cast<int>(comment.size()));
        }
    }

    // The argument list from its count word; VEXGetInstructionLength has checked that it fits.
    void PrintArguments(vex_int word)
    {
        vex_int32 count = Words[word++];
        if (count == VEX_ARGS_OMITTED)
        {
            Text += u"...";
            return;
        }
        if (count == VEX_ARGS_EXPANDED)
        {
            // Here the count is of pairs, each a kind word followed by a register word, hence the
            // step of 2.
            vex_int32 pairs = Words[word++];
            for (vex_int32 i = 0; i < pairs; i++, word += 2)
            {
                if (i)
                    Text += u", ";
                vex_int32 kind = Words[word];
                vex_int64 reg = VEXOperandIndex(Words[word + 1]);
                // This kind names no register, so its second word is not shown.
                if (kind == VEX_ARG_SPREAD_UNNAMED)
                    Text += u'*';
                else
                    AppendNumber(Text, kind == VEX_ARG_SPREAD_ARRAY ? "%%%lld*" : "%%%lld", reg);
            }
            return;
        }
        for (vex_int32 i = 0; i < count; i++)
        {
            if (i)
                Text += u", ";
            AppendNumber(Text, "%%%lld", VEXOperandIndex(Words[word + i]));
        }
    }

    const tVEXInterCodeContext &Unit;
    vex_int Position;
    const vex_int32 *Words;
    std::u16string &Text;
    ttstr &Comment;
};

// The data pointer must be the code unit's block, as DisassembleToConsole passes it.
void OutputToConsole(const vex_char *line, void *data)
{
    static_cast<iVEXCodeUnitBlock *>(data)->ConsoleOutput(line);
}

} // namespace

void tVEXInterCodeContext::ListCode(VEXDisassembleCodeLineFunction codeLine,
                                    VEXDisassembleSourceLineFunction sourceLine, void *data, vex_int start,
                                    vex_int end)
{
    // An end of 0 or less, or one past the code, means the whole rest of the code.
    if (end <= 0 || end > CodeLength)
        end = CodeLength;
    if (start < 0)
        start = 0;

    bool listedAny = false;
    vex_int nextLine = 0;
    bool hasPrevious = false;
    vex_int previousLine = 0;
    auto listLine = [&](vex_int line) {
        vex_int length = 0;
        const vex_char *text = OwnerBlock->GetLineText(line, &length);
        // The text comes with a length, so it is copied into a terminated string for the callback.
        // A missing line becomes an empty one.
        std::u16string copy(text ? text : u"", text && length > 0 ? length : 0);
        sourceLine(copy.c_str(), u"", line, data);
    };

    for (vex_int position = start; position < end;)
    {
        if (OwnerBlock && sourceLine)
        {
            vex_int line = OwnerBlock->SourcePosToLine(CodePosToSourcePos(position));
            if (!listedAny || nextLine <= line)
            {
                // Forward: the lines since the last one listed, but no more than the two lines before
                // this one.
                if (!listedAny)
                    nextLine = line;
                vex_int first = line - nextLine < 3 ? nextLine : line - 2;
                for (vex_int l = first; l <= line; l++)
                    listLine(l);
                nextLine = line + 1;
                listedAny = true;
            }
            else if (!hasPrevious || line != previousLine)
            {
                // Back into lines already listed (a loop): show this one again.
                listLine(line);
            }
            previousLine = line;
            hasPrevious = true;
        }

        std::u16string text;
        ttstr comment;
        // Decoded even without a codeLine callback, because the length is needed to step on.
        vex_int length = tInstructionPrinter(*this, position, text, comment).Print();
        if (codeLine)
            codeLine(ttstr(text.c_str(), static_cast<int>(text.size())), comment, position, Code + position, length,
                     data);
        // Print turns a length of 0 into 1, so the walk cannot stall on malformed code.
        position += length;
    }
}

void tVEXInterCodeContext::Disassemble(VEXDisassembleOutputFunction output, void *data, vex_int start, vex_int end)
{
    // Lives on this stack frame, which is enough because ListCode makes its callbacks before it
    // returns.
    tVEXDisassembleOutput out{output, data};
    ListCode(VEXFormatDisassembledCodeLine, VEXFormatDisassembledSourceLine, &out, start, end);
}

void tVEXInterCodeContext::DisassembleToConsole(vex_int start, vex_int end)
{
    if (OwnerBlock)
        Disassemble(OutputToConsole, OwnerBlock, start, end);
}

void tVEXInterCodeContext::DisassembleSourceLine(vex_int position)
{
    // The end is exclusive, so position + 1 just includes the instruction at position itself.
    DisassembleToConsole(FindLineStartCodePos(position), position + 1);
}

void VEXFormatDisassembledCodeLine(const ttstr &text, const ttstr &comment, vex_int position, const vex_int32 *,
                                   vex_int, void *data)
{
    const tVEXDisassembleOutput *out = static_cast<const tVEXDisassembleOutput *>(data);
    std::u16string line;
    AppendNumber(line, "%08lld ", position);
    line.append(text.c_str(), text.GetLen());
    if (!comment.IsEmpty())
    {
        line += u"\t// ";
        line.append(comment.c_str(), comment.GetLen());
    }
    out->Function(line.c_str(), out->Data);
}

void VEXFormatDisassembledSourceLine(const vex_char *text, const vex_char *name, vex_int lineno, void *data)
{
    const tVEXDisassembleOutput *out = static_cast<const tVEXDisassembleOutput *>(data);
    std::u16string line = u"#";
    line += name ? name : u"";
    if (lineno >= 0)
    {
        AppendNumber(line, "(%lld)", static_cast<vex_int64>(lineno) + 1);
    }
    line += u' ';
    line += text ? text : u"";
    out->Function(line.c_str(), out->Data);
}
