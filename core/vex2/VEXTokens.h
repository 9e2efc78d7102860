// The token ids of the script language: one numbering shared by the lexer, the grammar and the
// expression nodes (a node's type is the id of the token that names its operator, or one of the
// node-only ids). This list is the only place where an id, its name and its spelling are written;
// the grammar checks its own token declarations against it at compile time.
#pragma once

#include "VEXTypes.h"

// What a token is: an operator or punctuation mark, a reserved word (its text is the word), a
// node type that the lexer never returns, or a token that carries a value from the lexer.
enum tVEXTokenClass : vex_uint8
{
    // The text is the exact spelling of the mark, brackets, the semicolon and "..." included.
    // Operators spelled as words, such as typeof and instanceof, are not in this class but in
    // VEX_TOKEN_WORD, so this class alone does not find every operator of an expression.
    VEX_TOKEN_OPERATOR,
    // The spelling is case-sensitive data: NaN and Infinity carry capitals while the other words
    // are all lower case, so code that matches words against the text must not fold case.
    VEX_TOKEN_WORD,
    // These ids separate uses that share one spelling: "+" is token 303, but a node for unary plus
    // has type 369, and "--" is token 298 while the postfix form is node 372. The text is only a
    // label. Labels such as "array" or "item" look like words, so a search of the table by text
    // has to check the class before it takes a match for a reserved word.
    VEX_TOKEN_NODE,
    // The text names the sort of token, not what stood in the script: an identifier called foo
    // still has the text "identifier". The name or value itself has to come from the lexer along
    // with the id.
    VEX_TOKEN_VALUE,
};

