// The lexer: token scanning, embeddable-expression strings, the dictionary-function switch, the
// reserved-word table and the conditional-compilation directives.
#include "VEXLexer.h"

#include "VEXCharset.h"
#include "VEXCustomObject.h"
#include "VEXError.h"
#include "VEXLiteral.h"
#include "VEXMessage.h"
#include "VEXPPExprParser.h"

#include <bit>
#include <climits>
#include <exception>
#include <new>
#include <string>

namespace {

// ---------------------------------------------------------------------------------------------------
// Character classes: explicit ASCII tests, so that no locale changes what a name is. A character from
// 128 to 255 is neither a letter nor white space.

bool IsAsciiLetter(vex_char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(vex_char c) { return c >= '0' && c <= '9'; }
// What may begin a name (the skip code, 0xFFFF, never gets here: it is white space).
bool IsNameStart(vex_char c) { return IsAsciiLetter(c) || c == '_' || c >= 256; }
// What may continue a name; skip codes (0xFFFF) are among the characters of 256 or more.
bool IsNameChar(vex_char c) { return IsNameStart(c) || IsAsciiDigit(c); }

// ---------------------------------------------------------------------------------------------------
// The reserved words: one table for the process, made by the first reference and filled by the first
// lexer made after that, each word holding its token id.

tVEXCustomObject *ReservedWords = nullptr;
vex_int ReservedWordRefCount = 0;
bool ReservedWordsEntered = false;

void EnterReservedWords()
{
    // The reserved words are the word entries of the token table.
    for (vex_int id = VEX_TOKEN_FIRST; id <= VEX_TOKEN_LAST; id++)
    {
        const tVEXTokenInfo *info = VEXFindTokenInfo(id);
        if (info->Class != VEX_TOKEN_WORD)
            continue;
        std::u16string word;
        for (const char *p = info->Text; *p; p++)
            word += static_cast<vex_char>(*p);
        tVEXVariant value(id);
        VEXThrowFromErrorCode(
            ReservedWords->SetMember(VEX_FLAG_CREATE_MEMBER, word.c_str(), nullptr, &value, ReservedWords));
    }
    ReservedWordsEntered = true;
}

// ---------------------------------------------------------------------------------------------------
// The dictionary-function switch: fixed when the program is built, off by default. It lives in this
// text so that it can be found and changed in a built program; the switch is on when the "0" is
// replaced by any other character.

const vex_char DictionaryFunctionSwitchText[] = u" - 0 <- Put '1' to enable dicfunc quick-hack - ";
static_assert(sizeof(DictionaryFunctionSwitchText) / sizeof(vex_char) == 48);
const bool DictionaryFunctionSwitch = DictionaryFunctionSwitchText[3] != u'0';

} // namespace

void VEXAddRefReservedWordTable()
{
    if (ReservedWordRefCount++ == 0)
    {
        ReservedWords = new tVEXCustomObject(3);
        ReservedWordsEntered = false;
    }
}

void VEXReleaseReservedWordTable()
{
    if (ReservedWordRefCount <= 0)
        return;
    if (--ReservedWordRefCount == 0)
    {
        tVEXCustomObject *table = ReservedWords;
        ReservedWords = nullptr;
        table->Release();
        ReservedWordsEntered = false;
    }
}

// ---------------------------------------------------------------------------------------------------
// Construction

tVEXLexicalAnalyzer::tVEXLexicalAnalyzer(iVEXLexerBlock *block, const vex_char *script, bool isExpression,
                                         bool wantResult)
    : ExpressionMode(isExpression), ResultWanted(wantResult), Block(block)
{
    vex_size length = 0;
    if (script)
        while (script[length])
            length++;
    // Positions are 32-bit; a text must leave room for the appended ";" and the terminator.
    if (length > static_cast<vex_size>(INT_MAX) - 2)
        VEXThrowError(VEXInsufficientMem);

    TextBuffer = std::make_unique<vex_char[]>(length + 2);
    Text = TextBuffer.get();
    for (vex_size i = 0; i < length; i++)
        Text[i] = script[i];
    if (isExpression)
    {
        Text[length] = u';';
        Text[length + 1] = 0;
    }
    else
    {
        Text[length] = 0;
        // An interpreter line at the top of a file becomes a comment.
        if (length >= 2 && Text[0] == u'#' && Text[1] == u'!')
            Text[0] = Text[1] = u'/';
    }
    Current = Text;

    if (!ReservedWordsEntered)
        EnterReservedWords();

    Values.emplace_back();

    if (DictionaryFunctionSwitch && isExpression &&
        (Text[0] == u'[' || (Text[0] == u'%' && Text[1] == u'[')))
        DictionaryFunction = true;
}

tVEXLexicalAnalyzer::~tVEXLexicalAnalyzer() = default;

vex_int tVEXLexicalAnalyzer::StoreValue(const tVEXVariant &v)
{
    Values.push_back(v);
    return static_cast<vex_int>(Values.size() - 1);
}

const vex_char *tVEXLexicalAnalyzer::NameAt(vex_int index)
{
    tVEXVariant &v = Values[index];
    if (v.Type() == VEX_TYPE_STRING)
    {
        const vex_char *s = v.GetString();
        return s ? s : u"";
    }
    tVEXVariant &name = NameCache[index];
    name = v;
    name.ToString();
    const vex_char *s = name.GetString();
    return s ? s : u"";
}

// ---------------------------------------------------------------------------------------------------
// Scan-pointer steps

void tVEXLexicalAnalyzer::Advance()
{
    if (*Current)
        VEXStepChar(Current);
}

bool tVEXLexicalAnalyzer::SkipSpace()
{
    return VEXSkipSpace(&Current);
}

bool tVEXLexicalAnalyzer::TakeText(const char *text, bool wholeWord)
{
    const vex_char *start = Current;
    for (; *text; text++)
    {
        if (*Current != static_cast<vex_char>(*text))
        {
            Current = start;
            return false;
        }
        Advance();
    }
    if (wholeWord && (IsAsciiLetter(*Current) || *Current == u'_' || *Current >= 256))
    {
        Current = start;
        return false;
    }
    return true;
}

void tVEXLexicalAnalyzer::NormalizeLineBreaks()
{
    for (vex_char *p = Text; *p; p++)
    {
        if (*p == 13)
            *p = p[1] == 10 ? VEX_SKIP_CODE : 10;
    }
}

void tVEXLexicalAnalyzer::ThrowPPError()
{
    VEXThrowCompileError(VEXPPError, Block->GetScriptBlock(), CurrentOffset());
}

void tVEXLexicalAnalyzer::ThrowInvalidChar(vex_char c)
{
    ttstr message(VEXInvalidChar.GetMessage());
    message.Replace(u"%1", ttstr(c).EscapeC(), false);
    VEXThrowError(message);
}

// ---------------------------------------------------------------------------------------------------
// Tokens

vex_int tVEXLexicalAnalyzer::NextToken(vex_int &value)
{
    value = 0;
    if (Failed)
        return 0;

    ttstr message;
    try
    {
        if (FirstCallPending)
        {
            FirstCallPending = false;
            NormalizeLineBreaks();
            Current = Text;
            TokenStart = 0;
            if (ExpressionMode && ResultWanted)
            {
                LastToken = VEX_TK_RETURN;
                return VEX_TK_RETURN;
            }
        }
        return FetchToken(value);
    }
    catch (const eVEX &e)
    {
        message = e.GetMessage();
    }
    catch (const std::bad_alloc &)
    {
        message = VEXInsufficientMem.GetMessage();
    }
    catch (const std::exception &e)
    {
        message = ttstr(e.what());
    }

    // An error ends the token stream for good: the parser meets the end of the input and the block
    // raises the first error when the parse is over.
    Failed = true;
    value = 0;
    Block->ReportCompileError(message.c_str(), CurrentOffset());
    return 0;
}

vex_int tVEXLexicalAnalyzer::FetchToken(vex_int &value)
{
    while (TokenQueue.empty())
    {
        vex_int token;
        if (!EmbeddingStack.empty())
        {
            token = StepEmbedding(value);
        }
        else
        {
            SkipSpace();
            token = ScanToken(value);
            if (DictionaryFunction && token > 0)
                token = RewriteDictionaryFunction(token, value);
        }
        if (token == 0 && ConditionDepth > 0)
            ThrowPPError(); // an @if section is not closed
        if (token >= 0)
        {
            LastToken = token;
            return token;
        }
        value = 0;
    }
    tTokenPair pair = TokenQueue.front();
    TokenQueue.pop_front();
    LastToken = pair.Token;
    value = pair.Value;
    return pair.Token;
}

// With the dictionary-function switch on, an expression that is an array or dictionary literal is
// compiled as a function that returns it and is called at once: "%" and "[" open the function, "]"
// closes and calls it. No nesting is considered.
vex_int tVEXLexicalAnalyzer::RewriteDictionaryFunction(vex_int token, vex_int value)
{
    if (token == VEX_TK_MOD || (token == VEX_TK_LBRACKET && LastToken != VEX_TK_MOD))
    {
        Queue(VEX_TK_FUNCTION);
        Queue(VEX_TK_LBRACE);
        Queue(VEX_TK_RETURN);
        Queue(token);
        return -1;
    }
    if (token == VEX_TK_RBRACKET)
    {
        Queue(VEX_TK_RBRACKET);
        Queue(VEX_TK_SEMICOLON);
        Queue(VEX_TK_RBRACE);
        Queue(VEX_TK_LPAREN);
        Queue(VEX_TK_RPAREN);
        return -1;
    }
    return token;
}

// One step of the innermost open embeddable-expression string: queues tokens (-1) or gives a token
// of the embedded expression.
vex_int tVEXLexicalAnalyzer::StepEmbedding(vex_int &value)
{
    const vex_size top = EmbeddingStack.size() - 1;
    tEmbeddableExpressionData &entry = EmbeddingStack[top];

    if (entry.Phase == tEmbeddableExpressionData::Opening)
    {
        Queue(VEX_TK_LPAREN);
        entry.Phase = tEmbeddableExpressionData::InText;
        return -1;
    }

    if (entry.Phase == tEmbeddableExpressionData::InText)
    {
        tVEXVariant piece;
        vex_int status = VEXScanStringBody(piece, &Current, entry.Quote, true);
        bool empty = piece.GetString() == nullptr;
        if (status == VEX_SSS_CLOSED)
        {
            if (!empty && entry.PlusPending)
                Queue(VEX_TK_ADD);
            if (!empty || !entry.PlusPending)
                Queue(VEX_TK_CONSTANT, StoreValue(piece));
            Queue(VEX_TK_RPAREN);
            EmbeddingStack.pop_back();
            return -1;
        }
        if (!empty)
        {
            if (entry.PlusPending)
                Queue(VEX_TK_ADD);
            Queue(VEX_TK_CONSTANT, StoreValue(piece));
            entry.PlusPending = true;
        }
        if (entry.PlusPending)
            Queue(VEX_TK_ADD);
        Queue(VEX_TK_STRING);
        Queue(VEX_TK_LPAREN);
        entry.Phase = tEmbeddableExpressionData::InExpression;
        if (status == VEX_SSS_AMPERSAND)
        {
            entry.CloseToken = VEX_TK_SEMICOLON;
        }
        else
        {
            entry.CloseToken = VEX_TK_RBRACE;
            NestLevel++; // the "{" of "${"
        }
        return -1;
    }

    // In the expression. Scanning may open a nested string, which moves the stack: look the entry up
    // again afterwards.
    SkipSpace();
    vex_int token = ScanToken(value);
    tEmbeddableExpressionData &open = EmbeddingStack[top];
    if (token == open.CloseToken && NestLevel == open.OpenNestLevel)
    {
        Queue(VEX_TK_RPAREN);
        open.PlusPending = true;
        open.Phase = tEmbeddableExpressionData::InText;
        return -1;
    }
    return token;
}

namespace {

// Tokens of one character that begins no longer one; brackets raise or lower the nesting level.
struct tPunctuation
{
    vex_char Char;
    vex_int Token;
    vex_int Nesting;
};
constexpr tPunctuation Punctuation[] = {
    {u'(', VEX_TK_LPAREN, 1},    {u'[', VEX_TK_LBRACKET, 1},  {u'{', VEX_TK_LBRACE, 1},
    {u')', VEX_TK_RPAREN, -1},   {u']', VEX_TK_RBRACKET, -1}, {u'}', VEX_TK_RBRACE, -1},
    {u'?', VEX_TK_QUESTION, 0},  {u':', VEX_TK_COLON, 0},     {u';', VEX_TK_SEMICOLON, 0},
    {u',', VEX_TK_COMMA, 0},     {u'~', VEX_TK_BNOT, 0},      {u'#', VEX_TK_SHARP, 0},
    {u'$', VEX_TK_DOLLAR, 0},
};

// Operators, longest spelling first for each first character. "<" alone is left to the scanner,
// since "<%" begins an octet literal.
struct tSpelling
{
    const char *Text;
    vex_int Token;
};
constexpr tSpelling Operators[] = {
    {"!==", VEX_TK_STRICT_NE},   {"!=", VEX_TK_NE},          {"!", VEX_TK_NOT},
    {"%=", VEX_TK_MOD_ASSIGN},   {"%", VEX_TK_MOD},          {"*=", VEX_TK_MUL_ASSIGN},
    {"*", VEX_TK_MUL},           {"^=", VEX_TK_BXOR_ASSIGN}, {"^", VEX_TK_BXOR},
    {"\\=", VEX_TK_IDIV_ASSIGN}, {"\\", VEX_TK_IDIV},
    {"&&=", VEX_TK_LAND_ASSIGN}, {"&&", VEX_TK_LAND},        {"&=", VEX_TK_BAND_ASSIGN},
    {"&", VEX_TK_BAND},          {"||=", VEX_TK_LOR_ASSIGN}, {"||", VEX_TK_LOR},
    {"|=", VEX_TK_BOR_ASSIGN},   {"|", VEX_TK_BOR},          {"++", VEX_TK_INC},
    {"+=", VEX_TK_ADD_ASSIGN},   {"+", VEX_TK_ADD},          {"-=", VEX_TK_SUB_ASSIGN},
    {"--", VEX_TK_DEC},          {"-", VEX_TK_SUB},          {"===", VEX_TK_STRICT_EQ},
    {"==", VEX_TK_EQ},           {"=>", VEX_TK_COMMA},       {"=", VEX_TK_ASSIGN},
    {">>>=", VEX_TK_SHRU_ASSIGN}, {">>>", VEX_TK_SHRU},      {">>=", VEX_TK_SHR_ASSIGN},
    {">>", VEX_TK_SHR},          {">=", VEX_TK_GE},          {">", VEX_TK_GT},
    {"<<=", VEX_TK_SHL_ASSIGN},  {"<->", VEX_TK_SWAP},       {"<=", VEX_TK_LE},
    {"<<", VEX_TK_SHL},
};

} // namespace

vex_int tVEXLexicalAnalyzer::ScanToken(vex_int &value)
{
    if (!*Current)
        return 0;

    if (RegularExpressionNext)
    {
        // The literal begins at the last token, "/" or "/=" (whose "=" belongs to the pattern).
        RegularExpressionNext = false;
        Current = Text + TokenStart;
        Advance();
        tVEXVariant pattern;
        VEXParseRegExpLiteral(pattern, &Current);
        value = StoreValue(pattern);
        return VEX_TK_REGEXP_LITERAL;
    }

    for (;;)
    {
        if (!*Current)
            return 0;
        TokenStart = CurrentOffset();
        for (const tPunctuation &p : Punctuation)
        {
            if (*Current == p.Char)
            {
                NestLevel += p.Nesting;
                Advance();
                return p.Token;
            }
        }
        for (const tSpelling &op : Operators)
        {
            if (*Current == static_cast<vex_char>(op.Text[0]) && TakeText(op.Text))
                return op.Token;
        }
        switch (*Current)
        {
        case u'<': {
            const vex_char *next = Current;
            VEXStepChar(next);
            if (*next == u'%')
            {
                tVEXVariant octet;
                VEXParseOctetLiteral(octet, &Current);
                value = StoreValue(octet);
                return VEX_TK_CONSTANT;
            }
            Advance();
            return VEX_TK_LT;
        }
        case u'.':
            // The character right after the "." decides, without passing skip codes.
            if (IsAsciiDigit(Current[1]))
                break; // a number
            if (TakeText("...")) return VEX_TK_ELLIPSIS;
            Advance();
            return VEX_TK_DOT;
        case u'/': {
            vex_int comment = VEXSkipComment(&Current);
            if (comment == 0)
                continue;
            if (comment == 1)
                return 0;
            if (TakeText("/=")) return VEX_TK_DIV_ASSIGN;
            Advance();
            return VEX_TK_DIV;
        }
        case u'"':
        case u'\'': {
            tVEXVariant text;
            VEXParseString(text, &Current);
            value = StoreValue(text);
            return VEX_TK_CONSTANT;
        }
        case u'@': {
            const vex_char *at = Current;
            Advance();
            if (!*Current || !SkipSpace())
                return 0;
            if (*Current == u'\'' || *Current == u'"')
            {
                EmbeddingStack.push_back(
                    {tEmbeddableExpressionData::Opening, NestLevel, 0, *Current, false});
                Advance();
                return *Current ? -1 : 0;
            }
            Current = at;
            vex_int directive = ProcessDirective();
            if (directive == 0)
                continue;
            if (directive == 1)
                return 0;
            return ScanIdentifier(value); // "@" begins no token
        }
        default:
            if (IsAsciiDigit(*Current))
                break; // a number
            return ScanIdentifier(value);
        }

        // A number, at a digit or at "." followed by one.
        tVEXVariant number;
        if (!VEXParseNumber(number, &Current))
            VEXThrowCompileError(VEXNumberError, Block->GetScriptBlock(), CurrentOffset());
        value = StoreValue(number);
        return VEX_TK_CONSTANT;
    }
}

vex_int tVEXLexicalAnalyzer::ScanIdentifier(vex_int &value)
{
    if (!IsNameStart(*Current))
        ThrowInvalidChar(*Current);

    std::u16string name;
    for (; IsNameChar(*Current); Current++)
    {
        if (*Current != VEX_SKIP_CODE)
            name += *Current;
    }

    vex_int word = -1;
    if (!ReservedWordsOff)
        word = ReservedWords->LookupIntegerMember(name.c_str(), nullptr);
    ReservedWordsOff = false;

    switch (word)
    {
    case -1:
        value = StoreValue(ttstr(name.data(), static_cast<int>(name.size())));
        return VEX_TK_IDENTIFIER;
    case VEX_TK_FALSE:
        value = StoreValue(tVEXVariant(static_cast<vex_int32>(0)));
        return VEX_TK_CONSTANT;
    case VEX_TK_TRUE:
        value = StoreValue(tVEXVariant(static_cast<vex_int32>(1)));
        return VEX_TK_CONSTANT;
    case VEX_TK_NULL:
        value = StoreValue(tVEXVariant(static_cast<iVEXDispatch2 *>(nullptr)));
        return VEX_TK_CONSTANT;
    case VEX_TK_NAN:
        VEXMaskFPUExceptions();
        value = StoreValue(tVEXVariant(std::bit_cast<vex_real>(vex_uint64{0x7FF8000000000000})));
        return VEX_TK_CONSTANT;
    case VEX_TK_INFINITY:
        VEXMaskFPUExceptions();
        value = StoreValue(tVEXVariant(std::bit_cast<vex_real>(vex_uint64{0x7FF0000000000000})));
        return VEX_TK_CONSTANT;
    default:
        return word;
    }
}

// ---------------------------------------------------------------------------------------------------
// Conditional compilation

// Past white space, "(" and the text up to the ")" that balances it, which is stepped over; start and
// length give the text between the parentheses.
void tVEXLexicalAnalyzer::SkipParenthesized(const vex_char *&start, vex_int &length)
{
    if (!SkipSpace() || *Current != u'(')
        ThrowPPError();
    Advance();
    start = Current;
    vex_int64 depth = 0;
    for (;; Advance())
    {
        vex_char c = *Current;
        if (!c)
            ThrowPPError();
        if (c == u'(')
            depth++;
        else if (c == u')' && depth-- == 0)
            break;
    }
    length = static_cast<vex_int>(Current - start);
    Advance();
}

vex_int tVEXLexicalAnalyzer::ProcessDirective()
{
    const vex_char *at = Current;
    Advance();

    bool isIf;
    if (TakeText("set"))
    {
        isIf = false;
    }
    else if (TakeText("if"))
    {
        isIf = true;
    }
    else if (TakeText("endif"))
    {
        if (--ConditionDepth < 0)
            ThrowPPError();
        return SkipSpace() ? 0 : 1;
    }
    else
    {
        Current = at;
        return 2;
    }

    Block->SetUsesPreprocessor();
    const vex_char *start;
    vex_int length;
    SkipParenthesized(start, length);
    vex_int result = 0;
    try
    {
        result = EvaluatePPExpression(start, length);
    }
    catch (const eVEX &)
    {
        ThrowPPError();
    }
    catch (const std::exception &)
    {
        ThrowPPError();
    }

    if (isIf)
    {
        if (result == 0)
            return SkipFalseSection();
        ConditionDepth++;
    }
    return SkipSpace() ? 0 : 1;
}

vex_int tVEXLexicalAnalyzer::SkipFalseSection()
{
    // Directives in the section are counted, so that its own @endif is found, but never evaluated.
    // Only comments are recognised: an @endif inside a string literal here ends the section.
    const vex_int depth = ConditionDepth++;
    for (;;)
    {
        vex_char c = *Current;
        if (!c)
            ThrowPPError();
        if (c == u'/')
        {
            if (VEXSkipComment(&Current) == 2)
                Advance();
            continue;
        }
        if (c != u'@')
        {
            Advance();
            continue;
        }
        Advance();
        const vex_char *start;
        vex_int length;
        if (TakeText("if"))
        {
            ConditionDepth++;
            SkipParenthesized(start, length);
        }
        else if (TakeText("set"))
        {
            SkipParenthesized(start, length);
        }
        else if (TakeText("endif"))
        {
            if (--ConditionDepth == depth)
                return SkipSpace() ? 0 : 1;
        }
    }
}

vex_int tVEXLexicalAnalyzer::EvaluatePPExpression(const vex_char *start, vex_int length)
{
    vex_char *text = new vex_char[static_cast<vex_size>(length) + 1];
    vex_char *out = text;
    for (vex_int i = 0; i < length; i++)
    {
        if (start[i] != VEX_SKIP_CODE)
            *out++ = start[i];
    }
    *out = 0;
    tVEXPPExprParser parser(Block->GetPreprocessorValues(), text);
    return parser.Evaluate();
}
