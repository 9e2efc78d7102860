/*
 * Builds the expression trees of the compiler and reduces them while they are built. The node
 * maker creates each node, records it in OwnedNodes and links it to its children; an operator
 * whose operands are all constants becomes a single constant node if its kind can be folded. Array
 * and dictionary literals made of constants are real script objects held by a constant node and
 * filled item by item through member calls. Children are plain pointers without ownership: the
 * maker keeps the nodes alive until FreeNodes, which ends the use of every tree at once. The maker
 * also writes the argument words of a call from the top of its argument stack.
 */
#include "VEXExprNode.h"

#include "VEXCharset.h"
#include "VEXError.h"
#include "VEXInterface.h"
#include "VEXMessage.h"
#include "VEXValueDescription.h"
#include "VEXVariant.h"

#include <memory>
#include <utility>

namespace {

// The value's text (its conversion to a string).
ttstr TextOf(const tVEXVariant &value)
{
    // AsString hands over a reference, or null. The text takes its own hold before that reference
    // is released.
    tVEXVariantString *rec = value.AsString();
    ttstr text(rec);
    if (rec)
        rec->Release();
    return text;
}

} // namespace

// --- Nodes ----------------------------------------------------------------------------------------

void tVEXExprNode::Add(tVEXExprNode *child)
{
    // The vector is made with the first child, so leaves carry only a null pointer.
    if (!Children)
        Children = new std::vector<tVEXExprNode *>;
    Children->push_back(child);
    // Depth is one more than that of the deepest child: after children of depth 3 and 2 a new node
    // has depth 4. A null child takes up a slot, which keeps the later ones at their index, but
    // adds no depth.
    if (child && child->Depth >= Depth)
        Depth = child->Depth + 1;
}

void tVEXExprNode::Clear()
{
    // Deletes the list but not the nodes in it, which belong to the maker. Both pointers are set
    // to null, so clearing twice does no harm; the node type stays as it was.
    delete Children;
    Children = nullptr;
    delete Value;
    Value = nullptr;
    Depth = 1;
}

tVEXExprNode *tVEXExprNode::operator[](vex_int i) const
{
    // An index out of range answers null, just as an empty slot does. The test for a negative
    // index has to come before the cast, which would make it a huge unsigned number.
    if (!Children || i < 0 || static_cast<vex_size>(i) >= Children->size())
        return nullptr;
    return (*Children)[i];
}

tVEXVariant &tVEXExprNode::GetValue()
{
    // Makes a value on demand, so a node that is asked through here has one afterwards, unlike
    // with GetValuePtr.
    if (!Value)
        Value = new tVEXVariant;
    return *Value;
}

void tVEXExprNode::SetValue(const tVEXVariant &value)
{
    if (Value)
        *Value = value;
    else
        Value = new tVEXVariant(value);
}

// Returns the object in the node's value and sets objthis to the object that calls on it should
// run with. Both are borrowed and stay valid only while the node keeps this value. A missing value
// or another type raises a conversion error, a null object a null access error.
iVEXDispatch2 *tVEXExprNode::ValueObject(iVEXDispatch2 *&objthis) const
{
    if (!Value || Value->Type() != VEX_TYPE_OBJECT)
        VEXThrowVariantConvertError(Value ? *Value : tVEXVariant(), VEX_TYPE_OBJECT);
    iVEXDispatch2 *object = Value->AsObjectNoAddRef();
    if (!object)
        VEXThrowNullAccess();
    objthis = Value->AsObjectThisNoAddRef();
    // An object stored without a this object serves as its own.
    if (!objthis)
        objthis = object;
    return object;
}

namespace {

// The member name "add", made once and kept with its hint word until the process ends.
const ttstr &AddMethodName()
{
    static const ttstr name(u"add");
    return name;
}

} // namespace

void tVEXExprNode::AppendArrayItem(const tVEXVariant &value)
{
    iVEXDispatch2 *objthis;
    iVEXDispatch2 *object = ValueObject(objthis);
    // The call may run script code of the object; the value it works on is a private copy, and the
    // object is kept alive by this node's value for the duration.
    tVEXVariant argument(value);
    tVEXVariant *params[] = {&argument};
    const ttstr &name = AddMethodName();
    vex_int32 status = object->CallMember(0, name.c_str(), name.GetHint(), nullptr, 1, params, objthis);
    // A refused call comes back as a negative status, not as an exception, so it has to be turned
    // into an error here.
    VEXThrowFromErrorCode(status, name.c_str());
}

