/*
 * Supplies the parser with a lexer, a code generator and a block that record as text what the
 * parser asks of them. Parse builds a TestBlock over the source and runs VEXParse on it; TestLexer
 * cuts the source into tokens, and TestUnit builds nodes and logs calls. Token texts live in the
 * lexer and are passed around as indices, which the unit turns back into text. The block owns the
 * nodes and units and collects one log, from which Statements makes a string that is easy to
 * compare.
 */
#include "ParserHarness.h"
#include "VEXGccWarnings.h"

#include <cstring>

namespace parser_test {

namespace {

std::u16string Widen(const std::string &text)
{
    return std::u16string(text.begin(), text.end());
}

std::string Narrow(const vex_char *text)
{
    if (!text)
        return "_";
    std::string out;
    for (; *text; text++)
        out += char(*text);
    return out;
}

bool IsNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9');
}

bool IsConstantWord(const char *word)
{
    for (const char *constant : {"true", "false", "null", "NaN", "Infinity"})
        if (!std::strcmp(word, constant))
            return true;
    return false;
}

std::string Describe(tVEXExprNode *node)
{
    return DumpNode(AsTest(node));
}
std::string Describe(const vex_char *name)
{
    return Narrow(name);
}
std::string Describe(bool flag)
{
    return flag ? "true" : "false";
}

} // namespace

// The order of the checks decides the form. A constant literal prints its opening text, its items
// and "]", as in "#[1 2]"; a node with text prints just that; the rest print as "(token child
// child)", recursively, with "_" for a null child.
std::string DumpNode(const TestNode *node)
{
    if (!node)
        return "_";
    if (node->ConstLiteral) {
        std::string out = node->Text;
        for (std::size_t i = 0; i < node->Items.size(); i++)
            out += (i ? " " : "") + node->Items[i];
        return out + "]";
    }
    if (!node->Text.empty())
        return node->Text;
    std::string out = "(";
    out += VEXTokenText(node->Kind);
    // gcc 12 takes the string library's insertion at the front for an overflow; there is none
    VEX_GCC_IGNORE_BOUNDS
    for (const TestNode *child : node->Children)
        out += " " + DumpNode(child);
    VEX_GCC_IGNORE_END
    return out + ")";
}

vex_int TestLexer::StoreText(const std::string &text)
{
    Texts.push_back(text);
    Names.push_back(Widen(text));
    return vex_int(Texts.size() - 1);
}

vex_int TestLexer::NextToken(vex_int &value)
{
    value = 0;
    return Scan(value);
}

