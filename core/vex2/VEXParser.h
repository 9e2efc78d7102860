// The parser of the script language and what it needs from the compiler around it.
//
// The parser is one pass: it pulls tokens from the lexer and, at fixed points of each rule, calls the
// generators of the code unit that is current at that moment. It never looks inside a token value or
// an expression node: values stay in the lexer (the parser passes their indices on) and nodes are
// owned by the unit that made them. So the grammar depends only on the three interfaces below, which
// the lexer, the code unit and the script block implement.
#pragma once

#include "VEXContextType.h"
#include "VEXTokens.h"
#include "VEXTypes.h"

class tVEXExprNode; // an expression node; opaque to the parser

// The token stream of one compilation (the lexer).
class iVEXTokenSource
{
public:
    // The next token id, 0 at the end of the input (also after a lexical error, which the lexer has
    // reported itself). For CONSTANT, IDENTIFIER and REGEXP, value receives the index of the token's
    // value; otherwise it is 0.
    virtual vex_int NextToken(vex_int &value) = 0;
    // The next token is a regular-expression literal that starts at the last token ("/" or "/=").
    virtual void ExpectRegExp() = 0;
    // The next identifier is returned as IDENTIFIER even when it is a reserved word.
    virtual void ExpectBareName() = 0;
    // The value under a value index converted to a string, as text; valid while the lexer lives.
    virtual const vex_char *NameAt(vex_int index) = 0;

protected:
    ~iVEXTokenSource() = default;
};

// A constant item of a "(const)" array or dictionary literal, built at compile time. Token values
// are given by index; NodeValue takes the object a nested constant literal's node holds.
struct tVEXConstItem
{
    enum tForm : vex_uint8
    {
        Value,     // the token value as it is
        Negated,   // the token value negated ("-" CONSTANT)
        Number,    // the token value converted to a number ("+" CONSTANT)
        Void,      // void
        NodeValue, // the value held by Node (a nested constant array or dictionary)
    };
    tForm Form;
    vex_int ValueIndex; // Value, Negated, Number
    tVEXExprNode *Node; // NodeValue
};

// The code generators of one code unit, as the parser's actions call them. Names are wide texts
// that stay valid for the call; node arguments may be null where the grammar allows an omitted part.
class iVEXCodeGenerator
{
public:
    // Statements, compiled as soon as the parser recognises their parts.
    virtual void EmitExpressionStatement(tVEXExprNode *node) = 0;
    virtual void DeclareLocal(const vex_char *name) = 0; // a var/const item without initial value
    virtual void DeclareLocalWithValue(const vex_char *name, tVEXExprNode *value) = 0;
    virtual void OpenScope() = 0;
    virtual void CloseScope() = 0;
    virtual void BeginIf() = 0;
    virtual void IfTest(tVEXExprNode *condition) = 0;
    virtual void EndIf() = 0;
    virtual void BeginElse() = 0;
    virtual void EndElse() = 0;
    virtual void BeginWhile(bool isDo) = 0;
    virtual void WhileTest(tVEXExprNode *condition, bool isDo) = 0;
    virtual void EndWhile(bool isDo) = 0;
    virtual void BeginFor(bool declares) = 0;
    virtual void ForTest(tVEXExprNode *condition) = 0;
    virtual void SetForUpdate(tVEXExprNode *update) = 0;
    virtual void EndFor() = 0;
    virtual void EmitBreak() = 0;
    virtual void EmitContinue() = 0;
    virtual void EmitDebugger() = 0;
    virtual void BeginSwitch(tVEXExprNode *value) = 0;
    virtual void CaseLabel(tVEXExprNode *value) = 0; // null for "default"
    virtual void EndSwitch() = 0;
    virtual void BeginWith(tVEXExprNode *object) = 0;
    virtual void EndWith() = 0;
    virtual void EmitReturn(tVEXExprNode *value) = 0;
    virtual void EmitThrow(tVEXExprNode *value) = 0;
    virtual void BeginTry() = 0;
    virtual void BeginCatch(const vex_char *name) = 0; // null without a catch variable
    virtual void EndTry() = 0;
    virtual void AddParameter(const vex_char *name, tVEXExprNode *defaultValue) = 0;
    virtual void SetRestParameter(const vex_char *name) = 0; // null for a bare "*"
    virtual void SetSetterParameter(const vex_char *name) = 0;
    virtual void AddSuperClass(tVEXExprNode *superClass, bool single) = 0;

