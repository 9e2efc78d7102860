/*
 * Carries stream calls both ways between the engine's storage streams and the component model's
 * IStream. tNYXIStreamAdapter wraps a storage stream for outside callers, reports exceptions as
 * statuses and lives by its reference count. tNYXBinaryStreamAdapter wraps an outside IStream for
 * the engine and turns failing statuses into zero counts, an unmoved position or an exception. The
 * two factory functions at the end create these adapters.
 */
#include "NYXIStream.h"

#include "NYXHeap.h"
#include "NYXMessages.h"
#include "NYXStorages.h"

#include <cstring>
#include <memory>

const NYXGUID IID_IUnknown = NYX_IID_IUNKNOWN;
const NYXGUID IID_ISequentialStream = NYX_IID_ISEQUENTIALSTREAM;
const NYXGUID IID_IStream = NYX_IID_ISTREAM;

bool operator==(const NYXGUID &a, const NYXGUID &b)
{
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && std::memcmp(a.Data4, b.Data4, 8) == 0;
}

namespace {
// Nothing may cross into an outside component as an exception: every error is E_FAIL.
template <typename F>
HRESULT Guarded(F &&work)
{
    try
    {
        return work();
    }
    catch (...)
    {
        return E_FAIL;
    }
}
} // namespace

// Reached through the last Release. For a local file opened for writing, deleting the stream is
// what puts the new file in place, so an unreleased reference holds the save back.
tNYXIStreamAdapter::~tNYXIStreamAdapter() { delete Stream; }

HRESULT tNYXIStreamAdapter::QueryInterface(const NYXGUID &iid, void **out)
{
    return Guarded([&] {
        if (!out)
            return E_INVALIDARG;
        if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream)
        {
            *out = static_cast<IStream *>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    });
}

std::uint32_t tNYXIStreamAdapter::AddRef() { return ++RefCount; }

std::uint32_t tNYXIStreamAdapter::Release()
{
    // The count starts at 1 for the creator, so 1 here means the last reference. The 0 is returned
    // as a constant because RefCount no longer exists after the delete.
    if (RefCount == 1)
    {
        delete this;
        return 0;
    }
    return --RefCount;
}

HRESULT tNYXIStreamAdapter::Read(void *buffer, std::uint32_t count, std::uint32_t *done)
{
    return Guarded([&] {
        vex_uint n = Stream->Read(buffer, count);
        if (done)
            *done = n;
        // A short or empty transfer is still S_OK; the caller learns of it only through done,
        // which may be null.
        return S_OK;
    });
}

HRESULT tNYXIStreamAdapter::Write(const void *buffer, std::uint32_t count, std::uint32_t *done)
{
    return Guarded([&] {
        vex_uint n = Stream->Write(buffer, count);
        if (done)
            *done = n;
        return S_OK;
    });
}

HRESULT tNYXIStreamAdapter::Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition)
{
    return Guarded([&] {
        // Accepted origins go to the stream unchanged as its whence, so larger values are stopped
        // here; tNYXLocalFileStream, for one, would take an unknown whence as the start of the
        // file.
        if (origin > STREAM_SEEK_END)
            return E_FAIL;
        vex_uint64 at = Stream->Seek(move, static_cast<vex_int>(origin));
        if (newPosition)
            *newPosition = at;
        return S_OK;
    });
}

HRESULT tNYXIStreamAdapter::Stat(STATSTG *statstg, std::uint32_t flag)
{
    return Guarded([&] {
        if (!statstg)
            return E_INVALIDARG;
        // Zeroing leaves pwcsName null when the caller asked for no name.
        std::memset(statstg, 0, sizeof(*statstg));
        statstg->type = STGTY_STREAM;
        statstg->cbSize = Stream->GetSize();
        statstg->grfMode = 0x22;
        if (!(flag & STATFLAG_NONAME))
        {
            // The name is an empty string, just its terminator, in a block that passes to the
            // caller.
            auto *name = static_cast<char16_t *>(NYX_malloc(sizeof(char16_t)));
            if (!name)
                return E_OUTOFMEMORY;
            *name = 0;
            statstg->pwcsName = name;
        }
        return S_OK;
    });
}

// The stream must not be null. The added reference lets the caller release its own while the
// adapter lives.
tNYXBinaryStreamAdapter::tNYXBinaryStreamAdapter(IStream *stream) : Stream(stream) { Stream->AddRef(); }

tNYXBinaryStreamAdapter::~tNYXBinaryStreamAdapter() { Stream->Release(); }

vex_uint64 tNYXBinaryStreamAdapter::Seek(vex_int64 offset, vex_int whence)
{
    std::uint32_t origin = whence == 1 ? STREAM_SEEK_CUR : whence == 2 ? STREAM_SEEK_END : STREAM_SEEK_SET;
    std::uint64_t here = 0, there = 0;
    // The position is noted before the move, so that a failed seek can be undone.
    bool known = Stream->Seek(0, STREAM_SEEK_CUR, &here) >= 0;
    if (Stream->Seek(offset, origin, &there) >= 0)
        return there;
    if (!known)
        NYXThrowExceptionMessage(NYXSeekError);
    // A failed seek returns the old position, as tNYXLocalFileStream::Seek does; callers recognise
    // the failure by the unmoved position.
    Stream->Seek(static_cast<std::int64_t>(here), STREAM_SEEK_SET, &there);
    return here;
}

vex_uint tNYXBinaryStreamAdapter::Read(void *buffer, vex_uint size)
{
    std::uint32_t done = 0;
    // Negative statuses are failures, and any count reported with one is dropped.
    return Stream->Read(buffer, size, &done) >= 0 ? done : 0;
}

vex_uint tNYXBinaryStreamAdapter::Write(const void *buffer, vex_uint size)
{
    std::uint32_t done = 0;
    return Stream->Write(buffer, size, &done) >= 0 ? done : 0;
}

void tNYXBinaryStreamAdapter::SetEndOfStorage()
{
    std::uint64_t here = 0;
    // Needs a stream that implements SetSize: over a tNYXIStreamAdapter, which answers E_NOTIMPL,
    // this raises the error.
    if (Stream->Seek(0, STREAM_SEEK_CUR, &here) < 0 || Stream->SetSize(here) < 0)
        NYXThrowExceptionMessage(NYXTruncateError);
}

vex_uint64 tNYXBinaryStreamAdapter::GetSize()
{
    STATSTG stat;
    // Asking for no name spares the stream an allocation that would have to be freed here.
    if (Stream->Stat(&stat, STATFLAG_NONAME) >= 0)
        return stat.cbSize;
    return GetSizeBySeeking();
}

IStream *NYXCreateIStream(const ttstr &name, vex_uint32 flags)
{
    // The unique_ptr keeps the stream from leaking if creating the adapter throws; it lets go only
    // once the adapter owns the stream.
    std::unique_ptr<tVEXBinaryStream> stream(NYXOpenStorageStream(name, flags));
    IStream *adapter = new tNYXIStreamAdapter(stream.get());
    stream.release();
    return adapter;
}

// The caller keeps its own reference to stream and has to delete the adapter, which drops only the
// one it added.
tVEXBinaryStream *NYXCreateBinaryStreamAdapter(IStream *stream) { return new tNYXBinaryStreamAdapter(stream); }
