// What the storage tests share: a started storage unit over a fresh temporary folder, and the text of
// the storage messages an action raises.
#pragma once

#include "NYXLocalFileStream.h"
#include "NYXStorageErrors.h"
#include "NYXStorages.h"
#include "StreamTestSupport.h"
#include "VEXCharset.h"
#include "VEXError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace storagetest {

inline ttstr W(const std::string &utf8)
{
    ttstr text;
    NYXFromNarrowName(utf8.c_str(), text);
    return text;
}

inline std::string N(const ttstr &text)
{
    std::string narrow;
    NYXToNarrowPath(text, narrow);
    return narrow;
}

using streamtest::ErrorOf;
using streamtest::ReadFile;

inline std::u16string Msg(eNYXStorageMessage m, const ttstr &p1)
{
    return std::u16string(NYXStorageMessage(m, &p1).c_str());
}

inline std::u16string Msg(eNYXStorageMessage m) { return std::u16string(NYXStorageMessage(m).c_str()); }

// The storage unit, started for each test over a fresh folder that is also the current directory.
class StorageFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NYXInitStorageSystem();
        std::string tmpl = NYXGetTemporaryFolder() + "wyfr-StoTest-XXXXXX"; // mixed case on purpose
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        Root = tmpl;
        NYXSetCurrentDirectory(W("file://." + Root + "/"));
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::permissions(Root, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(Root, ec);
        NYXUninitStorageSystem();
    }

    // Writes a file below Root (folders made as needed).
    void Make(const std::string &rel, const std::string &bytes = "x")
    {
        std::filesystem::path p = std::filesystem::path(Root) / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string Path(const std::string &rel) const { return Root + "/" + rel; }
    bool Exists(const std::string &rel) const { return std::filesystem::exists(Path(rel)); }

    // The whole content of a storage read through the storage unit.
    std::string ReadStorage(const ttstr &name)
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(name, NYX_BS_READ));
        std::string out(static_cast<size_t>(s->GetSize()), '\0');
        s->ReadExact(out.data(), static_cast<vex_uint>(out.size()));
        return out;
    }
    void WriteStorage(const ttstr &name, const std::string &bytes, vex_uint32 access = NYX_BS_WRITE)
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(name, access));
        s->WriteExact(bytes.data(), static_cast<vex_uint>(bytes.size()));
    }
    // Names of the entries of a folder below Root, sorted.
    std::vector<std::string> Entries(const std::string &rel) const
    {
        std::vector<std::string> names;
        for (auto &e : std::filesystem::directory_iterator(Path(rel)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string Root;
};

} // namespace storagetest
