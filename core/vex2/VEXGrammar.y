/* The grammar of the script language. Each rule calls the generators of the current code unit at
   fixed points (the mid-rule actions), so statements are compiled while they are recognised and
   expressions are built bottom-up as node trees. Operator precedence is encoded by the layering of
   the expression nonterminals, not by precedence declarations.

   The automaton is LALR(1) with 444 states. It has exactly two shift/reduce conflicts, both meant
   to shift: "else" after a complete if statement belongs to the nearest "if", and "(" after
   "catch" always starts the catch variable. Any other count fails the build. */

%require "3.8"
%define api.pure full
%define api.prefix {vexgram_}
%define api.token.prefix {VEXGRAM_}
%define parse.error simple
%token-table
%expect 2 /* for a deterministic parser this also makes any reduce/reduce conflict an error */

%parse-param {iVEXParserBlock *block} {tVEXParserStacks *stacks}
%lex-param {iVEXParserBlock *block}

%code requires {
#include "VEXParser.h"
struct tVEXParserStacks;
}

%code {
#include "VEXParserStacks.h"

static int vexgram_lex(VEXGRAM_STYPE *lvalp, iVEXParserBlock *block);
static void vexgram_error(iVEXParserBlock *block, tVEXParserStacks *stacks, const char *message);

#define UNIT (block->GetCurrentContext())
#define NAME(index) (block->GetLexer()->NameAt(index))
#define CONST_ITEM(form, index) (tVEXConstItem{tVEXConstItem::form, (index), nullptr})
#define CONST_NODE_ITEM(node) (tVEXConstItem{tVEXConstItem::NodeValue, 0, (node)})
}

%union {
    vex_int value;      // index of a token value in the lexer
    tVEXExprNode *node; // expression node (null for an omitted part)
}

