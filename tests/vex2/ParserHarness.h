// A stand-in for the lexer, the script block and the code units, for tests of the parser: a small
// table-driven tokenizer over the token table, and generators that record every call they get.
#pragma once

#include "VEXParser.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace parser_test {

// What the recording generators make for a node: a kind, the text of a token value, children, and
// the items of a "(const)" literal.
struct TestNode
{
    vex_int Kind = 0;
    std::string Text;
    std::vector<TestNode *> Children;
    std::vector<std::string> Items;
    bool ConstLiteral = false;
};

inline TestNode *AsTest(tVEXExprNode *node)
{
    return reinterpret_cast<TestNode *>(node);
}
inline tVEXExprNode *AsNode(TestNode *node)
{
    return reinterpret_cast<tVEXExprNode *>(node);
}

// "(+ a (* b c))"; an omitted node is "_"; a "(const)" literal is "#[1 -2]" or "#%[k=3]".
std::string DumpNode(const TestNode *node);

// The tokenizer: spaces separate, names are looked up among the reserved words of the token table,
// operators are matched longest first over the table's spellings ("=>" reads as ","), numbers and
// quoted strings are constants. "@N" injects the raw token id N. Tokens are scanned only when the
// parser asks, so a request for a bare name or a regular expression applies to the next scan.
class TestLexer : public iVEXTokenSource
{
public:
    explicit TestLexer(std::string source) : Source(std::move(source)) {}

    vex_int NextToken(vex_int &value) override;
    void ExpectRegExp() override { RegExpNext = true; }
    void ExpectBareName() override { BareNameNext = true; }
    const vex_char *NameAt(vex_int index) override { return Names.at(index).c_str(); }

    const std::string &TextAt(vex_int index) const { return Texts.at(index); }
    vex_int StoreText(const std::string &text);

private:
    vex_int Scan(vex_int &value);

    std::string Source;
    std::size_t Pos = 0;
    std::size_t TokenStart = 0;
    bool RegExpNext = false;
    bool BareNameNext = false;
    std::vector<std::string> Texts{"void"};
    std::vector<std::u16string> Names{u"void"};
};

class TestBlock;

class TestUnit final : public iVEXCodeGenerator
{
public:
    TestUnit(TestBlock &block, std::string name) : Name(std::move(name)), Block(block) {}

    void EmitExpressionStatement(tVEXExprNode *node) override { Log("EmitExpressionStatement", node); }
    void DeclareLocal(const vex_char *name) override { Log("DeclareLocal", name); }
    void DeclareLocalWithValue(const vex_char *name, tVEXExprNode *value) override
    {
        Log("DeclareLocalWithValue", name, value);
    }
    void OpenScope() override { Log("OpenScope"); }
    void CloseScope() override { Log("CloseScope"); }
    void BeginIf() override { Log("BeginIf"); }
    void IfTest(tVEXExprNode *condition) override { Log("IfTest", condition); }
    void EndIf() override { Log("EndIf"); }
    void BeginElse() override { Log("BeginElse"); }
    void EndElse() override { Log("EndElse"); }
    void BeginWhile(bool isDo) override { Log("BeginWhile", isDo); }
    void WhileTest(tVEXExprNode *condition, bool isDo) override { Log("WhileTest", condition, isDo); }
    void EndWhile(bool isDo) override { Log("EndWhile", isDo); }
    void BeginFor(bool declares) override { Log("BeginFor", declares); }
    void ForTest(tVEXExprNode *condition) override { Log("ForTest", condition); }
    void SetForUpdate(tVEXExprNode *update) override { Log("SetForUpdate", update); }
    void EndFor() override { Log("EndFor"); }
    void EmitBreak() override { Log("EmitBreak"); }
    void EmitContinue() override { Log("EmitContinue"); }
    void EmitDebugger() override { Log("EmitDebugger"); }
    void BeginSwitch(tVEXExprNode *value) override { Log("BeginSwitch", value); }
    void CaseLabel(tVEXExprNode *value) override { Log("CaseLabel", value); }
    void EndSwitch() override { Log("EndSwitch"); }
    void BeginWith(tVEXExprNode *object) override { Log("BeginWith", object); }
    void EndWith() override { Log("EndWith"); }
    void EmitReturn(tVEXExprNode *value) override { Log("EmitReturn", value); }
    void EmitThrow(tVEXExprNode *value) override { Log("EmitThrow", value); }
    void BeginTry() override { Log("BeginTry"); }
    void BeginCatch(const vex_char *name) override { Log("BeginCatch", name); }
    void EndTry() override { Log("EndTry"); }
    void AddParameter(const vex_char *name, tVEXExprNode *defaultValue) override
    {
        Log("AddParameter", name, defaultValue);
    }
    void SetRestParameter(const vex_char *name) override { Log("SetRestParameter", name); }
    void SetSetterParameter(const vex_char *name) override { Log("SetSetterParameter", name); }
    void AddSuperClass(tVEXExprNode *superClass, bool single) override
    {
        Log("AddSuperClass", superClass, single);
    }

