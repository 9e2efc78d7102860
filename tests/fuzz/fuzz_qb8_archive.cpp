// Any file opened as a QB8 archive, every member read: the reader ends in an engine error or in
// members that read exactly their stated size, never reads beyond a buffer and never hangs.
#include "FuzzStorageFile.h"
#include "NYXArchive.h"
#include "NYXLocalFileStream.h"
#include "NYXQB8Archive.h"
#include "NYXStorages.h"
#include "VEXCharset.h"
#include "VEXError.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void ReadEveryMember()
{
    tNYXArchiveHolder archive(NYXGetCachedArchive(u"fuzz.qb8"));
    std::vector<char> buffer(0x10000);
    for (vex_int64 i = 0; i < archive->GetCount(); i++)
    {
        try
        {
            std::unique_ptr<tVEXBinaryStream> s(archive->CreateStreamByIndex(i));
            vex_uint64 total = 0;
            while (vex_uint n = s->Read(buffer.data(), static_cast<vex_uint>(buffer.size())))
                total += n;
            if (total != s->GetSize())
                std::abort();
            s->Seek(-1, 2);
            s->Read(buffer.data(), 1);
        }
        catch (const eVEX &)
        {
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const tFuzzStorageFile file("wyfr-fuzz-qb8", "fuzz.qb8");
    file.Write(data, size);
    NYXClearArchiveCache();
    NYXClearStorageCaches();
    try
    {
        ReadEveryMember();
    }
    catch (const eVEX &)
    {
    }
    NYXClearArchiveCache();
    return 0;
}