%token VEX_TK_COMMA             258 ","
%token VEX_TK_ASSIGN            259 "="
%token VEX_TK_BAND_ASSIGN       260 "&="
%token VEX_TK_BOR_ASSIGN        261 "|="
%token VEX_TK_BXOR_ASSIGN       262 "^="
%token VEX_TK_SUB_ASSIGN        263 "-="
%token VEX_TK_ADD_ASSIGN        264 "+="
%token VEX_TK_MOD_ASSIGN        265 "%="
%token VEX_TK_DIV_ASSIGN        266 "/="
%token VEX_TK_IDIV_ASSIGN       267 "\\="
%token VEX_TK_MUL_ASSIGN        268 "*="
%token VEX_TK_LOR_ASSIGN        269 "||="
%token VEX_TK_LAND_ASSIGN       270 "&&="
%token VEX_TK_SHRU_ASSIGN       271 ">>>="
%token VEX_TK_SHL_ASSIGN        272 "<<="
%token VEX_TK_SHR_ASSIGN        273 ">>="
%token VEX_TK_QUESTION          274 "?"
%token VEX_TK_LOR               275 "||"
%token VEX_TK_LAND              276 "&&"
%token VEX_TK_BOR               277 "|"
%token VEX_TK_BXOR              278 "^"
%token VEX_TK_BAND              279 "&"
%token VEX_TK_NE                280 "!="
%token VEX_TK_EQ                281 "=="
%token VEX_TK_STRICT_NE         282 "!=="
%token VEX_TK_STRICT_EQ         283 "==="
%token VEX_TK_SWAP              284 "<->"
%token VEX_TK_LT                285 "<"
%token VEX_TK_GT                286 ">"
%token VEX_TK_LE                287 "<="
%token VEX_TK_GE                288 ">="
%token VEX_TK_SHR               289 ">>"
%token VEX_TK_SHL               290 "<<"
%token VEX_TK_SHRU              291 ">>>"
%token VEX_TK_MOD               292 "%"
%token VEX_TK_DIV               293 "/"
%token VEX_TK_IDIV              294 "\\"
%token VEX_TK_MUL               295 "*"
%token VEX_TK_NOT               296 "!"
%token VEX_TK_BNOT              297 "~"
%token VEX_TK_DEC               298 "--"
%token VEX_TK_INC               299 "++"
%token VEX_TK_NEW               300 "new"
%token VEX_TK_DELETE            301 "delete"
%token VEX_TK_TYPEOF            302 "typeof"
%token VEX_TK_ADD               303 "+"
%token VEX_TK_SUB               304 "-"
%token VEX_TK_SHARP             305 "#"
%token VEX_TK_DOLLAR            306 "$"
%token VEX_TK_ISVALID           307 "isvalid"
%token VEX_TK_INVALIDATE        308 "invalidate"
%token VEX_TK_INSTANCEOF        309 "instanceof"
%token VEX_TK_LPAREN            310 "("
%token VEX_TK_DOT               311 "."
%token VEX_TK_LBRACKET          312 "["
%token VEX_TK_THIS              313 "this"
%token VEX_TK_SUPER             314 "super"
%token VEX_TK_GLOBAL            315 "global"
%token VEX_TK_RBRACKET          316 "]"
%token VEX_TK_CLASS             317 "class"
%token VEX_TK_RPAREN            318 ")"
%token VEX_TK_COLON             319 ":"
%token VEX_TK_SEMICOLON         320 ";"
%token VEX_TK_LBRACE            321 "{"
%token VEX_TK_RBRACE            322 "}"
%token VEX_TK_CONTINUE          323 "continue"
%token VEX_TK_FUNCTION          324 "function"
%token VEX_TK_DEBUGGER          325 "debugger"
%token VEX_TK_DEFAULT           326 "default"
%token VEX_TK_CASE              327 "case"
%token VEX_TK_EXTENDS           328 "extends"
%token VEX_TK_FINALLY           329 "finally"
%token VEX_TK_PROPERTY          330 "property"
%token VEX_TK_PRIVATE           331 "private"
%token VEX_TK_PUBLIC            332 "public"
%token VEX_TK_PROTECTED         333 "protected"
%token VEX_TK_STATIC            334 "static"
%token VEX_TK_RETURN            335 "return"
%token VEX_TK_BREAK             336 "break"
%token VEX_TK_EXPORT            337 "export"
%token VEX_TK_IMPORT            338 "import"
%token VEX_TK_SWITCH            339 "switch"
%token VEX_TK_IN                340 "in"
%token VEX_TK_INCONTEXTOF       341 "incontextof"
%token VEX_TK_FOR               342 "for"
%token VEX_TK_WHILE             343 "while"
%token VEX_TK_DO                344 "do"
%token VEX_TK_IF                345 "if"
%token VEX_TK_VAR               346 "var"
%token VEX_TK_CONST             347 "const"
%token VEX_TK_ENUM              348 "enum"
%token VEX_TK_GOTO              349 "goto"
%token VEX_TK_THROW             350 "throw"
%token VEX_TK_TRY               351 "try"
%token VEX_TK_SETTER            352 "setter"
%token VEX_TK_GETTER            353 "getter"
%token VEX_TK_ELSE              354 "else"
%token VEX_TK_CATCH             355 "catch"
%token VEX_TK_ELLIPSIS          356 "..."
%token VEX_TK_SYNCHRONIZED      357 "synchronized"
%token VEX_TK_WITH              358 "with"
%token VEX_TK_INT               359 "int"
%token VEX_TK_REAL              360 "real"
%token VEX_TK_STRING            361 "string"
%token VEX_TK_OCTET             362 "octet"
%token VEX_TK_FALSE             363 "false"
%token VEX_TK_NULL              364 "null"
%token VEX_TK_TRUE              365 "true"
%token VEX_TK_VOID              366 "void"
%token VEX_TK_NAN               367 "NaN"
%token VEX_TK_INFINITY          368 "Infinity"
%token VEX_NODE_PLUS            369
%token VEX_NODE_NEGATE          370
%token VEX_NODE_EVAL            371
%token VEX_NODE_POST_DEC        372
%token VEX_NODE_POST_INC        373
%token VEX_NODE_RAW_MEMBER      374
%token VEX_NODE_THROUGH_PROPERTY 375
%token VEX_NODE_CALL_ARG        376
%token VEX_NODE_SPREAD_ARG      377
%token VEX_NODE_ARRAY_LITERAL   378
%token VEX_NODE_ARRAY_ITEM      379
%token VEX_NODE_DICT_LITERAL    380
%token VEX_NODE_DICT_ITEM       381
%token VEX_NODE_WITH_MEMBER     382
%token VEX_NODE_SCOPE           383
%token VEX_NODE_WITH_OBJECT     384
%token <value> VEX_TK_CONSTANT  385
%token <value> VEX_TK_IDENTIFIER 386
%token <value> VEX_TK_REGEXP_LITERAL 387

%type <node> expr single_expr comma_expr assign_expr conditional_expr logical_or_expr
%type <node> logical_and_expr bit_or_expr bit_xor_expr bit_and_expr equality_expr
%type <node> relational_expr shift_expr additive_expr multiplicative_expr multiplicative_star
%type <node> unary_expr context_expr postfix_expr primary_expr call_expr function_expression
%type <node> argument_list argument array_literal array_item dict_literal dict_item
%type <node> const_array_literal const_dict_literal

/* Discarded symbols own nothing: values stay with the lexer, nodes with their unit. */
%destructor { VEXParserDiscardSymbol(yymsg, static_cast<vex_int>(yykind), yyvaluep); } <*>

