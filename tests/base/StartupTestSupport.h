// Helpers of the start-up tests: a temporary folder, a capture of the start-up log lines, texts.
#pragma once

#include "NYXOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string U8(const ttstr &s) { return s.IsEmpty() ? std::string() : s.AsAnsiString(); }

// A fresh folder, removed with everything in it at the end.
class tStartupTempFolder
{
public:
    tStartupTempFolder()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wyfr-startup-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            ADD_FAILURE() << "mkdtemp failed";
        Path = tmpl;
    }
    ~tStartupTempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    std::string operator/(const std::string &name) const { return Path + "/" + name; }
    std::string Path;
};

inline void WriteFile(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Collects the start-up log lines while it lives.
class tStartupLogCapture
{
public:
    tStartupLogCapture()
    {
        Old = NYXSetStartupLogSink([this](const ttstr &line) { Lines.push_back(U8(line)); });
    }
    ~tStartupLogCapture() { NYXSetStartupLogSink(std::move(Old)); }
    std::vector<std::string> Lines;

private:
    tNYXStartupLogSink Old;
};
