/*
 * Runs the lexer over short UTF-16 scripts and checks the tokens, stored values, positions and
 * errors it gives back. A test block stands behind each lexer and collects its error reports and
 * preprocessor values; a scan loop plays the parser's part, giving the lexer its hints and turning
 * each token into text, so that a whole stream can be compared with one expected string. Most
 * tests walk a table of source and expected result. Errors, values and the preprocessor flag pile
 * up in the block for as long as it lives, so a test shares one between lexers only where it wants
 * them to carry over.
 */
#include "VEXError.h"
#include "VEXGccWarnings.h"
#include "VEXLexer.h"
#include "VEXMessage.h"
#include "VEXTokens.h"
#include "VEXVariant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A script block with the engine's value table behind it; it records what the lexer reports.
class TestBlock : public iVEXLexerBlock, public iVEXPreprocessorValues
{
public:
    // The block is its own value table, so the values live exactly as long as the block and are
    // shared by the lexers made on it.
    iVEXPreprocessorValues *GetPreprocessorValues() override { return this; }
    void SetUsesPreprocessor() override { UsesPreprocessor = true; }
    void ReportCompileError(const vex_char *message, vex_int position) override
    {
        // The text is copied into a string of its own, so an entry stays readable after the lexer
        // that reported it is gone.
        Errors.push_back({message, position});
    }
    tVEXScriptBlock *GetScriptBlock() override { return nullptr; }

    void SetPreprocessorValue(const ttstr &name, vex_int value) override { Values[name.c_str()] = value; }
    vex_int GetPreprocessorValue(const ttstr &name) override
    {
        // Looks the name up with find because operator[] would add a zero entry for an unknown
        // name. Directive tests compare the whole map: "@if(UNDEFINED) a @endif b" must leave it
        // empty.
        auto it = Values.find(name.c_str());
        return it == Values.end() ? 0 : it->second;
    }

    struct Error
    {
        std::u16string Message;
        vex_int Position;
    };
    std::vector<Error> Errors;
    std::map<std::u16string, vex_int> Values;
    // Goes to true and is never reset, so a check that it stayed false needs a block that has seen
    // no earlier directive.
    bool UsesPreprocessor = false;
};

