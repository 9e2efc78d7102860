// What the QB8 tests share: archives built by the test-only writer (tests/data/qb8/qb8_writer.py)
// from a JSON description, inside the storage fixture's folder.
#pragma once

#include "NYXArchive.h"
#include "NYXQB8Archive.h"
#include "StorageTestSupport.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qb8test {

using namespace storagetest;

class QB8Fixture : public StorageFixture
{
protected:
    void TearDown() override
    {
        NYXSetQB8ArchiveExtractionFilter(nullptr);
        NYXClearArchiveCache();
        NYXClearArchiveFileStreamPool();
        NYXClearSegmentCache();
        StorageFixture::TearDown();
    }

    // Writes archives below Root, each from its description's other keys ("members": ...), in one
    // run of the writer. Answers the archive bases the writer used.
    std::vector<long> BuildMany(const std::vector<std::pair<std::string, std::string>> &archives)
    {
        std::string desc = Path("qb8-description.json");
        {
            std::ofstream out(desc);
            out << "[";
            for (size_t i = 0; i < archives.size(); i++)
                out << (i ? ", " : "") << "{\"out\": \"" << Path(archives[i].first) << "\", " << archives[i].second << "}";
            out << "]";
        }
        std::string command = "python3 " WYFR_TEST_DATA "/qb8/qb8_writer.py " + desc;
        std::vector<long> bases;
        FILE *pipe = popen(command.c_str(), "r");
        EXPECT_NE(pipe, nullptr);
        if (pipe)
        {
            long base = 0;
            while (fscanf(pipe, "%ld", &base) == 1)
                bases.push_back(base);
            EXPECT_EQ(pclose(pipe), 0) << command;
        }
        EXPECT_EQ(bases.size(), archives.size());
        std::filesystem::remove(desc);
        return bases;
    }
    long Build(const std::string &rel, const std::string &keys)
    {
        std::vector<long> bases = BuildMany({{rel, keys}});
        return bases.empty() ? -1 : bases[0];
    }

    std::string Read(const std::string &name) { return ReadStorage(W(name)); }
};

} // namespace qb8test
