// Stream adapters for outside components that read through the stream interface of the component
// object model: IStream (our own abstract class, same operations in the same slots, same status
// values and interface identifiers) over a storage stream, and a storage stream over an IStream.
#pragma once

#include "VEXStreamHooks.h"
#include "VEXString.h"
#include "wyfr/plugin.h"

#include <cstddef>
#include <cstdint>

// The statuses, identifiers, STATSTG and the slots of IStream are the plug-in header's.
bool operator==(const NYXGUID &a, const NYXGUID &b);
extern const NYXGUID IID_IUnknown;
extern const NYXGUID IID_ISequentialStream;
extern const NYXGUID IID_IStream;
static_assert(sizeof(STATSTG) == 80 && offsetof(STATSTG, cbSize) == 16 && offsetof(STATSTG, clsid) == 56);

// The 14 operations in their slots; no destructor slot (Release destroys).
class IStream
{
public:
    virtual HRESULT QueryInterface(const NYXGUID &iid, void **out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *done) = 0;
    virtual HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *done) = 0;
    virtual HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream *target, std::uint64_t count, std::uint64_t *read, std::uint64_t *written) = 0;
    virtual HRESULT Commit(std::uint32_t flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
    virtual HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t count, std::uint32_t type) = 0;
    virtual HRESULT Stat(STATSTG *statstg, std::uint32_t flag) = 0;
    virtual HRESULT Clone(IStream **out) = 0;

protected:
    ~IStream() = default;
};

// An IStream over a storage stream, which it owns.
class tNYXIStreamAdapter final : public IStream
{
public:
    explicit tNYXIStreamAdapter(tVEXBinaryStream *stream) : Stream(stream) {}
    HRESULT QueryInterface(const NYXGUID &iid, void **out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    HRESULT Read(void *buffer, std::uint32_t count, std::uint32_t *done) override;
    HRESULT Write(const void *buffer, std::uint32_t count, std::uint32_t *done) override;
    HRESULT Seek(std::int64_t move, std::uint32_t origin, std::uint64_t *newPosition) override;
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT Commit(std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, std::uint32_t) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG *statstg, std::uint32_t flag) override;
    HRESULT Clone(IStream **) override { return E_NOTIMPL; }

private:
    ~tNYXIStreamAdapter();
    tVEXBinaryStream *Stream;
    std::uint32_t RefCount = 1;
};

// A storage stream over a caller's IStream (the adapter holds its own reference).
class tNYXBinaryStreamAdapter final : public tVEXBinaryStream
{
public:
    explicit tNYXBinaryStreamAdapter(IStream *stream);
    ~tNYXBinaryStreamAdapter() override;
    vex_uint64 Seek(vex_int64 offset, vex_int whence) override;
    vex_uint Read(void *buffer, vex_uint size) override;
    vex_uint Write(const void *buffer, vex_uint size) override;
    void SetEndOfStorage() override;
    vex_uint64 GetSize() override;

private:
    IStream *Stream;
};

// Opens a storage (NYXOpenStorageStream's flags) as an IStream with one reference for the caller.
IStream *NYXCreateIStream(const ttstr &name, vex_uint32 flags);
tVEXBinaryStream *NYXCreateBinaryStreamAdapter(IStream *stream);