std::string Narrow(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text)
    {
        if (c >= 32 && c < 128)
        {
            out += static_cast<char>(c);
        }
        else
        {
            // A 16-bit unit needs seven bytes at most: backslash, u, four digits and the
            // terminator.
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Writes a value so that its type shows as well as its content: strings are quoted, octets stand
// between <% and %>, and reals end in r. Integer 1 thus gives 1 while real 1 gives 1r, and a test
// can tell them apart. A null string pointer gives the same '' as an empty string.
std::string Render(const tVEXVariant &v)
{
    switch (v.Type())
    {
    case VEX_TYPE_VOID:
        return "void";
    case VEX_TYPE_OBJECT:
        // The reserved word null becomes an object value with a null pointer, which is how the
        // expected text "C:null" arises.
        return v.AsObjectNoAddRef() ? "object" : "null";
    case VEX_TYPE_STRING:
        // gcc 12 takes the string library's insertion at the front for an overflow; there is none
        VEX_GCC_IGNORE_BOUNDS
        return "'" + Narrow(v.GetString() ? v.GetString() : u"") + "'";
        VEX_GCC_IGNORE_END
    case VEX_TYPE_OCTET: {
        std::string out = "<%";
        if (const tVEXVariantOctet *o = v.AsOctetNoAddRef())
        {
            for (vex_uint i = 0; i < o->GetLength(); i++)
            {
                // Exactly enough for a space, two hex digits and the terminator, since an octet
                // never needs more than two digits.
                char buf[4];
                std::snprintf(buf, sizeof buf, " %02x", o->GetData()[i]);
                out += buf;
            }
        }
        return out + " %>";
    }
    case VEX_TYPE_INTEGER:
        return std::to_string(v.AsInteger());
    case VEX_TYPE_REAL: {
        double r = v.AsReal();
        // NaN and the infinities are spelt here by hand, as the C library's own spelling of them
        // may vary between platforms.
        if (std::isnan(r))
            return "NaN";
        if (std::isinf(r))
            return r > 0 ? "+Inf" : "-Inf";
        char buf[40];
        // %g keeps six significant digits, so reals that differ only beyond those render alike.
        // Where exact bits matter, compare the value itself as ConstantWordsHaveExactValues does.
        std::snprintf(buf, sizeof buf, "%gr", r);
        return buf;
    }
    }
    return "?";
}

// One token as text: operators and words as they are spelt, value tokens as ID:name, C:value and
// RE:value.
std::string RenderToken(tVEXLexicalAnalyzer &lexer, vex_int token, vex_int value)
{
    switch (token)
    {
    case VEX_TK_IDENTIFIER:
        return "ID:" + Narrow(lexer.ValueAt(value).GetString());
    case VEX_TK_CONSTANT:
        return "C:" + Render(lexer.ValueAt(value));
    case VEX_TK_REGEXP_LITERAL:
        return "RE:" + Narrow(lexer.ValueAt(value).GetString());
    default:
        return VEXTokenText(token);
    }
}

// Keeps a token's text and positions after the lexer has moved on, because the lexer's own
// position calls answer for its current state.
struct Scanned
{
    vex_int Token;
    std::string Text;
    vex_int Start;  // where the token began (scanned tokens)
    vex_int Offset; // the scan pointer after it
};

// Reads every token as the parser would: after "." it asks for a bare name, and a "/" or "/=" where
// an operand is expected becomes a regular expression.
std::vector<Scanned> ScanAll(tVEXLexicalAnalyzer &lexer)
{
    std::vector<Scanned> out;
    // No token yet. The value matches none of the operand endings tested below, so a slash at the
    // very start counts as the start of a regular expression.
    vex_int previous = -1;
    // The limit keeps a lexer that never reports its end from hanging the test. Scanning stops
    // silently there, so a source of 10000 tokens or more needs a loop of its own, as in
    // DeepNestingNeedsNoRecursion.
    for (int guard = 0; guard < 10000; guard++)
    {
        vex_int value = -1;
        vex_int token = lexer.NextToken(value);
        // Token 0 ends the stream, both at the end of the text and after a reported error; callers
        // tell the two apart by the block's error list.
        if (token == 0)
            break;
        // Tokens without a value must set it to 0. It starts at -1 above, so a lexer that left it
        // untouched would be noticed.
        if (token != VEX_TK_CONSTANT && token != VEX_TK_IDENTIFIER && token != VEX_TK_REGEXP_LITERAL)
        {
            EXPECT_EQ(value, 0) << VEXTokenText(token);
        }
        // A slash divides only after a name, a constant, a closing parenthesis or a closing
        // bracket. In "a / b /= c" both slashes follow names and stay operators; in "x = /=a/" the
        // /= follows an equals sign and is read again as a regular expression.
        bool operandExpected = previous != VEX_TK_IDENTIFIER && previous != VEX_TK_CONSTANT &&
                               previous != VEX_TK_RPAREN && previous != VEX_TK_RBRACKET;
        if ((token == VEX_TK_DIV || token == VEX_TK_DIV_ASSIGN) && operandExpected)
        {
            // The slash has already been handed out as an operator, so the lexer is told to take
            // it back as the start of a literal. It is left out of the result; the next call gives
            // the whole literal, or 0 if it is not closed, which is why "x = /ab" leaves just
            // "ID:x =".
            lexer.ExpectRegExp();
            previous = token;
            continue;
        }
        // Must come before the next read, because the request acts on the following name: "obj.if
        // if" gives ID:if and then the reserved word.
        if (token == VEX_TK_DOT)
            lexer.ExpectBareName();
        // The text and both positions are taken before the next call to NextToken, which would
        // move them on.
        out.push_back({token, RenderToken(lexer, token, value), lexer.GetTokenStart(), lexer.CurrentOffset()});
        previous = token;
    }
    return out;
}

std::string Join(const std::vector<Scanned> &tokens)
{
    std::string out;
    for (const Scanned &t : tokens)
    {
        if (!out.empty())
            out += ' ';
        out += t.Text;
    }
    return out;
}

// Makes a new lexer for each call but leaves the block to the caller, so preprocessor values and
// errors carry from one call to the next on the same block. The expression flag gets a ";"
// appended, and the result flag a "return" put in front.
std::string Lex(TestBlock &block, const std::u16string &source, bool expression = false, bool result = false)
{
    tVEXLexicalAnalyzer lexer(&block, source.c_str(), expression, result);
    return Join(ScanAll(lexer));
}

// Gives the message as stored, with any "%1" still in it; the error test puts the offending
// character in its place.
std::u16string ErrorText(const tVEXMessageHolder &message)
{
    return message.GetMessage();
}

// ---------------------------------------------------------------------------------------------------

struct TokenCase
{
    const char16_t *Source;
    const char *Tokens;
};

// Each row is scanned with both flags off and must report no error. Operators take the longest
// spelling that exists: "a<-b" splits into < and - because only <-> is an operator. "1..2" is two
// numbers, 1. and .2. Neighbouring strings join into one constant, and => comes out as a comma. In
// an embeddable string an empty piece gives no constant, so '&a;&b;' has just the two string(...)
// calls, but a wholly empty string still gives C:''. Text that ends inside an embedded expression
// simply stops, without closing tokens or an error.
const TokenCase TokenCases[] = {
    // longest spelling first
    {u"a>>>=b", "ID:a >>>= ID:b"},
    {u"a>>>b>>=c>>d>=e>f", "ID:a >>> ID:b >>= ID:c >> ID:d >= ID:e > ID:f"},
    {u"a<->b", "ID:a <-> ID:b"},
    {u"a<-b", "ID:a < - ID:b"},
    {u"a<<=b<<c<=d<e", "ID:a <<= ID:b << ID:c <= ID:d < ID:e"},
    {u"a=>1", "ID:a , C:1"},
    {u"a===b==c=d", "ID:a === ID:b == ID:c = ID:d"},
    {u"a!==b!=c!d", "ID:a !== ID:b != ID:c ! ID:d"},
    {u"a&&=b&&c&=d&e", "ID:a &&= ID:b && ID:c &= ID:d & ID:e"},
    {u"a||=b||c|=d|e", "ID:a ||= ID:b || ID:c |= ID:d | ID:e"},
    {u"a+++b", "ID:a ++ + ID:b"},
    {u"a-->b", "ID:a -- > ID:b"},
    {u"a-=-b", "ID:a -= - ID:b"},
    {u"a\\=b\\c", "ID:a \\= ID:b \\ ID:c"},
    {u"a%=b%c*=d*e^=f^g", "ID:a %= ID:b % ID:c *= ID:d * ID:e ^= ID:f ^ ID:g"},
    {u"a?b:c;~d#e$f", "ID:a ? ID:b : ID:c ; ~ ID:d # ID:e $ ID:f"},
    // dots and numbers
    {u".5", "C:0.5r"},
    {u"a..b", "ID:a . . ID:b"},
    {u"f(...)", "ID:f ( ... )"},
    {u"1..2", "C:1r C:0.2r"},
    {u"0x10 017 0b101 1.e3 2.5 1e", "C:16 C:15 C:5 C:1000r C:2.5r C:1r"},
    // words: the five constants, the rest by id, and a bare member name
    {u"true false null NaN Infinity", "C:1 C:0 C:null C:NaN C:+Inf"},
    {u"if else typeof incontextof synchronized", "if else typeof incontextof synchronized"},
    {u"obj.if if", "ID:obj . ID:if if"},
    {u"obj.true.null", "ID:obj . ID:true . ID:null"},
    {u"iff _if if_ If", "ID:iff ID:_if ID:if_ ID:If"},
    // names: characters of 256 or more, an ideographic space among them
    {u"\u5909\u6570 a\u3000b", "ID:\\u5909\\u6570 ID:a\\u3000b"},
    // literals
    {u"'a' \"b\"", "C:'a' C:'b'"},
    {u"'a' 'b'", "C:'ab'"},
    {u"<% 01 ff %> <%%>", "C:<% 01 ff %> C:<% %>"},
    {u"a<%b%>", "ID:a C:<% 0b %>"},
    {u"x = /a\\/b/gi;", "ID:x = RE://gi/a\\/b ;"},
    {u"x = /=a/", "ID:x = RE:///=a"},
    {u"a / b /= c", "ID:a / ID:b /= ID:c"},
    // comments
    {u"a/* x /* y */ z */b // c", "ID:a ID:b"},
    {u"a// c\nb", "ID:a ID:b"},
    {u"#!/bin/vex\nx", "ID:x"},
    {u"x#!y", "ID:x # ! ID:y"},
    // embeddable-expression strings
    {u"@'a&x;b'", "( C:'a' + string ( ID:x ) + C:'b' )"},
    {u"@'&a;&b;'", "( string ( ID:a ) + string ( ID:b ) )"},
    {u"@'${x}'", "( string ( ID:x ) )"},
    {u"@''", "( C:'' )"},
    {u"@ \"x${a+b}y\"", "( C:'x' + string ( ID:a + ID:b ) + C:'y' )"},
    {u"@'${function(){return 1;}()}'", "( string ( function ( ) { return C:1 ; } ( ) ) )"},
    {u"@'&(function(){return 1;})();'", "( string ( ( function ( ) { return C:1 ; } ) ( ) ) )"},
    {u"@'a' 'b&x;'", "( C:'ab' + string ( ID:x ) )"},
    {u"@'a&@\"<&b;>\";c'", "( C:'a' + string ( ( C:'<' + string ( ID:b ) + C:'>' ) ) + C:'c' )"},
    {u"@'\\&&x;'", "( C:'&' + string ( ID:x ) )"},
    {u"@'$a'", "( C:'$a' )"},
    // end of text
    {u"", ""},
    {u"  \n\t ", ""},
    {u"a @", "ID:a"},
    {u"@'a&b", "( C:'a' + string ( ID:b"},
    {u"a @  ", "ID:a"},
};

TEST(LexerTest, TokenSequences)
{
    for (const TokenCase &c : TokenCases)
    {
        // A new block for each row, so that an error or a directive in one row can't show up in
        // the checks of the next.
        TestBlock block;
        EXPECT_EQ(Lex(block, c.Source), c.Tokens) << Narrow(c.Source);
        EXPECT_TRUE(block.Errors.empty()) << Narrow(c.Source);
        EXPECT_FALSE(block.UsesPreprocessor) << Narrow(c.Source);
    }
}

// Every operator of the token table reads as itself between two names, and every reserved word
// reads as its own token, except the five that are constants.
TEST(LexerTest, EveryTokenOfTheTable)
{
    // The range includes both ends, and each id in it is taken to have a table entry. An entry
    // that is neither operator nor word is not scanned.
    for (vex_int id = VEX_TOKEN_FIRST; id <= VEX_TOKEN_LAST; id++)
    {
        const tVEXTokenInfo *info = VEXFindTokenInfo(id);
        // Widens the table's spelling one character at a time, which is right as long as the
        // spellings are plain ASCII.
        std::u16string text(info->Text, info->Text + std::char_traits<char>::length(info->Text));
        TestBlock block;
        if (info->Class == VEX_TOKEN_OPERATOR)
        {
            tVEXLexicalAnalyzer lexer(&block, (u"a " + text + u" b").c_str(), false, false);
            std::vector<Scanned> tokens = ScanAll(lexer);
            ASSERT_EQ(tokens.size(), 3u) << info->Text;
            EXPECT_EQ(tokens[1].Token, id) << info->Text;
            // The name and the space before it take positions 0 and 1, so the operator starts at
            // 2. The spaces on both sides also keep it from joining its neighbours.
            EXPECT_EQ(tokens[1].Start, 2) << info->Text;
        }
        else if (info->Class == VEX_TOKEN_WORD)
        {
            tVEXLexicalAnalyzer lexer(&block, text.c_str(), false, false);
            vex_int value = -1;
            vex_int token = lexer.NextToken(value);
            // These words come back as constants with their value in the table, so their index is
            // not 0; the other words come back under their own id with index 0.
            bool constant = id == VEX_TK_TRUE || id == VEX_TK_FALSE || id == VEX_TK_NULL || id == VEX_TK_NAN ||
                            id == VEX_TK_INFINITY;
            EXPECT_EQ(token, constant ? VEX_TK_CONSTANT : id) << info->Text;
            EXPECT_EQ(value != 0, constant) << info->Text;
        }
        EXPECT_TRUE(block.Errors.empty()) << info->Text;
    }
}

TEST(LexerTest, ConstantWordsHaveExactValues)
{
    TestBlock block;
    tVEXLexicalAnalyzer lexer(&block, u"NaN Infinity true", false, false);
    vex_int value = 0;
    ASSERT_EQ(lexer.NextToken(value), VEX_TK_CONSTANT);
    ASSERT_EQ(lexer.ValueAt(value).Type(), VEX_TYPE_REAL);
    // Compares bits because NaN is unequal to itself, and an ordinary comparison would not show
    // its sign or payload either.
    EXPECT_EQ(std::bit_cast<vex_uint64>(lexer.ValueAt(value).AsReal()), 0x7FF8000000000000u);
    ASSERT_EQ(lexer.NextToken(value), VEX_TK_CONSTANT);
    EXPECT_EQ(std::bit_cast<vex_uint64>(lexer.ValueAt(value).AsReal()), 0x7FF0000000000000u);
    ASSERT_EQ(lexer.NextToken(value), VEX_TK_CONSTANT);
    EXPECT_EQ(lexer.ValueAt(value).Type(), VEX_TYPE_INTEGER);
    // Slot 0 holds a void value from the start, so index 0 can mean "no value" for tokens that
    // carry none.
    EXPECT_EQ(lexer.ValueAt(0).Type(), VEX_TYPE_VOID);
}

TEST(LexerTest, BareNameAppliesToTheNextNameOnly)
{
    TestBlock block;
    tVEXLexicalAnalyzer lexer(&block, u"if if x if", false, false);
    vex_int value = 0;
    // The request turns the first "if" into a name, and the second is a reserved word again. The
    // later request is spent on x, so the last "if" is reserved too.
    lexer.ExpectBareName();
    EXPECT_EQ(lexer.NextToken(value), VEX_TK_IDENTIFIER);
    EXPECT_EQ(std::u16string(lexer.NameAt(value)), u"if");
    EXPECT_EQ(lexer.NextToken(value), VEX_TK_IF);
    // A bare-name request is used up by the next name even when that name is no word.
    lexer.ExpectBareName();
    EXPECT_EQ(lexer.NextToken(value), VEX_TK_IDENTIFIER);
    EXPECT_EQ(lexer.NextToken(value), VEX_TK_IF);
}

TEST(LexerTest, NameAtConvertsValues)
{
    TestBlock block;
    tVEXLexicalAnalyzer lexer(&block, u"abc 12 ''", false, false);
    vex_int a = 0, n = 0, e = 0;
    lexer.NextToken(a);
    lexer.NextToken(n);
    lexer.NextToken(e);
    EXPECT_EQ(std::u16string(lexer.NameAt(a)), u"abc");
    EXPECT_EQ(std::u16string(lexer.NameAt(n)), u"12");
    EXPECT_EQ(std::u16string(lexer.NameAt(e)), u"");
    vex_int stored = lexer.StoreValue(tVEXVariant(static_cast<vex_int32>(5)));
    // Slot 0 is void and the three tokens fill slots 1 to 3, so the first value stored by hand
    // gets index 4. A token that took an extra slot would change this number.
    EXPECT_EQ(stored, 4);
    EXPECT_EQ(lexer.ValueAt(stored).AsInteger(), 5);
}

TEST(LexerTest, ExpressionMode)
{
    TestBlock block;
    // The two flags act separately: the first adds the closing ";" and the second the leading
    // "return".
    EXPECT_EQ(Lex(block, u"1+x", true, true), "return C:1 + ID:x ;");
    EXPECT_EQ(Lex(block, u"1+x", true, false), "C:1 + ID:x ;");
    // The interpreter-line rule is for scripts only.
    EXPECT_EQ(Lex(block, u"#!x", true, false), "# ! ID:x ;");
    // The appended ";" stands after the text: its position is the text's length.
    tVEXLexicalAnalyzer lexer(&block, u"ab", true, false);
    std::vector<Scanned> tokens = ScanAll(lexer);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].Start, 2);
    EXPECT_TRUE(block.Errors.empty());
}

