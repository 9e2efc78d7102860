// The IStream adapters: over an archive member, over streams that raise, and the way back.
#include "NYXHeap.h"
#include "NYXIStream.h"
#include "NYXMemoryStream.h"
#include "NYXMessages.h"
#include "QB8TestSupport.h"

using namespace qb8test;

namespace {

// Tests the adapters between the engine's binary streams and IStream in both directions. An
// IStream is first laid over a ten-byte archive member stored in two segments, then over a stream
// that raises on each call, whose exceptions must come out as result codes. The last test goes the
// other way and reads through a binary stream laid over an IStream. An IStream adapter owns the
// stream it is given and destroys it with its last reference, while the binary stream adapter
// holds one reference to its IStream and gives it back when destroyed.
TEST_F(QB8Fixture, AnIStreamOverAnArchiveMember)
{
    Build("data.qb8", R"("members": [{"name": "m.bin", "text": "0123456789", "segments": [[4, "zlib"], [6, "raw"]]}])");
    IStream *s = NYXCreateIStream(W("data.qb8>m.bin"), NYX_BS_READ);
    STATSTG stat;
    ASSERT_EQ(s->Stat(&stat, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(stat.cbSize, 10u);
    EXPECT_EQ(stat.type, 2u);
    EXPECT_EQ(stat.grfMode, 0x22u);
    // The default flag yields an allocated name even though it is empty, and the caller must free
    // it with NYX_free. With STATFLAG_NONAME there is nothing to free.
    ASSERT_NE(stat.pwcsName, nullptr);
    EXPECT_EQ(stat.pwcsName[0], 0);
    NYX_free(stat.pwcsName);
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(s->Stat(nullptr, 0), E_INVALIDARG);

    std::uint64_t at = 99;
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at, 10u);
    EXPECT_EQ(s->Seek(-7, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at, 3u);
    // 3 is none of the origins set, current and end (0 to 2). The failed call leaves the position
    // at 3, as the zero move after it shows.
    EXPECT_EQ(s->Seek(0, 3, &at), E_FAIL);
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at, 3u);
    char buffer[32] = {};
    std::uint32_t done = 0;
    // From position 3 only 7 of the 32 bytes asked for exist. A short read is still S_OK, so
    // callers must go by the count.
    EXPECT_EQ(s->Read(buffer, sizeof(buffer), &done), S_OK); // past the end: fewer bytes
    EXPECT_EQ(std::string(buffer, done), "3456789");
    // Writing to a member opened for reading also reports S_OK; only the count of 0 tells that
    // nothing was stored.
    EXPECT_EQ(s->Write("x", 1, &done), S_OK);
    EXPECT_EQ(done, 0u);

    IStream *clone = nullptr;
    std::uint64_t n = 0;
    EXPECT_EQ(s->SetSize(0), E_NOTIMPL);
    EXPECT_EQ(s->CopyTo(s, 1, &n, &n), E_NOTIMPL);
    EXPECT_EQ(s->Commit(0), E_NOTIMPL);
    EXPECT_EQ(s->Revert(), E_NOTIMPL);
    EXPECT_EQ(s->LockRegion(0, 1, 0), E_NOTIMPL);
    EXPECT_EQ(s->UnlockRegion(0, 1, 0), E_NOTIMPL);
    EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);

    void *same = nullptr;
    // A successful query adds a reference, which is why two releases follow at the end and the
    // first one returns 1.
    EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, &same), S_OK);
    EXPECT_EQ(same, static_cast<void *>(s));
    const NYXGUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Starts non-null, so the check below proves that a refused query clears the pointer.
    void *none = &same;
    EXPECT_EQ(s->QueryInterface(other, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(s->QueryInterface(IID_IStream, nullptr), E_INVALIDARG);
    EXPECT_EQ(s->Release(), 1u);
    EXPECT_EQ(s->Release(), 0u); // destroyed with its member stream
}

// A stream every operation of which raises.
class tRaisingStream : public tVEXBinaryStream
{
public:
    vex_uint64 Seek(vex_int64, vex_int) override { NYXThrowExceptionMessage(NYXSeekError); }
    vex_uint Read(void *, vex_uint) override { NYXThrowExceptionMessage(NYXReadError); }
    // Throws a standard exception and not an engine one, so the adapter has to catch both kinds.
    vex_uint Write(const void *, vex_uint) override { throw std::bad_alloc(); }
    vex_uint64 GetSize() override { NYXThrowExceptionMessage(NYXReadError); }
};

TEST(IStreamAdapter, ErrorsOfTheStreamBecomeEFail)
{
    IStream *s = new tNYXIStreamAdapter(new tRaisingStream());
    STATSTG stat;
    char buffer[4];
    std::uint32_t done = 0;
    std::uint64_t at = 0;
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, &at), E_FAIL);
    // Fails even without a name, because Stat also reports the size and GetSize raises.
    EXPECT_EQ(s->Stat(&stat, STATFLAG_NONAME), E_FAIL);
    EXPECT_EQ(s->Read(buffer, 4, &done), E_FAIL);
    EXPECT_EQ(s->Write(buffer, 4, &done), E_FAIL);
    s->Release();
}

