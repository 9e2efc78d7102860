// The application's activation events: queued on focus changes, one pending at a time, delivered only
// while the state they report still holds, errors of the handlers logged.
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