// The switch is off in this build; its rewriting is exercised by turning the lexer's flag on.
class DictionaryFunctionLexer : public tVEXLexicalAnalyzer
{
public:
    using tVEXLexicalAnalyzer::tVEXLexicalAnalyzer;
    // Has to be called before the first token is read, since the rewriting begins at the opening
    // bracket of the expression.
    void TurnOn() { DictionaryFunction = true; }
};

TEST(LexerTest, DictionaryFunctionRewriting)
{
    TestBlock block;
    {
        // With the flag off, the literal passes through with just the usual "return" and ";"
        // around it.
        DictionaryFunctionLexer lexer(&block, u"[1, 2]", true, true);
        EXPECT_EQ(Join(ScanAll(lexer)), "return [ C:1 , C:2 ] ;") << "off by default";
    }
    {
        DictionaryFunctionLexer lexer(&block, u"[1, 2]", true, true);
        lexer.TurnOn();
        // The literal is wrapped in a function that is called on the spot. The leading "return"
        // stays outside the wrapper, a second one is added inside, and the ";" after the literal
        // comes before the closing brace, with "( )" and another ";" following.
        EXPECT_EQ(Join(ScanAll(lexer)), "return function { return [ C:1 , C:2 ] ; } ( ) ;");
    }
    {
        DictionaryFunctionLexer lexer(&block, u"%['a' => 1]", true, true);
        lexer.TurnOn();
        EXPECT_EQ(Join(ScanAll(lexer)), "return function { return % [ C:'a' , C:1 ] ; } ( ) ;");
    }
    {
        // Tokens of embeddable strings are left alone.
        DictionaryFunctionLexer lexer(&block, u"[@'&a[0];']", true, false);
        lexer.TurnOn();
        EXPECT_EQ(Join(ScanAll(lexer)),
                  "function { return [ ( string ( ID:a [ C:0 ] ) ) ] ; } ( ) ;");
    }
    EXPECT_TRUE(block.Errors.empty());
}

