// The instruction set of the virtual machine: one table that every part of the engine reads (the
// opcode enum, the code generators, the interpreter, the disassembler, the byte-code operand
// translation and the verifier). Adding an instruction is one line here.
//
// Code is an array of signed 32-bit words; an instruction is its opcode word followed by its operand
// words. How operands are stored in memory (decided once, used everywhere):
//   - a register operand is the register's byte offset from the frame base %0, that is its number
//     times sizeof(tVEXVariant) (negative below %0), so the interpreter reaches a register by adding
//     the word to the frame pointer without a multiplication;
//   - a constant operand is likewise the constant's index times sizeof(tVEXVariant) in the unit's
//     constant array;
//   - a jump (and the catch target of `entry`) is the signed byte offset from the jumping
//     instruction's opcode word to its target, counted in 4-byte code words (a multiple of 4). While
//     a unit is being compiled its jump words count code words; completing the unit multiplies them
//     by VEX_CODE_WORD_BYTES.
// Only the in-memory scale depends on the platform: listings show register and constant numbers
// and absolute jump targets, and byte-code images store numbers and word offsets.
//
// Operand notation of the table: the operands exactly as the disassembler prints them, with these
// placeholders standing for one operand word each:
//   r  a register (printed %n)            c  a constant (printed *n; its value becomes the comment)
//   j  a jump offset (printed as the absolute target position, nine digits)
//   k  the register count of `ccl` (printed as the last register of the range)
//   a  the argument list of a call: a count word and what it announces (printed "(...)" form)
// Every other character is printed as it stands.
#pragma once

#include "VEXTypes.h"
#include "VEXVariant.h"

