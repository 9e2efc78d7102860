// Reading QB8 members through member streams, beside the work they cannot avoid.
// Goals: QB8ZlibMember at least 0.95x the throughput of ZlibUncompressInMemory (the same 1 MiB zlib
// segments inflated from memory), and QB8StoredMember at least 0.9x ReadLoop (read(2) over the same
// file range, from the page cache). Compare the bytes_per_second figures.
#include "NYXArchive.h"
#include "NYXQB8Archive.h"
#include "NYXStorages.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Builds a temporary archive holding the same generated bytes twice, once as zlib segments and
// once stored, and times reading each member through a stream. The first call to Archive writes
// the file and starts the storages; later benchmarks reuse it. Two baselines do the bare work: one
// inflates the packed segments kept in memory, the other reads the stored range with read(2),
// located by StoredStart. Throughput is counted in unpacked bytes throughout.
constexpr size_t MemberBytes = 200u << 20;
// MemberBytes must be a multiple of this, since the packing loop always compresses a full segment;
// here it makes 200 segments.
constexpr size_t SegmentBytes = 1u << 20;
// Both the member streams and the plain read loop ask for this much at a time, which keeps their
// call counts comparable.
constexpr size_t ReadBlock = 1u << 20;

// Appends the low bytes of v, least significant first: 0x1234 in 2 bytes becomes 34 12.
void Put(std::string &out, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// Lays out a 4-byte tag, an 8-byte length and the body. The length leaves out the 12 bytes before
// the body, so a 4-byte body gives a 16-byte chunk.
std::string Chunk(const char *tag, const std::string &body)
{
    std::string c(tag, 4);
    Put(c, body.size(), 8);
    return c + body;
}

// One archive with the member "z" (1 MiB zlib segments) and the member "s" (one stored segment),
// both of the same text-like bytes, written once per process.
class tArchiveFile
{
public:
    tArchiveFile()
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char dir[] = "/tmp/wyfr-bench-qb8-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        Dir = dir;
        static const char *const words[] = {"scene ", "image ", "sound ", "layer ", "the ", "voice ", "text ",
                                            "0123 ", "window\n", "fade ", "move ", "wait "};
        std::string data;
        // The last pass can overshoot by at most 8 bytes, a 7-character word and a letter, so 16
        // spare bytes avoid a reallocation before the resize.
        data.reserve(MemberBytes + 16);
        // A fixed seed makes the text, and so the compression ratio, the same in each run.
        std::uint32_t r = 12345;
        while (data.size() < MemberBytes)
        {
            r = r * 1103515245u + 12345u;
            data += words[(r >> 16) % 12];
            if ((r >> 8) % 7 == 0)
                data += static_cast<char>('A' + (r >> 20) % 26);
        }
        data.resize(MemberBytes);

        std::string file("QB8\x0d\x0a\x20\x0a\x1a\x8b\x67\x01", 11);
        // Holds the place of the index offset, at bytes 11 to 18, until the position is known.
        Put(file, 0, 8);
        std::string zsegm;
        for (size_t at = 0; at < MemberBytes; at += SegmentBytes)
        {
            // Starts as the worst-case size; compress overwrites it with the real one, to which
            // the buffer is then cut.
            uLongf packedLength = compressBound(SegmentBytes);
            std::string packed(packedLength, '\0');
            compress(reinterpret_cast<Bytef *>(packed.data()), &packedLength,
                     reinterpret_cast<const Bytef *>(data.data() + at), SegmentBytes);
            packed.resize(packedLength);
            Put(zsegm, 1, 4);
            // The start offset must be taken before the segment is appended to the file. Each
            // entry is 4 + 8 + 8 + 8 = 28 bytes.
            Put(zsegm, file.size(), 8);
            Put(zsegm, SegmentBytes, 8);
            Put(zsegm, packed.size(), 8);
            Segments.push_back(packed);
            file += packed;
        }
        StoredStart = file.size();
        file += data;
        std::string index;
        for (const char *name : {"z", "s"})
        {
            std::string info;
            Put(info, 0, 4);
            Put(info, MemberBytes, 8);
            Put(info, MemberBytes, 8);
            Put(info, 1, 2);
            Put(info, static_cast<unsigned char>(name[0]), 2);
            std::string segm;
            if (name[0] == 's')
            {
                Put(segm, 0, 4);
                Put(segm, StoredStart, 8);
                Put(segm, MemberBytes, 8);
                Put(segm, MemberBytes, 8);
            }
            std::string adlr;
            Put(adlr, 0, 4);
            index += Chunk("File", Chunk("info", info) + Chunk("segm", name[0] == 's' ? segm : zsegm) +
                                       Chunk("adlr", adlr));
        }
        // Taken before the next append, because the offset has to point at the zero byte that
        // precedes the index length.
        std::uint64_t indexAt = file.size();
        file += '\0';
        Put(file, index.size(), 8);
        file += index;
        for (int i = 0; i < 8; i++)
            file[11 + i] = static_cast<char>((indexAt >> (8 * i)) & 0xff);
        Path = Dir + "/bench.qb8";
        FILE *f = std::fopen(Path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
        // Comes after the file is closed, and lets ReadMember name the archive without its folder.
        NYXStartStoragesInFolder(ttstr(Dir.c_str()));
    }
    // The object is a function static, so the folder is removed at normal process exit.
    ~tArchiveFile() { std::filesystem::remove_all(Dir); }

    std::string Dir, Path;
    std::vector<std::string> Segments;
    std::uint64_t StoredStart = 0;
};

tArchiveFile &Archive()
{
    static tArchiveFile archive;
    return archive;
}

void ReadMember(benchmark::State &state, const char16_t *name)
{
    // Called for its effect: the archive gets built here, before the timed loop.
    Archive();
    std::vector<char> buffer(ReadBlock);
    for (auto _ : state)
    {
        // Opening the stream is part of the measured time, as open and lseek are in ReadLoop.
        std::unique_ptr<tVEXBinaryStream> s(NYXOpenStorageStream(name, NYX_BS_READ));
        size_t total = 0;
        while (vex_uint n = s->Read(buffer.data(), ReadBlock))
            total += n;
        // A stream that ends early would look fast, so a wrong total turns the result into an
        // error.
        if (total != MemberBytes)
            state.SkipWithError("short member");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MemberBytes));
}