// ---------------------------------------------------------------------------------------------------
// Positions and line breaks

std::u16string WithBreaks(const std::u16string &text, const std::u16string &lineBreak)
{
    // Replaces line feeds only, so the source passed in must use them as its sole line break.
    std::u16string out;
    for (char16_t c : text)
    {
        if (c == u'\n')
            out += lineBreak;
        else
            out += c;
    }
    return out;
}

// Line and column of a position, with CR LF, CR and LF each one line break (a position between the
// CR and the LF of a pair is still on the line before them).
std::pair<int, int> LineAndColumn(const std::u16string &text, vex_int position)
{
    int line = 0, column = 0;
    for (vex_int i = 0; i < position; i++)
    {
        if (text[i] == u'\r' && i + 1 < static_cast<vex_int>(text.size()) && text[i + 1] == u'\n')
            continue;
        if (text[i] == u'\r' || text[i] == u'\n')
        {
            line++;
            column = 0;
        }
        else
        {
            column++;
        }
    }
    return {line, column};
}

TEST(LexerTest, LineBreaksGiveTheSameTokensAndPositions)
{
    // Puts a line break inside or next to each construct that may hold one: the interpreter line,
    // comments, strings, embedded expressions, directives, octets and regular expressions. Breaks
    // within strings and patterns must come out as a single line feed whichever form the text
    // uses.
    const std::u16string source = u"#!/bin/vex\n"
                                  u"var a = 1;\n"
                                  u"// comment\n"
                                  u"b = 'x\ny' +\n"
                                  u"  'z';\n"
                                  u"/* one\n two */ c = @'p&\nd;q${e\n}';\n"
                                  u"@if(1\n)\nf\n@endif\n"
                                  u"@if(0)\ng\n@endif\n"
                                  u"h = <% 01\n02 %> / i;\n"
                                  u"j = /k\n\n/;\n"
                                  u"\u5909\u6570\n";
    std::vector<std::vector<Scanned>> results;
    for (const std::u16string lineBreak : {u"\n", u"\r\n", u"\r"})
    {
        std::u16string text = WithBreaks(source, lineBreak);
        TestBlock block;
        tVEXLexicalAnalyzer lexer(&block, text.c_str(), false, false);
        std::vector<Scanned> tokens = ScanAll(lexer);
        EXPECT_TRUE(block.Errors.empty());
        // The full match also proves that each run has the same number of tokens, which the index
        // loop at the end relies on.
        ASSERT_EQ(Join(tokens), "var ID:a = C:1 ; ID:b = C:'x\\u000Ay' + C:'z' ; "
                                "ID:c = ( C:'p' + string ( ID:d ) + C:'q' + string ( ID:e ) ) ; ID:f "
                                "ID:h = C:<% 01 02 %> / ID:i ; ID:j = RE:///k\\u000A\\u000A ; ID:\\u5909\\u6570");
        for (Scanned &t : tokens)
        {
            // Each scanned token starts where its first character is in the block's own text.
            if (t.Token == VEX_TK_IDENTIFIER)
            {
                // The name starts at index 3 of the text, after "ID:". A backslash there means the
                // name was escaped, and the only such name in this source begins with 0x5909. This
                // check needs the raw offset, so it comes before Start is overwritten.
                EXPECT_EQ(text[t.Start], static_cast<char16_t>(t.Text[3] == '\\' ? 0x5909 : t.Text[3]));
            }
            auto [line, column] = LineAndColumn(text, t.Start);
            t.Start = line * 1000 + column;
            auto [oline, ocolumn] = LineAndColumn(text, t.Offset);
            t.Offset = oline * 1000 + ocolumn;
        }
        results.push_back(tokens);
    }
    // The line feed run is the reference, and the CR LF and CR runs are each compared with it.
    for (vex_size i = 1; i < results.size(); i++)
    {
        for (vex_size k = 0; k < results[0].size(); k++)
        {
            EXPECT_EQ(results[i][k].Text, results[0][k].Text) << i << " " << k;
            EXPECT_EQ(results[i][k].Start, results[0][k].Start) << i << " " << results[0][k].Text;
            EXPECT_EQ(results[i][k].Offset, results[0][k].Offset) << i << " " << results[0][k].Text;
        }
    }
}