// X(id, name, text, class), in id order without gaps.
#define VEX_TOKEN_LIST(X) \
    X(258, VEX_TK_COMMA,              ",",            VEX_TOKEN_OPERATOR) \
    X(259, VEX_TK_ASSIGN,             "=",            VEX_TOKEN_OPERATOR) \
    X(260, VEX_TK_BAND_ASSIGN,        "&=",           VEX_TOKEN_OPERATOR) \
    X(261, VEX_TK_BOR_ASSIGN,         "|=",           VEX_TOKEN_OPERATOR) \
    X(262, VEX_TK_BXOR_ASSIGN,        "^=",           VEX_TOKEN_OPERATOR) \
    X(263, VEX_TK_SUB_ASSIGN,         "-=",           VEX_TOKEN_OPERATOR) \
    X(264, VEX_TK_ADD_ASSIGN,         "+=",           VEX_TOKEN_OPERATOR) \
    X(265, VEX_TK_MOD_ASSIGN,         "%=",           VEX_TOKEN_OPERATOR) \
    X(266, VEX_TK_DIV_ASSIGN,         "/=",           VEX_TOKEN_OPERATOR) \
    X(267, VEX_TK_IDIV_ASSIGN,        "\\=",          VEX_TOKEN_OPERATOR) \
    X(268, VEX_TK_MUL_ASSIGN,         "*=",           VEX_TOKEN_OPERATOR) \
    X(269, VEX_TK_LOR_ASSIGN,         "||=",          VEX_TOKEN_OPERATOR) \
    X(270, VEX_TK_LAND_ASSIGN,        "&&=",          VEX_TOKEN_OPERATOR) \
    X(271, VEX_TK_SHRU_ASSIGN,        ">>>=",         VEX_TOKEN_OPERATOR) \
    X(272, VEX_TK_SHL_ASSIGN,         "<<=",          VEX_TOKEN_OPERATOR) \
    X(273, VEX_TK_SHR_ASSIGN,         ">>=",          VEX_TOKEN_OPERATOR) \
    X(274, VEX_TK_QUESTION,           "?",            VEX_TOKEN_OPERATOR) \
    X(275, VEX_TK_LOR,                "||",           VEX_TOKEN_OPERATOR) \
    X(276, VEX_TK_LAND,               "&&",           VEX_TOKEN_OPERATOR) \
    X(277, VEX_TK_BOR,                "|",            VEX_TOKEN_OPERATOR) \
    X(278, VEX_TK_BXOR,               "^",            VEX_TOKEN_OPERATOR) \
    X(279, VEX_TK_BAND,               "&",            VEX_TOKEN_OPERATOR) \
    X(280, VEX_TK_NE,                 "!=",           VEX_TOKEN_OPERATOR) \
    X(281, VEX_TK_EQ,                 "==",           VEX_TOKEN_OPERATOR) \
    X(282, VEX_TK_STRICT_NE,          "!==",          VEX_TOKEN_OPERATOR) \
    X(283, VEX_TK_STRICT_EQ,          "===",          VEX_TOKEN_OPERATOR) \
    X(284, VEX_TK_SWAP,               "<->",          VEX_TOKEN_OPERATOR) \
    X(285, VEX_TK_LT,                 "<",            VEX_TOKEN_OPERATOR) \
    X(286, VEX_TK_GT,                 ">",            VEX_TOKEN_OPERATOR) \
    X(287, VEX_TK_LE,                 "<=",           VEX_TOKEN_OPERATOR) \
    X(288, VEX_TK_GE,                 ">=",           VEX_TOKEN_OPERATOR) \
    X(289, VEX_TK_SHR,                ">>",           VEX_TOKEN_OPERATOR) \
    X(290, VEX_TK_SHL,                "<<",           VEX_TOKEN_OPERATOR) \
    X(291, VEX_TK_SHRU,               ">>>",          VEX_TOKEN_OPERATOR) \
    X(292, VEX_TK_MOD,                "%",            VEX_TOKEN_OPERATOR) \
    X(293, VEX_TK_DIV,                "/",            VEX_TOKEN_OPERATOR) \
    X(294, VEX_TK_IDIV,               "\\",           VEX_TOKEN_OPERATOR) \
    X(295, VEX_TK_MUL,                "*",            VEX_TOKEN_OPERATOR) \
    X(296, VEX_TK_NOT,                "!",            VEX_TOKEN_OPERATOR) \
    X(297, VEX_TK_BNOT,               "~",            VEX_TOKEN_OPERATOR) \
    X(298, VEX_TK_DEC,                "--",           VEX_TOKEN_OPERATOR) \
    X(299, VEX_TK_INC,                "++",           VEX_TOKEN_OPERATOR) \
    X(300, VEX_TK_NEW,                "new",          VEX_TOKEN_WORD) \
    X(301, VEX_TK_DELETE,             "delete",       VEX_TOKEN_WORD) \
    X(302, VEX_TK_TYPEOF,             "typeof",       VEX_TOKEN_WORD) \
    X(303, VEX_TK_ADD,                "+",            VEX_TOKEN_OPERATOR) \
    X(304, VEX_TK_SUB,                "-",            VEX_TOKEN_OPERATOR) \
    X(305, VEX_TK_SHARP,              "#",            VEX_TOKEN_OPERATOR) \
    X(306, VEX_TK_DOLLAR,             "$",            VEX_TOKEN_OPERATOR) \
    X(307, VEX_TK_ISVALID,            "isvalid",      VEX_TOKEN_WORD) \
    X(308, VEX_TK_INVALIDATE,         "invalidate",   VEX_TOKEN_WORD) \
    X(309, VEX_TK_INSTANCEOF,         "instanceof",   VEX_TOKEN_WORD) \
    X(310, VEX_TK_LPAREN,             "(",            VEX_TOKEN_OPERATOR) \
    X(311, VEX_TK_DOT,                ".",            VEX_TOKEN_OPERATOR) \
    X(312, VEX_TK_LBRACKET,           "[",            VEX_TOKEN_OPERATOR) \
    X(313, VEX_TK_THIS,               "this",         VEX_TOKEN_WORD) \
    X(314, VEX_TK_SUPER,              "super",        VEX_TOKEN_WORD) \
    X(315, VEX_TK_GLOBAL,             "global",       VEX_TOKEN_WORD) \
    X(316, VEX_TK_RBRACKET,           "]",            VEX_TOKEN_OPERATOR) \
    X(317, VEX_TK_CLASS,              "class",        VEX_TOKEN_WORD) \
    X(318, VEX_TK_RPAREN,             ")",            VEX_TOKEN_OPERATOR) \
    X(319, VEX_TK_COLON,              ":",            VEX_TOKEN_OPERATOR) \
    X(320, VEX_TK_SEMICOLON,          ";",            VEX_TOKEN_OPERATOR) \
    X(321, VEX_TK_LBRACE,             "{",            VEX_TOKEN_OPERATOR) \
    X(322, VEX_TK_RBRACE,             "}",            VEX_TOKEN_OPERATOR) \
    X(323, VEX_TK_CONTINUE,           "continue",     VEX_TOKEN_WORD) \
    X(324, VEX_TK_FUNCTION,           "function",     VEX_TOKEN_WORD) \
    X(325, VEX_TK_DEBUGGER,           "debugger",     VEX_TOKEN_WORD) \
    X(326, VEX_TK_DEFAULT,            "default",      VEX_TOKEN_WORD) \
    X(327, VEX_TK_CASE,               "case",         VEX_TOKEN_WORD) \
    X(328, VEX_TK_EXTENDS,            "extends",      VEX_TOKEN_WORD) \
    X(329, VEX_TK_FINALLY,            "finally",      VEX_TOKEN_WORD) \
    X(330, VEX_TK_PROPERTY,           "property",     VEX_TOKEN_WORD) \
    X(331, VEX_TK_PRIVATE,            "private",      VEX_TOKEN_WORD) \
    X(332, VEX_TK_PUBLIC,             "public",       VEX_TOKEN_WORD) \
    X(333, VEX_TK_PROTECTED,          "protected",    VEX_TOKEN_WORD) \
    X(334, VEX_TK_STATIC,             "static",       VEX_TOKEN_WORD) \
    X(335, VEX_TK_RETURN,             "return",       VEX_TOKEN_WORD) \
    X(336, VEX_TK_BREAK,              "break",        VEX_TOKEN_WORD) \
    X(337, VEX_TK_EXPORT,             "export",       VEX_TOKEN_WORD) \
    X(338, VEX_TK_IMPORT,             "import",       VEX_TOKEN_WORD) \
    X(339, VEX_TK_SWITCH,             "switch",       VEX_TOKEN_WORD) \
    X(340, VEX_TK_IN,                 "in",           VEX_TOKEN_WORD) \
    X(341, VEX_TK_INCONTEXTOF,        "incontextof",  VEX_TOKEN_WORD) \
    X(342, VEX_TK_FOR,                "for",          VEX_TOKEN_WORD) \
    X(343, VEX_TK_WHILE,              "while",        VEX_TOKEN_WORD) \
    X(344, VEX_TK_DO,                 "do",           VEX_TOKEN_WORD) \
    X(345, VEX_TK_IF,                 "if",           VEX_TOKEN_WORD) \
    X(346, VEX_TK_VAR,                "var",          VEX_TOKEN_WORD) \
    X(347, VEX_TK_CONST,              "const",        VEX_TOKEN_WORD) \
    X(348, VEX_TK_ENUM,               "enum",         VEX_TOKEN_WORD) \
    X(349, VEX_TK_GOTO,               "goto",         VEX_TOKEN_WORD) \
    X(350, VEX_TK_THROW,              "throw",        VEX_TOKEN_WORD) \
    X(351, VEX_TK_TRY,                "try",          VEX_TOKEN_WORD) \
    X(352, VEX_TK_SETTER,             "setter",       VEX_TOKEN_WORD) \
    X(353, VEX_TK_GETTER,             "getter",       VEX_TOKEN_WORD) \
    X(354, VEX_TK_ELSE,               "else",         VEX_TOKEN_WORD) \
    X(355, VEX_TK_CATCH,              "catch",        VEX_TOKEN_WORD) \
    X(356, VEX_TK_ELLIPSIS,           "...",          VEX_TOKEN_OPERATOR) \
    X(357, VEX_TK_SYNCHRONIZED,       "synchronized", VEX_TOKEN_WORD) \
    X(358, VEX_TK_WITH,               "with",         VEX_TOKEN_WORD) \
    X(359, VEX_TK_INT,                "int",          VEX_TOKEN_WORD) \
    X(360, VEX_TK_REAL,               "real",         VEX_TOKEN_WORD) \
    X(361, VEX_TK_STRING,             "string",       VEX_TOKEN_WORD) \
    X(362, VEX_TK_OCTET,              "octet",        VEX_TOKEN_WORD) \
    X(363, VEX_TK_FALSE,              "false",        VEX_TOKEN_WORD) \
    X(364, VEX_TK_NULL,               "null",         VEX_TOKEN_WORD) \
    X(365, VEX_TK_TRUE,               "true",         VEX_TOKEN_WORD) \
    X(366, VEX_TK_VOID,               "void",         VEX_TOKEN_WORD) \
    X(367, VEX_TK_NAN,                "NaN",          VEX_TOKEN_WORD) \
    X(368, VEX_TK_INFINITY,           "Infinity",     VEX_TOKEN_WORD) \
    X(369, VEX_NODE_PLUS,             "+x",           VEX_TOKEN_NODE) \
    X(370, VEX_NODE_NEGATE,           "-x",           VEX_TOKEN_NODE) \
    X(371, VEX_NODE_EVAL,             "x!",           VEX_TOKEN_NODE) \
    X(372, VEX_NODE_POST_DEC,         "x--",          VEX_TOKEN_NODE) \
    X(373, VEX_NODE_POST_INC,         "x++",          VEX_TOKEN_NODE) \
    X(374, VEX_NODE_RAW_MEMBER,       "&x",           VEX_TOKEN_NODE) \
    X(375, VEX_NODE_THROUGH_PROPERTY, "*x",           VEX_TOKEN_NODE) \
    X(376, VEX_NODE_CALL_ARG,         "arg",          VEX_TOKEN_NODE) \
    X(377, VEX_NODE_SPREAD_ARG,       "spread",       VEX_TOKEN_NODE) \
    X(378, VEX_NODE_ARRAY_LITERAL,    "array",        VEX_TOKEN_NODE) \
    X(379, VEX_NODE_ARRAY_ITEM,       "item",         VEX_TOKEN_NODE) \
    X(380, VEX_NODE_DICT_LITERAL,     "dict",         VEX_TOKEN_NODE) \
    X(381, VEX_NODE_DICT_ITEM,        "entry",        VEX_TOKEN_NODE) \
    X(382, VEX_NODE_WITH_MEMBER,      ".x",           VEX_TOKEN_NODE) \
    X(383, VEX_NODE_SCOPE,            "scope",        VEX_TOKEN_NODE) \
    X(384, VEX_NODE_WITH_OBJECT,      "with object",  VEX_TOKEN_NODE) \
    X(385, VEX_TK_CONSTANT,           "constant",     VEX_TOKEN_VALUE) \
    X(386, VEX_TK_IDENTIFIER,         "identifier",   VEX_TOKEN_VALUE) \
    X(387, VEX_TK_REGEXP_LITERAL,     "regexp",       VEX_TOKEN_VALUE)

