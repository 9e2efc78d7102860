// The utils library in a program of its own, linked without base and the folders above it: the
// application loop's hooks, the counter reader and the log's storage hooks are the neutral ones.
#include "NYXController.h"
#include "NYXLog.h"

#include <gtest/gtest.h>

namespace {

TEST(UtilsAlone, TheHooksOfTheApplicationLoopAndTheCounterDoNothing)
{
    EXPECT_EQ(NYXReadTimeStampCounterHook(), 0u);
    const tNYXApplicationHooks &hooks = NYXGetApplicationHooks();
    hooks.PostWakeUp();
    hooks.AddEventHook(nullptr);
    hooks.RemoveEventHook(nullptr);
}

TEST(UtilsAlone, TheLogKeepsLinesWithoutTheStorageSystem)
{
    NYXAddLog(ttstr(u"first line"));
    NYXAddImportantLog(ttstr(u"important line"));
    ttstr last = NYXGetLastLogLines(2);
    EXPECT_NE(std::u16string(last.c_str()).find(u"first line"), std::u16string::npos);
    EXPECT_NE(std::u16string(NYXGetImportantLogText().c_str()).find(u"important line"), std::u16string::npos);
    // a log folder needs the storage system's names: without it the folder has no local path
    NYXSetLogLocation(ttstr(u"file://./tmp/"));
    EXPECT_TRUE(NYXGetLogLocation().IsEmpty());
}

} // namespace