TEST(LexerTest, PositionsAreThoseOfTheBlockText)
{
    // Offsets count each unit of the text as given, so CR LF takes two. In "a\r\nb\r\n\r\ncd" the
    // names start at 0, 3 and 8, while with single breaks they start at 0, 2 and 5.
    struct Case
    {
        const char16_t *Source;
        std::vector<vex_int> Starts;
    } cases[] = {
        {u"a\r\nb\r\n\r\ncd", {0, 3, 8}},
        {u"a\rb\r\rcd", {0, 2, 5}},
        {u"a\nb\n\ncd", {0, 2, 5}},
        {u"ab\r\n.c", {0, 4, 5}},
        {u"@if(1)\r\nx\r\n@endif\r\ny", {8, 19}},
        {u"#!\r\nx", {4}},
    };
    for (const Case &c : cases)
    {
        TestBlock block;
        tVEXLexicalAnalyzer lexer(&block, c.Source, false, false);
        std::vector<vex_int> starts;
        for (const Scanned &t : ScanAll(lexer))
            starts.push_back(t.Start);
        EXPECT_EQ(starts, c.Starts) << Narrow(c.Source);
    }
}

// ---------------------------------------------------------------------------------------------------
// Errors: each is reported once, at the lexer's position, and ends the token stream.