// An IStream whose Stat fails: the size is found by seeking.
class tNoStat final : public IStream
{
public:
    explicit tNoStat(IStream *inner) : Inner(inner) {}
    HRESULT QueryInterface(const NYXGUID &iid, void **out) override { return Inner->QueryInterface(iid, out); }
    // Counts without ever deleting, since the object lives on the test's stack; the test reads
    // Refs to see what the adapter holds.
    std::uint32_t AddRef() override { return ++Refs; }
    std::uint32_t Release() override { return --Refs; }
    HRESULT Read(void *b, std::uint32_t c, std::uint32_t *d) override { return Inner->Read(b, c, d); }
    HRESULT Write(const void *b, std::uint32_t c, std::uint32_t *d) override { return Inner->Write(b, c, d); }
    HRESULT Seek(std::int64_t m, std::uint32_t o, std::uint64_t *p) override
    {
        return FailSeeks ? E_FAIL : Inner->Seek(m, o, p);
    }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG *, std::uint32_t) override { return E_FAIL; }
    HRESULT Clone(IStream **) override { return E_NOTIMPL; }
    IStream *Inner;
    std::uint32_t Refs = 1;
    // Switched on only late in the test, because finding the size needs working seeks.
    bool FailSeeks = false;
};

TEST(IStreamAdapter, ABinaryStreamOverAnIStream)
{
    auto *memory = new tNYXMemoryStream();
    memory->Write("abcdefgh", 8);
    // Writing left the position at 8, so it is moved back to the start.
    memory->Seek(0, 0);
    IStream *inner = new tNYXIStreamAdapter(memory);
    tNoStat outer(inner);
    {
        std::unique_ptr<tVEXBinaryStream> s(NYXCreateBinaryStreamAdapter(&outer));
        EXPECT_EQ(outer.Refs, 2u);
        EXPECT_EQ(s->GetSize(), 8u);
        EXPECT_EQ(s->Seek(3, 0), 3u);
        char buffer[8];
        // Eight bytes are asked for at position 3 of 8, so five come back.
        EXPECT_EQ(s->Read(buffer, 8), 5u);
        EXPECT_EQ(std::string(buffer, 5), "defgh");
        // The IStream's SetSize is not implemented, and the adapter raises the truncate error for
        // it.
        EXPECT_EQ(ErrorOf([&] { s->SetEndOfStorage(); }), std::u16string(NYXTruncateError.GetMessage()));
        outer.FailSeeks = true;
        EXPECT_EQ(ErrorOf([&] { s->Seek(0, 0); }), std::u16string(NYXSeekError.GetMessage()));
    }
    // Leaving the block destroyed the adapter, which returned its reference; only the initial one
    // is left.
    EXPECT_EQ(outer.Refs, 1u);
    inner->Release();
}

} // namespace