void tVEXExprNode::SetDictItem(const ttstr &name, const tVEXVariant &value)
{
    iVEXDispatch2 *objthis;
    iVEXDispatch2 *object = ValueObject(objthis);
    // The flag lets the call create a member that the dictionary does not have yet.
    vex_int32 status = object->SetMember(VEX_FLAG_CREATE_MEMBER, name.c_str(), name.GetHint(), &value, objthis);
    VEXThrowFromErrorCode(status, name.c_str());
}

// --- Tree dump ------------------------------------------------------------------------------------

ttstr VEXDumpExprTree(const tVEXExprNode *root)
{
    // Each entry is a node still to be written, or (Close) the ")" that ends an opened node.
    struct tPending
    {
        const tVEXExprNode *Node;
        bool Close;
    };
    ttstr out;
    // The dump walks the tree with its own stack instead of recursion, so a deep tree does not use
    // up the call stack.
    std::vector<tPending> pending{{root, false}};
    bool first = true;
    while (!pending.empty()) {
        tPending item = pending.back();
        pending.pop_back();
        // The closing bracket is written without a space before it; every other entry but the
        // first gets one.
        if (item.Close) {
            out += u')';
            continue;
        }
        if (!first)
            out += u' ';
        first = false;
        const tVEXExprNode *node = item.Node;
        // A missing child is written as "_", so the positions of its siblings can still be read.
        if (!node) {
            out += u"_";
            continue;
        }
        vex_int type = node->GetNodeType();
        const tVEXVariant *value = node->GetValuePtr();
        if (type == VEX_TK_CONSTANT && !node->HasChildVector()) {
            out += value ? VEXVariantToReadableString(*value, 512) : ttstr(u"(void)");
            continue;
        }
        if (type == VEX_TK_IDENTIFIER && value && !node->HasChildVector()) {
            out += TextOf(*value);
            continue;
        }
        out += u'(';
        out += ttstr(VEXTokenText(type));
        if (value) {
            out += u' ';
            out += VEXVariantToReadableString(*value, 512);
        }
        // The stack gives back the last entry first, so the bracket goes in before the children
        // and the children go in from last to first. A node with an identifier child a and an
        // empty second slot is written as its token text followed by " a _" inside one pair of
        // brackets.
        pending.push_back({nullptr, true});
        for (vex_int i = node->GetChildCount() - 1; i >= 0; i--)
            pending.push_back({(*node)[i], false});
    }
    return out;
}

// --- asc and chr ----------------------------------------------------------------------------------

tVEXVariant VEXCharCodeOf(const tVEXVariant &value)
{
    ttstr text = TextOf(value);
    // Only the first character counts: "ABC" gives 65, and the empty text gives 0.
    return tVEXVariant(static_cast<vex_int32>(text.IsEmpty() ? 0 : text[0]));
}

tVEXVariant VEXCharOfCode(const tVEXVariant &value)
{
    // Only the low 16 bits are used, so 65601 (0x10041) gives "A" just as 65 does. Code 0 gives
    // the empty text, not a text holding a null character.
    vex_char code = static_cast<vex_char>(static_cast<vex_uint64>(value.AsInteger()) & 0xFFFF);
    return code ? tVEXVariant(ttstr(code)) : tVEXVariant(ttstr());
}

// --- Constant literal makers ----------------------------------------------------------------------

namespace {

tVEXConstantLiteralMakers ConstantLiteralMakers;

} // namespace

tVEXConstantLiteralMakers VEXSetConstantLiteralMakers(const tVEXConstantLiteralMakers &makers)
{
    // Hands back the makers that were in force, so a caller can put them back later.
    return std::exchange(ConstantLiteralMakers, makers);
}

// --- Folding --------------------------------------------------------------------------------------

