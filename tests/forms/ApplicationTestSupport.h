// The application object started on SDL's dummy drivers for each test.
#pragma once

#include "NYXApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>

class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        NYXInitApplication();
    }
    void TearDown() override { NYXUninitApplication(); }
};
