// Node makers behind the real parser: constant folding shown by the dumped trees, the folds that fail
// the compilation, "(const)" literals built at compile time, the depth bound, node positions and the
// argument-list words of calls.
#include "NodeHarness.h"
#include "VEXGccWarnings.h"
#include "VariantTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace node_test;

namespace {

struct FoldCase
{
    const char *Source;
    const char *Tree;
};

TEST(NodeMakerTest, FoldsConstantOperatorsAndLeavesTheRest)
{
    const FoldCase cases[] = {
        {"1 + 2 * 3", "(int)7"},
        {"'a' + 1", "(string)\"a1\""},
        {"1 + 'a'", "(string)\"1a\""},
        {"-(5)", "(int)-5"},
        {"-9223372036854775807 - 1", "(int)-9223372036854775808"},
        {"-(-9223372036854775807 - 1)", "(int)-9223372036854775808"},
        {"-1.5", "(real)-1.5"},
        {"+'12'", "(int)12"},
        {"1 / 0", "(real)+Infinity"},
        {"-1 / 0", "(real)-Infinity"},
        {"6 / 3", "(real)2"},
        {"7 \\ 2", "(int)3"},
        {"-7 % 3", "(int)-1"},
        {"!0", "(int)1"},
        {"!'abc'", "(int)1"},
        {"~0", "(int)-1"},
        {"1 || 0", "(int)1"},
        {"0 || 0", "(int)0"},
        {"2 && 3", "(int)1"},
        {"0 && x", "(&& (int)0 x)"},
        {"1 || x()", "(|| (int)1 (( x (arg _)))"},
        {"(1, 2)", "(int)2"},
        {"6 | 3", "(int)7"},
        {"6 ^ 3", "(int)5"},
        {"6 & 3", "(int)2"},
        {"1 << 64", "(int)0"},
        {"1 << 255", "(int)2147483648"},
        {"-8 >> 100", "(int)-1"},
        {"-8 >>> 1", "(int)9223372036854775804"},
        {"'1' == 1", "(int)1"},
        {"'1.0' == 1", "(int)0"},
        {"1 != 1.0", "(int)0"},
        {"1 === 1.0", "(int)0"},
        {"1 !== 1.0", "(int)1"},
        {"'10' < '9'", "(int)1"},
        {"'10' < 9", "(int)0"},
        {"2 > 1", "(int)1"},
        {"NaN <= 1", "(int)1"},
        {"NaN >= 1", "(int)1"},
        {"NaN < 1", "(int)0"},
        {"int '12'", "(int)12"},
        {"(int) 2.9", "(int)2"},
        {"real 3", "(real)3"},
        {"string 1.5", "(string)\"1.5\""},
        {"#'A'", "(int)65"},
        {"#''", "(int)0"},
        {"$65", "(string)\"A\""},
        {"$65601", "(string)\"A\""},
        {"$0", "(string)\"\""},
        {"a = 1 + 2", "(= a (int)3)"},
        {"a += 2 * 2", "(+= a (int)4)"},
        {"1 ? 1 : 2", "(? (int)1 (int)1 (int)2)"},
        {"1 <-> 2", "(<-> (int)1 (int)2)"},
        {"1 instanceof 'A'", "(instanceof (int)1 (string)\"A\")"},
        {"1 if 1", "(if (int)1 (int)1)"},
        {"typeof 1", "(typeof (int)1)"},
        {"void + 1", "(+ (void) (int)1)"},
        {"x + 1 + 2", "(+ (+ x (int)1) (int)2)"},
        {"x + (1 + 2)", "(+ x (int)3)"},
        {"f(, 1 + 1)", "(( f (arg (int)2 (arg _)))"},
        {"o.if", "(. o (string)\"if\")"},
        {"[1 + 1, ]", "(array (item (int)2) (item _))"},
        {"%[ 'a' => 1 + 1, b: 2 ]", "(dict (entry (string)\"a\" (int)2) (entry (string)\"b\" (int)2))"},
        {"new X()", "(new X (arg _))"},
        {"null", "(object)(object 0x0000000000000000:0x0000000000000000)"},
    };
    for (const FoldCase &c : cases)
        EXPECT_EQ(DumpExpression(c.Source), c.Tree) << c.Source;
}

TEST(NodeMakerTest, AFoldThatRaisesFailsTheCompilation)
{
    const char *divisions[] = {"1 \\ 0", "1 % 0", "x = 5 % (2 - 2)"};
    for (const char *source : divisions) {
        try {
            ParseSource(std::string(source) + ";");
            ADD_FAILURE() << source << " compiled";
        } catch (const eVEXVariantError &e) {
            EXPECT_EQ(Utf8(e.GetMessage()), Utf8(VEXDivideByZero.GetMessage())) << source;
        }
    }
    // An octet cannot be made a number: the conversion error of the variant, raised while parsing.
    auto block = std::make_unique<NodeTestBlock>("x;");
    NodeTestUnit unit(*block, "u");
    tVEXExprNode *octet = unit.Nodes.NewConstantNode(tVEXVariant(reinterpret_cast<const vex_uint8 *>("\1"), 1));
    EXPECT_THROW(unit.Nodes.NewNode1(VEX_NODE_NEGATE, octet), eVEXVariantError);
}

TEST(NodeMakerTest, FoldsClearTheirOperands)
{
    NodeTestBlock block("");
    NodeTestUnit unit(block, "u");
    tVEXNodeMaker &nodes = unit.Nodes;

    tVEXExprNode *five = nodes.NewConstantNode(tVEXVariant(5));
    tVEXExprNode *negated = nodes.NewNode1(VEX_NODE_NEGATE, five);
    EXPECT_NE(negated, five);
    EXPECT_EQ(negated->GetValuePtr()->AsInteger(), -5);
    EXPECT_FALSE(five->HasValue());

    tVEXExprNode *a = nodes.NewConstantNode(tVEXVariant(2));
    tVEXExprNode *b = nodes.NewConstantNode(tVEXVariant(3));
    tVEXExprNode *sum = nodes.NewNode2(VEX_TK_ADD, a, b);
    EXPECT_EQ(sum->GetValuePtr()->AsInteger(), 5);
    EXPECT_FALSE(a->HasValue());
    EXPECT_FALSE(b->HasValue());
    EXPECT_EQ(sum->GetChildCount(), 0);

    // A null operand is a child like any other; a constant operand of a kind that never folds stays.
    tVEXExprNode *spread = nodes.NewNode1(VEX_NODE_SPREAD_ARG, nullptr);
    EXPECT_EQ(spread->GetChildCount(), 1);
    EXPECT_EQ(spread->GetChild(0), nullptr);
    tVEXExprNode *seven = nodes.NewConstantNode(tVEXVariant(7));
    tVEXExprNode *inc = nodes.NewNode1(VEX_TK_INC, seven);
    EXPECT_EQ(inc->GetChild(0), seven);
    EXPECT_TRUE(seven->HasValue());
    EXPECT_EQ(nodes.OwnedNodes.size(), 8u);
}

TEST(NodeMakerTest, NodesTakeTheLexerPositionWhenMade)
{
    // Parsed: each node is made just after the last token read: a name as soon as it is read, an
    // operator once the token after its right operand is.
    auto parsed = ParseSource("xy + 1 * z;\nf(2 + 3);");
    const auto &roots = parsed->Unit("global").Roots;
    ASSERT_EQ(roots.size(), 2u);
    const tVEXExprNode *parsedSum = roots[0];
    EXPECT_EQ(parsedSum->GetPosition(), 11);
    EXPECT_EQ(parsedSum->GetChild(0)->GetPosition(), 2);
    EXPECT_EQ(parsedSum->GetChild(1)->GetPosition(), 11);
    const tVEXExprNode *call = roots[1];
    EXPECT_EQ(call->GetChild(1)->GetChild(0)->GetPosition(), 20); // the folded constant


    NodeTestBlock block("");
    NodeTestUnit unit(block, "u");
    unit.Position = 10;
    tVEXExprNode *x = unit.Nodes.NewNode0(VEX_TK_THIS);
    unit.Position = 14;
    tVEXExprNode *one = unit.Nodes.NewConstantNode(tVEXVariant(1));
    tVEXExprNode *two = unit.Nodes.NewConstantNode(tVEXVariant(2));
    unit.Position = 20;
    tVEXExprNode *sum = unit.Nodes.NewNode2(VEX_TK_ADD, x, one);
    unit.Position = 25;
    tVEXExprNode *folded = unit.Nodes.NewNode2(VEX_TK_ADD, one, two);
    EXPECT_EQ(x->GetPosition(), 10);
    EXPECT_EQ(one->GetPosition(), 14);
    EXPECT_EQ(sum->GetPosition(), 20);
    EXPECT_EQ(folded->GetPosition(), 25);
}

// Stand-ins for the Array and Dictionary classes: they record what the parser builds into them.
class RecordingArray : public tCountingObject
{
public:
    std::vector<tVEXVariant> Items;
    std::vector<iVEXDispatch2 *> ActedFor;
    vex_int32 Status = VEX_STATUS_OK;