%start program

%%

program:
    top_level
    ;

top_level:
    { block->EnterContext(u"global", VEX_CONTEXT_TOP_LEVEL); }
    statement_list
    { block->LeaveContext(); }
    ;

statement_list:
    %empty
    | statement_list statement_or_block
    | statement_list error ";"
    {
        if (block->GetCompileErrorCount() > 20)
            YYABORT;
        yyerrok;
    }
    ;

statement_or_block:
    statement
    | block
    ;

statement:
    ";"
    | expr ";"                  { UNIT->EmitExpressionStatement($1); }
    | if_statement
    | if_else_statement
    | while_statement
    | do_while_statement
    | for_statement
    | "break" ";"               { UNIT->EmitBreak(); }
    | "continue" ";"            { UNIT->EmitContinue(); }
    | "debugger" ";"            { UNIT->EmitDebugger(); }
    | var_statement
    | function_declaration
    | property_declaration
    | class_declaration
    | return_statement
    | switch_statement
    | with_statement
    | case_label
    | try_statement
    | throw_statement
    ;

block:
    "{"                         { UNIT->OpenScope(); }
    statement_list "}"          { UNIT->CloseScope(); }
    ;

while_statement:
    "while"                     { UNIT->BeginWhile(false); }
    "(" expr ")"                { UNIT->WhileTest($4, false); }
    statement_or_block          { UNIT->EndWhile(false); }
    ;

do_while_statement:
    "do"                        { UNIT->BeginWhile(true); }
    statement_or_block "while" "(" expr ")"
                                { UNIT->WhileTest($6, true); }
    ";"                         { UNIT->EndWhile(true); }
    ;

if_statement:
    "if" "("                    { UNIT->BeginIf(); }
    expr                        { UNIT->IfTest($4); }
    ")" statement_or_block      { UNIT->EndIf(); }
    ;

if_else_statement:
    if_statement "else"         { UNIT->BeginElse(); }
    statement_or_block          { UNIT->EndElse(); }
    ;

for_statement:
    "for" "(" for_init ";" for_condition ";" for_update ")" statement_or_block
                                { UNIT->EndFor(); }
    ;

for_init:
    %empty                      { UNIT->BeginFor(false); }
    |                           { UNIT->BeginFor(true); }
      var_declaration
    | expr
    {
        UNIT->BeginFor(false);
        UNIT->EmitExpressionStatement($1);
    }
    ;

for_condition:
    %empty                      { UNIT->ForTest(nullptr); }
    | expr                      { UNIT->ForTest($1); }
    ;

for_update:
    %empty                      { UNIT->SetForUpdate(nullptr); }
    | expr                      { UNIT->SetForUpdate($1); }
    ;

var_statement:
    var_declaration ";"
    ;

var_declaration:
    "var" var_item_list
    | "const" var_item_list
    ;

var_item_list:
    var_item
    | var_item_list "," var_item
    ;

var_item:
    VEX_TK_IDENTIFIER                  { UNIT->DeclareLocal(NAME($1)); }
    | VEX_TK_IDENTIFIER "=" single_expr
                                { UNIT->DeclareLocalWithValue(NAME($1), $3); }
    ;

function_declaration:
    "function" VEX_TK_IDENTIFIER
    {
        block->EnterContext(NAME($2), VEX_CONTEXT_FUNCTION);
        UNIT->OpenScope();
    }
    parameter_clause block
    {
        UNIT->CloseScope();
        block->LeaveContext();
    }
    ;

function_expression:
    "function"
    {
        block->EnterContext(u"(anonymous)", VEX_CONTEXT_EXPR_FUNCTION);
        UNIT->OpenScope();
    }
    parameter_clause block
    {
        UNIT->CloseScope();
        vex_int function = UNIT->StoreObjectValue();
        block->LeaveContext();
        $$ = UNIT->NewTokenValueNode(VEX_TK_CONSTANT, function);
    }
    ;

parameter_clause:
    %empty
    | "(" rest_parameter ")"
    | "(" parameter_list_opt ")"
    | "(" parameter_list "," rest_parameter ")"
    ;

parameter_list_opt:
    %empty
    | parameter_list
    ;

parameter_list:
    parameter
    | parameter_list "," parameter
    ;

parameter:
    VEX_TK_IDENTIFIER                  { UNIT->AddParameter(NAME($1), nullptr); }
    | VEX_TK_IDENTIFIER "=" single_expr
                                { UNIT->AddParameter(NAME($1), $3); }
    ;

rest_parameter:
    "*"                         { UNIT->SetRestParameter(nullptr); }
    | VEX_TK_IDENTIFIER "*"            { UNIT->SetRestParameter(NAME($1)); }
    ;