// The enumerators are generated from the list, so an id is changed there and not here. The enum is
// unscoped with vex_int beneath it, which lets ids be compared and subtracted as plain integers
// and passed to the vex_int parameters below. An entry inserted in the middle of the list means
// renumbering all that follow it, because the table in VEXTokens.cpp is indexed by id and its
// static_assert rejects gaps, duplicates and wrong order.
enum tVEXTokenId : vex_int
{
    // Zero lies outside the list and has no table entry: VEXFindTokenInfo returns null for it, and
    // VEXTokenText and VEXTokenName answer it by a test of their own before they look anything up.
    // Code that uses the table directly has to treat the end token separately too.
    VEX_TK_END = 0,
// Takes the id and the name and drops the other two arguments, so the first entry becomes
// "VEX_TK_COMMA = 258,". The table in VEXTokens.cpp expands the same list with all four, which is
// why the enum and the table cannot disagree about an id.
#define VEX_TOKEN_ENUM_ITEM(id, name, text, cls) name = id,
    VEX_TOKEN_LIST(VEX_TOKEN_ENUM_ITEM)
#undef VEX_TOKEN_ENUM_ITEM
};

// This is the offset between an id and its table index, so it must name the first entry of the
// list. An entry 257 put before the comma without a change here stops the build, since index 0
// would then hold 257 where 258 is expected.
constexpr vex_int VEX_TOKEN_FIRST = VEX_TK_COMMA;
// The bound is inclusive: 387 is a valid id and has index 387 - 258 = 129, the last of 130
// entries. It must be moved by hand when an entry is appended. With a new id 388 and this line
// unchanged, the table would have 131 entries against the expected 130, and the static_assert in
// VEXTokens.cpp would fail.
constexpr vex_int VEX_TOKEN_LAST = VEX_TK_REGEXP_LITERAL;

