/*
 * Runs source text through the real lexer and parser and keeps what comes out for inspection. Each
 * context the parser enters gets a unit, and the calls made on the innermost one fill its trees,
 * slots and words. Units outlive their contexts, so tests read them after parsing.
 */
#include "NodeHarness.h"
#include "VEXGccWarnings.h"

#include <stdexcept>

namespace node_test {

vex_int NodeTestUnit::GetSourcePosition()
{
    return Position >= 0 ? Position : Block.Lexer.CurrentOffset();
}

const tVEXVariant &NodeTestUnit::GetTokenValue(vex_int index)
{
    return Block.Lexer.ValueAt(index);
}

vex_int NodeTestUnit::EmitWord(vex_int word, vex_int sourcePos)
{
    Words.push_back(word);
    Words.push_back(sourcePos);
    // Each call adds two entries, so this is the pair's index: 2 entries give 0, 4 give 1.
    return static_cast<vex_int>(Words.size() / 2 - 1);
}

void NodeTestUnit::EmitExpressionStatement(tVEXExprNode *node)
{
    Trees.push_back(Utf8(VEXDumpExprTree(node)));
    Roots.push_back(node);
    if (node && node->GetNodeType() == VEX_TK_CONSTANT && node->GetValuePtr())
        Results.push_back(*node->GetValuePtr());
}

vex_int NodeTestUnit::StoreObjectValue()
{
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    std::u16string text = u"<" + std::u16string(Name.begin(), Name.end()) + u">";
    VEX_GCC_IGNORE_END
    return Block.StoreValue(tVEXVariant(text.c_str()));
}

void NodeTestUnit::Declare(const vex_char *name)
{
    if (Locals.Depth() == 0)
        return; // outside any scope a declaration makes a member, not a local
    Locals.Declare(name);
    // Looked up after declaring, so a repeated name logs the slot it already has.
    Slots.push_back(Utf8(name) + "=" + std::to_string(Locals.Lookup(name)));
}

// The class declares Source before Lexer, so the text exists when its pointer is passed on.
NodeTestBlock::NodeTestBlock(const std::string &source)
    : Source(source.begin(), source.end()), Lexer(this, Source.c_str(), false, false)
{
}

void NodeTestBlock::EnterContext(const vex_char *name, tVEXContextType)
{
    // Held by pointer, so growth of Units leaves the addresses in UnitStack valid.
    Units.push_back(std::make_unique<NodeTestUnit>(*this, Utf8(name)));
    UnitStack.push_back(Units.back().get());
}

void NodeTestBlock::LeaveContext()
{
    NodeTestUnit *unit = UnitStack.back();
    unit->LocalCount = unit->Locals.peak_slots;
    UnitStack.pop_back();
}

NodeTestUnit &NodeTestBlock::Unit(const std::string &name)
{
    // Among units of the same name, the one entered first wins.
    for (auto &unit : Units)
        if (unit->Name == name)
            return *unit;
    throw std::logic_error("no unit " + name);
}

std::unique_ptr<NodeTestBlock> ParseSource(const std::string &source)
{
    auto block = std::make_unique<NodeTestBlock>(source);
    VEXParse(block.get());
    return block;
}

std::string DumpExpression(const std::string &expression)
{
    auto block = ParseSource(expression + ";");
    if (!block->Errors.empty())
        return "error: " + block->Errors.front();
    const auto &trees = block->Unit("global").Trees;
    // "1; 2" parses without error but leaves two trees, giving "statements: 2".
    if (trees.size() != 1)
        return "statements: " + std::to_string(trees.size());
    return trees.front();
}

} // namespace node_test