struct ErrorCase
{
    const char16_t *Source;
    const char *TokensBefore;
    const tVEXMessageHolder *Message;
    const char16_t *Character; // for VEXInvalidChar: the text in place of "%1"
    vex_int Position;          // -1: not checked
};

// An invalid character is reported at its own index, a directive error where reading stopped.
// "@set(a=7/0)" gives 11, just after the closing parenthesis, because the whole argument is read
// first; "@settings" gives 4, where a parenthesis was due; an unclosed @if gives the length of the
// text. In the last row the @endif within the quotes ends the section, and the quote left behind
// then opens a string that never closes.
const ErrorCase ErrorCases[] = {
    {u"a \u00E9", "ID:a", &VEXInvalidChar, u"\u00E9", 2},
    {u"a\u00FF", "ID:a", &VEXInvalidChar, u"\u00FF", 1},
    {u"x\u0080y", "ID:x", &VEXInvalidChar, u"\u0080", 1},
    {u"a `", "ID:a", &VEXInvalidChar, u"`", 2},
    {u"a \x01", "ID:a", &VEXInvalidChar, u"\\x01", 2},
    {u"a @foo", "ID:a", &VEXInvalidChar, u"@", 2},
    {u"@ if(1) x @endif", "", &VEXInvalidChar, u"@", 0},
    {u"@else", "", &VEXInvalidChar, u"@", 0},
    {u"@elif(1)", "", &VEXInvalidChar, u"@", 0},
    {u"x 0x", "ID:x", &VEXNumberError, nullptr, -1},
    {u"0b2", "", &VEXNumberError, nullptr, -1},
    {u"0p1", "", &VEXNumberError, nullptr, -1},
    {u"a 'abc", "ID:a", &VEXStringParseError, nullptr, -1},
    {u"@'abc", "(", &VEXStringParseError, nullptr, -1},
    {u"<% 01", "", &VEXStringParseError, nullptr, -1},
    {u"x = /ab", "ID:x =", &VEXStringParseError, nullptr, -1},
    {u"a /* b", "ID:a", &VEXUnclosedComment, nullptr, -1},
    {u"a /* b /* c */", "ID:a", &VEXUnclosedComment, nullptr, -1},
    // directives
    {u"@if(1) x", "ID:x", &VEXPPError, nullptr, 8},
    {u"@if(1) @if(1) x @endif", "ID:x", &VEXPPError, nullptr, 22},
    {u"@if(0) x", "", &VEXPPError, nullptr, 8},
    {u"@if(0) @endif @endif", "", &VEXPPError, nullptr, 20},
    {u"a @endif b", "ID:a", &VEXPPError, nullptr, 8},
    {u"@set(a=7/0)", "", &VEXPPError, nullptr, 11},
    {u"@set(a=7%0)", "", &VEXPPError, nullptr, 11},
    {u"@set(1=2)", "", &VEXPPError, nullptr, 9},
    {u"@set()", "", &VEXPPError, nullptr, 6},
    {u"@set(a=$)", "", &VEXPPError, nullptr, 9},
    {u"@set a=1", "", &VEXPPError, nullptr, 5},
    {u"@set", "", &VEXPPError, nullptr, 4},
    {u"@set(a=(1)", "", &VEXPPError, nullptr, 10},
    {u"@if(0) @if x @endif", "", &VEXPPError, nullptr, 11},
    {u"@if(0) @set(1 @endif", "", &VEXPPError, nullptr, 20},
    {u"@if(0) /* @endif", "", &VEXUnclosedComment, nullptr, -1},
    {u"@settings", "", &VEXPPError, nullptr, 4},
    // In an excluded section only comments are recognised: a string there can end it early.
    {u"@if(0) '@endif' x @endif", "", &VEXStringParseError, nullptr, -1},
};