    tVEXExprNode *NewNode0(vex_int kind) override { return Make(kind, {}); }
    tVEXExprNode *NewNode1(vex_int kind, tVEXExprNode *a) override { return Make(kind, {a}); }
    tVEXExprNode *NewNode2(vex_int kind, tVEXExprNode *a, tVEXExprNode *b) override
    {
        return Make(kind, {a, b});
    }
    tVEXExprNode *NewNode3(vex_int kind, tVEXExprNode *a, tVEXExprNode *b, tVEXExprNode *c) override
    {
        return Make(kind, {a, b, c});
    }
    tVEXExprNode *NewTokenValueNode(vex_int kind, vex_int valueIndex) override;
    tVEXExprNode *NewConstantLiteralNode(bool dictionary) override;
    vex_int StoreObjectValue() override;

    void PushBuildNode(tVEXExprNode *node) override { BuildNodes.push_back(node); }
    tVEXExprNode *TopBuildNode() override { return BuildNodes.empty() ? nullptr : BuildNodes.back(); }
    void PopBuildNode() override { BuildNodes.pop_back(); }

    void AddNodeChild(tVEXExprNode *node, tVEXExprNode *child) override
    {
        AsTest(node)->Children.push_back(AsTest(child));
    }
    void SetNodeType(tVEXExprNode *node, vex_int kind) override { AsTest(node)->Kind = kind; }
    void AppendArrayItem(tVEXExprNode *node, const tVEXConstItem &item) override;
    void SetDictItem(tVEXExprNode *node, vex_int keyIndex, const tVEXConstItem &item) override;

    const std::string Name;

private:
    tVEXExprNode *Make(vex_int kind, std::vector<tVEXExprNode *> children);
    std::string ItemText(const tVEXConstItem &item);
    template <typename... A> void Log(const char *call, A... args);

    TestBlock &Block;
    std::vector<tVEXExprNode *> BuildNodes;
};

// The block: owns the tokenizer, the units and the nodes, counts errors and keeps the call log.
class TestBlock : public iVEXParserBlock
{
public:
    explicit TestBlock(std::string source) : Lexer(std::move(source)) {}

    iVEXTokenSource *GetLexer() override { return &Lexer; }
    iVEXCodeGenerator *GetCurrentContext() override;
    void EnterContext(const vex_char *name, tVEXContextType kind) override;
    void LeaveContext() override;
    vex_int GetCompileErrorCount() override { return ErrorCount; }
    void ReportParserError(const char *message) override;

    // The calls as one line: "Call(args) | unit:Call(args) | ..."; calls to the top-level unit carry
    // no unit name.
    std::string Calls() const;
    // The call log with the top-level Enter/Leave pair and the errors left out.
    std::string Statements() const;

    TestLexer Lexer;
    vex_int ErrorCount = 0;
    std::vector<std::string> Errors;
    std::vector<std::string> Log;
    std::vector<std::unique_ptr<TestNode>> Nodes;
    std::vector<std::unique_ptr<TestUnit>> Units;
    std::vector<TestUnit *> UnitStack;
    std::string ThrowOnName; // a name whose node makes the generator throw
};

struct ParseResult
{
    vex_int Result;
    vex_int Errors;
    std::string Calls;
};

ParseResult Parse(const std::string &source);

} // namespace parser_test