vex_int TestLexer::Scan(vex_int &value)
{
    if (RegExpNext) {
        // Re-read from the slash of the last token: pattern up to an unescaped "/", then flags.
        RegExpNext = false;
        std::size_t end = TokenStart + 1;
        // For /a\/b/g the backslash sets escaped, so the slash after it is passed over and the
        // scan stops at the third slash. A second backslash in a row clears the flag again, so a
        // slash after the pair does end the pattern.
        bool escaped = false;
        for (; end < Source.size() && (escaped || Source[end] != '/'); end++)
            escaped = !escaped && Source[end] == '\\';
        if (end >= Source.size())
            return 0;
        std::size_t flags = end + 1;
        while (flags < Source.size() && Source[flags] >= 'a' && Source[flags] <= 'z')
            flags++;
        value = StoreText(Source.substr(TokenStart, flags - TokenStart));
        Pos = flags;
        return VEX_TK_REGEXP_LITERAL;
    }
    while (Pos < Source.size() && Source[Pos] == ' ')
        Pos++;
    TokenStart = Pos;
    if (Pos >= Source.size())
        return 0;
    char c = Source[Pos];
    // The number after "@" is returned as the token id itself, so a source can ask for a token by
    // number. For "@300 x" stoi reads 3 characters, and Pos moves by 4.
    if (c == '@') {
        std::size_t used = 0;
        vex_int id = std::stoi(Source.substr(Pos + 1), &used);
        Pos += 1 + used;
        return id;
    }
    if (IsNameStart(c)) {
        std::size_t end = Pos;
        while (end < Source.size() && IsNameChar(Source[end]))
            end++;
        std::string word = Source.substr(Pos, end - Pos);
        Pos = end;
        // The request holds for the next word only and is cleared whether or not that word is
        // reserved; tokens of other kinds in between leave it set. With it a reserved word comes
        // out as an identifier.
        bool bare = BareNameNext;
        BareNameNext = false;
        if (!bare) {
            for (vex_int id = VEX_TOKEN_FIRST; id <= VEX_TOKEN_LAST; id++) {
                const tVEXTokenInfo *info = VEXFindTokenInfo(id);
                if (info->Class != VEX_TOKEN_WORD || word != info->Text)
                    continue;
                // Words such as true and null carry a value, so they come out as VEX_TK_CONSTANT
                // with their text stored, not as a token of their own.
                if (!IsConstantWord(info->Text))
                    return id;
                value = StoreText(word);
                return VEX_TK_CONSTANT;
            }
        }
        value = StoreText(word);
        return VEX_TK_IDENTIFIER;
    }
    if ((c >= '0' && c <= '9') || c == '\'' || c == '"') {
        // A string runs to the next quote of its own kind, and a backslash has no effect there.
        // Numbers take letters, digits and dots, so 0x1F and 1.5e3 are each one token.
        std::size_t end = Pos + 1;
        if (c == '\'' || c == '"')
            end = Source.find(c, end) + 1;
        else
            while (end < Source.size() && (IsNameChar(Source[end]) || Source[end] == '.'))
                end++;
        value = StoreText(Source.substr(Pos, end - Pos));
        Pos = end;
        return VEX_TK_CONSTANT;
    }
    if (Source.compare(Pos, 2, "=>") == 0) {
        Pos += 2;
        return VEX_TK_COMMA;
    }
    // The longest match over the whole table wins, since a short operator can be the start of a
    // longer one; the order of the ids then does not matter.
    vex_int best = 0;
    std::size_t bestLength = 0;
    for (vex_int id = VEX_TOKEN_FIRST; id <= VEX_TOKEN_LAST; id++) {
        const tVEXTokenInfo *info = VEXFindTokenInfo(id);
        std::size_t length = std::strlen(info->Text);
        if (info->Class == VEX_TOKEN_OPERATOR && length > bestLength &&
            Source.compare(Pos, length, info->Text) == 0) {
            best = id;
            bestLength = length;
        }
    }
    if (!best)
        throw std::runtime_error("test tokenizer: no token at " + Source.substr(Pos));
    Pos += bestLength;
    return best;
}

// The block owns the node and the returned pointer is borrowed. It stays valid while Nodes grows,
// because each node has its own allocation.
tVEXExprNode *TestUnit::Make(vex_int kind, std::vector<tVEXExprNode *> children)
{
    auto node = std::make_unique<TestNode>();
    node->Kind = kind;
    for (tVEXExprNode *child : children)
        node->Children.push_back(AsTest(child));
    Block.Nodes.push_back(std::move(node));
    return AsNode(Block.Nodes.back().get());
}

tVEXExprNode *TestUnit::NewTokenValueNode(vex_int kind, vex_int valueIndex)
{
    const std::string &text = Block.Lexer.TextAt(valueIndex);
    // Lets a test make the generator fail in the middle of a parse. The throw comes before Make,
    // so no node is added for this token.
    if (!Block.ThrowOnName.empty() && text == Block.ThrowOnName)
        throw std::runtime_error("generator failed on " + text);
    tVEXExprNode *node = Make(kind, {});
    AsTest(node)->Text = text;
    return node;
}

tVEXExprNode *TestUnit::NewConstantLiteralNode(bool dictionary)
{
    tVEXExprNode *node = Make(VEX_TK_CONSTANT, {});
    AsTest(node)->ConstLiteral = true;
    AsTest(node)->Text = dictionary ? "#%[" : "#[";
    return node;
}

