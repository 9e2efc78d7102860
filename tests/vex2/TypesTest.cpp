#include "VEXTypes.h"
#include <gtest/gtest.h>

// The binary formats and the UTF-16 text model depend on these exact widths.
TEST(Types, Widths)
{
    EXPECT_EQ(sizeof(vex_char), 2u);
    EXPECT_EQ(sizeof(vex_int), 4u);
    EXPECT_EQ(sizeof(vex_int64), 8u);
    EXPECT_EQ(sizeof(vex_real), 8u);
}
