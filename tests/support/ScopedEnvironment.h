// Test support shared by the test programs: environment variables changed for a while, then put back,
// so that a test leaves the process's environment as it found it.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class tScopedEnvironment
{
public:
    tScopedEnvironment() = default;
    // Sets each name to its value (null: unsets it).
    tScopedEnvironment(std::initializer_list<std::pair<const char *, const char *>> settings)
    {
        for (const auto &[name, value] : settings)
            Set(name, value);
    }
    ~tScopedEnvironment() { Restore(); }
    tScopedEnvironment(const tScopedEnvironment &) = delete;
    tScopedEnvironment &operator=(const tScopedEnvironment &) = delete;

    // Sets name to value (null: unsets it); the value it had before its first change comes back later.
    void Set(const char *name, const char *value)
    {
        bool known = false;
        for (const auto &saved : Saved)
            known |= saved.first == name;
        if (!known)
        {
            const char *old = std::getenv(name);
            Saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    void Set(const char *name, const std::string &value) { Set(name, value.c_str()); }
    // Puts every changed name back as it was (done at the end of the object's life, too).
    void Restore()
    {
        for (auto it = Saved.rbegin(); it != Saved.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        Saved.clear();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> Saved;
};