property_declaration:
    "property" VEX_TK_IDENTIFIER "{"   { block->EnterContext(NAME($2), VEX_CONTEXT_PROPERTY); }
    property_accessors "}"      { block->LeaveContext(); }
    ;

property_accessors:
    setter_definition
    | getter_definition
    | setter_definition getter_definition
    | getter_definition setter_definition
    ;

setter_definition:
    "setter" "(" VEX_TK_IDENTIFIER ")"
    {
        block->EnterContext(u"(setter)", VEX_CONTEXT_PROPERTY_SETTER);
        UNIT->OpenScope();
        UNIT->SetSetterParameter(NAME($3));
    }
    block
    {
        UNIT->CloseScope();
        block->LeaveContext();
    }
    ;

getter_definition:
    getter_head
    {
        block->EnterContext(u"(getter)", VEX_CONTEXT_PROPERTY_GETTER);
        UNIT->OpenScope();
    }
    block
    {
        UNIT->CloseScope();
        block->LeaveContext();
    }
    ;

getter_head:
    "getter" "(" ")"
    | "getter"
    ;

class_declaration:
    "class" VEX_TK_IDENTIFIER          { block->EnterContext(NAME($2), VEX_CONTEXT_CLASS); }
    extends_clause block        { block->LeaveContext(); }
    ;

extends_clause:
    %empty
    | "extends" single_expr     { UNIT->AddSuperClass($2, true); }
    | "extends" single_expr "," { UNIT->AddSuperClass($2, false); }
      superclass_list
    ;

superclass_list:
    superclass
    | superclass_list "," superclass
    ;

superclass:
    single_expr                 { UNIT->AddSuperClass($1, false); }
    ;

return_statement:
    "return" ";"                { UNIT->EmitReturn(nullptr); }
    | "return" expr ";"         { UNIT->EmitReturn($2); }
    ;

switch_statement:
    "switch" "(" expr ")"       { UNIT->BeginSwitch($3); }
    block                       { UNIT->EndSwitch(); }
    ;

with_statement:
    "with" "(" expr ")"         { UNIT->BeginWith($3); }
    statement_or_block          { UNIT->EndWith(); }
    ;

case_label:
    "case" expr ":"             { UNIT->CaseLabel($2); }
    | "default" ":"             { UNIT->CaseLabel(nullptr); }
    ;

try_statement:
    "try"                       { UNIT->BeginTry(); }
    statement_or_block catch_clause statement_or_block
                                { UNIT->EndTry(); }
    ;

catch_clause:
    "catch"                     { UNIT->BeginCatch(nullptr); }
    | "catch" "(" ")"           { UNIT->BeginCatch(nullptr); }
    | "catch" "(" VEX_TK_IDENTIFIER ")"
                                { UNIT->BeginCatch(NAME($3)); }
    ;

throw_statement:
    "throw" expr ";"            { UNIT->EmitThrow($2); }
    ;

single_expr:
    assign_expr                 { $$ = $1; }
    ;

expr:
    comma_expr                  { $$ = $1; }
    | comma_expr "if" expr      { $$ = UNIT->NewNode2(VEX_TK_IF, $1, $3); }
    ;

comma_expr:
    assign_expr                 { $$ = $1; }
    | comma_expr "," assign_expr
                                { $$ = UNIT->NewNode2(VEX_TK_COMMA, $1, $3); }
    ;

assign_expr:
    conditional_expr                            { $$ = $1; }
    | conditional_expr "<->" assign_expr        { $$ = UNIT->NewNode2(VEX_TK_SWAP, $1, $3); }
    | conditional_expr "=" assign_expr          { $$ = UNIT->NewNode2(VEX_TK_ASSIGN, $1, $3); }
    | conditional_expr "&=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_BAND_ASSIGN, $1, $3); }
    | conditional_expr "|=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_BOR_ASSIGN, $1, $3); }
    | conditional_expr "^=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_BXOR_ASSIGN, $1, $3); }
    | conditional_expr "-=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_SUB_ASSIGN, $1, $3); }
    | conditional_expr "+=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_ADD_ASSIGN, $1, $3); }
    | conditional_expr "%=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_MOD_ASSIGN, $1, $3); }
    | conditional_expr "/=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_DIV_ASSIGN, $1, $3); }
    | conditional_expr "\\=" assign_expr        { $$ = UNIT->NewNode2(VEX_TK_IDIV_ASSIGN, $1, $3); }
    | conditional_expr "*=" assign_expr         { $$ = UNIT->NewNode2(VEX_TK_MUL_ASSIGN, $1, $3); }
    | conditional_expr "||=" assign_expr        { $$ = UNIT->NewNode2(VEX_TK_LOR_ASSIGN, $1, $3); }
    | conditional_expr "&&=" assign_expr        { $$ = UNIT->NewNode2(VEX_TK_LAND_ASSIGN, $1, $3); }
    | conditional_expr ">>=" assign_expr        { $$ = UNIT->NewNode2(VEX_TK_SHR_ASSIGN, $1, $3); }
    | conditional_expr "<<=" assign_expr        { $$ = UNIT->NewNode2(VEX_TK_SHL_ASSIGN, $1, $3); }
    | conditional_expr ">>>=" assign_expr       { $$ = UNIT->NewNode2(VEX_TK_SHRU_ASSIGN, $1, $3); }
    ;

