// The real lexer, parser, node makers and local namespaces together, for tests: a code unit stand-in
// that serves the parser's node calls with tVEXNodeMaker, keeps a tVEXLocalNamespace the way the
// statement generators use it, and records expression statements as dumped trees.
#pragma once

#include "Utf8TestSupport.h"
#include "VEXExprNode.h"
#include "VEXLexer.h"
#include "VEXNamespace.h"
#include "VEXParser.h"
#include "VEXVariant.h"

#include <memory>
#include <string>
#include <vector>

namespace node_test {

class NodeTestBlock;

class NodeTestUnit final : public iVEXCodeGenerator, public iVEXNodeMakerSite
{
public:
    NodeTestUnit(NodeTestBlock &block, std::string name) : Name(std::move(name)), Block(block), Nodes(*this) {}

    // iVEXNodeMakerSite
    vex_int GetSourcePosition() override;
    const tVEXVariant &GetTokenValue(vex_int index) override;
    vex_int EmitWord(vex_int word, vex_int sourcePos) override;
    tVEXScriptBlock *GetScriptBlock() override { return nullptr; }

    // Statements: expression statements are dumped, scopes and declarations go to the namespace.
    void EmitExpressionStatement(tVEXExprNode *node) override;
    void DeclareLocal(const vex_char *name) override { Declare(name); }
    void DeclareLocalWithValue(const vex_char *name, tVEXExprNode *) override { Declare(name); }
    void OpenScope() override { Locals.PushScope(); }
    void CloseScope() override { Locals.PopScope(); }
    void BeginIf() override {}
    void IfTest(tVEXExprNode *) override {}
    void EndIf() override {}
    void BeginElse() override {}
    void EndElse() override {}
    void BeginWhile(bool) override {}
    void WhileTest(tVEXExprNode *, bool) override {}
    void EndWhile(bool) override {}
    void BeginFor(bool) override {}
    void ForTest(tVEXExprNode *) override {}
    void SetForUpdate(tVEXExprNode *) override {}
    void EndFor() override {}
    void EmitBreak() override {}
    void EmitContinue() override {}
    void EmitDebugger() override {}
    void BeginSwitch(tVEXExprNode *) override {}
    void CaseLabel(tVEXExprNode *) override {}
    void EndSwitch() override {}
    void BeginWith(tVEXExprNode *) override {}
    void EndWith() override {}
    void EmitReturn(tVEXExprNode *node) override { EmitExpressionStatement(node); }
    void EmitThrow(tVEXExprNode *) override {}
    void BeginTry() override {}
    void BeginCatch(const vex_char *) override {}
    void EndTry() override {}
    void AddParameter(const vex_char *name, tVEXExprNode *) override { Declare(name); }
    void SetRestParameter(const vex_char *name) override
    {
        if (name)
            Declare(name);
    }
    void SetSetterParameter(const vex_char *name) override { Declare(name); }
    void AddSuperClass(tVEXExprNode *, bool) override {}

    // Node calls, served by the real makers.
    tVEXExprNode *NewNode0(vex_int kind) override { return Nodes.NewNode0(kind); }
    tVEXExprNode *NewNode1(vex_int kind, tVEXExprNode *a) override { return Nodes.NewNode1(kind, a); }
    tVEXExprNode *NewNode2(vex_int kind, tVEXExprNode *a, tVEXExprNode *b) override
    {
        return Nodes.NewNode2(kind, a, b);
    }
    tVEXExprNode *NewNode3(vex_int kind, tVEXExprNode *a, tVEXExprNode *b, tVEXExprNode *c) override
    {
        return Nodes.NewNode3(kind, a, b, c);
    }
    tVEXExprNode *NewTokenValueNode(vex_int kind, vex_int valueIndex) override
    {
        return Nodes.NewTokenValueNode(kind, valueIndex);
    }
    tVEXExprNode *NewConstantLiteralNode(bool dictionary) override { return Nodes.NewConstantLiteralNode(dictionary); }
    vex_int StoreObjectValue() override;
    void PushBuildNode(tVEXExprNode *node) override { Nodes.PushBuildNode(node); }
    tVEXExprNode *TopBuildNode() override { return Nodes.TopBuildNode(); }
    void PopBuildNode() override { Nodes.PopBuildNode(); }
    void AddNodeChild(tVEXExprNode *node, tVEXExprNode *child) override { Nodes.AddNodeChild(node, child); }
    void SetNodeType(tVEXExprNode *node, vex_int kind) override { Nodes.SetNodeType(node, kind); }
    void AppendArrayItem(tVEXExprNode *node, const tVEXConstItem &item) override { Nodes.AppendArrayItem(node, item); }
    void SetDictItem(tVEXExprNode *node, vex_int keyIndex, const tVEXConstItem &item) override
    {
        Nodes.SetDictItem(node, keyIndex, item);
    }

    const std::string Name;
    vex_int Position = -1;            // when 0 or more, the position instead of the lexer's
    std::vector<vex_int> Words;       // what EmitWord received: word, position, word, position...
    std::vector<std::string> Trees;   // dumped expression statements
    std::vector<tVEXExprNode *> Roots; // their root nodes
    std::vector<tVEXVariant> Results; // the values of expression statements that are constants
    std::vector<std::string> Slots;   // "name=slot" for every declaration made inside a scope
    vex_int LocalCount = -1;          // the namespace's peak, recorded when the unit is left

private:
    void Declare(const vex_char *name);

    NodeTestBlock &Block;

public:
    tVEXNodeMaker Nodes;
    tVEXLocalNamespace Locals;
};

class NodeTestBlock final : public iVEXParserBlock, public iVEXLexerBlock, public iVEXPreprocessorValues
{
public:
    // source is ASCII.
    explicit NodeTestBlock(const std::string &source);

    iVEXTokenSource *GetLexer() override { return &Lexer; }
    iVEXCodeGenerator *GetCurrentContext() override { return UnitStack.back(); }
    void EnterContext(const vex_char *name, tVEXContextType kind) override;
    void LeaveContext() override;
    vex_int GetCompileErrorCount() override { return static_cast<vex_int>(Errors.size()); }
    void ReportParserError(const char *message) override { Errors.push_back(message); }

    iVEXPreprocessorValues *GetPreprocessorValues() override { return this; }
    void SetUsesPreprocessor() override {}
    void ReportCompileError(const vex_char *message, vex_int) override { Errors.push_back(Utf8(message)); }
    tVEXScriptBlock *GetScriptBlock() override { return nullptr; }
    void SetPreprocessorValue(const ttstr &, vex_int) override {}
    vex_int GetPreprocessorValue(const ttstr &) override { return 0; }

    // The unit of the given name (the top level is "global").
    NodeTestUnit &Unit(const std::string &name);
    // Keeps a value among the lexer's token values; returns its index.
    vex_int StoreValue(const tVEXVariant &value) { return Lexer.StoreValue(value); }

    std::u16string Source;
    tVEXLexicalAnalyzer Lexer;
    std::vector<std::string> Errors;
    std::vector<std::unique_ptr<NodeTestUnit>> Units;
    std::vector<NodeTestUnit *> UnitStack;
};

// Parses source; returns the block for inspection. Exceptions of the makers pass through.
std::unique_ptr<NodeTestBlock> ParseSource(const std::string &source);
// The dumped tree of the single expression statement of source ("1 + 2" is parsed as "1 + 2;").
std::string DumpExpression(const std::string &expression);

} // namespace node_test