namespace {

// The folded value of a unary operator on the constant v, or false when kind does not fold.
bool FoldUnary(vex_int kind, const tVEXVariant &v, tVEXVariant &out)
{
    // For a kind not listed here out stays untouched and the caller builds an ordinary node. The
    // conversions work on out, a copy, because v still belongs to the operand.
    switch (kind) {
    case VEX_TK_NOT: out = !v; return true;
    case VEX_TK_BNOT: out = ~v; return true;
    case VEX_TK_SHARP: out = VEXCharCodeOf(v); return true;
    case VEX_TK_DOLLAR: out = VEXCharOfCode(v); return true;
    case VEX_NODE_PLUS: out = +v; return true;
    case VEX_NODE_NEGATE: out = -v; return true;
    case VEX_TK_INT: out = v; out.ToInteger(); return true;
    case VEX_TK_REAL: out = v; out.ToReal(); return true;
    case VEX_TK_STRING: out = v; out.ToString(); return true;
    case VEX_TK_OCTET: out = v; out.ToOctet(); return true;
    default: return false;
    }
}

// The folded value of a binary operator on the constants va and vb, or false when kind does not fold.
bool FoldBinary(vex_int kind, const tVEXVariant &va, const tVEXVariant &vb, tVEXVariant &out)
{
    switch (kind) {
    // The left operand can be dropped because evaluating a constant has no side effect.
    case VEX_TK_COMMA: out = vb; return true;
    // Both operands are finished constants, so there is no evaluation that a short circuit would
    // have to skip.
    case VEX_TK_LOR: out = va || vb; return true;
    case VEX_TK_LAND: out = va && vb; return true;
    case VEX_TK_BOR: out = va | vb; return true;
    case VEX_TK_BXOR: out = va ^ vb; return true;
    case VEX_TK_BAND: out = va & vb; return true;
    case VEX_TK_EQ: out = va == vb; return true;
    case VEX_TK_NE: out = va != vb; return true;
    case VEX_TK_STRICT_EQ: out = tVEXVariant(va.DiscernCompare(vb)); return true;
    case VEX_TK_STRICT_NE: out = tVEXVariant(!va.DiscernCompare(vb)); return true;
    case VEX_TK_LT: out = va < vb; return true;
    case VEX_TK_GT: out = va > vb; return true;
    case VEX_TK_LE: out = va <= vb; return true;
    case VEX_TK_GE: out = va >= vb; return true;
    case VEX_TK_SHR: out = va >> vb; return true;
    case VEX_TK_SHL: out = va << vb; return true;
    case VEX_TK_SHRU: {
        // Only the low 8 bits of the count matter, and they survive the narrowing.
        tTVInteger count = vb.AsInteger();
        out = va.rbitshift(static_cast<vex_int>(static_cast<vex_uint32>(count)));
        return true;
    }
    case VEX_TK_MOD: out = va % vb; return true;
    case VEX_TK_IDIV: out = va.idiv(vb); return true;
    case VEX_TK_DIV:
        VEXMaskFPUExceptions();
        out = va / vb;
        return true;
    case VEX_TK_MUL: out = va * vb; return true;
    case VEX_TK_ADD: out = va + vb; return true;
    case VEX_TK_SUB: out = va - vb; return true;
    default: return false;
    }
}

bool IsConstant(const tVEXExprNode *node)
{
    return node && node->GetNodeType() == VEX_TK_CONSTANT;
}

// A constant node without a value reads as void. The reference points into the node, so it must
// not be used after the node is cleared.
const tVEXVariant &ConstantValue(const tVEXExprNode *node)
{
    static const tVEXVariant none;
    return node->GetValuePtr() ? *node->GetValuePtr() : none;
}

} // namespace

// --- Makers ---------------------------------------------------------------------------------------

tVEXExprNode *tVEXNodeMaker::MakeNode(vex_int kind)
{
    // The smart pointer frees the node if the vector cannot grow. It lets go only once OwnedNodes
    // has the pointer, so there is exactly one owner at each step.
    auto node = std::make_unique<tVEXExprNode>();
    OwnedNodes.push_back(node.get());
    tVEXExprNode *made = node.release();
    made->SetNodeType(kind);
    made->SetPosition(Site.GetSourcePosition());
    return made;
}

