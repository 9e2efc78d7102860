#include "VEXScriptCache.h"

#include "VEX.h"
#include "VEXScriptBlock.h"

namespace {

// Drops the creator's reference on a block however the scope is left.
class tBlockReleaser
{
public:
    explicit tBlockReleaser(tVEXScriptBlock *block) : Block(block) {}
    ~tBlockReleaser() { Block->Release(); }
    tBlockReleaser(const tBlockReleaser &) = delete;
    tBlockReleaser &operator=(const tBlockReleaser &) = delete;

private:
    tVEXScriptBlock *Block;
};

// A block can run again when all it has is its top-level code, and that code does not depend on
// conditional-compilation values that may have changed since.
bool IsReusable(tVEXScriptBlock *block)
{
    return block->GetContextCount() == 1 && block->GetContexts().front() == block->GetTopLevelContext() &&
           !block->GetUsesPreprocessor();
}

} // namespace

tVEXScriptCache::tVEXScriptCache(tVEX *owner) : Owner(owner), Table(MaxCount)
{
}

tVEXScriptCache::~tVEXScriptCache()
{
    Table.Clear();
}

tVEXScriptBlock *tVEXScriptCache::Find(const tScriptCacheData &key) const
{
    const tTable::element *e = Table.Find(key);
    return e ? e->GetValue().GetObjectNoAddRef() : nullptr;
}

void tVEXScriptCache::Add(const tScriptCacheData &key, tVEXScriptBlock *block)
{
    Table.Add(key, tVEXRefHolder<tVEXScriptBlock>(block));
}

void tVEXScriptCache::ExecuteScript(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context,
                                    const ttstr *name, vex_int lineOffset)
{
    CompileAndRun(text, result, context, name, lineOffset, false, nullptr);
}

void tVEXScriptCache::EvaluateExpression(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context,
                                         const ttstr *name, vex_int lineOffset)
{
    if (name && !name->IsEmpty()) {
        CompileAndRun(text, result, context, name, lineOffset, true, nullptr);
        return;
    }

    const tScriptCacheData key{text, true, result != nullptr};
    const vex_uint32 hash = tScriptCacheHashFunc::Hash(key);
    if (tTable::element *e = Table.FindAndTouchWithHash(key, hash)) {
        // The run holds a reference of its own: the code may evaluate enough other expressions to
        // evict this entry, and the block must outlive its own run.
        const tVEXRefHolder<tVEXScriptBlock> block(e->GetValue());
        block.GetObjectNoAddRef()->RunTopLevelContext(result, context);
        return;
    }
    CompileAndRun(text, result, context, nullptr, 0, true, &key);
}

void tVEXScriptCache::CompileAndRun(const ttstr &text, tVEXVariant *result, iVEXDispatch2 *context,
                                    const ttstr *name, vex_int lineOffset, bool isExpression,
                                    const tScriptCacheData *key)
{
    tVEXScriptBlock *block = new tVEXScriptBlock(Owner);
    tBlockReleaser releaser(block);
    if (name)
        block->AssignName(name->c_str(), lineOffset);
    tVEX *owner = Owner;
    block->CompileAndRun(result, text.c_str(), context, isExpression);
    // The run may have shut the engine down, and this cache with it (the block keeps the engine).
    if (!key || owner->GetCache() != this)
        return;
    if (IsReusable(block))
        Add(*key, block);
}
