// The Susie doubles (tests/plugins/susie_*.c) opened by tests: each module stays open until the holder
// goes, after the test has handed it back to the engine.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

class tSusieDoubles
{
public:
    ~tSusieDoubles()
    {
        for (void *module : Opened)
            dlclose(module);
    }
    // The module of the double named (without ".so").
    void *Open(const char *name)
    {
        void *module = dlopen((std::string(WYFR_SUSIE_DOUBLES "/") + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(module, nullptr) << dlerror();
        Opened.push_back(module);
        return module;
    }

private:
    std::vector<void *> Opened;
};