conditional_expr:
    logical_or_expr             { $$ = $1; }
    | logical_or_expr "?" conditional_expr ":" conditional_expr
                                { $$ = UNIT->NewNode3(VEX_TK_QUESTION, $1, $3, $5); }
    ;

logical_or_expr:
    logical_and_expr            { $$ = $1; }
    | logical_or_expr "||" logical_and_expr
                                { $$ = UNIT->NewNode2(VEX_TK_LOR, $1, $3); }
    ;

logical_and_expr:
    bit_or_expr                 { $$ = $1; }
    | logical_and_expr "&&" bit_or_expr
                                { $$ = UNIT->NewNode2(VEX_TK_LAND, $1, $3); }
    ;

bit_or_expr:
    bit_xor_expr                { $$ = $1; }
    | bit_or_expr "|" bit_xor_expr
                                { $$ = UNIT->NewNode2(VEX_TK_BOR, $1, $3); }
    ;

bit_xor_expr:
    bit_and_expr                { $$ = $1; }
    | bit_xor_expr "^" bit_and_expr
                                { $$ = UNIT->NewNode2(VEX_TK_BXOR, $1, $3); }
    ;

bit_and_expr:
    equality_expr               { $$ = $1; }
    | bit_and_expr "&" equality_expr
                                { $$ = UNIT->NewNode2(VEX_TK_BAND, $1, $3); }
    ;

equality_expr:
    relational_expr                         { $$ = $1; }
    | equality_expr "!=" relational_expr    { $$ = UNIT->NewNode2(VEX_TK_NE, $1, $3); }
    | equality_expr "==" relational_expr    { $$ = UNIT->NewNode2(VEX_TK_EQ, $1, $3); }
    | equality_expr "!==" relational_expr   { $$ = UNIT->NewNode2(VEX_TK_STRICT_NE, $1, $3); }
    | equality_expr "===" relational_expr   { $$ = UNIT->NewNode2(VEX_TK_STRICT_EQ, $1, $3); }
    ;

relational_expr:
    shift_expr                              { $$ = $1; }
    | relational_expr "<" shift_expr        { $$ = UNIT->NewNode2(VEX_TK_LT, $1, $3); }
    | relational_expr ">" shift_expr        { $$ = UNIT->NewNode2(VEX_TK_GT, $1, $3); }
    | relational_expr "<=" shift_expr       { $$ = UNIT->NewNode2(VEX_TK_LE, $1, $3); }
    | relational_expr ">=" shift_expr       { $$ = UNIT->NewNode2(VEX_TK_GE, $1, $3); }
    ;

shift_expr:
    additive_expr                           { $$ = $1; }
    | shift_expr ">>" additive_expr         { $$ = UNIT->NewNode2(VEX_TK_SHR, $1, $3); }
    | shift_expr "<<" additive_expr         { $$ = UNIT->NewNode2(VEX_TK_SHL, $1, $3); }
    | shift_expr ">>>" additive_expr        { $$ = UNIT->NewNode2(VEX_TK_SHRU, $1, $3); }
    ;

additive_expr:
    multiplicative_expr                     { $$ = $1; }
    | additive_expr "+" multiplicative_expr { $$ = UNIT->NewNode2(VEX_TK_ADD, $1, $3); }
    | additive_expr "-" multiplicative_expr { $$ = UNIT->NewNode2(VEX_TK_SUB, $1, $3); }
    ;

multiplicative_expr:
    unary_expr                              { $$ = $1; }
    | multiplicative_expr "%" unary_expr    { $$ = UNIT->NewNode2(VEX_TK_MOD, $1, $3); }
    | multiplicative_expr "/" unary_expr    { $$ = UNIT->NewNode2(VEX_TK_DIV, $1, $3); }
    | multiplicative_expr "\\" unary_expr   { $$ = UNIT->NewNode2(VEX_TK_IDIV, $1, $3); }
    | multiplicative_star unary_expr        { $$ = UNIT->NewNode2(VEX_TK_MUL, $1, $2); }
    ;