vex_int TestUnit::StoreObjectValue()
{
    Log("StoreObjectValue");
    return Block.Lexer.StoreText("<" + Name + ">");
}

std::string TestUnit::ItemText(const tVEXConstItem &item)
{
    switch (item.Form) {
    case tVEXConstItem::Value: return Block.Lexer.TextAt(item.ValueIndex);
    case tVEXConstItem::Negated: return "-" + Block.Lexer.TextAt(item.ValueIndex);
    case tVEXConstItem::Number: return "+" + Block.Lexer.TextAt(item.ValueIndex);
    case tVEXConstItem::Void: return "void";
    case tVEXConstItem::NodeValue: return DumpNode(AsTest(item.Node));
    }
    return "?";
}

void TestUnit::AppendArrayItem(tVEXExprNode *node, const tVEXConstItem &item)
{
    AsTest(node)->Items.push_back(ItemText(item));
}

void TestUnit::SetDictItem(tVEXExprNode *node, vex_int keyIndex, const tVEXConstItem &item)
{
    // Entries are appended in call order, and a repeated key is kept as a second entry.
    AsTest(node)->Items.push_back(Block.Lexer.TextAt(keyIndex) + "=" + ItemText(item));
}

template <typename... A> void TestUnit::Log(const char *call, A... args)
{
    // The unit's name is added only while units are nested, so calls in a sole open unit appear
    // without it.
    std::string line = Block.UnitStack.size() > 1 ? Name + ":" : "";
    line += call;
    if constexpr (sizeof...(args) > 0) {
        std::string list;
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        ((list += (list.empty() ? "" : ",") + Describe(args)), ...);
        VEX_GCC_IGNORE_END
        line += "(" + list + ")";
    }
    Block.Log.push_back(line);
}

iVEXCodeGenerator *TestBlock::GetCurrentContext()
{
    if (UnitStack.empty())
        throw std::logic_error("a generator was called with no open unit");
    return UnitStack.back();
}

void TestBlock::EnterContext(const vex_char *name, tVEXContextType kind)
{
    // Units keeps the unit alive for the block's lifetime, while UnitStack only points at it, so
    // leaving a context does not destroy its unit.
    Units.push_back(std::make_unique<TestUnit>(*this, Narrow(name)));
    UnitStack.push_back(Units.back().get());
    Log.push_back("Enter(" + Narrow(name) + "," + std::to_string(int(kind)) + ")");
}

void TestBlock::LeaveContext()
{
    if (UnitStack.empty())
        throw std::logic_error("LeaveContext with no open unit");
    UnitStack.pop_back();
    Log.push_back("Leave");
}

void TestBlock::ReportParserError(const char *message)
{
    ErrorCount++;
    Errors.push_back(message);
    Log.push_back(std::string("error:") + message);
}

std::string TestBlock::Calls() const
{
    std::string out;
    for (const std::string &line : Log)
        out += (out.empty() ? "" : " | ") + line;
    return out;
}

std::string TestBlock::Statements() const
{
    std::string out;
    for (std::size_t i = 0; i < Log.size(); i++) {
        const std::string &line = Log[i];
        // Only an Enter(global,0) on the first line and a Leave on the very last one are dropped,
        // so nested contexts stay visible.
        bool outerPair = (i == 0 && line == "Enter(global,0)") || (i + 1 == Log.size() && line == "Leave");
        if (outerPair || line.rfind("error:", 0) == 0)
            continue;
        out += (out.empty() ? "" : " | ") + line;
    }
    return out;
}

ParseResult Parse(const std::string &source)
{
    TestBlock block(source);
    // The parse has to run before the return line reads the error count and the log. The block and
    // its nodes end with this function, so the result carries text and not nodes.
    vex_int result = VEXParse(&block);
    return {result, block.ErrorCount, block.Statements()};
}

} // namespace parser_test
