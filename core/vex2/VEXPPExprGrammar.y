/* The grammar of conditional-compilation expressions. Values are 32-bit integers with wrapping
   arithmetic; every binary operator groups to the left, and both operands of "&&" and "||" are
   always evaluated (an assignment inside a skipped operand still happens). The parser's own
   messages are never shown: any failure surfaces as one error of the directive. */

%require "3.8"
%define api.pure full
%define api.prefix {vexpp_}
%define api.token.prefix {VEXPP_}
%define api.value.type {vex_int}
%define parse.error simple
%expect 0

%parse-param {tVEXPPExprParser *parser} {tVEXParserStacks *stacks}
%lex-param {tVEXPPExprParser *parser}

%code requires {
#include "VEXPPExprParser.h"
struct tVEXParserStacks;
}

%code {
#include "VEXParserStacks.h"

static int vexpp_lex(VEXPP_STYPE *lvalp, tVEXPPExprParser *parser);
static void vexpp_error(tVEXPPExprParser *, tVEXParserStacks *, const char *) {}

#define WRAP(expression) static_cast<vex_int>(static_cast<vex_uint32>(expression))
}

%token VEX_PPTK_LPAREN 258 "("
%token VEX_PPTK_RPAREN 259 ")"
%token VEX_PPTK_INVALID 260
%token VEX_PPTK_COMMA 261 ","
%token VEX_PPTK_ASSIGN 262 "="
%token VEX_PPTK_NE 263 "!="
%token VEX_PPTK_EQ 264 "=="
%token VEX_PPTK_LOR 265 "||"
%token VEX_PPTK_LAND 266 "&&"
%token VEX_PPTK_BOR 267 "|"
%token VEX_PPTK_BXOR 268 "^"
%token VEX_PPTK_BAND 269 "&"
%token VEX_PPTK_LT 270 "<"
%token VEX_PPTK_GT 271 ">"
%token VEX_PPTK_LE 272 "<="
%token VEX_PPTK_GE 273 ">="
%token VEX_PPTK_ADD 274 "+"
%token VEX_PPTK_SUB 275 "-"
%token VEX_PPTK_MUL 276 "*"
%token VEX_PPTK_DIV 277 "/"
%token VEX_PPTK_MOD 278 "%"
%token VEX_PPTK_NOT 279 "!"
%token VEX_PPTK_UNARY 280
%token VEX_PPTK_NAME 281
%token VEX_PPTK_NUMBER 282

%left ","
%left "||"
%left "&&"
%left "|"
%left "^"
%left "&"
%left "="
%left "==" "!="
%left "<" ">" "<=" ">="
%left "+" "-"
%left "*" "/" "%"
%precedence VEX_PPTK_UNARY

%start input

%%

input:
    expr                        { parser->SetResult($1); }
    ;

expr:
    expr "," expr               { $$ = $3; }
    | VEX_PPTK_NAME "=" expr
    {
        parser->GetEngine()->SetPreprocessorValue(parser->GetName($1), $3);
        $$ = $3;
    }
    | expr "==" expr            { $$ = $1 == $3; }
    | expr "!=" expr            { $$ = $1 != $3; }
    | expr "&&" expr            { $$ = $1 && $3; }
    | expr "||" expr            { $$ = $1 || $3; }
    | expr "&" expr             { $$ = $1 & $3; }
    | expr "^" expr             { $$ = $1 ^ $3; }
    | expr "|" expr             { $$ = $1 | $3; }
    | expr "<" expr             { $$ = $1 < $3; }
    | expr ">" expr             { $$ = $1 > $3; }
    | expr "<=" expr            { $$ = $1 <= $3; }
    | expr ">=" expr            { $$ = $1 >= $3; }
    | expr "+" expr             { $$ = WRAP(vex_uint32($1) + vex_uint32($3)); }
    | expr "-" expr             { $$ = WRAP(vex_uint32($1) - vex_uint32($3)); }
    | expr "*" expr             { $$ = WRAP(vex_uint32($1) * vex_uint32($3)); }
    | expr "/" expr
    {
        // A zero divisor fails, and so does the one quotient that does not fit.
        if ($3 == 0 || ($1 == INT32_MIN && $3 == -1))
            YYABORT;
        $$ = $1 / $3;
    }
    | expr "%" expr
    {
        if ($3 == 0 || ($1 == INT32_MIN && $3 == -1))
            YYABORT;
        $$ = $1 % $3;
    }
    | "!" expr %prec VEX_PPTK_UNARY
                                { $$ = !$2; }
    | "-" expr %prec VEX_PPTK_UNARY
                                { $$ = WRAP(0u - vex_uint32($2)); }
    | "+" expr %prec VEX_PPTK_UNARY
                                { $$ = $2; }
    | "(" expr ")"              { $$ = $2; }
    | VEX_PPTK_NUMBER           { $$ = $1; }
    | VEX_PPTK_NAME             { $$ = parser->GetEngine()->GetPreprocessorValue(parser->GetName($1)); }
    ;

%%

static int vexpp_lex(VEXPP_STYPE *lvalp, tVEXPPExprParser *parser)
{
    vex_int value = 0;
    vex_int token = parser->NextToken(value);
    *lvalp = value;
    return token;
}

vex_int VEXPPParse(tVEXPPExprParser *parser)
{
    tVEXParserStacks stacks;
    return vexpp_parse(parser, &stacks);
}

#define VEX_PP_CHECK_TOKEN(id, name, text) static_assert(VEXPP_##name == id, "token " #name " differs");
VEX_PPTOKEN_LIST(VEX_PP_CHECK_TOKEN)
#undef VEX_PP_CHECK_TOKEN
static_assert(YYNTOKENS == 3 + 25, "the grammar declares tokens the list lacks");
static_assert(YYINITDEPTH == 200 && YYMAXDEPTH == 10000);
