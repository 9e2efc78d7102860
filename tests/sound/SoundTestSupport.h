// What the sound tests share: a started storage unit over a temporary folder holding the wave files
// that wave_fixtures.py writes, and the text of the error an action raises.
#pragma once

#include "../base/StorageTestSupport.h"
#include "sound/NYXWaveDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace soundtest {

using storagetest::N;
using storagetest::W;

inline std::string ErrorOf(const std::function<void()> &action) { return N(ttstr(streamtest::ErrorOf(action).c_str())); }

// Runs a command; true when it exits with 0.
inline bool RunCommand(const std::string &command) { return std::system(command.c_str()) == 0; }

// A fresh folder in the temporary folder, named prefix + six random characters; its removal.
inline std::string MakeTemporaryFolder(const std::string &prefix)
{
    std::string tmpl = NYXGetTemporaryFolder() + prefix + "XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}
inline void RemoveFolder(const std::string &path)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// A fresh temporary folder for each suite (made by the suite's SetUpTestSuite through MakeRoot), the
// storage unit's current directory while each test runs.
class FolderFixture : public ::testing::Test
{
public:
    static void MakeRoot(const std::string &prefix) { Root() = MakeTemporaryFolder(prefix); }
    static void TearDownTestSuite() { RemoveFolder(Root()); }
    static std::string &Root()
    {
        static std::string root;
        return root;
    }

protected:
    void SetUp() override
    {
        NYXInitStorageSystem();
        NYXSetCurrentDirectory(W("file://." + Root() + "/"));
    }
    void TearDown() override { NYXUninitStorageSystem(); }
};

// The wave fixtures in a fresh folder that is the current directory (made once per suite).
class WaveFilesFixture : public FolderFixture
{
public:
    static void SetUpTestSuite()
    {
        MakeRoot("wyfr-sound-");
        ASSERT_TRUE(RunCommand("python3 '" WYFR_TEST_DATA "/../sound/wave_fixtures.py' '" + Root() + "'"));
    }

protected:
    static std::string Path(const std::string &name) { return Root() + "/" + name; }
    static std::unique_ptr<tNYXWaveDecoder> Open(const std::string &name)
    {
        return std::unique_ptr<tNYXWaveDecoder>(NYXCreateWaveDecoder(W(name)));
    }
};

} // namespace soundtest