/* A left operand followed by "*": split out so that "x*" can also end an argument (f(a*) passes
   the elements of the array a). */
multiplicative_star:
    multiplicative_expr "*"     { $$ = $1; }
    ;

unary_expr:
    context_expr                        { $$ = $1; }
    | "!" unary_expr                    { $$ = UNIT->NewNode1(VEX_TK_NOT, $2); }
    | "~" unary_expr                    { $$ = UNIT->NewNode1(VEX_TK_BNOT, $2); }
    | "--" unary_expr                   { $$ = UNIT->NewNode1(VEX_TK_DEC, $2); }
    | "++" unary_expr                   { $$ = UNIT->NewNode1(VEX_TK_INC, $2); }
    | "new" call_expr
    {
        UNIT->SetNodeType($2, VEX_TK_NEW);
        $$ = $2;
    }
    | "invalidate" unary_expr           { $$ = UNIT->NewNode1(VEX_TK_INVALIDATE, $2); }
    | "isvalid" unary_expr              { $$ = UNIT->NewNode1(VEX_TK_ISVALID, $2); }
    | context_expr "isvalid"            { $$ = UNIT->NewNode1(VEX_TK_ISVALID, $1); }
    | "delete" unary_expr               { $$ = UNIT->NewNode1(VEX_TK_DELETE, $2); }
    | "typeof" unary_expr               { $$ = UNIT->NewNode1(VEX_TK_TYPEOF, $2); }
    | "#" unary_expr                    { $$ = UNIT->NewNode1(VEX_TK_SHARP, $2); }
    | "$" unary_expr                    { $$ = UNIT->NewNode1(VEX_TK_DOLLAR, $2); }
    | "+" unary_expr                    { $$ = UNIT->NewNode1(VEX_NODE_PLUS, $2); }
    | "-" unary_expr                    { $$ = UNIT->NewNode1(VEX_NODE_NEGATE, $2); }
    | "&" unary_expr                    { $$ = UNIT->NewNode1(VEX_NODE_RAW_MEMBER, $2); }
    | "*" unary_expr                    { $$ = UNIT->NewNode1(VEX_NODE_THROUGH_PROPERTY, $2); }
    | context_expr "instanceof" unary_expr
                                        { $$ = UNIT->NewNode2(VEX_TK_INSTANCEOF, $1, $3); }
    | "(" "int" ")" unary_expr          { $$ = UNIT->NewNode1(VEX_TK_INT, $4); }
    | "int" unary_expr                  { $$ = UNIT->NewNode1(VEX_TK_INT, $2); }
    | "(" "real" ")" unary_expr         { $$ = UNIT->NewNode1(VEX_TK_REAL, $4); }
    | "real" unary_expr                 { $$ = UNIT->NewNode1(VEX_TK_REAL, $2); }
    | "(" "string" ")" unary_expr       { $$ = UNIT->NewNode1(VEX_TK_STRING, $4); }
    | "string" unary_expr               { $$ = UNIT->NewNode1(VEX_TK_STRING, $2); }
    ;

context_expr:
    postfix_expr                { $$ = $1; }
    | postfix_expr "incontextof" context_expr
                                { $$ = UNIT->NewNode2(VEX_TK_INCONTEXTOF, $1, $3); }
    ;

postfix_expr:
    primary_expr                { $$ = $1; }
    | "(" expr ")"              { $$ = $2; }
    | postfix_expr "[" expr "]" { $$ = UNIT->NewNode2(VEX_TK_LBRACKET, $1, $3); }
    | call_expr                 { $$ = $1; }
    | postfix_expr "."          { block->GetLexer()->ExpectBareName(); }
      VEX_TK_IDENTIFIER                { $$ = UNIT->NewNode2(VEX_TK_DOT, $1, UNIT->NewTokenValueNode(VEX_TK_CONSTANT, $4)); }
    | postfix_expr "++"         { $$ = UNIT->NewNode1(VEX_NODE_POST_INC, $1); }
    | postfix_expr "--"         { $$ = UNIT->NewNode1(VEX_NODE_POST_DEC, $1); }
    | postfix_expr "!"          { $$ = UNIT->NewNode1(VEX_NODE_EVAL, $1); }
    | "."                       { block->GetLexer()->ExpectBareName(); }
      VEX_TK_IDENTIFIER                { $$ = UNIT->NewNode1(VEX_NODE_WITH_MEMBER, UNIT->NewTokenValueNode(VEX_TK_CONSTANT, $3)); }
    ;

