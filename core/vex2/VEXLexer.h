// The lexer of the script language: cuts the text of one script block into the tokens that the
// parser pulls one at a time, keeps the values of the literal tokens, turns strings with embedded
// expressions into the token sequence that concatenates their pieces, and obeys the conditional-
// compilation directives (@set, @if, @endif) so that the parser never sees excluded text.
//
// The lexer works on a private copy of the text in which every character keeps its position: the CR
// of a CR LF pair becomes a skip code that every step passes over, a lone CR becomes a LF. So every
// position it reports is a position in the block's own text.
#pragma once

#include "VEXLexerHost.h"
#include "VEXParser.h"
#include "VEXTokens.h"
#include "VEXTypes.h"
#include "VEXVariant.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

// The process-wide table of reserved words, shared by every lexer; made with its first reference
// and deleted with its last. The engine holds one reference for its lifetime.
void VEXAddRefReservedWordTable();
void VEXReleaseReservedWordTable();

class tVEXLexicalAnalyzer : public iVEXTokenSource
{
public:
    // A token made ahead of time: its id and the index of its value (0 for none).
    struct tTokenPair
    {
        vex_int Token;
        vex_int Value;
    };

    // One open string with embedded expressions (@'...&expr;...' or @'...${expr}...').
    struct tEmbeddableExpressionData
    {
        enum : vex_uint8
        {
            Opening = 0,      // its opening parenthesis is still to be given
            InText = 1,       // reading a piece of text
            InExpression = 2, // tokens of an embedded expression
        };
        vex_uint8 Phase;
        vex_int OpenNestLevel; // the nesting level when the string began
        vex_int CloseToken;    // what ends the current expression: ";" after "&", "}" after "${"
        vex_char Quote;
        bool PlusPending; // a piece has been given: the next one needs a "+" before it
    };

    // In expression mode the text is one expression: a ";" is appended and, when the result is wanted,
    // the token stream begins with "return".
    tVEXLexicalAnalyzer(iVEXLexerBlock *block, const vex_char *script, bool isExpression, bool wantResult);
    virtual ~tVEXLexicalAnalyzer();
    tVEXLexicalAnalyzer(const tVEXLexicalAnalyzer &) = delete;
    tVEXLexicalAnalyzer &operator=(const tVEXLexicalAnalyzer &) = delete;

    // The next token id; 0 at the end of the text and, for good, after an error (which is reported to
    // the block as a compile error at the current position).
    vex_int NextToken(vex_int &value) override;
    void ExpectRegExp() override { RegularExpressionNext = true; }
    void ExpectBareName() override { ReservedWordsOff = true; }
    // The value under the index as a string (converted when it is none); valid while the lexer lives.
    const vex_char *NameAt(vex_int index) override;

    // The value of a literal token; the index must be one the lexer gave.
    tVEXVariant &ValueAt(vex_int index) { return Values[index]; }
    // Keeps a copy of the value among the token values; returns its index.
    vex_int StoreValue(const tVEXVariant &v);

    // The position of the scan pointer in the block's text.
    vex_int CurrentOffset() const { return static_cast<vex_int>(Current - Text); }
    // Where the last scanned token began.
    vex_int GetTokenStart() const { return TokenStart; }
    // The number of @if sections entered and not closed.
    vex_int GetConditionDepth() const { return ConditionDepth; }

    // Conditional compilation, with the scan pointer on "@": 0 when text follows the directive, 1 at
    // the end of the text, 2 when no directive begins here (the pointer is left on "@").
    vex_int ProcessDirective();
    // With the scan pointer just after a false @if(...): skips up to and past its @endif. 0 or 1 as
    // above.
    vex_int SkipFalseSection();
    // Evaluates the expression text (skip codes left out) with the engine's conditional-compilation
    // values.
    vex_int EvaluatePPExpression(const vex_char *start, vex_int length);

protected:
    // Whether tokens are rewritten by the dictionary-function switch (see the .cpp).
    bool DictionaryFunction = false;

private:
    vex_int FetchToken(vex_int &value);
    vex_int ScanToken(vex_int &value);
    vex_int ScanIdentifier(vex_int &value);
    vex_int StepEmbedding(vex_int &value);
    vex_int RewriteDictionaryFunction(vex_int token, vex_int value);
    void NormalizeLineBreaks();

    void Advance();
    bool SkipSpace();
    bool TakeText(const char *text, bool wholeWord = false);
    void SkipParenthesized(const vex_char *&start, vex_int &length);
    [[noreturn]] void ThrowPPError();
    [[noreturn]] void ThrowInvalidChar(vex_char c);

    void Queue(vex_int token, vex_int value = 0) { TokenQueue.push_back({token, value}); }

    const vex_char *Current = nullptr; // the scan pointer
    vex_int TokenStart = 0;
    vex_int LastToken = -1;
    bool FirstCallPending = true;
    bool ExpressionMode;
    bool ResultWanted;
    bool Failed = false; // an error was reported: the stream has ended
    vex_int NestLevel = 0;
    std::deque<tTokenPair> TokenQueue;
    bool RegularExpressionNext = false;
    bool ReservedWordsOff = false;
    std::vector<tEmbeddableExpressionData> EmbeddingStack;
    iVEXLexerBlock *Block;
    // The lexer holds the reserved-word table too, so that it works even without an engine holding it.
    struct tReservedWordReference
    {
        tReservedWordReference() { VEXAddRefReservedWordTable(); }
        ~tReservedWordReference() { VEXReleaseReservedWordTable(); }
        tReservedWordReference(const tReservedWordReference &) = delete;
        tReservedWordReference &operator=(const tReservedWordReference &) = delete;
    } ReservedWordReference;
    std::unique_ptr<vex_char[]> TextBuffer;
    vex_char *Text = nullptr;
    std::deque<tVEXVariant> Values; // stable addresses: ValueAt hands out references
    vex_int ConditionDepth = 0;
    std::unordered_map<vex_int, tVEXVariant> NameCache; // NameAt of values that are not strings
};