void QB8ZlibMember(benchmark::State &state) { ReadMember(state, u"bench.qb8>z"); }
void QB8StoredMember(benchmark::State &state) { ReadMember(state, u"bench.qb8>s"); }

void ZlibUncompressInMemory(benchmark::State &state)
{
    tArchiveFile &a = Archive();
    std::vector<Bytef> out(SegmentBytes);
    for (auto _ : state)
        for (const std::string &segment : a.Segments)
        {
            // uncompress reads the buffer size from length and writes the produced size back, so
            // it is set anew for each segment.
            uLongf length = SegmentBytes;
            uncompress(out.data(), &length, reinterpret_cast<const Bytef *>(segment.data()), segment.size());
            benchmark::DoNotOptimize(out.data());
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MemberBytes));
}

void ReadLoop(benchmark::State &state)
{
    tArchiveFile &a = Archive();
    std::vector<char> buffer(ReadBlock);
    for (auto _ : state)
    {
        int fd = open(a.Path.c_str(), O_RDONLY | O_CLOEXEC);
        lseek(fd, static_cast<off_t>(a.StoredStart), SEEK_SET);
        size_t total = 0;
        while (total < MemberBytes)
        {
            // The cap keeps the last read from running past the member into the index behind it.
            ssize_t n = read(fd, buffer.data(), std::min(ReadBlock, MemberBytes - total));
            if (n <= 0)
                break;
            total += static_cast<size_t>(n);
        }
        close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MemberBytes));
}

} // namespace

// Each baseline is registered just ahead of the member benchmark it is compared with.
BENCHMARK(ZlibUncompressInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(QB8ZlibMember)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(QB8StoredMember)->Unit(benchmark::kMillisecond);
