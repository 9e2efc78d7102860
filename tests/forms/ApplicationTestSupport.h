// The application object started on SDL's dummy drivers for each test.
#pragma once

#include "NYXApplication.h"
#include "../support/ScopedEnvironment.h"
#include "../support/ReleasedKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>

// The drivers are set before NYXInitApplication because SDL reads them when its video and audio
// start. TearDown stops the application first, then restores the environment, so that neither
// leaks into the next test.
class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Environment.Set("SDL_VIDEODRIVER", "dummy");
        Environment.Set("SDL_AUDIODRIVER", "dummy");
        NYXInitApplication();
    }
    void TearDown() override
    {
        NYXUninitApplication();
        Environment.Restore();
        ReleaseModifierKeys();
    }
    tScopedEnvironment Environment;
};