    vex_int32 CallMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                         vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override
    {
        if (flag != 0 || !name || ttstr(name) != u"add" || !hint || result || numparams != 1)
            return VEX_STATUS_INVALID_PARAM;
        Items.push_back(*params[0]);
        ActedFor.push_back(objthis);
        return Status;
    }
};

class RecordingDictionary : public tCountingObject
{
public:
    std::vector<std::pair<std::string, tVEXVariant>> Entries;
    std::vector<vex_uint32> Flags;

    vex_int32 SetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, const tVEXVariant *value,
                        iVEXDispatch2 *) override
    {
        if (!name || !hint)
            return VEX_STATUS_INVALID_PARAM;
        Entries.emplace_back(Utf8(name), *value);
        Flags.push_back(flag);
        return VEX_STATUS_OK;
    }
};

std::vector<RecordingArray *> MadeArrays;
std::vector<RecordingDictionary *> MadeDictionaries;

iVEXDispatch2 *MakeArray(iVEXDispatch2 **)
{
    auto *array = new RecordingArray;
    array->Heap = true;
    MadeArrays.push_back(array);
    return array;
}

iVEXDispatch2 *MakeDictionary(iVEXDispatch2 **)
{
    auto *dict = new RecordingDictionary;
    dict->Heap = true;
    MadeDictionaries.push_back(dict);
    return dict;
}

class ConstLiteralTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MadeArrays.clear();
        MadeDictionaries.clear();
        Previous = VEXSetConstantLiteralMakers({MakeArray, MakeDictionary});
    }
    void TearDown() override { VEXSetConstantLiteralMakers(Previous); }

    tVEXConstantLiteralMakers Previous;
};

TEST_F(ConstLiteralTest, IsBuiltAtCompileTime)
{
    auto block = ParseSource("x = (const) [1, -2, +'3', void, (const) %[ 'k', 3, 4, -'5' ], (const) []];");
    ASSERT_TRUE(block->Errors.empty());
    ASSERT_EQ(MadeArrays.size(), 2u);
    ASSERT_EQ(MadeDictionaries.size(), 1u);
    RecordingArray &outer = *MadeArrays[0];
    RecordingDictionary &dict = *MadeDictionaries[0];

    ASSERT_EQ(outer.Items.size(), 6u);
    EXPECT_EQ(Describe(outer.Items[0]), "(int)1");
    EXPECT_EQ(Describe(outer.Items[1]), "(int)-2");
    EXPECT_EQ(Describe(outer.Items[2]), "(int)3");
    EXPECT_EQ(Describe(outer.Items[3]), "(void)");
    EXPECT_EQ(outer.Items[4].AsObjectNoAddRef(), &dict);
    EXPECT_EQ(outer.Items[5].AsObjectNoAddRef(), MadeArrays[1]);
    for (iVEXDispatch2 *objthis : outer.ActedFor)
        EXPECT_EQ(objthis, &outer);

    ASSERT_EQ(dict.Entries.size(), 2u);
    EXPECT_EQ(dict.Entries[0].first, "k");
    EXPECT_EQ(Describe(dict.Entries[0].second), "(int)3");
    EXPECT_EQ(dict.Entries[1].first, "4");
    EXPECT_EQ(Describe(dict.Entries[1].second), "(int)-5");
    for (vex_uint32 flag : dict.Flags)
        EXPECT_EQ(flag, VEX_FLAG_CREATE_MEMBER);

    // The literal is one constant operand of the assignment, and its object lives as long as the node.
    const std::string &tree = block->Unit("global").Trees.at(0);
    EXPECT_EQ(tree.rfind("(= x (object)", 0), 0u) << tree;
    // Each object is held by its literal's node, a nested one also by the item of its parent, each
    // value bound to the object itself (two references); all are released with the nodes (the leak
    // check of the checked build sees any that is not).
    EXPECT_EQ(outer.Items[4].AsObjectThisNoAddRef(), &dict);
    EXPECT_EQ(outer.Count, 2);
    EXPECT_EQ(dict.Count, 4);
    EXPECT_EQ(MadeArrays[1]->Count, 4);
    block.reset();
}

