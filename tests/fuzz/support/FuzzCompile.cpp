#include "FuzzCompile.h"

#include "NodeHarness.h"
#include "VEXError.h"

void FuzzCompile(const std::u16string &text, bool expression)
{
    node_test::NodeTestBlock block(text, expression, expression);
    try
    {
        VEXParse(&block);
    }
    catch (const eVEX &)
    {
        // A compile error raised by the node makers (division by zero in folding, nesting too deep).
    }
}