// X(id, number, mnemonic, operands, words, comment). Words is the instruction's length; for the call
// opcodes it is the length with an empty argument list (count word 0).
#define VEX_OPCODES(X) \
    X(NOP,       0,   "nop",       "",          1, "nothing") \
    X(CONST,     1,   "const",     "r, c",      3, "%a := constant n (strings and octets shared)") \
    X(CP,        2,   "cp",        "r, r",      3, "%a := %b") \
    X(CL,        3,   "cl",        "r",         2, "%a := void, releasing what it held") \
    X(CCL,       4,   "ccl",       "r-k",       3, "clears count registers from %a upward") \
    X(TT,        5,   "tt",        "r",         2, "flag := truth value of %a") \
    X(TF,        6,   "tf",        "r",         2, "flag := not the truth value of %a") \
    X(CEQ,       7,   "ceq",       "r, r",      3, "flag := %a == %b") \
    X(CDEQ,      8,   "cdeq",      "r, r",      3, "flag := %a === %b") \
    X(CLT,       9,   "clt",       "r, r",      3, "flag := %a < %b") \
    X(CGT,       10,  "cgt",       "r, r",      3, "flag := %a > %b") \
    X(SETF,      11,  "setf",      "r",         2, "%a := flag as 1 or 0") \
    X(SETNF,     12,  "setnf",     "r",         2, "%a := not flag as 1 or 0") \
    X(LNOT,      13,  "lnot",      "r",         2, "%a := logical not of %a") \
    X(NF,        14,  "nf",        "",          1, "flag := not flag") \
    X(JF,        15,  "jf",        "j",         2, "jumps when the flag is set") \
    X(JNF,       16,  "jnf",       "j",         2, "jumps when the flag is clear") \
    X(JMP,       17,  "jmp",       "j",         2, "jumps") \
    X(INC,       18,  "inc",       "r",         2, "%a := %a + 1") \
    X(INCPD,     19,  "incpd",     "r, r.c",    4, "increments member *n of %o; new value to %r") \
    X(INCPI,     20,  "incpi",     "r, r.r",    4, "increments member %i of %o; new value to %r") \
    X(INCP,      21,  "incp",      "r, r",      3, "increments through the property object in %o") \
    X(DEC,       22,  "dec",       "r",         2, "%a := %a - 1") \
    X(DECPD,     23,  "decpd",     "r, r.c",    4, "decrements member *n of %o; new value to %r") \
    X(DECPI,     24,  "decpi",     "r, r.r",    4, "decrements member %i of %o; new value to %r") \
    X(DECP,      25,  "decp",      "r, r",      3, "decrements through the property object in %o") \
    X(LOR,       26,  "lor",       "r, r",      3, "%a := %a || %b") \
    X(LORPD,     27,  "lorpd",     "r, r.c, r", 5, "logical or on member *n of %o with %v") \
    X(LORPI,     28,  "lorpi",     "r, r.r, r", 5, "logical or on member %i of %o with %v") \
    X(LORP,      29,  "lorp",      "r, r, r",   4, "logical or through the property object in %o") \
    X(LAND,      30,  "land",      "r, r",      3, "%a := %a && %b") \
    X(LANDPD,    31,  "landpd",    "r, r.c, r", 5, "logical and on member *n of %o with %v") \
    X(LANDPI,    32,  "landpi",    "r, r.r, r", 5, "logical and on member %i of %o with %v") \
    X(LANDP,     33,  "landp",     "r, r, r",   4, "logical and through the property object in %o") \
    X(BOR,       34,  "bor",       "r, r",      3, "%a := %a | %b") \
    X(BORPD,     35,  "borpd",     "r, r.c, r", 5, "bitwise or on member *n of %o with %v") \
    X(BORPI,     36,  "borpi",     "r, r.r, r", 5, "bitwise or on member %i of %o with %v") \
    X(BORP,      37,  "borp",      "r, r, r",   4, "bitwise or through the property object in %o") \
    X(BXOR,      38,  "bxor",      "r, r",      3, "%a := %a ^ %b") \
    X(BXORPD,    39,  "bxorpd",    "r, r.c, r", 5, "exclusive or on member *n of %o with %v") \
    X(BXORPI,    40,  "bxorpi",    "r, r.r, r", 5, "exclusive or on member %i of %o with %v") \
    X(BXORP,     41,  "bxorp",     "r, r, r",   4, "exclusive or through the property object in %o") \
    X(BAND,      42,  "band",      "r, r",      3, "%a := %a & %b") \
    X(BANDPD,    43,  "bandpd",    "r, r.c, r", 5, "bitwise and on member *n of %o with %v") \
    X(BANDPI,    44,  "bandpi",    "r, r.r, r", 5, "bitwise and on member %i of %o with %v") \
    X(BANDP,     45,  "bandp",     "r, r, r",   4, "bitwise and through the property object in %o") \
    X(SAR,       46,  "sar",       "r, r",      3, "%a := %a >> %b (sign kept)") \
    X(SARPD,     47,  "sarpd",     "r, r.c, r", 5, "signed right shift on member *n of %o by %v") \
    X(SARPI,     48,  "sarpi",     "r, r.r, r", 5, "signed right shift on member %i of %o by %v") \
    X(SARP,      49,  "sarp",      "r, r, r",   4, "signed right shift through the property in %o") \
    X(SAL,       50,  "sal",       "r, r",      3, "%a := %a << %b") \
    X(SALPD,     51,  "salpd",     "r, r.c, r", 5, "left shift on member *n of %o by %v") \
    X(SALPI,     52,  "salpi",     "r, r.r, r", 5, "left shift on member %i of %o by %v") \
    X(SALP,      53,  "salp",      "r, r, r",   4, "left shift through the property object in %o") \
    X(SR,        54,  "sr",        "r, r",      3, "%a := %a >>> %b (zero-filling)") \
    X(SRPD,      55,  "srpd",      "r, r.c, r", 5, "zero-filling right shift on member *n of %o") \
    X(SRPI,      56,  "srpi",      "r, r.r, r", 5, "zero-filling right shift on member %i of %o") \
    X(SRP,       57,  "srp",       "r, r, r",   4, "zero-filling right shift through the property") \
    X(ADD,       58,  "add",       "r, r",      3, "%a := %a + %b (concatenates strings)") \
    X(ADDPD,     59,  "addpd",     "r, r.c, r", 5, "addition on member *n of %o with %v") \
    X(ADDPI,     60,  "addpi",     "r, r.r, r", 5, "addition on member %i of %o with %v") \
    X(ADDP,      61,  "addp",      "r, r, r",   4, "addition through the property object in %o") \
    X(SUB,       62,  "sub",       "r, r",      3, "%a := %a - %b") \
    X(SUBPD,     63,  "subpd",     "r, r.c, r", 5, "subtraction on member *n of %o with %v") \
    X(SUBPI,     64,  "subpi",     "r, r.r, r", 5, "subtraction on member %i of %o with %v") \
    X(SUBP,      65,  "subp",      "r, r, r",   4, "subtraction through the property object in %o") \
    X(MOD,       66,  "mod",       "r, r",      3, "%a := %a % %b") \
    X(MODPD,     67,  "modpd",     "r, r.c, r", 5, "remainder on member *n of %o with %v") \
    X(MODPI,     68,  "modpi",     "r, r.r, r", 5, "remainder on member %i of %o with %v") \
    X(MODP,      69,  "modp",      "r, r, r",   4, "remainder through the property object in %o") \
    X(DIV,       70,  "div",       "r, r",      3, "%a := %a / %b (real division)") \
    X(DIVPD,     71,  "divpd",     "r, r.c, r", 5, "real division on member *n of %o by %v") \
    X(DIVPI,     72,  "divpi",     "r, r.r, r", 5, "real division on member %i of %o by %v") \
    X(DIVP,      73,  "divp",      "r, r, r",   4, "real division through the property object in %o") \
    X(IDIV,      74,  "idiv",      "r, r",      3, "%a := %a \\ %b (integer division)") \
    X(IDIVPD,    75,  "idivpd",    "r, r.c, r", 5, "integer division on member *n of %o by %v") \
    X(IDIVPI,    76,  "idivpi",    "r, r.r, r", 5, "integer division on member %i of %o by %v") \
    X(IDIVP,     77,  "idivp",     "r, r, r",   4, "integer division through the property in %o") \
    X(MUL,       78,  "mul",       "r, r",      3, "%a := %a * %b") \
    X(MULPD,     79,  "mulpd",     "r, r.c, r", 5, "multiplication on member *n of %o by %v") \
    X(MULPI,     80,  "mulpi",     "r, r.r, r", 5, "multiplication on member %i of %o by %v") \
    X(MULP,      81,  "mulp",      "r, r, r",   4, "multiplication through the property in %o") \
    X(BNOT,      82,  "bnot",      "r",         2, "%a := ~%a") \
    X(TYPEOF,    83,  "typeof",    "r",         2, "%a := the name of its type") \
    X(TYPEOFD,   84,  "typeofd",   "r, r.c",    4, "%r := type name of member *n of %o") \
    X(TYPEOFI,   85,  "typeofi",   "r, r.r",    4, "%r := type name of member %i of %o") \
    X(EVAL,      86,  "eval",      "r",         2, "%a := the result of the expression text %a") \
    X(EEXP,      87,  "eexp",      "r",         2, "evaluates the expression text %a, no result") \
    X(CHKINS,    88,  "chkins",    "r, r",      3, "%a := %a instanceof the class named %b") \
    X(ASC,       89,  "asc",       "r",         2, "%a := code of the first character of %a") \
    X(CHR,       90,  "chr",       "r",         2, "%a := the character of code %a") \
    X(NUM,       91,  "num",       "r",         2, "%a := +%a") \
    X(CHS,       92,  "chs",       "r",         2, "%a := -%a") \
    X(INV,       93,  "inv",       "r",         2, "invalidates the object in %a; %a := 1 or 0") \
    X(CHKINV,    94,  "chkinv",    "r",         2, "%a := whether the object in %a is valid") \
    X(INT,       95,  "int",       "r",         2, "converts %a to an integer") \
    X(REAL,      96,  "real",      "r",         2, "converts %a to a real") \
    X(STR,       97,  "str",       "r",         2, "converts %a to a string") \
    X(OCTET,     98,  "octet",     "r",         2, "converts %a to an octet") \
    X(CALL,      99,  "call",      "r, r(a)",   4, "calls the function in %f; result to %r") \
    X(CALLD,     100, "calld",     "r, r.c(a)", 5, "calls member *n of %o; result to %r") \
    X(CALLI,     101, "calli",     "r, r.r(a)", 5, "calls member %i of %o; result to %r") \
    X(NEW,       102, "new",       "r, r(a)",   4, "creates an instance of the class in %f into %r") \
    X(GPD,       103, "gpd",       "r, r.c",    4, "%r := member *n of %o") \
    X(SPD,       104, "spd",       "r.c, r",    4, "member *n of %o := %v") \
    X(SPDE,      105, "spde",      "r.c, r",    4, "member *n of %o := %v, creating it") \
    X(SPDEH,     106, "spdeh",     "r.c, r",    4, "member *n of %o := %v, creating it hidden") \
    X(GPI,       107, "gpi",       "r, r.r",    4, "%r := member %i of %o") \
    X(SPI,       108, "spi",       "r.r, r",    4, "member %i of %o := %v") \
    X(SPIE,      109, "spie",      "r.r, r",    4, "member %i of %o := %v, creating it") \
    X(GPDS,      110, "gpds",      "r, r.c",    4, "%r := stored value of member *n of %o") \
    X(SPDS,      111, "spds",      "r.c, r",    4, "stores %v itself in member *n of %o") \
    X(GPIS,      112, "gpis",      "r, r.r",    4, "%r := stored value of member %i of %o") \
    X(SPIS,      113, "spis",      "r.r, r",    4, "stores %v itself in member %i of %o") \
    X(SETP,      114, "setp",      "r, r",      3, "writes %v through the property object in %o") \
    X(GETP,      115, "getp",      "r, r",      3, "%r := value read through the property in %o") \
    X(DELD,      116, "deld",      "r, r.c",    4, "deletes member *n of %o; %r := 1 or 0") \
    X(DELI,      117, "deli",      "r, r.r",    4, "deletes member %i of %o; %r := 1 or 0") \
    X(SRV,       118, "srv",       "r",         2, "copies %a into the caller's result") \
    X(RET,       119, "ret",       "",          1, "ends the current run") \
    X(ENTRY,     120, "entry",     "j, r",      3, "starts a try block; catch code at the offset") \
    X(EXTRY,     121, "extry",     "",          1, "ends the try block") \
    X(THROW,     122, "throw",     "r",         2, "raises a script exception carrying %a") \
    X(CHGTHIS,   123, "chgthis",   "r, r",      3, "%a's bound this object := the object in %b") \
    X(GLOBAL,    124, "global",    "r",         2, "%a := the global object") \
    X(ADDCI,     125, "addci",     "r, r",      3, "records %b as a class name of the object %a") \
    X(REGMEMBER, 126, "regmember", "",          1, "copies the unit's members into this") \
    X(DEBUGGER,  127, "debugger",  "",          1, "breaks into a native debugger")