TEST_F(ConstLiteralTest, AFailedAddIsAnError)
{
    NodeTestBlock block("");
    NodeTestUnit unit(block, "u");
    tVEXExprNode *literal = unit.Nodes.NewConstantLiteralNode(false);
    MadeArrays[0]->Status = VEX_STATUS_INVALID_OBJECT;
    EXPECT_THROW(literal->AppendArrayItem(tVEXVariant(1)), eVEXError);
}

TEST(ConstLiteralMakersTest, WithoutTheClassesALiteralFailsTheCompilation)
{
    tVEXConstantLiteralMakers previous = VEXSetConstantLiteralMakers({});
    EXPECT_THROW(ParseSource("x = (const) [1];"), eVEXCompileError);
    VEXSetConstantLiteralMakers(previous);
}

// Trees deeper than the bound end in a compile error, however the parser's stack stays small.
std::string Repeat(const std::string &first, const std::string &next, int count)
{
    std::string out = first;
    for (int i = 1; i < count; i++)
        out += next;
    return out;
}

TEST(NodeMakerTest, DeepTreesEndInACompileError)
{
    const std::string tooDeep[] = {
        Repeat("x", " + x", 200000),
        "f(" + Repeat("x", ", x", 100000) + ");",
        Repeat("x", "[0]", 100000),
        Repeat("x", ".a", 100000),
        Repeat("f", "()", 100000),
        "[" + Repeat("x", " * x", VEX_EXPR_DEPTH_LIMIT) + "]",
        // Right-nested forms grow the parser's stack too, but the depth bound comes first.
        Repeat("!", "!", 5000) + "x",
        Repeat("a", " = a", 3000),
        Repeat("(x + ", "(x + ", 3000) + "x" + Repeat(")", ")", 3000),
    };
    for (const std::string &source : tooDeep) {
        try {
            ParseSource(source + ";");
            ADD_FAILURE() << source.substr(0, 40) << " compiled";
        } catch (const eVEXCompileError &e) {
            EXPECT_NE(Utf8(e.GetMessage()).find("expression nested too deeply"), std::string::npos);
        }
    }
    // Exactly at the bound the tree is accepted; constant chains fold as they grow and never deepen.
    auto atLimit = ParseSource(Repeat("x", " + x", VEX_EXPR_DEPTH_LIMIT) + ";");
    EXPECT_TRUE(atLimit->Errors.empty());
    EXPECT_EQ(DumpExpression(Repeat("1", " + 1", 20000)), "(int)20000");
    // Parentheses add no node; nesting them beyond the parser's stack is the parser's own error.
    EXPECT_EQ(DumpExpression(Repeat("(", "(", 10000) + "x" + Repeat(")", ")", 10000)),
              "error: memory exhausted");
}

// gcc 12 takes the case table's vectors for unmade where they are destroyed; they are made first
VEX_GCC_IGNORE("-Wmaybe-uninitialized")
TEST(NodeMakerTest, EmitsTheArgumentWordsOfACall)
{
    NodeTestBlock block("");
    NodeTestUnit unit(block, "u");
    unit.Position = 7;
    using tFuncArg = tVEXNodeMaker::tFuncArg;
    struct Case
    {
        tFuncArg Args;
        std::vector<vex_int> Words;
    };
    const Case cases[] = {
        {{true, false, {}}, {-1}},
        {{false, false, {}}, {0}},
        {{false, false, {{1, VEX_ARG_PLAIN}, {3, VEX_ARG_PLAIN}}}, {2, VEXRegisterOperand(1), VEXRegisterOperand(3)}},
        {{false, true, {{2, VEX_ARG_PLAIN}, {0, VEX_ARG_SPREAD_UNNAMED}, {4, VEX_ARG_SPREAD_ARRAY}}},
         {-2, 3, 0, VEXRegisterOperand(2), 2, 0, 1, VEXRegisterOperand(4)}},
    };
    for (const Case &c : cases) {
        unit.Words.clear();
        unit.Nodes.CallArgStack.push_back(tFuncArg{false, false, {}}); // an outer call below
        unit.Nodes.CallArgStack.push_back(c.Args);
        unit.Nodes.EmitCallArguments();
        unit.Nodes.CallArgStack.clear();
        std::vector<vex_int> words, positions;
        for (std::size_t i = 0; i < unit.Words.size(); i += 2) {
            words.push_back(unit.Words[i]);
            positions.push_back(unit.Words[i + 1]);
        }
        EXPECT_EQ(words, c.Words);
        EXPECT_EQ(positions, std::vector<vex_int>(words.size(), 7));
    }
}
VEX_GCC_IGNORE_END

} // namespace