primary_expr:
    VEX_TK_CONSTANT                    { $$ = UNIT->NewTokenValueNode(VEX_TK_CONSTANT, $1); }
    | VEX_TK_IDENTIFIER                { $$ = UNIT->NewTokenValueNode(VEX_TK_IDENTIFIER, $1); }
    | "this"                    { $$ = UNIT->NewNode0(VEX_TK_THIS); }
    | "super"                   { $$ = UNIT->NewNode0(VEX_TK_SUPER); }
    | function_expression       { $$ = $1; }
    | "global"                  { $$ = UNIT->NewNode0(VEX_TK_GLOBAL); }
    | "void"                    { $$ = UNIT->NewNode0(VEX_TK_VOID); }
    | array_literal             { $$ = $1; }
    | dict_literal              { $$ = $1; }
    | const_array_literal       { $$ = $1; }
    | const_dict_literal        { $$ = $1; }
    | "/="                      { block->GetLexer()->ExpectRegExp(); }
      VEX_TK_REGEXP_LITERAL            { $$ = UNIT->NewTokenValueNode(VEX_TK_REGEXP_LITERAL, $3); }
    | "/"                       { block->GetLexer()->ExpectRegExp(); }
      VEX_TK_REGEXP_LITERAL            { $$ = UNIT->NewTokenValueNode(VEX_TK_REGEXP_LITERAL, $3); }
    ;

call_expr:
    postfix_expr "(" argument_list ")"
                                { $$ = UNIT->NewNode2(VEX_TK_LPAREN, $1, $3); }
    ;

/* The newest argument is the first child of its link. */
argument_list:
    "..."                       { $$ = UNIT->NewNode0(VEX_TK_ELLIPSIS); }
    | argument                  { $$ = UNIT->NewNode1(VEX_NODE_CALL_ARG, $1); }
    | argument_list "," argument
                                { $$ = UNIT->NewNode2(VEX_NODE_CALL_ARG, $3, $1); }
    ;

argument:
    %empty                      { $$ = nullptr; }
    | "*"                       { $$ = UNIT->NewNode1(VEX_NODE_SPREAD_ARG, nullptr); }
    | multiplicative_star       { $$ = UNIT->NewNode1(VEX_NODE_SPREAD_ARG, $1); }
    | single_expr               { $$ = $1; }
    ;

array_literal:
    "["                         { UNIT->PushBuildNode(UNIT->NewNode0(VEX_NODE_ARRAY_LITERAL)); }
    array_item_list "]"
    {
        $$ = UNIT->TopBuildNode();
        UNIT->PopBuildNode();
    }
    ;

array_item_list:
    array_item                  { UNIT->AddNodeChild(UNIT->TopBuildNode(), $1); }
    | array_item_list "," array_item
                                { UNIT->AddNodeChild(UNIT->TopBuildNode(), $3); }
    ;

array_item:
    %empty                      { $$ = UNIT->NewNode1(VEX_NODE_ARRAY_ITEM, nullptr); }
    | single_expr               { $$ = UNIT->NewNode1(VEX_NODE_ARRAY_ITEM, $1); }
    ;

dict_literal:
    "%" "["                     { UNIT->PushBuildNode(UNIT->NewNode0(VEX_NODE_DICT_LITERAL)); }
    dict_item_list trailing_comma_opt "]"
    {
        $$ = UNIT->TopBuildNode();
        UNIT->PopBuildNode();
    }
    ;

dict_item_list:
    %empty
    | dict_item                 { UNIT->AddNodeChild(UNIT->TopBuildNode(), $1); }
    | dict_item_list "," dict_item
                                { UNIT->AddNodeChild(UNIT->TopBuildNode(), $3); }
    ;

dict_item:
    single_expr "," single_expr { $$ = UNIT->NewNode2(VEX_NODE_DICT_ITEM, $1, $3); }
    | VEX_TK_IDENTIFIER ":" single_expr
    {
        // The identifier's value is its name as a string: the key.
        $$ = UNIT->NewNode2(VEX_NODE_DICT_ITEM, UNIT->NewTokenValueNode(VEX_TK_CONSTANT, $1), $3);
    }
    ;

trailing_comma_opt:
    %empty
    | ","
    ;

const_array_literal:
    "(" "const" ")" "["         { UNIT->PushBuildNode(UNIT->NewConstantLiteralNode(false)); }
    const_array_items_opt "]"
    {
        $$ = UNIT->TopBuildNode();
        UNIT->PopBuildNode();
    }
    ;

const_array_items_opt:
    %empty
    | const_array_item_list
    ;

const_array_item_list:
    const_array_item
    | const_array_item_list "," const_array_item
    ;

