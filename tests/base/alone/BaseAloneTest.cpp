// The base library in a program of its own, linked without sound, visual, forms and the composition:
// every call base makes upwards goes to the neutral hooks, and the script engine starts with its own
// classes only. This is what a program built on the lower folders alone runs.
#include "NYXScriptErrors.h"
#include "NYXScriptManager.h"
#include "NYXSystemClass.h"
#include "NYXSystemControl.h"

#include "VEXError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

ttstr Expression(const vex_char *text)
{
    tVEXVariant result;
    NYXExecuteExpression(ttstr(text), &result);
    return ttstr(result);
}

class BaseAlone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // no display: a message box is a line on standard error
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        NYXInitScriptEngine();
    }
    void TearDown() override { NYXUninitScriptEngine(); }
};

TEST_F(BaseAlone, TheEngineHasTheScriptEnginesOwnClassesOnly)
{
    EXPECT_EQ(Expression(u"typeof global.System"), ttstr(u"undefined"));
    EXPECT_EQ(Expression(u"typeof global.Window"), ttstr(u"undefined"));
    EXPECT_EQ(Expression(u"[3, 4].count + %[a: 5].a"), ttstr(u"7"));
}

TEST_F(BaseAlone, AScriptErrorIsReportedWithoutFormsOrController)
{
    testing::internal::CaptureStderr();
    bool raised = false;
    try
    {
        NYXExecuteScript(ttstr(u"var x = null;\nx.y = 1;"), ttstr(u"alone.vex"), 0, nullptr);
    }
    catch (const eVEXScriptError &e)
    {
        raised = true;
        NYXReportScriptError(e); // would open the error's source pad: nothing without the forms
    }
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(raised);
    EXPECT_TRUE(NYXGetScriptErrorReported());
    EXPECT_NE(printed.find("alone.vex line 2"), std::string::npos) << printed;
    // with no controller there is nobody to wait for and nothing to end
    EXPECT_FALSE(NYXTerminationRequest);
}

TEST_F(BaseAlone, WithoutAControllerTheMainWindowsCloseAndAnErrorEndNothing)
{
    NYXExitOnWindowClose = true;
    NYXTerminateOnMainWindowClose();
    NYXShowControllerOnError();
    NYXAfterScriptErrorReport();
    EXPECT_FALSE(NYXTerminationRequest);
}

} // namespace