enum tVEXOpcode : vex_int32
{
#define VEX_OPCODE_ENUM(id, number, mnemonic, operands, words, comment) VEX_VM_##id = number,
    VEX_OPCODES(VEX_OPCODE_ENUM)
#undef VEX_OPCODE_ENUM
};

// What the table says of one opcode.
struct tVEXOpcodeInfo
{
    const vex_char *Mnemonic;
    const char *Operands; // the notation above
    vex_int Words;
    const char *Comment;
};

inline constexpr tVEXOpcodeInfo VEXOpcodeTable[] = {
#define VEX_OPCODE_INFO(id, number, mnemonic, operands, words, comment) {VEX_W(mnemonic), operands, words, comment},
    VEX_OPCODES(VEX_OPCODE_INFO)
#undef VEX_OPCODE_INFO
};

inline constexpr vex_int VEX_VM_OPCODE_COUNT = sizeof(VEXOpcodeTable) / sizeof(VEXOpcodeTable[0]);

// The kinds of operand words, as the byte-code translation and the verifier see them.
enum tVEXOperandKind : vex_uint8
{
    VEX_OPERAND_REGISTER, // scaled by VEX_OPERAND_SCALE in memory
    VEX_OPERAND_CONSTANT, // scaled by VEX_OPERAND_SCALE in memory
    VEX_OPERAND_JUMP,     // bytes (VEX_CODE_WORD_BYTES per word) in memory once the unit is complete
    VEX_OPERAND_COUNT,    // a plain number
    VEX_OPERAND_ARGS,     // the argument list of a call: a count word and what follows it
};

