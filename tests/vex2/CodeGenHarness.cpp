/*
 * Compiles one script held in memory and hands back its code units as text. Compile makes the
 * lexer and lets the parser drive the block, where EnterContext and LeaveContext keep the open
 * units on Stack; a closed unit stays reachable through Units, because TopLevel keeps the
 * outermost one alive. The lookups by name therefore need a Compile first, and they read the code
 * through the disassembler callbacks. CheckJumps works on the raw code words instead.
 */
#include "CodeGenHarness.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace codegen_test {

tCompileBlock::tCompileBlock(const std::string &source) : Text(Utf16(source)), Lines(Text)
{
}

tCompileBlock::~tCompileBlock()
{
    // The lexer goes first because it was given this block and a pointer into Text. The units are
    // released here in the body, while Units still exists for UnregisterContext to edit.
    Lexer.reset();
    // Units left open by an exception, then the top-level unit; the rest go with their parents.
    while (!Stack.empty())
    {
        tVEXInterCodeContext *unit = Stack.back();
        Stack.pop_back();
        unit->Release();
    }
    if (TopLevel)
        TopLevel->Release();
}

void tCompileBlock::Compile(bool expression, bool wantResult)
{
    Lexer = std::make_unique<tVEXLexicalAnalyzer>(this, Text.c_str(), expression, wantResult);
    try
    {
        VEXParse(this);
    }
    catch (...)
    {
        // Dropping the lexer on failure too makes GetLexer return null and GetLexerPosition return
        // 0 after Compile, however it ended.
        Lexer.reset();
        throw;
    }
    Lexer.reset();
}

void tCompileBlock::EnterContext(const vex_char *name, tVEXContextType kind)
{
    tVEXInterCodeContext *parent = Stack.empty() ? nullptr : Stack.back();
    auto *unit = new tVEXInterCodeContext(parent, name, kind, this);
    if (!parent)
    {
        if (TopLevel)
            throw std::logic_error("second top-level unit");
        TopLevel = unit;
        // The top-level unit holds two references, one for Stack and one for TopLevel, so it
        // outlives LeaveContext and can still be listed.
        unit->AddRef();
    }
    Stack.push_back(unit);
}

void tCompileBlock::LeaveContext()
{
    tVEXInterCodeContext *unit = Stack.back();
    // The unit is completed while still on Stack, so GetCurrentContext returns it for anything
    // reported meanwhile. Stack must not be empty here.
    unit->CompleteCode();
    Stack.pop_back();
    unit->Release();
}

// The result points into Text and is not terminated at the end of the line, so a caller needs
// length to know where to stop. A line out of range gives an empty text and length 0.
const vex_char *tCompileBlock::GetLineText(vex_int line, vex_int *length)
{
    vex_int start = 0, stop = 0;
    if (!Lines.Range(line, start, stop))
    {
        if (length)
            *length = 0;
        return u"";
    }
    if (length)
        *length = stop - start;
    return Text.c_str() + start;
}

ttstr tCompileBlock::DescribeSourcePosition(vex_int position)
{
    std::u16string s = u"test.vex(" + Utf16(std::to_string(SourcePosToLine(position) + 1)) + u")";
    return ttstr(s.c_str());
}

void tCompileBlock::ConsoleOutput(const vex_char *line)
{
    Console.push_back(Utf8(line));
}

// Keeps a text only while ErrorCount is 0, so it has to be called before
// IncrementCompileErrorCount; the other order would lose the first error.
void tCompileBlock::RecordFirstError(const ttstr &text, vex_int position)
{
    if (ErrorCount > 0)
        return;
    FirstError = Utf8(text.c_str());
    FirstErrorPosition = position;
}

void tCompileBlock::UnregisterContext(tVEXInterCodeContext *context)
{
    Units.erase(std::remove(Units.begin(), Units.end(), context), Units.end());
}

vex_int tCompileBlock::GetPreprocessorValue(const ttstr &name)
{
    auto it = Values.find(name.c_str());
    return it == Values.end() ? 0 : it->second;
}

tVEXInterCodeContext *tCompileBlock::Unit(const std::string &name, int nth)
{
    // nth counts down only on a name match, in order of registration. With nth 1 the first match
    // compares 1 with 0 and is passed over, and the second is returned.
    for (tVEXInterCodeContext *unit : Units)
        if (Utf8(unit->GetName()) == name && nth-- == 0)
            return unit;
    return nullptr;
}

std::vector<std::string> tCompileBlock::Instructions(tVEXInterCodeContext *unit)
{
    std::vector<std::string> out;
    unit->ListCode(
        [](const ttstr &text, const ttstr &, vex_int, const vex_int32 *, vex_int, void *data) {
            static_cast<std::vector<std::string> *>(data)->push_back(Utf8(text.c_str()));
        },
        [](const vex_char *, const vex_char *, vex_int, void *) {}, &out);
    return out;
}

std::string tCompileBlock::Code(tVEXInterCodeContext *unit)
{
    std::string code;
    for (const std::string &line : Instructions(unit))
        code += line + "\n";
    return code;
}

std::vector<std::string> tCompileBlock::Instructions(const std::string &name)
{
    tVEXInterCodeContext *unit = Unit(name);
    if (!unit)
        throw std::invalid_argument("no unit " + name);
    return Instructions(unit);
}

std::string tCompileBlock::Code(const std::string &name)
{
    tVEXInterCodeContext *unit = Unit(name);
    if (!unit)
        throw std::invalid_argument("no unit " + name);
    return Code(unit);
}

std::string tCompileBlock::Listing(const std::string &name)
{
    tVEXInterCodeContext *unit = Unit(name);
    if (!unit)
        throw std::invalid_argument("no unit " + name);
    std::string out;
    unit->Disassemble(
        [](const vex_char *line, void *data) {
            *static_cast<std::string *>(data) += Utf8(line) + "\n";
        },
        &out);
    return out;
}

std::string CheckJumps(tVEXInterCodeContext *unit)
{
    // Jumps are collected first and checked after the walk, since a forward jump names an
    // instruction not yet reached. The end of the code is not in starts, so a jump there is
    // reported.
    std::set<vex_int> starts;
    std::vector<std::pair<vex_int, vex_int>> jumps;
    for (vex_int p = 0; p < unit->CodeLength;)
    {
        starts.insert(p);
        vex_int32 op = unit->Code[p];
        vex_int length = VEXGetInstructionLength(unit->Code + p, unit->CodeLength - p);
        if (length <= 0)
            return "no instruction at " + std::to_string(p);
        if (op == VEX_VM_JF || op == VEX_VM_JNF || op == VEX_VM_JMP || op == VEX_VM_ENTRY)
        {
            vex_int32 offset = unit->Code[p + 1];
            // Tested before the division, which would round a bad offset to some word. A jnf at
            // word 2 aiming at word 9 stores 7 * VEX_CODE_WORD_BYTES, and 2 + 7 gives 9 again.
            if (offset % VEX_CODE_WORD_BYTES != 0)
                return "offset " + std::to_string(offset) + " at " + std::to_string(p);
            jumps.push_back({p, p + offset / VEX_CODE_WORD_BYTES});
        }
        p += length;
    }
    for (auto [from, to] : jumps)
        if (!starts.count(to))
            return "jump at " + std::to_string(from) + " to " + std::to_string(to);
    return "";
}

std::string CompileToCode(const std::string &source, const std::string &name)
{
    tCompileBlock block(source);
    block.Compile();
    return block.Code(name);
}

} // namespace codegen_test
