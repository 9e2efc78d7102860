// Expression nodes and the node makers that build them.
//
// The parser builds every expression bottom-up as a tree of tVEXExprNode and hands the root to the
// expression generator when the statement that holds it is reduced. A node is a plain record: a type
// (a token id), a source position, ordered children and an optional constant value. Nodes never own
// their children: every node belongs to the node maker of the code unit it was made for, which deletes
// them all at once, so a tree of any shape is freed without recursion.
//
// The makers that take operands fold an operator applied to constants into one constant node at
// once, with the variant's own operators, so constant sub-expressions never reach the code generator.
// They also bound the depth of every tree (VEX_EXPR_DEPTH_LIMIT), so that the recursive walkers of
// the compiler can never run out of native stack, whatever the script.
#pragma once

#include "VEXOpcodes.h"
#include "VEXParser.h"
#include "VEXString.h"
#include "VEXTokens.h"
#include "VEXTypes.h"

#include <vector>

class iVEXDispatch2;
class tVEXScriptBlock;
class tVEXVariant;

// No expression tree is deeper than this (a leaf has depth 1). A maker that would exceed it raises a
// compile error instead, so a walker of a tree recurses at most this deep. Left-recursive rules (long
// chains of binary operators, postfix operators, call arguments) are the only way to build deep
// trees with a shallow parser stack; nothing a person writes comes near the limit.
constexpr vex_int VEX_EXPR_DEPTH_LIMIT = 1000;

class tVEXExprNode
{
public:
    tVEXExprNode() = default;
    ~tVEXExprNode() { Clear(); }
    tVEXExprNode(const tVEXExprNode &) = delete;
    tVEXExprNode &operator=(const tVEXExprNode &) = delete;

    vex_int GetNodeType() const { return NodeType; }
    void SetNodeType(vex_int type) { NodeType = type; }
    vex_int GetPosition() const { return Position; }
    void SetPosition(vex_int position) { Position = position; }

    // Appends a child, which may be null (an omitted operand); the child vector is made on first use.
    void Add(tVEXExprNode *child);
    // Frees the child vector (not the children) and the value. Harmless when repeated.
    void Clear();

    vex_int GetChildCount() const { return Children ? static_cast<vex_int>(Children->size()) : 0; }
    // The i-th child; null when the node has no such child (nothing is allocated to answer).
    tVEXExprNode *operator[](vex_int i) const;
    tVEXExprNode *GetChild(vex_int i) const { return (*this)[i]; }
    // Whether the child vector exists (it does once a child, even a null one, was added).
    bool HasChildVector() const { return Children != nullptr; }

    bool HasValue() const { return Value != nullptr; }
    // The value; null when the node has none.
    tVEXVariant *GetValuePtr() const { return Value; }
    // The value, made void first when the node has none.
    tVEXVariant &GetValue();
    void SetValue(const tVEXVariant &value);

    // Height of the tree under this node: 1 for a node without children.
    vex_int GetDepth() const { return Depth; }

    // For a node holding an Array (a "(const)" array literal): calls the object's "add" with value,
    // on behalf of the object's bound this object when it has one, else of the object.
    void AppendArrayItem(const tVEXVariant &value);
    // For a node holding a Dictionary (a "(const)" dictionary literal): sets the member name to value,
    // creating it.
    void SetDictItem(const ttstr &name, const tVEXVariant &value);

private:
    // The object the node's value holds, with the object to act on behalf of; raises the conversion
    // error when the value is no object and the null-access error for the null object.
    iVEXDispatch2 *ValueObject(iVEXDispatch2 *&objthis) const;

    vex_int NodeType = 0;
    vex_int Position = -1;
    std::vector<tVEXExprNode *> *Children = nullptr;
    tVEXVariant *Value = nullptr;
    vex_int Depth = 1;
};

// The tree as one line of text, for tests and debugging: "(type children...)" with the token's
// spelling as type, "_" for a null child, a constant as its readable value ("(int)7",
// "(string)\"a1\""), an identifier as its bare name, any other value after the type. Trees of any
// depth are written without recursion.
ttstr VEXDumpExprTree(const tVEXExprNode *node);

// Results of the asc and chr instructions: the code of the first character of the value's text (0 for
// the empty text), and the one-character string of the low 16 bits of the value's integer (the empty
// string for 0). The constant folding of "#" and "$" uses them as the virtual machine does.
tVEXVariant VEXCharCodeOf(const tVEXVariant &value);
tVEXVariant VEXCharOfCode(const tVEXVariant &value);