void tVEXNodeMaker::CheckDepth(const tVEXExprNode *node)
{
    // A depth equal to the limit is still accepted. When the error is raised the node is already
    // in OwnedNodes, so FreeNodes will still delete it.
    if (node->GetDepth() <= VEX_EXPR_DEPTH_LIMIT)
        return;
    ttstr message(VEXSyntaxError.GetMessage());
    message.Replace(u"%1", u"expression nested too deeply", false);
    VEXThrowCompileError(message.c_str(), Site.GetScriptBlock(), Site.GetSourcePosition());
}

tVEXExprNode *tVEXNodeMaker::NewConstantNode(const tVEXVariant &value)
{
    tVEXExprNode *node = MakeNode(VEX_TK_CONSTANT);
    node->SetValue(value);
    return node;
}

tVEXExprNode *tVEXNodeMaker::NewNode0(vex_int kind)
{
    return MakeNode(kind);
}

tVEXExprNode *tVEXNodeMaker::NewNode1(vex_int kind, tVEXExprNode *a)
{
    // Negating a constant 5 gives a new constant node with -5 and no operator node. The caller has
    // to go on with the returned node: the operand stays owned, but once cleared it would read as
    // void.
    if (IsConstant(a)) {
        tVEXVariant folded;
        if (FoldUnary(kind, ConstantValue(a), folded)) {
            // Made before the operand is cleared, so an error while making it leaves the operand
            // as it was.
            tVEXExprNode *node = NewConstantNode(folded);
            a->Clear();
            return node;
        }
    }
    tVEXExprNode *node = MakeNode(kind);
    node->Add(a);
    CheckDepth(node);
    return node;
}

tVEXExprNode *tVEXNodeMaker::NewNode2(vex_int kind, tVEXExprNode *a, tVEXExprNode *b)
{
    // Folding looks only at the two direct operands: (1 + 2) + x becomes 3 + x, while (x + 1) + 2
    // keeps both additions because its left side is not a constant. A folded node has no children,
    // so its depth needs no check.
    if (IsConstant(a) && IsConstant(b)) {
        tVEXVariant folded;
        if (FoldBinary(kind, ConstantValue(a), ConstantValue(b), folded)) {
            tVEXExprNode *node = NewConstantNode(folded);
            // The operands' values are no longer needed; dropping them keeps a long chain of folded
            // string constants from holding every intermediate text until the unit is done.
            a->Clear();
            b->Clear();
            return node;
        }
    }
    tVEXExprNode *node = MakeNode(kind);
    node->Add(a);
    node->Add(b);
    CheckDepth(node);
    return node;
}

tVEXExprNode *tVEXNodeMaker::NewNode3(vex_int kind, tVEXExprNode *a, tVEXExprNode *b, tVEXExprNode *c)
{
    // Three-operand nodes are never folded, even when all operands are constants.
    tVEXExprNode *node = MakeNode(kind);
    node->Add(a);
    node->Add(b);
    node->Add(c);
    CheckDepth(node);
    return node;
}

tVEXExprNode *tVEXNodeMaker::NewTokenValueNode(vex_int kind, vex_int valueIndex)
{
    // A copy, so turning an identifier into text does not alter the stored token value.
    tVEXVariant value(Site.GetTokenValue(valueIndex));
    if (kind == VEX_TK_IDENTIFIER)
        value.ToString();
    tVEXExprNode *node = MakeNode(kind);
    node->SetValue(value);
    return node;
}

tVEXExprNode *tVEXNodeMaker::NewConstantLiteralNode(bool dictionary)
{
    auto maker = dictionary ? ConstantLiteralMakers.MakeDictionary : ConstantLiteralMakers.MakeArray;
    // Without an installed maker such a literal is a compile error at the current position.
    if (!maker)
        VEXThrowCompileError(VEXNotImplemented.GetMessage(), Site.GetScriptBlock(), Site.GetSourcePosition());
    iVEXDispatch2 *object = maker(nullptr);
    // Bound to itself, as every Array or Dictionary that native code hands out: an Array finds its
    // items through the this object of the access.
    tVEXVariant value(object, object);
    if (object)
        object->Release(); // the value holds its own reference
    // The node starts with the object just as the maker returned it; AppendArrayItem and
    // SetDictItem then fill that object through the node's value.
    return NewConstantNode(value);
}