// One row of the constant table, filled by position from {id, #name, text, cls}. The order of the
// fields must therefore match that macro: Name and Text have the same type, so swapping them here
// would still compile and quietly exchange the results of VEXTokenName and VEXTokenText. Both
// pointers refer to string literals, which live as long as the program, so nobody frees them and
// callers may keep them.
struct tVEXTokenInfo
{
    // Repeats what the position already implies, index + VEX_TOKEN_FIRST. The compile-time check
    // compares the two, and a caller holding just a pointer to the row can read the id back from
    // it.
    vex_int Id;
    // Made by the preprocessor from the enumerator itself, so renaming a token in the list changes
    // this text as well.
    const char *Name;   // "VEX_TK_COMMA"
    // A narrow string, unlike the vex_char text of ttstr. Backslashes are doubled only in the
    // source of the list: the text of VEX_TK_IDIV is one character and that of VEX_TK_IDIV_ASSIGN
    // is two.
    const char *Text;   // "," or the reserved word; a short label for node-only and value tokens
    // Tells whether Text is a real spelling (operators and words) or a label (nodes and values).
    // It cannot be replaced by a range test on the id, because operators and words are
    // interleaved: 299 is "++", 300 to 302 are words, and 303 is "+" again.
    tVEXTokenClass Class;
};

// The entry of a token id, or null for an id outside VEX_TOKEN_FIRST..VEX_TOKEN_LAST.
const tVEXTokenInfo *VEXFindTokenInfo(vex_int id);
// The spelling (or label) of a token id; "end" for 0 and "?" for an unknown id.
const char *VEXTokenText(vex_int id);
// The name of a token id ("VEX_TK_COMMA"); "VEX_TK_END" for 0 and "?" for an unknown id.
const char *VEXTokenName(vex_int id);
