// The compiled-script cache: every run of script text goes through it.
//
// Statement lists are compiled afresh every time. An unnamed expression is compiled once and its block
// kept, keyed by the exact text and the flags that change the generated code; the next evaluation of
// the same text only runs the kept top-level code. At most 64 blocks are kept; the least recently used
// one is forgotten first.
#pragma once

#include "VEXHash.h"
#include "VEXString.h"
#include "VEXTypes.h"

class iVEXDispatch2;
class tVEX;
class tVEXScriptBlock;
class tVEXVariant;

class tVEXScriptCache
{
public:
    // The key: the text and the two flags that change the generated code.
    struct tScriptCacheData
    {
        ttstr Text;
        bool IsExpression = true;
        bool IsResultNeeded = false;

        bool operator==(const tScriptCacheData &other) const
        {
            return IsExpression == other.IsExpression && IsResultNeeded == other.IsResultNeeded &&
                   Text == other.Text;
        }
    };

    class tScriptCacheHashFunc
    {
    public:
        static vex_uint32 Hash(const tScriptCacheData &key)
        {
            return tVEXHashFunc<tVEXString>::Hash(key.Text) ^ static_cast<vex_uint32>(key.IsExpression) ^
                   static_cast<vex_uint32>(key.IsResultNeeded);
        }
    };

    static constexpr vex_size MaxCount = 64;
    using tTable = tVEXHashCache<tScriptCacheData, tVEXRefHolder<tVEXScriptBlock>, tScriptCacheHashFunc, 64>;

    explicit tVEXScriptCache(tVEX *owner);
    tVEXScriptCache(const tVEXScriptCache &) = delete;
    tVEXScriptCache &operator=(const tVEXScriptCache &) = delete;
    // Releases every kept block.
    virtual ~tVEXScriptCache();

    // Compiles the text as a statement list in a new block and runs it.
    void ExecuteScript(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context, const ttstr *name,
                       vex_int lineOffset);
    // Evaluates the text as one expression: a named one in a new block every time, an unnamed one
    // through the cache.
    void EvaluateExpression(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context, const ttstr *name,
                            vex_int lineOffset);

    // Loads a byte-code image of length bytes into a new block named name (may be null) and runs its
    // top-level code. Images are never kept: every call loads anew. An image that cannot be read
    // raises VEXByteCodeBroken.
    void ExecuteByteCode(const vex_uint8 *image, vex_size length, tVEXVariant *result, iVEXDispatch2 *context,
                         const vex_char *name);

    // Forgets every kept block.
    void Clear() { Table.Clear(); }
    vex_size GetCount() const { return Table.GetCount(); }
    // The block kept for the key, or null; does not count as a use.
    tVEXScriptBlock *Find(const tScriptCacheData &key) const;
    // Keeps the block (with a reference of the cache's own) as the most recently used entry of the
    // key, replacing any block kept for it; the least recently used entries beyond the limit go.
    void Add(const tScriptCacheData &key, tVEXScriptBlock *block);
    const tTable &GetTable() const { return Table; }

private:
    // Compiles and runs the text in a new block; the block is kept when it can run again.
    void CompileAndRun(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context, const ttstr *name,
                       vex_int lineOffset, bool isExpression, const tScriptCacheData *key);

    tVEX *Owner;
    tTable Table;
};