constexpr bool VEXIsOperandPlaceholder(char c)
{
    return c == 'r' || c == 'c' || c == 'j' || c == 'k' || c == 'a';
}

// Number of operand placeholders in an operand notation.
constexpr vex_int VEXCountOperands(const char *notation)
{
    vex_int n = 0;
    for (; *notation; notation++)
        if (VEXIsOperandPlaceholder(*notation))
            n++;
    return n;
}

constexpr tVEXOperandKind VEXOperandKindOf(char placeholder)
{
    switch (placeholder)
    {
    case 'c': return VEX_OPERAND_CONSTANT;
    case 'j': return VEX_OPERAND_JUMP;
    case 'k': return VEX_OPERAND_COUNT;
    case 'a': return VEX_OPERAND_ARGS;
    default: return VEX_OPERAND_REGISTER;
    }
}

// The kind of operand word i (1 = the first word after the opcode) of a valid opcode. For a call,
// the word at VEXOpcodeTable[op].Words - 1 is the argument count (VEX_OPERAND_ARGS) and the list
// follows it; beyond the fixed part the answer is VEX_OPERAND_COUNT.
constexpr tVEXOperandKind VEXGetOperandKind(vex_int opcode, vex_int i)
{
    vex_int n = 0;
    for (const char *p = VEXOpcodeTable[opcode].Operands; *p; p++)
        if (VEXIsOperandPlaceholder(*p) && ++n == i)
            return VEXOperandKindOf(*p);
    return VEX_OPERAND_COUNT;
}

