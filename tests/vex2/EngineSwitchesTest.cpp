// The process-wide switches that start-up sets from the options.
#include "VEXEngineSwitches.h"

#include <gtest/gtest.h>

namespace {

// Restores every switch after a test.
class EngineSwitches : public ::testing::Test
{
protected:
    void TearDown() override
    {
        NYXEngineDebugMode = Debug;
        NYXEngineObjectTracking = Tracking;
        NYXEngineEvalOnGlobal = EvalOnGlobal;
        NYXEngineWarnNonGlobalEval = WarnEval;
        NYXEngineUnaryAsteriskCompat = Aster;
        VEXObjectHashBitsLimit = HashBits;
    }

    // These initializers run when the fixture is constructed, before the test body changes any
    // switch, so TearDown writes back the values the process had beforehand.
    bool Debug = NYXEngineDebugMode, Tracking = NYXEngineObjectTracking, EvalOnGlobal = NYXEngineEvalOnGlobal,
         WarnEval = NYXEngineWarnNonGlobalEval, Aster = NYXEngineUnaryAsteriskCompat;
    vex_int HashBits = VEXObjectHashBitsLimit;
};

} // namespace

TEST_F(EngineSwitches, OptionValuesSetTheSwitches)
{
    // Three option values cover five switches, and leaving them all on here matters for the loop
    // below: its first pass, with null options, shows that the call clears switches instead of
    // only setting them.
    VEXApplyEngineOptions(u"yes", u"global", u"compat");
    EXPECT_TRUE(NYXEngineDebugMode);
    EXPECT_TRUE(NYXEngineObjectTracking);
    EXPECT_TRUE(NYXEngineEvalOnGlobal);
    EXPECT_TRUE(NYXEngineWarnNonGlobalEval);
    EXPECT_TRUE(NYXEngineUnaryAsteriskCompat);

    // Only the exact values switch on; anything else (or no option) is the default.
    for (const vex_char *other : {static_cast<const vex_char *>(nullptr), u"", u"no", u"Yes", u"yes "})
    {
        VEXApplyEngineOptions(other, other, other);
        EXPECT_FALSE(NYXEngineDebugMode);
        EXPECT_FALSE(NYXEngineObjectTracking);
        EXPECT_FALSE(NYXEngineEvalOnGlobal);
        EXPECT_FALSE(NYXEngineWarnNonGlobalEval);
        EXPECT_FALSE(NYXEngineUnaryAsteriskCompat);
    }
}

TEST_F(EngineSwitches, HashBitsAreLoweredOnSmallMachines)
{
    // With low false, 0x2FFFFFF gives 0, 0x3000000 to 0x3FFFFFF caps the limit at 4, and 0x4000000
    // leaves 32 alone. With low true the result is 0 whatever the memory, even for 8 GiB.
    struct Case
    {
        vex_int before;
        vex_uint64 memory;
        bool low;
        vex_int after;
    } cases[] = {
        {32, 0x2FFFFFF, false, 0},  {32, 0x3000000, false, 4}, {32, 0x3FFFFFF, false, 4},
        {32, 0x4000000, false, 32}, {32, 8ull << 30, true, 0}, {32, 0x3800000, true, 0},
        {2, 0x3800000, false, 2}, // never raised
        {0, 8ull << 30, false, 0},
    };
    for (const Case &c : cases)
    {
        // The function lowers the global in place, so each case has to set its own starting value
        // or it would inherit the previous result.
        VEXObjectHashBitsLimit = c.before;
        VEXLimitObjectHashBits(c.memory, c.low);
        EXPECT_EQ(VEXObjectHashBitsLimit, c.after) << c.before << " " << c.memory << " " << c.low;
    }
}