// Makers of the objects behind "(const)" array and dictionary literals, built at compile time: each
// returns a new empty object with one reference for the caller (the form of the Array and Dictionary
// classes' own makers, whose class-object argument is passed as null). Until the classes install
// theirs, a "(const)" literal fails the compilation with VEXNotImplemented.
struct tVEXConstantLiteralMakers
{
    iVEXDispatch2 *(*MakeArray)(iVEXDispatch2 **classobj) = nullptr;
    iVEXDispatch2 *(*MakeDictionary)(iVEXDispatch2 **classobj) = nullptr;
};
// Installs new makers; returns the ones they replace.
tVEXConstantLiteralMakers VEXSetConstantLiteralMakers(const tVEXConstantLiteralMakers &makers);

// What the node makers need from the code unit they serve.
class iVEXNodeMakerSite
{
public:
    // The lexer's current position: just after the last token the parser has read.
    virtual vex_int GetSourcePosition() = 0;
    // A token value of the lexer's value list, by the index the parser passes on.
    virtual const tVEXVariant &GetTokenValue(vex_int index) = 0;
    // Appends a code word; returns its code position.
    virtual vex_int EmitWord(vex_int word, vex_int sourcePos) = 0;
    // The script block being compiled, for the errors the makers raise; may be null.
    virtual tVEXScriptBlock *GetScriptBlock() = 0;

protected:
    ~iVEXNodeMakerSite() = default;
};

// The node makers, the build-node stack and the argument lists of calls of one code unit. The code
// unit owns one (or derives from it) and serves the parser's node calls (iVEXCodeGenerator) with the
// members of the same names.
class tVEXNodeMaker
{
public:
    struct tFuncArgItem
    {
        vex_int Register;
        vex_int Kind; // VEX_ARG_* (VEXOpcodes.h)
    };
    // The argument list of one call being generated.
    struct tFuncArg
    {
        bool IsEllipsis = false; // the call passes the caller's own arguments ("...")
        bool HasSpread = false;  // some item is of a spread kind
        std::vector<tFuncArgItem> Items;
    };

    explicit tVEXNodeMaker(iVEXNodeMakerSite &site) : Site(site) {}
    ~tVEXNodeMaker() { FreeNodes(); }
    tVEXNodeMaker(const tVEXNodeMaker &) = delete;
    tVEXNodeMaker &operator=(const tVEXNodeMaker &) = delete;

    // A constant node holding a copy of value.
    tVEXExprNode *NewConstantNode(const tVEXVariant &value);
    tVEXExprNode *NewNode0(vex_int kind);
    // A folded constant, or a node of kind with the child a (which may be null).
    tVEXExprNode *NewNode1(vex_int kind, tVEXExprNode *a);
    // A folded constant, or a node of kind with the children a and b.
    tVEXExprNode *NewNode2(vex_int kind, tVEXExprNode *a, tVEXExprNode *b);
    // A node of kind with three children; never folds (the conditional operator).
    tVEXExprNode *NewNode3(vex_int kind, tVEXExprNode *a, tVEXExprNode *b, tVEXExprNode *c);

    // The parser's forms (iVEXCodeGenerator): a node of kind holding a token value (an IDENTIFIER's
    // converted to a string), a "(const)" literal's node holding a new empty Array or Dictionary,
    // and the operations on nodes under construction.
    tVEXExprNode *NewTokenValueNode(vex_int kind, vex_int valueIndex);
    tVEXExprNode *NewConstantLiteralNode(bool dictionary);
    void AddNodeChild(tVEXExprNode *node, tVEXExprNode *child);
    void SetNodeType(tVEXExprNode *node, vex_int kind);
    void AppendArrayItem(tVEXExprNode *node, const tVEXConstItem &item);
    void SetDictItem(tVEXExprNode *node, vex_int keyIndex, const tVEXConstItem &item);

    // The literal under construction: push, top (null when empty), drop.
    void PushBuildNode(tVEXExprNode *node) { BuildNodes.push_back(node); }
    tVEXExprNode *TopBuildNode() const { return BuildNodes.empty() ? nullptr : BuildNodes.back(); }
    void PopBuildNode()
    {
        if (!BuildNodes.empty())
            BuildNodes.pop_back();
    }

    // Emits the argument-list operand words of a call from the top of CallArgStack, at the lexer's
    // position: -1 for "..."; with a spread item -2, the count, then kind and register per item;
    // otherwise the count and the registers.
    void EmitCallArguments();

    // Deletes every node made (last made first) and empties the build-node stack.
    void FreeNodes();

    std::vector<tVEXExprNode *> OwnedNodes;
    std::vector<tVEXExprNode *> BuildNodes;
    std::vector<tFuncArg> CallArgStack;

private:
    tVEXExprNode *MakeNode(vex_int kind);
    // Raises the nesting error when node is deeper than the limit.
    void CheckDepth(const tVEXExprNode *node);
    // The value a "(const)" item stands for.
    tVEXVariant ItemValue(const tVEXConstItem &item);

    iVEXNodeMakerSite &Site;
};
