// Test support shared by the test programs: switching the process's locale for a while.
#pragma once

#include "VEXCharset.h"

#include <cstdlib>
#include <optional>
#include <string>

// Switches the process's LC_CTYPE (and LOCPATH) for the lifetime of the object, then back.
class tScopedLocale
{
public:
    explicit tScopedLocale(const char *name, const std::string &locpath = "")
    {
        Save("LC_ALL", SavedAll);
        Save("LOCPATH", SavedPath);
        setenv("LC_ALL", name, 1);
        if (locpath.empty())
            unsetenv("LOCPATH");
        else
            setenv("LOCPATH", locpath.c_str(), 1);
        VEXResetSystemCodePage();
    }
    ~tScopedLocale()
    {
        Restore("LC_ALL", SavedAll);
        Restore("LOCPATH", SavedPath);
        VEXResetSystemCodePage();
    }
    tScopedLocale(const tScopedLocale &) = delete;
    tScopedLocale &operator=(const tScopedLocale &) = delete;

private:
    static void Save(const char *var, std::optional<std::string> &slot)
    {
        if (const char *v = getenv(var))
            slot = v;
    }
    static void Restore(const char *var, const std::optional<std::string> &slot)
    {
        if (slot)
            setenv(var, slot->c_str(), 1);
        else
            unsetenv(var);
    }
    std::optional<std::string> SavedAll, SavedPath;
};
