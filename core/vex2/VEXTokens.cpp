/*
 * Expands the token list into a constant table and answers lookups by subtracting the first id,
 * which the compile-time check makes valid by refusing gaps or misorder.
 */
#include "VEXTokens.h"

namespace {

constexpr tVEXTokenInfo TokenTable[] = {
#define VEX_TOKEN_TABLE_ITEM(id, name, text, cls) {id, #name, text, cls},
    VEX_TOKEN_LIST(VEX_TOKEN_TABLE_ITEM)
#undef VEX_TOKEN_TABLE_ITEM
};

constexpr bool TableIsDense()
{
    for (vex_int i = 0; i < vex_int(sizeof TokenTable / sizeof TokenTable[0]); i++)
        if (TokenTable[i].Id != VEX_TOKEN_FIRST + i)
            return false;
    // The size test catches a list whose last entry is not VEX_TOKEN_LAST; both sides are 130 now.
    return sizeof TokenTable / sizeof TokenTable[0] == VEX_TOKEN_LAST - VEX_TOKEN_FIRST + 1;
}
static_assert(TableIsDense(), "token ids must run without gaps, in order");

} // namespace

const tVEXTokenInfo *VEXFindTokenInfo(vex_int id)
{
    if (id < VEX_TOKEN_FIRST || id > VEX_TOKEN_LAST)
        return nullptr;
    // Id 260 gives index 2, the entry for "&=".
    return &TokenTable[id - VEX_TOKEN_FIRST];
}

const char *VEXTokenText(vex_int id)
{
    if (id == VEX_TK_END)
        return "end";
    const tVEXTokenInfo *info = VEXFindTokenInfo(id);
    return info ? info->Text : "?";
}

const char *VEXTokenName(vex_int id)
{
    if (id == VEX_TK_END)
        return "VEX_TK_END";
    const tVEXTokenInfo *info = VEXFindTokenInfo(id);
    return info ? info->Name : "?";
}
