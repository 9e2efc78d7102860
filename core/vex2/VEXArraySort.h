// The orderings of Array.sort: the seven comparison rules chosen by the order argument, and the
// stable (merge) and non-stable (quick) sorts over a run of values.
//
// The sorts are written to stay inside the run whatever the comparison answers, so a script
// comparison that is not a consistent ordering (or that answers at random) only gives an unspecified
// order. Comparisons may raise; the run is then left as a permutation with possibly some void values,
// which is why the array sorts a private copy and writes it back only when the sort completed.
#pragma once

#include "VEXVariant.h"

#include <cstddef>

struct tVEXArraySortOrder
{
    // '+' ascending, '-' descending, '0' numeric ascending, '9' numeric descending, 'a' text
    // ascending, 'z' text descending, or 0 for the function rule.
    vex_char Rule = u'+';
    // The comparison function of the function rule: called with (x, y), a true answer puts x first.
    tVEXVariantClosure Function{nullptr, nullptr};
};

// The order chosen by the first argument of sort (null or void: ascending). An octet raises the
// conversion error.
tVEXArraySortOrder VEXGetArraySortOrder(const tVEXVariant *order);

// Whether x must come before y under the order; raises what the rule or the function raises.
bool VEXArraySortLess(const tVEXArraySortOrder &order, const tVEXVariant &x, const tVEXVariant &y);

// Sorts the n values at items in place; the stable sort keeps the input order of items the rule
// does not order. Fewer than two values are left alone without any comparison.
void VEXSortVariants(tVEXVariant *items, std::size_t n, const tVEXArraySortOrder &order, bool stable);
