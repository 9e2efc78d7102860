/* The grammar of date-and-time texts. A date is a day, a month word and a year in one of several
   orders (or year/month/day in numbers), a time of day with an optional AM/PM, and an optional zone:
   a zone word, a numeric +-hhmm offset and a comment in parentheses, each optional. A leading weekday
   is accepted and never compared with the date. The actions only collect the fields; the parser
   object checks and converts them afterwards. */

%require "3.8"
%define api.pure full
%define api.prefix {vexdate_}
%define api.token.prefix {VEXDATE_}
%define api.value.type {vex_int}
%define parse.error simple
%expect 0

%parse-param {tVEXDateParser *parser} {tVEXParserStacks *stacks}
%lex-param {tVEXDateParser *parser}

%code requires {
#include "VEXDateParser.h"
struct tVEXParserStacks;
}

%code {
#include "VEXParserStacks.h"

static int vexdate_lex(VEXDATE_STYPE *lvalp, tVEXDateParser *parser);
static void vexdate_error(tVEXDateParser *, tVEXParserStacks *, const char *) {}
}

%token AM 258
%token PM 259
%token NUMBER 260
%token MONTH 261
%token WEEKDAY 262
%token ZONE 263

%start date

%%

date:
    wd NUMBER MONTH NUMBER time zone
        { parser->SetMDay($2); parser->SetMonth($3); parser->SetYear($4); }
    | wd NUMBER '-' MONTH NUMBER time zone
        { parser->SetMDay($2); parser->SetMonth($4); parser->SetYear($5); }
    | wd NUMBER '-' MONTH '-' NUMBER time zone
        { parser->SetMDay($2); parser->SetMonth($4); parser->SetYear($6); }
    | wd MONTH NUMBER NUMBER time zone
        { parser->SetMonth($2); parser->SetMDay($3); parser->SetYear($4); }
    | wd MONTH '-' NUMBER NUMBER time zone
        { parser->SetMonth($2); parser->SetMDay($4); parser->SetYear($5); }
    | wd MONTH '-' NUMBER '-' NUMBER time zone
        { parser->SetMonth($2); parser->SetMDay($4); parser->SetYear($6); }
    | wd NUMBER MONTH time NUMBER zone
        { parser->SetMDay($2); parser->SetMonth($3); parser->SetYear($5); }
    | wd NUMBER '-' MONTH time NUMBER zone
        { parser->SetMDay($2); parser->SetMonth($4); parser->SetYear($6); }
    | wd MONTH NUMBER time NUMBER zone
        { parser->SetMonth($2); parser->SetMDay($3); parser->SetYear($5); }
    | wd MONTH '-' NUMBER time NUMBER zone
        { parser->SetMonth($2); parser->SetMDay($4); parser->SetYear($6); }
    | wd NUMBER sep NUMBER sep NUMBER time zone
        { parser->SetYear($2); parser->SetMonth($4 - 1); parser->SetMDay($6); }
    ;

wd:
    WEEKDAY ','
    | WEEKDAY
    | %empty
    ;

sep:
    '-'
    | '/'
    ;

time:
    clock
    | ampm clock
    | clock ampm
    ;

clock:
    NUMBER ':' NUMBER ':' NUMBER fraction
        { parser->SetHours($1); parser->SetMinutes($3); parser->SetSeconds($5); }
    | NUMBER ':' NUMBER
        { parser->SetHours($1); parser->SetMinutes($3); parser->SetSeconds(0); }
    ;

fraction:
    '.' NUMBER
    | %empty
    ;

ampm:
    AM      { parser->SetAMPM(false); }
    | PM    { parser->SetAMPM(true); }
    ;

zone:
    zoneword offset comment
    ;

zoneword:
    ZONE    { parser->SetTimeZone($1); }
    | %empty
    ;

offset:
    '+' NUMBER      { parser->SetTimeZoneOffset($2); }
    | '-' NUMBER    { parser->SetTimeZoneOffset(-$2); }
    | %empty
    ;

/* The skip runs as soon as "(" is shifted, before the parser asks for another token, so the lexer
   continues at the ")" that ends the comment (or at the end of the text, which then fails). */
comment:
    '(' { parser->SkipUntilRightParenthesis(); } ')'
    | %empty
    ;

%%

static int vexdate_lex(VEXDATE_STYPE *lvalp, tVEXDateParser *parser)
{
    vex_int value = 0;
    const vex_int token = parser->Lex(value);
    *lvalp = value;
    return token;
}

bool VEXDateParse(tVEXDateParser *parser)
{
    tVEXParserStacks stacks;
    return vexdate_parse(parser, &stacks) == 0;
}

// The lexer answers with the codes of VEXDateParser.h. VEX_DTK_INVALID is no token of the grammar,
// so the parser's table turns it into its undefined token, which every state rejects.
#define VEX_DATE_CHECK_TOKEN(name) static_assert(int(VEXDATE_##name) == int(VEX_DTK_##name), #name);
VEX_DATE_CHECK_TOKEN(AM)
VEX_DATE_CHECK_TOKEN(PM)
VEX_DATE_CHECK_TOKEN(NUMBER)
VEX_DATE_CHECK_TOKEN(MONTH)
VEX_DATE_CHECK_TOKEN(WEEKDAY)
VEX_DATE_CHECK_TOKEN(ZONE)
#undef VEX_DATE_CHECK_TOKEN
static_assert(int(VEXDATE_YYEOF) == int(VEX_DTK_END) && YYMAXUTOK > VEX_DTK_INVALID);
static_assert(YYINITDEPTH == 200 && YYMAXDEPTH == 10000);