TEST(LexerTest, ErrorsAreReportedOnceAndEndTheStream)
{
    for (const ErrorCase &c : ErrorCases)
    {
        TestBlock block;
        tVEXLexicalAnalyzer lexer(&block, c.Source, false, false);
        std::vector<Scanned> tokens = ScanAll(lexer);
        EXPECT_EQ(Join(tokens), c.TokensBefore) << Narrow(c.Source);
        // Stops the test here if the count is wrong, since the checks below read the first entry.
        ASSERT_EQ(block.Errors.size(), 1u) << Narrow(c.Source);
        std::u16string expected = ErrorText(*c.Message);
        if (c.Character)
            expected.replace(expected.find(u"%1"), 2, c.Character);
        EXPECT_EQ(Narrow(block.Errors[0].Message), Narrow(expected)) << Narrow(c.Source);
        if (c.Position >= 0)
        {
            EXPECT_EQ(block.Errors[0].Position, c.Position) << Narrow(c.Source);
        }
        // Holds for rows without a fixed position too: the scan pointer stays where the error was
        // reported.
        EXPECT_EQ(block.Errors[0].Position, lexer.CurrentOffset()) << Narrow(c.Source);
        // The stream has ended for good, and nothing more is reported.
        vex_int value = -1;
        // Calling on after the end must be harmless: each call gives 0 again, clears the value,
        // and adds no second error.
        EXPECT_EQ(lexer.NextToken(value), 0);
        EXPECT_EQ(value, 0);
        EXPECT_EQ(lexer.NextToken(value), 0);
        EXPECT_EQ(block.Errors.size(), 1u) << Narrow(c.Source);
    }
}

// ---------------------------------------------------------------------------------------------------
// Conditional compilation

struct DirectiveCase
{
    const char16_t *Source;
    const char *Tokens;
    std::map<std::u16string, vex_int> Values; // the table afterwards
};

// Division and remainder round towards zero, so -7/2 gives -3 and -7%2 gives -1, and 2.9 is cut to
// 2. A comma runs its parts from left to right, so b=a+1 already sees the new a. Unknown names
// count as 0. Line breaks may stand between @if and its parenthesis. Characters that would be
// errors elsewhere are passed over in an excluded section, and @else has no meaning there.
const DirectiveCase DirectiveCases[] = {
    {u"@if(0) @if(1) x @endif y @endif z", "ID:z", {}},
    {u"@if(1) @if(0) x @endif y @endif z", "ID:y ID:z", {}},
    {u"@set(DEBUG=1) @if(DEBUG) a @endif b", "ID:a ID:b", {{u"DEBUG", 1}}},
    {u"@if(UNDEFINED) a @endif b", "ID:b", {}},
    {u"@if (1) a @endif", "ID:a", {}},
    {u"@if\n(\n1\n)\na\n@endif", "ID:a", {}},
    {u"@set(a=-7/2)", "", {{u"a", -3}}},
    {u"@set(a=-7%2)", "", {{u"a", -1}}},
    {u"@set(a=0x10)", "", {{u"a", 16}}},
    {u"@set(a=2.9)", "", {{u"a", 2}}},
    {u"@set(a=1, b=a+1)", "", {{u"a", 1}, {u"b", 2}}},
    {u"@set(a=1 || 0) @set(b = 1 == 1)", "", {{u"a", 1}, {u"b", 1}}},
    {u"@set(a=((1+2)*3))", "", {{u"a", 9}}},
    {u"@set(a=\r\n1)", "", {{u"a", 1}}},
    // side effects of both operands, even where the section is then excluded
    {u"@if(0 && (x=5)) a @endif b", "ID:b", {{u"x", 5}}},
    {u"@if(1 || (y=6)) a @endif", "ID:a", {{u"y", 6}}},
    // nothing in an excluded section is evaluated
    {u"@if(0) @set(q=1) @if(r=2) @endif @endif", "", {}},
    // names are case-sensitive
    {u"@set(A=1) @if(a) x @endif y", "ID:y", {{u"A", 1}}},
    // excluded sections see comments and nothing else
    {u"@if(0) /* @endif */ x // @endif\n @endif y", "ID:y", {}},
    {u"@if(0) @else x @endif y", "ID:y", {}},
    {u"@if(0) \u00E9 ` @ @foo @endif y", "ID:y", {}},
    {u"@if(0) x @endif", "", {}},
    {u"a @if(1) @endif", "ID:a", {}},
    // directives inside an embedded expression and between tokens
    {u"a @set(k=3) b", "ID:a ID:b", {{u"k", 3}}},
    {u"@'&@if(0)x@endif y;'", "( string ( ID:y ) )", {}},
};

TEST(LexerTest, ConditionalCompilation)
{
    for (const DirectiveCase &c : DirectiveCases)
    {
        TestBlock block;
        EXPECT_EQ(Lex(block, c.Source), c.Tokens) << Narrow(c.Source);
        EXPECT_TRUE(block.Errors.empty()) << Narrow(c.Source);
        // Compares the entire table, so an assignment made where none should be evaluated fails
        // the row as surely as a missing one.
        EXPECT_EQ(block.Values, c.Values) << Narrow(c.Source);
        EXPECT_TRUE(block.UsesPreprocessor) << Narrow(c.Source);
    }
}

