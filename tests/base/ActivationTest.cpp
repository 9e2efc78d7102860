// The application's activation events: queued on focus changes, one pending at a time, delivered only
// while the state they report still holds and the controller form lives, errors of the handlers logged;
// what scripts read of the controller once the form is gone.
#include "EventTestSupport.h"
#include "NYXApplicationActivation.h"
#include "NYXLog.h"

using namespace eventtest;

namespace {

class ActivationTest : public EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        Run(u"System.onActivate = function() { note('activate'); };"
            u"System.onDeactivate = function() { note('deactivate'); };");
    }
    void TearDown() override
    {
        Run(u"System.onActivate = null; System.onDeactivate = null;");
        EventFixture::TearDown();
    }
};

} // namespace

TEST_F(ActivationTest, OnlyTheLastChangeIsDeliveredAndOnlyWhileItHolds)
{
    Form->ApplicationDeactivate();
    Form->ApplicationActivate();
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "activate");
    ClearLog();

    Form->ApplicationDeactivate();
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "deactivate");
    ClearLog();

    // a deactivation queued while the application is active again is dropped
    NYXPostApplicationDeactivateEvent();
    NYXOnApplicationFocusChange(true);
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "activate");
    ClearLog();
    NYXPostApplicationDeactivateEvent();
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "");
}

TEST_F(ActivationTest, NullHandlersAreSkippedAndRaisingOnesLogged)
{
    Run(u"System.onActivate = null;"
        u"System.onDeactivate = function() { throw new Exception('focus gone'); };");
    Form->ApplicationDeactivate();
    NYXDeliverAllEvents();
    std::string lines = U8(NYXGetLastLogLines(3));
    std::size_t at = lines.find("Error in retrieving System.onActivate/onDeactivate : ");
    EXPECT_NE(at, std::string::npos) << lines;
    EXPECT_NE(lines.find("focus gone", at), std::string::npos) << lines;
    Form->ApplicationActivate();
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(U8(NYXGetLastLogLines(3)), lines) << "nothing called, nothing logged";
}

// A change queued while the controller form lived is stale once the form is gone.
TEST_F(ActivationTest, AChangeQueuedBeforeTheControllerWentIsDropped)
{
    Form->ApplicationDeactivate();
    NYXDeliverAllEvents();
    ClearLog();
    Form->ApplicationActivate();
    Form.reset();
    NYXDeliverAllEvents();
    EXPECT_EQ(Log(), "");
}

// What scripts read of the controller form once it is gone: the stay-on-top flag answers nothing, the
// controller and the console are hidden, and writes are dropped.
TEST_F(ActivationTest, ScriptsSeeNoControllerAfterTheFormWent)
{
    EXPECT_EQ(U8(ttstr(Eval(u"typeof System.stayOnTop"))), "Integer");
    Form.reset();
    Run(u"System.stayOnTop = true; Debug.controller.visible = true; Debug.console.visible = true;");
    EXPECT_EQ(U8(ttstr(Eval(u"typeof System.stayOnTop"))), "void");
    EXPECT_EQ(Eval(u"Debug.controller.visible").AsInteger(), 0);
    EXPECT_EQ(Eval(u"Debug.console.visible").AsInteger(), 0);
}