// The table is in opcode order and each length matches its notation: numbers are part of byte code
// and of every listing.
inline constexpr vex_int VEXOpcodeNumbersInTableOrder[] = {
#define VEX_OPCODE_NUMBER(id, number, mnemonic, operands, words, comment) number,
    VEX_OPCODES(VEX_OPCODE_NUMBER)
#undef VEX_OPCODE_NUMBER
};
constexpr bool VEXOpcodeTableIsInOrder()
{
    for (vex_int i = 0; i < VEX_VM_OPCODE_COUNT; i++)
        if (VEXOpcodeNumbersInTableOrder[i] != i)
            return false;
    return true;
}
static_assert(VEXOpcodeTableIsInOrder());
static_assert(VEX_VM_OPCODE_COUNT == 128 && VEX_VM_DEBUGGER == 127);
#define VEX_OPCODE_CHECK(id, number, mnemonic, operands, words, comment) \
    static_assert(1 + VEXCountOperands(operands) == (words), "length of " #id " does not match its operands");
VEX_OPCODES(VEX_OPCODE_CHECK)
#undef VEX_OPCODE_CHECK

inline constexpr bool VEXIsValidOpcode(vex_int32 word) { return word >= 0 && word < VEX_VM_OPCODE_COUNT; }
inline constexpr bool VEXIsCallOpcode(vex_int32 word) { return word >= VEX_VM_CALL && word <= VEX_VM_NEW; }

// The operator groups: base opcode (the register form), then its member-by-constant, member-by-
// register and property forms at base + 1, + 2, + 3.
inline constexpr vex_int VEX_VM_FIRST_OPERATOR = VEX_VM_LOR;
inline constexpr vex_int VEX_VM_LAST_OPERATOR = VEX_VM_MUL;

// --- Operand scaling (see the top of this file) -------------------------------------------------
inline constexpr vex_int VEX_OPERAND_SCALE = static_cast<vex_int>(sizeof(tVEXVariant));
inline constexpr vex_int VEX_CODE_WORD_BYTES = static_cast<vex_int>(sizeof(vex_int32));

// The operand word of register number reg, or of the constant with index index.
constexpr vex_int32 VEXRegisterOperand(vex_int reg) { return reg * VEX_OPERAND_SCALE; }
constexpr vex_int32 VEXConstantOperand(vex_int index) { return index * VEX_OPERAND_SCALE; }
// The register number or constant index an operand word stands for.
constexpr vex_int VEXOperandIndex(vex_int32 word) { return word / VEX_OPERAND_SCALE; }

// Argument-list count words of the call opcodes.
inline constexpr vex_int32 VEX_ARGS_OMITTED = -1; // f(...): the caller's own arguments
inline constexpr vex_int32 VEX_ARGS_EXPANDED = -2; // a count and (kind, register) pairs follow

// Kinds of the (kind, register) pairs of an expanded argument list.
inline constexpr vex_int VEX_ARG_PLAIN = 0;          // the register's value
inline constexpr vex_int VEX_ARG_SPREAD_ARRAY = 1;   // every element of the Array in the register
inline constexpr vex_int VEX_ARG_SPREAD_UNNAMED = 2; // the caller's unnamed arguments; no register

// The length in words of the instruction that starts at code[0], reading nothing at or beyond
// code[avail]. 0 when the opcode is unknown, when the instruction does not fit in avail words, or
// when a call's argument list is malformed (a count below -2, a negative pair count).
vex_int VEXGetInstructionLength(const vex_int32 *code, vex_int avail);

// Byte-code images store code words in a normalised form, independent of the variant's size:
// register and constant operands as numbers, jump offsets as word distances; opcodes, the count of
// `ccl`, argument counts and argument kinds as they are (and the unused register word of a
// VEX_ARG_SPREAD_UNNAMED item too). Both convert `length` words in place, instruction by instruction,
// and answer false (with the words partly converted) when an instruction is unknown, does not fit or
// has an argument of unknown kind, or when a value has no form on the other side (a register number
// too large for the in-memory scale; an operand that is no whole multiple of its scale).
bool VEXNormalizeCodeWords(vex_int32 *code, vex_int length);
bool VEXDenormalizeCodeWords(vex_int32 *code, vex_int length);