const_array_item:
    "-" VEX_TK_CONSTANT                { UNIT->AppendArrayItem(UNIT->TopBuildNode(), CONST_ITEM(Negated, $2)); }
    | "+" VEX_TK_CONSTANT              { UNIT->AppendArrayItem(UNIT->TopBuildNode(), CONST_ITEM(Number, $2)); }
    | VEX_TK_CONSTANT                  { UNIT->AppendArrayItem(UNIT->TopBuildNode(), CONST_ITEM(Value, $1)); }
    | "void"                    { UNIT->AppendArrayItem(UNIT->TopBuildNode(), CONST_ITEM(Void, 0)); }
    | const_array_literal       { UNIT->AppendArrayItem(UNIT->TopBuildNode(), CONST_NODE_ITEM($1)); }
    | const_dict_literal        { UNIT->AppendArrayItem(UNIT->TopBuildNode(), CONST_NODE_ITEM($1)); }
    ;

const_dict_literal:
    "(" "const" ")" "%" "["     { UNIT->PushBuildNode(UNIT->NewConstantLiteralNode(true)); }
    const_dict_item_list "]"
    {
        $$ = UNIT->TopBuildNode();
        UNIT->PopBuildNode();
    }
    ;

const_dict_item_list:
    %empty
    | const_dict_item
    | const_dict_item_list "," const_dict_item
    ;

const_dict_item:
    VEX_TK_CONSTANT "," "-" VEX_TK_CONSTANT   { UNIT->SetDictItem(UNIT->TopBuildNode(), $1, CONST_ITEM(Negated, $4)); }
    | VEX_TK_CONSTANT "," "+" VEX_TK_CONSTANT { UNIT->SetDictItem(UNIT->TopBuildNode(), $1, CONST_ITEM(Number, $4)); }
    | VEX_TK_CONSTANT "," VEX_TK_CONSTANT     { UNIT->SetDictItem(UNIT->TopBuildNode(), $1, CONST_ITEM(Value, $3)); }
    | VEX_TK_CONSTANT "," "void"       { UNIT->SetDictItem(UNIT->TopBuildNode(), $1, CONST_ITEM(Void, 0)); }
    | VEX_TK_CONSTANT "," const_array_literal
                                { UNIT->SetDictItem(UNIT->TopBuildNode(), $1, CONST_NODE_ITEM($3)); }
    | VEX_TK_CONSTANT "," const_dict_literal
                                { UNIT->SetDictItem(UNIT->TopBuildNode(), $1, CONST_NODE_ITEM($3)); }
    ;

%%

vex_int VEXParserNextToken(vex_int *value, iVEXParserBlock *block)
{
    vex_int index = 0;
    vex_int token = block->GetLexer()->NextToken(index);
    if (value)
        *value = index;
    return token;
}

void VEXParserDiscardSymbol(const char *, vex_int, void *) {}

static int vexgram_lex(VEXGRAM_STYPE *lvalp, iVEXParserBlock *block)
{
    vex_int value = 0;
    vex_int token = VEXParserNextToken(&value, block);
    lvalp->value = value;
    // Every id outside the language's range is an undefined token, which no rule accepts; this
    // keeps an id that happens to equal the parser's own error symbol from skipping the report.
    if (token > 0 && (token < VEX_TOKEN_FIRST || token > VEX_TOKEN_LAST))
        return VEXGRAM_VEXGRAM_UNDEF;
    return token;
}

static void vexgram_error(iVEXParserBlock *block, tVEXParserStacks *, const char *message)
{
    block->ReportParserError(message);
}

vex_int VEXParse(iVEXParserBlock *block)
{
    tVEXParserStacks stacks;
    return vexgram_parse(block, &stacks);
}

// The grammar's token declarations must agree with the token table, and the automaton must keep
// the size it was designed with: a changed rule that still builds would otherwise go unnoticed.
#define VEX_GRAMMAR_CHECK_TOKEN(id, name, text, cls) \
    static_assert(VEXGRAM_##name == id, "token " #name " differs from the token table");
VEX_TOKEN_LIST(VEX_GRAMMAR_CHECK_TOKEN)
#undef VEX_GRAMMAR_CHECK_TOKEN
static_assert(YYNTOKENS == 3 + (VEX_TOKEN_LAST - VEX_TOKEN_FIRST + 1), "the grammar declares tokens the table lacks");
static_assert(YYNTOKENS == 133 && YYNNTS == 107 && YYNRULES == 264 && YYNSTATES == 444,
              "the grammar's automaton changed size");
static_assert(YYINITDEPTH == 200 && YYMAXDEPTH == 10000);

tVEXGrammarSize VEXGetGrammarSize()
{
    return {YYNTOKENS, YYNNTS, YYNRULES, YYNSTATES};
}

const char *VEXGrammarSymbolName(vex_int tokenId)
{
    if (tokenId < VEX_TOKEN_FIRST || tokenId > VEX_TOKEN_LAST)
        return nullptr;
    return yytname[YYTRANSLATE(tokenId)];
}