    // Node makers (the ones with operands may fold constants). Kinds are token ids.
    virtual tVEXExprNode *NewNode0(vex_int kind) = 0;
    virtual tVEXExprNode *NewNode1(vex_int kind, tVEXExprNode *a) = 0;
    virtual tVEXExprNode *NewNode2(vex_int kind, tVEXExprNode *a, tVEXExprNode *b) = 0;
    virtual tVEXExprNode *NewNode3(vex_int kind, tVEXExprNode *a, tVEXExprNode *b, tVEXExprNode *c) = 0;
    // NewNode0(kind) holding the token value under valueIndex (converted to a string for an
    // IDENTIFIER node).
    virtual tVEXExprNode *NewTokenValueNode(vex_int kind, vex_int valueIndex) = 0;
    // NewNode0(VEX_TK_CONSTANT) holding a new empty Array, or Dictionary when dictionary is set.
    virtual tVEXExprNode *NewConstantLiteralNode(bool dictionary) = 0;
    // Stores an object value of this unit (no this object) among the lexer's token values and
    // returns its index: how a function expression becomes a constant of the enclosing unit.
    virtual vex_int StoreObjectValue() = 0;

    // The stack of literals under construction.
    virtual void PushBuildNode(tVEXExprNode *node) = 0;
    virtual tVEXExprNode *TopBuildNode() = 0;
    virtual void PopBuildNode() = 0;

    // Operations on nodes this unit made.
    virtual void AddNodeChild(tVEXExprNode *node, tVEXExprNode *child) = 0;
    virtual void SetNodeType(tVEXExprNode *node, vex_int kind) = 0;
    virtual void AppendArrayItem(tVEXExprNode *node, const tVEXConstItem &item) = 0;
    // keyIndex: the token value whose text is the member name.
    virtual void SetDictItem(tVEXExprNode *node, vex_int keyIndex, const tVEXConstItem &item) = 0;

protected:
    ~iVEXCodeGenerator() = default;
};

// The script block being compiled: owner of the lexer, of the stack of open code units and of the
// compile-error count.
class iVEXParserBlock
{
public:
    virtual iVEXTokenSource *GetLexer() = 0;
    virtual iVEXCodeGenerator *GetCurrentContext() = 0;
    // Opens a code unit as a child of the current one and makes it current.
    virtual void EnterContext(const vex_char *name, tVEXContextType kind) = 0;
    // Completes the current unit and makes its parent current.
    virtual void LeaveContext() = 0;
    virtual vex_int GetCompileErrorCount() = 0;
    // Reports a message of the parser ("syntax error", "memory exhausted") as a compile error at
    // the lexer's current position; the error is counted.
    virtual void ReportParserError(const char *message) = 0;

protected:
    ~iVEXParserBlock() = default;
};

// Results of VEXParse.
enum : vex_int
{
    VEX_PARSE_ACCEPTED = 0,
    VEX_PARSE_ABANDONED = 1, // an unrecoverable syntax error, or more than 20 compile errors
    VEX_PARSE_EXHAUSTED = 2, // the parser's stacks could not grow ("memory exhausted")
};

// Parses the whole token stream of the block. Callers look at the block's error count rather than
// at the result. Exceptions thrown by the generators leave the parser at once.
vex_int VEXParse(iVEXParserBlock *block);

// The parser's token source: the next token of the block's lexer; value receives the index of the
// token's value (0 for a token without one).
vex_int VEXParserNextToken(vex_int *value, iVEXParserBlock *block);
// Called for every symbol that error recovery (or an abandoned parse) discards, with the parser's
// reason, the symbol's kind and its semantic value. It does nothing: token values stay with the
// lexer and expression nodes with the unit that made them.
void VEXParserDiscardSymbol(const char *message, vex_int kind, void *value);

// Size of the parser's automaton, for checks of the grammar itself.
struct tVEXGrammarSize
{
    vex_int Terminals, Nonterminals, Rules, States;
};
tVEXGrammarSize VEXGetGrammarSize();
// The symbol the grammar declares for a token id, as bison writes it ("\",\"", "VEX_TK_CONSTANT"),
// or null when the id is no terminal of the grammar.
const char *VEXGrammarSymbolName(vex_int tokenId);
