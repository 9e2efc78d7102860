// Expression nodes: children and values, ownership by the maker, the tree dump, the operations on the
// objects of "(const)" literals, and the asc and chr results used by folding.
#include "NodeHarness.h"
#include "VariantTestSupport.h"

#include <gtest/gtest.h>

using namespace node_test;

namespace {

// Follows one node from its empty state through children and a value and back. Reading a child by
// index gives null both before a child list exists and for an index outside it, so callers need no
// check of their own.
TEST(ExprNodeTest, ChildrenAreMadeOnFirstUseAndClearingIsRepeatable)
{
    tVEXExprNode node;
    EXPECT_EQ(node.GetNodeType(), 0);
    EXPECT_EQ(node.GetPosition(), -1);
    EXPECT_EQ(node[0], nullptr);
    EXPECT_EQ(node[-1], nullptr);
    EXPECT_FALSE(node.HasChildVector());
    EXPECT_FALSE(node.HasValue());

    tVEXExprNode leaf;
    // A null child is stored and counted like a real one, which is why the count below is 2 and
    // leaf sits at index 1.
    node.Add(nullptr);
    node.Add(&leaf);
    EXPECT_TRUE(node.HasChildVector());
    EXPECT_EQ(node.GetChildCount(), 2);
    EXPECT_EQ(node[0], nullptr);
    EXPECT_EQ(node[1], &leaf);
    EXPECT_EQ(node[2], nullptr);
    // The depth counts the node itself plus its deepest child: 1 + 1 = 2. The null child does not
    // add a level.
    EXPECT_EQ(node.GetDepth(), 2);

    node.SetValue(tVEXVariant(u"x"));
    node.Clear();
    // The second call finds nothing left to release and must be harmless.
    node.Clear();
    EXPECT_FALSE(node.HasChildVector());
    EXPECT_FALSE(node.HasValue());
    EXPECT_EQ(node.GetDepth(), 1);
    EXPECT_EQ(leaf.GetChildCount(), 0); // a node never touches its children
}

TEST(ExprNodeTest, TheMakerDeletesEachNodeOnceWhateverTheTreeShape)
{
    NodeTestBlock block("");
    NodeTestUnit unit(block, "u");
    tVEXNodeMaker &nodes = unit.Nodes;
    tVEXExprNode *shared = nodes.NewTokenValueNode(VEX_TK_IDENTIFIER, block.StoreValue(tVEXVariant(u"s")));
    // The returned pointer is dropped on purpose of the test's shape: the node belongs to no tree,
    // yet the maker still owns it. With shared used twice here and once more below, deleting by
    // walking the trees would free it repeatedly.
    nodes.NewNode2(VEX_TK_ADD, shared, shared);
    tVEXExprNode *parent = nodes.NewNode1(VEX_TK_TYPEOF, shared);
    // Built by hand past the makers' bound: nothing that frees or dumps a tree may recurse.
    tVEXExprNode *deep = parent;
    for (int i = 0; i < 200000; i++) {
        tVEXExprNode *next = nodes.NewNode0(VEX_TK_INC);
        next->Add(deep);
        deep = next;
    }
    // Leaves an entry on the build stack, so that FreeNodes has to empty the stack as well as the
    // list of owned nodes.
    nodes.PushBuildNode(deep);
    std::string dump = Utf8(VEXDumpExprTree(deep));
    // Each level adds "(++ " in front and ")" behind, 5 characters, and the innermost "(typeof s)"
    // has 10, giving 1,000,010.
    EXPECT_EQ(dump.size(), 200000u * 5 + 10);
    EXPECT_EQ(dump.substr(0, 8), "(++ (++ ");
    // The 200000 prefixes of 4 characters end at offset 800000. The 12 characters from there are
    // the innermost node and the first two closing brackets.
    EXPECT_EQ(dump.substr(200000 * 4, 12), "(typeof s)))");
    nodes.FreeNodes();
    EXPECT_TRUE(nodes.OwnedNodes.empty());
    EXPECT_EQ(nodes.TopBuildNode(), nullptr);
    nodes.PopBuildNode(); // harmless on an empty stack
}

TEST(ExprNodeTest, DumpShowsTypesValuesAndOmittedChildren)
{
    NodeTestBlock block("");
    NodeTestUnit unit(block, "u");
    tVEXNodeMaker &nodes = unit.Nodes;
    tVEXExprNode *call = nodes.NewNode2(
        VEX_TK_LPAREN, nodes.NewTokenValueNode(VEX_TK_IDENTIFIER, block.StoreValue(tVEXVariant(u"f"))),
        nodes.NewNode2(VEX_NODE_CALL_ARG, nodes.NewConstantNode(tVEXVariant(1.5)),
                       nodes.NewNode1(VEX_NODE_CALL_ARG, nullptr)));
    tVEXExprNode *regexp = nodes.NewTokenValueNode(VEX_TK_REGEXP_LITERAL, block.StoreValue(tVEXVariant(u"/a/g")));
    tVEXExprNode *tree = nodes.NewNode3(VEX_TK_QUESTION, nodes.NewNode0(VEX_TK_THIS), call, regexp);
    // The call prints as "((" because its own token is a bracket that follows the opening one.
    // Identifiers appear bare, constants carry their type, and the omitted argument appears as
    // "_".
    EXPECT_EQ(Utf8(VEXDumpExprTree(tree)),
              "(? (this) (( f (arg (real)1.5 (arg _))) (regexp (string)\"/a/g\"))");
    EXPECT_EQ(Utf8(VEXDumpExprTree(nullptr)), "_");
}

// Covers three values that cannot take items: no value at all, a number, and a null object. The
// first two fail to convert to an object, while the last has the right type and raises the null
// access error.
TEST(ExprNodeTest, LiteralObjectOperationsNeedAnObject)
{
    tVEXExprNode node;
    ExpectConvertError([&] { node.AppendArrayItem(tVEXVariant(1)); }, tVEXVariant(), VEX_TYPE_OBJECT);
    node.SetValue(tVEXVariant(7));
    ExpectConvertError([&] { node.SetDictItem(u"k", tVEXVariant(1)); }, tVEXVariant(7), VEX_TYPE_OBJECT);
    node.SetValue(tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr)));
    try {
        node.AppendArrayItem(tVEXVariant(1));
        ADD_FAILURE() << "no error for the null object";
    } catch (const eVEXError &e) {
        EXPECT_EQ(std::u16string(e.GetMessage().c_str()), std::u16string(VEXNullAccess.GetMessage()));
    }
}