TEST(LexerTest, ValuesLastAcrossCompilationsAndSurviveFailures)
{
    // One block serves all three runs. The second sees v from the first, and the third stores w
    // before 1/0 fails, so exactly one error has gathered by the end.
    TestBlock block;
    EXPECT_EQ(Lex(block, u"@set(v=4)"), "");
    EXPECT_EQ(Lex(block, u"@if(v == 4) a @endif"), "ID:a");
    // Assignments made before a failure stay.
    EXPECT_EQ(Lex(block, u"@set(w=1, 1/0)"), "");
    EXPECT_EQ(block.Values[u"w"], 1);
    EXPECT_EQ(block.Errors.size(), 1u);
}

// Whatever fails inside an evaluation, even outside the engine's own exceptions, is the directive
// error.
TEST(LexerTest, AnyFailureOfAnEvaluationIsTheDirectiveError)
{
    class FailingBlock : public TestBlock
    {
    public:
        // Throws a standard exception from inside the assignment, so the lexer must turn a failure
        // raised by the block itself into its own report.
        void SetPreprocessorValue(const ttstr &, vex_int) override { throw std::runtime_error("table full"); }
    } block;
    EXPECT_EQ(Lex(block, u"a @set(x=1) b"), "ID:a");
    ASSERT_EQ(block.Errors.size(), 1u);
    EXPECT_EQ(block.Errors[0].Message, ErrorText(VEXPPError));
    // The "@" is at 2 and the closing parenthesis at 10, so the error stands at 11, and the b
    // after it is never read.
    EXPECT_EQ(block.Errors[0].Position, 11);
}

TEST(LexerTest, UsesPreprocessorOnlyForSetAndIf)
{
    // The near misses: a plain name, an embeddable string that also starts with "@", a stray
    // @endif, which is an error but still leaves the flag alone, and directives inside a string
    // and a comment.
    for (const char16_t *source : {u"a", u"@'x'", u"@endif", u"'@if(1)'", u"// @set(a=1)"})
    {
        TestBlock block;
        Lex(block, source);
        EXPECT_FALSE(block.UsesPreprocessor) << Narrow(source);
    }
}

// ---------------------------------------------------------------------------------------------------
// The reserved-word table

TEST(LexerTest, ReservedWordTableIsRemadeAfterItsLastRelease)
{
    // Two references are taken, so the first release leaves the table in use for "while" and the
    // second drops the last one. The second round then has to build the table afresh and find the
    // same words.
    for (int round = 0; round < 2; round++)
    {
        VEXAddRefReservedWordTable();
        VEXAddRefReservedWordTable();
        TestBlock block;
        EXPECT_EQ(Lex(block, u"if x"), "if ID:x");
        VEXReleaseReservedWordTable();
        EXPECT_EQ(Lex(block, u"while"), "while");
        VEXReleaseReservedWordTable();
    }
    // Lexers also work while no engine holds the table.
    TestBlock block;
    // Each reference taken above has been released by now, so this lexer has to get its reserved
    // words without one held for it.
    EXPECT_EQ(Lex(block, u"for"), "for");
}

// ---------------------------------------------------------------------------------------------------
// No input makes the lexer read outside its text or fail in any other way than a reported error.

TEST(LexerTest, EveryPrefixOfARichTextEndsCleanly)
{
    const std::u16string source =
        u"#!x\r\nvar a=.5e+3, b=0x1.8p1; c >>>= d <-> e; f = @'a&g[1];b${h({i:1})}c@\"&j;\"' 'k';\r"
        u"/* x /* y */ */ l = /m\\/n/gi; o = <% 0a, 1 2 %>; p = 'q\\x41\\0101'; @set(r=1)\n"
        u"@if(r) s @endif @if(0) t '@endif' /* @endif */ @endif u...v..w obj.if \u5909 @";
    // Runs from the empty text to the full one, cutting each token at each possible place. Every
    // prefix is a string of its own with its terminator at the cut, so the rest of the source does
    // not lie behind it.
    for (vex_size n = 0; n <= source.size(); n++)
    {
        std::u16string prefix = source.substr(0, n);
        for (bool expression : {false, true})
        {
            // Tokens are not compared here, as they depend on the cut. What must hold is that the
            // scan ends, that at most one error is reported, and that its position is no more than
            // one past the prefix's length.
            TestBlock block;
            tVEXLexicalAnalyzer lexer(&block, prefix.c_str(), expression, expression);
            ScanAll(lexer);
            EXPECT_LE(block.Errors.size(), 1u);
            for (const TestBlock::Error &e : block.Errors)
            {
                EXPECT_GE(e.Position, 0);
                EXPECT_LE(e.Position, static_cast<vex_int>(n + 1));
            }
        }
    }
}

TEST(LexerTest, DeepNestingNeedsNoRecursion)
{
    std::u16string source;
    // Each round opens an embeddable string and an expression in it, and the next round's string
    // starts inside that expression, so the text nests 20000 levels deep.
    for (int i = 0; i < 20000; i++)
        source += u"@'&";
    source += u"x";
    TestBlock block;
    tVEXLexicalAnalyzer lexer(&block, source.c_str(), false, false);
    vex_int value = 0;
    vex_int count = 0;
    // Reads directly because ScanAll would stop at its limit of 10000.
    while (lexer.NextToken(value))
        count++;
    // Each level gives three tokens, "(", "string" and "(", with no constant for the empty text
    // before the "&"; the x adds one, which makes 60001. Ending with all levels open is no error.
    EXPECT_EQ(count, 20000 * 3 + 1);
    EXPECT_TRUE(block.Errors.empty());
}

} // namespace
