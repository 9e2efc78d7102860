/* What the C test transition provider (trans_provider_test.c) records of its calls, read by the tests. */
#pragma once

#include "wyfr/plugin.h"

typedef struct TestTransRecord
{
    int32_t Starts;
    int32_t SurfaceType;
    uint32_t W1, H1, W2, H2;
    int64_t Mode;
    int64_t Color;
    uint16_t Label[64];
    int32_t LabelStatus;
    int32_t LiveHandlers;
    int32_t ProviderRefs;
    int32_t BeginSteps;
    int32_t EndSteps;
    uint64_t LastTick;
    uint64_t Ticks[64];
    int32_t Areas;
    tNYXDivisibleData LastArea;
} TestTransRecord;