// An object that answers "add" and member sets by recording on whose behalf they ran.
class ActingObject : public tCountingObject
{
public:
    std::vector<iVEXDispatch2 *> ActedFor;
    vex_int32 CallMember(vex_uint32, const vex_char *, vex_uint32 *, tVEXVariant *, vex_int, tVEXVariant **,
                         iVEXDispatch2 *objthis) override
    {
        ActedFor.push_back(objthis);
        return VEX_STATUS_OK;
    }
    vex_int32 SetMember(vex_uint32, const vex_char *, vex_uint32 *, const tVEXVariant *,
                        iVEXDispatch2 *objthis) override
    {
        ActedFor.push_back(objthis);
        return VEX_STATUS_OK;
    }
};

// Checks which this object reaches the calls: the bound one if the value has it, otherwise the
// object itself.
TEST(ExprNodeTest, LiteralObjectOperationsActForTheBoundThisObject)
{
    ActingObject object, bound;
    {
        // Lives in an inner scope so that its value is released before the reference counts are
        // compared.
        tVEXExprNode node;
        node.SetValue(tVEXVariant(&object));
        node.AppendArrayItem(tVEXVariant(1));
        node.SetValue(tVEXVariant(&object, &bound));
        node.AppendArrayItem(tVEXVariant(2));
        node.SetDictItem(u"k", tVEXVariant(3));
    }
    EXPECT_EQ(object.ActedFor, (std::vector<iVEXDispatch2 *>{&object, &bound, &bound}));
    EXPECT_EQ(object.Count, 1);
    EXPECT_EQ(bound.Count, 1);
}

TEST(ExprNodeTest, CharacterCodesAsTheInstructionsGiveThem)
{
    struct Case
    {
        tVEXVariant Value;
        tVEXVariant Result;
    };
    // Only the first UTF-16 unit counts, so a surrogate pair gives its leading half, 0xD83D, and
    // an empty string gives 0.
    const Case asc[] = {
        {tVEXVariant(u"AB"), tVEXVariant(65)},
        {tVEXVariant(u""), tVEXVariant(0)},
        {tVEXVariant(65), tVEXVariant(u'6')}, // the first character of the number's text
        {tVEXVariant(u"\xD83D\xDE00"), tVEXVariant(0xD83D)},
    };
    for (const Case &c : asc)
        ExpectSame(VEXCharCodeOf(c.Value), c.Result, "asc " + Describe(c.Value));
    // The value becomes an integer first (66.9 gives 66) and then its low 16 bits are used: 65 +
    // 65536 gives 65, and -1 gives 0xFFFF. Code 0 gives an empty string instead of a null
    // character.
    const Case chr[] = {
        {tVEXVariant(65), tVEXVariant(u"A")},
        {tVEXVariant(65 + 65536), tVEXVariant(u"A")},
        {tVEXVariant(0), tVEXVariant(u"")},
        {tVEXVariant(-1), tVEXVariant(u"\xFFFF")},
        {tVEXVariant(u"66"), tVEXVariant(u"B")},
        {tVEXVariant(66.9), tVEXVariant(u"B")},
    };
    for (const Case &c : chr)
        ExpectSame(VEXCharOfCode(c.Value), c.Result, "chr " + Describe(c.Value));
}

} // namespace