void tVEXNodeMaker::AddNodeChild(tVEXExprNode *node, tVEXExprNode *child)
{
    if (!node)
        VEXThrowError(VEXInternalError.GetMessage());
    // The node may gain children long after it was made, so the depth check of the New functions
    // is repeated for each one.
    node->Add(child);
    CheckDepth(node);
}

void tVEXNodeMaker::SetNodeType(tVEXExprNode *node, vex_int kind)
{
    if (!node)
        VEXThrowError(VEXInternalError.GetMessage());
    // Changes the kind in place: children, value and position stay, and nothing is folded again.
    node->SetNodeType(kind);
}

tVEXVariant tVEXNodeMaker::ItemValue(const tVEXConstItem &item)
{
    // A token value of 5 gives 5 as Value and -5 as Negated. NodeValue takes over the value of a
    // nested constant node, and a missing node or value becomes void.
    switch (item.Form) {
    case tVEXConstItem::Value: return Site.GetTokenValue(item.ValueIndex);
    case tVEXConstItem::Negated: return -Site.GetTokenValue(item.ValueIndex);
    case tVEXConstItem::Number: return +Site.GetTokenValue(item.ValueIndex);
    case tVEXConstItem::Void: return tVEXVariant();
    case tVEXConstItem::NodeValue:
        if (item.Node && item.Node->GetValuePtr())
            return *item.Node->GetValuePtr();
        return tVEXVariant();
    }
    return tVEXVariant();
}

void tVEXNodeMaker::AppendArrayItem(tVEXExprNode *node, const tVEXConstItem &item)
{
    if (!node)
        VEXThrowError(VEXInternalError.GetMessage());
    node->AppendArrayItem(ItemValue(item));
}

void tVEXNodeMaker::SetDictItem(tVEXExprNode *node, vex_int keyIndex, const tVEXConstItem &item)
{
    if (!node)
        VEXThrowError(VEXInternalError.GetMessage());
    // Keys are member names, so a key that is the number 1 becomes the text "1".
    ttstr name = TextOf(Site.GetTokenValue(keyIndex));
    node->SetDictItem(name, ItemValue(item));
}

void tVEXNodeMaker::EmitCallArguments()
{
    if (CallArgStack.empty())
        VEXThrowError(VEXInternalError.GetMessage());
    // The entry is read but not popped; removing it is left to the caller.
    const tFuncArg &args = CallArgStack.back();
    vex_int pos = Site.GetSourcePosition();
    // Register and count operands are small (registers of one frame, arguments of one call).
    auto registerOperand = [](vex_int reg) { return VEXRegisterOperand(reg); };
    // The first word tells the reader which layout follows. A lone -1 stands for the ellipsis, -2
    // announces a count with pairs of kind and register, and a number from 0 up is the plain
    // argument count, which the negative marks cannot be confused with.
    if (args.IsEllipsis) {
        Site.EmitWord(-1, pos);
        return;
    }
    vex_int count = static_cast<vex_int>(args.Items.size());
    if (args.HasSpread) {
        Site.EmitWord(-2, pos);
        // Two arguments take six words here (-2, 2 and two pairs), but only three in the plain
        // form below.
        Site.EmitWord(count, pos);
        for (const tFuncArgItem &item : args.Items) {
            Site.EmitWord(item.Kind, pos);
            Site.EmitWord(registerOperand(item.Register), pos);
        }
        return;
    }
    Site.EmitWord(count, pos);
    for (const tFuncArgItem &item : args.Items)
        Site.EmitWord(registerOperand(item.Register), pos);
}

void tVEXNodeMaker::FreeNodes()
{
    // Emptied before the nodes are deleted, so it is not left with pointers to freed nodes.
    BuildNodes.clear();
    while (!OwnedNodes.empty()) {
        // Each node was entered once, by MakeNode, and is therefore deleted once, whatever trees
        // it was linked into. All node pointers handed out earlier are invalid afterwards.
        delete OwnedNodes.back();
        OwnedNodes.pop_back();
    }
}
