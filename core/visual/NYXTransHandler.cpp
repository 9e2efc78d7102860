// Transition provider registry and the option, image and scan-line providers handed to providers.
#include "NYXTransHandler.h"

#include "NYXAtExit.h"
#include "NYXMessages.h"
#include "VEXError.h"
#include "VEXHash.h"
#include "VEXInterface.h"
#include "NYXBaseBitmap.h"
#include "NYXGraphicsLoader.h"
#include "NYXTempBitmaps.h"

// ---- tables --------------------------------------------------------------------------------------

namespace {
// The first two words of every table.
struct tTableHead {
    // A table states its own size in bytes; the tables built below fill this with their sizeof.
    uint32_t SizeOfSelf;
    uint32_t Version;
};
} // namespace

// The version has to match exactly, while the size is a lower bound: if 64 bytes are required, a
// table of 72 passes and one of 56 raises. A null table raises too, which is how
// NYXCheckTransTable reports a null object.
void NYXCheckTransTableRecord(const void *table, size_t size)
{
    const auto *head = static_cast<const tTableHead *>(table);
    if (!head || head->Version != NYX_TRANS_INTERFACE_VERSION || head->SizeOfSelf < size)
        NYXThrowExceptionMessage(NYXTransHandlerError, u"unsupported interface table");
}

// ---- scan-line provider over a bitmap ------------------------------------------------------------

namespace {
// The cast holds only for objects that carry ScanLineTable. The slots below are reached through
// that table, and From compares the table before it casts.
tNYXScanLineProviderForBaseBitmap *SLP(iNYXScanLineProvider *p)
{
    return static_cast<tNYXScanLineProviderForBaseBitmap *>(p);
}

// A null out pointer counts as success, so a caller may leave out a result it does not want. Both
// arguments must deduce the same T, hence the int32_t casts at the callers.
template <typename T>
int32_t Put(T *out, T value)
{
    if (out) *out = value;
    return VEX_STATUS_OK;
}

// The entries fill the slots by position, so their order must follow the declaration of
// tNYXScanLineProviderTable. The slots ask GetBitmap anew on each call, so a bitmap set through
// Attach counts from the next call on; while there is none, they fail.
const tNYXScanLineProviderTable ScanLineTable = {
    sizeof(tNYXScanLineProviderTable),
    NYX_TRANS_INTERFACE_VERSION,
    [](iNYXScanLineProvider *self) -> int32_t { return SLP(self)->AddRef() > 0 ? 0 : -1; },
    [](iNYXScanLineProvider *self) -> int32_t {
        SLP(self)->Release();
        return 0;
    },
    [](iNYXScanLineProvider *self, int32_t *w) -> int32_t {
        auto *b = SLP(self)->GetBitmap();
        return b ? Put(w, static_cast<int32_t>(b->GetWidth())) : VEX_STATUS_FAIL;
    },
    [](iNYXScanLineProvider *self, int32_t *h) -> int32_t {
        auto *b = SLP(self)->GetBitmap();
        return b ? Put(h, static_cast<int32_t>(b->GetHeight())) : VEX_STATUS_FAIL;
    },
    [](iNYXScanLineProvider *self, int32_t *bpp) -> int32_t {
        auto *b = SLP(self)->GetBitmap();
        return b ? Put(bpp, static_cast<int32_t>(b->GetBPP())) : VEX_STATUS_FAIL;
    },
    [](iNYXScanLineProvider *self, int32_t *pitch) -> int32_t {
        auto *b = SLP(self)->GetBitmap();
        return b ? Put(pitch, b->GetPitchBytes()) : VEX_STATUS_FAIL;
    },
    [](iNYXScanLineProvider *self, int32_t row, const void **line) -> int32_t {
        auto *b = SLP(self)->GetBitmap();
        // Rows run from 0 to height - 1: a bitmap of 600 rows answers for 0 to 599 and fails for
        // 600.
        if (!b || row < 0 || static_cast<vex_uint>(row) >= b->GetHeight()) return VEX_STATUS_FAIL;
        return Put(line, b->GetScanLine(row));
    },
    [](iNYXScanLineProvider *self, int32_t row, void **line) -> int32_t {
        auto *b = SLP(self)->GetBitmap();
        if (!b || row < 0 || static_cast<vex_uint>(row) >= b->GetHeight()) return VEX_STATUS_FAIL;
        // An exception from the bitmap becomes a failing status here, because callers of the table
        // work with status codes.
        try {
            return Put(line, b->GetScanLineForWrite(row));
        } catch (...) {
            return VEX_STATUS_FAIL;
        }
    },
};
} // namespace

// A non-owning provider keeps a bare pointer, so its bitmap must outlive it or be replaced through
// Attach before it goes.
tNYXScanLineProviderForBaseBitmap::tNYXScanLineProviderForBaseBitmap(tNYXBaseBitmap *bitmap, bool owning)
    : iNYXScanLineProvider{&ScanLineTable}, Owning(owning), Bitmap(bitmap)
{
}

tNYXScanLineProviderForBaseBitmap::~tNYXScanLineProviderForBaseBitmap()
{
    if (Owning) delete Bitmap;
}

tNYXScanLineProviderForBaseBitmap *tNYXScanLineProviderForBaseBitmap::From(iNYXScanLineProvider *p)
{
    // The address of ScanLineTable serves as the type mark: the constructor above stores it, and
    // the table is private to this file, so a match proves the class without RTTI.
    return p && p->Table == &ScanLineTable ? SLP(p) : nullptr;
}

// ---- option provider -----------------------------------------------------------------------------

namespace {
tNYXSimpleOptionProvider *SOP(iNYXSimpleOptionProvider *p) { return static_cast<tNYXSimpleOptionProvider *>(p); }

// Filled by position like ScanLineTable. One slot has no implementation and answers
// VEX_STATUS_NOT_IMPLEMENTED; the others forward to the methods below.
const tNYXSimpleOptionProviderTable OptionTable = {
    sizeof(tNYXSimpleOptionProviderTable),
    NYX_TRANS_INTERFACE_VERSION,
    [](iNYXSimpleOptionProvider *self) -> int32_t { return SOP(self)->AddRef() > 0 ? 0 : -1; },
    [](iNYXSimpleOptionProvider *self) -> int32_t {
        SOP(self)->Release();
        return 0;
    },
    [](iNYXSimpleOptionProvider *self, const char16_t *name, int64_t *value) -> int32_t {
        return SOP(self)->GetInteger(name, value);
    },
    [](iNYXSimpleOptionProvider *self, const char16_t *name, const char16_t **value) -> int32_t {
        return SOP(self)->GetString(name, value);
    },
    [](iNYXSimpleOptionProvider *self, const char16_t *name, tVEXVariant *value) -> int32_t {
        return SOP(self)->GetValue(name, value);
    },
    [](iNYXSimpleOptionProvider *) -> int32_t { return VEX_STATUS_NOT_IMPLEMENTED; },
    [](iNYXSimpleOptionProvider *self, iVEXDispatch2 **object) -> int32_t { return SOP(self)->GetObject(object); },
};
} // namespace

tNYXSimpleOptionProvider::tNYXSimpleOptionProvider(const tVEXVariantClosure &options)
    : iNYXSimpleOptionProvider{&OptionTable}, Options(options)
{
    // The closure is a copy, so the provider takes its own reference here and gives it back in the
    // destructor.
    Options.AddRef();
}

tNYXSimpleOptionProvider::~tNYXSimpleOptionProvider() { Options.Release(); }

vex_int32 tNYXSimpleOptionProvider::Read(const vex_char *name, tVEXVariant &value)
{
    // A missing object or name gets the same answer as a missing property, so callers need just
    // one fallback.
    if (!Options.Object || !name) return VEX_STATUS_MEMBER_NOT_FOUND;
    try {
        vex_int32 status = Options.Object->GetMember(0, name, nullptr, &value,
                                                     Options.ObjThis ? Options.ObjThis : Options.Object);
        if (VEXStatusFailed(status)) return status;
    } catch (...) {
        return VEX_STATUS_FAIL;
    }
    // Success is narrowed to VEX_STATUS_OK, which lets GetInteger and GetString treat every other
    // status as failure. A void value counts as missing, so an option "time" that is present but
    // void still raises NYXSpecifyOption in TimeOption.
    return value.Type() == VEX_TYPE_VOID ? VEX_STATUS_MEMBER_NOT_FOUND : VEX_STATUS_OK;
}

vex_int32 tNYXSimpleOptionProvider::GetInteger(const vex_char *name, vex_int64 *value)
{
    tVEXVariant v;
    vex_int32 status = Read(name, v);
    if (status != VEX_STATUS_OK) return status;
    try {
        // The conversion may throw; *value then keeps what the caller had put there.
        if (value) *value = v.AsInteger();
    } catch (...) {
        return VEX_STATUS_FAIL;
    }
    return VEX_STATUS_OK;
}

vex_int32 tNYXSimpleOptionProvider::GetString(const vex_char *name, const vex_char **value)
{
    tVEXVariant v;
    vex_int32 status = Read(name, v);
    if (status != VEX_STATUS_OK) return status;
    try {
        v.ToString();
        const vex_char *text = v.GetString();
        // The text is copied into the member because v ends with this call. The pointer handed out
        // therefore lasts until the next GetString on this provider or until the provider is
        // deleted, and a caller that needs it longer must copy it.
        String = text ? ttstr(text) : ttstr();
    } catch (...) {
        return VEX_STATUS_FAIL;
    }
    if (value) *value = String.c_str();
    return VEX_STATUS_OK;
}

vex_int32 tNYXSimpleOptionProvider::GetValue(const vex_char *name, tVEXVariant *value)
{
    if (!value) return VEX_STATUS_FAIL;
    if (!Options.Object || !name) return VEX_STATUS_MEMBER_NOT_FOUND;
    try {
        // Unlike Read, this hands on the status of GetMember as it is, and a void value is not
        // turned into a missing one.
        return Options.Object->GetMember(0, name, nullptr, value, Options.ObjThis ? Options.ObjThis : Options.Object);
    } catch (...) {
        return VEX_STATUS_FAIL;
    }
}

// With no object the result is null and the status still VEX_STATUS_OK, so callers must test the
// pointer. A non-null result carries a reference that the caller releases.
vex_int32 tNYXSimpleOptionProvider::GetObject(iVEXDispatch2 **object)
{
    iVEXDispatch2 *o = Options.ObjThis ? Options.ObjThis : Options.Object;
    if (object) {
        if (o) o->AddRef();
        *object = o;
    }
    return VEX_STATUS_OK;
}

// ---- image provider ------------------------------------------------------------------------------

iNYXScanLineProvider *NYXSLPLoadImage(const ttstr &name, vex_int bpp, vex_uint32 colorkey, vex_uint wantw,
                                      vex_uint wanth)
{
    if (bpp != 8 && bpp != 32) return nullptr;
    auto *bitmap = new tNYXBaseBitmap(NYXGetSharedEmptyBitmap());
    try {
        NYXLoadGraphic(bitmap, name, colorkey, wantw, wanth, bpp == 8 ? ilmGray : ilmColor);
    } catch (...) {
        // No provider owns the bitmap yet, so it has to be deleted here before the error goes on.
        delete bitmap;
        throw;
    }
    return new tNYXScanLineProviderForBaseBitmap(bitmap, true);
}

namespace {
const tNYXSimpleImageProviderTable ImageTable = {
    sizeof(tNYXSimpleImageProviderTable),
    NYX_TRANS_INTERFACE_VERSION,
    [](iNYXSimpleImageProvider *, const char16_t *name, int32_t bpp, uint32_t colorkey, uint32_t wantw,
       uint32_t wanth, iNYXScanLineProvider **picture) -> int32_t {
        // This test must come first: NYXSLPLoadImage answers other depths with null, which would
        // otherwise be reported as success or passed to Release.
        if (bpp != 8 && bpp != 32) return VEX_STATUS_FAIL;
        iNYXScanLineProvider *p;
        try {
            p = NYXSLPLoadImage(ttstr(name ? name : u""), bpp, colorkey, wantw, wanth);
        } catch (...) {
            return VEX_STATUS_FAIL;
        }
        // The picture comes with one reference. It passes to the caller, or is dropped here when
        // the caller gave no place for it.
        if (picture)
            *picture = p;
        else
            NYXTrans::Release(p);
        return VEX_STATUS_OK;
    },
};
// A single static object whose table has no reference-counting slots, so nobody releases it.
iNYXSimpleImageProvider ImageProvider = {&ImageTable};
} // namespace

iNYXSimpleImageProvider *NYXGetSimpleImageProvider() { return &ImageProvider; }

// ---- registry ------------------------------------------------------------------------------------

namespace {
// The table holds bare pointers; the code below adds a reference for each entry and releases it
// when the entry goes.
tVEXHashTable<ttstr, iNYXTransHandlerProvider *> Providers; // 64 buckets
bool BuiltInsPending = true;
bool AtExitAdded = false;

void AddAtExitOnce()
{
    // The flag stays set when the registry is cleared, so refilling it later does not add a second
    // exit handler.
    if (AtExitAdded) return;
    AtExitAdded = true;
    NYXAddAtExitHandler(100, NYXClearTransHandlerProviders);
}

ttstr ProviderName(iNYXTransHandlerProvider *provider)
{
    // The table is checked before its GetName slot is called, since the provider may come from
    // outside the engine.
    NYXCheckTransTable(provider, sizeof(tNYXTransHandlerProviderTable));
    const char16_t *name = nullptr;
    if (VEXStatusFailed(provider->Table->GetName(provider, &name)) || !name)
        NYXThrowExceptionMessage(NYXTransHandlerError, u"tNYXTransHandlerProvider::GetName failed");
    return ttstr(name);
}

void RegisterBuiltIns()
{
    BuiltInsPending = false;
    iNYXTransHandlerProvider *(*makers[])() = {NYXCreateCrossFadeTransProvider, NYXCreateUniversalTransProvider,
                                                NYXCreateScrollTransProvider};
    for (auto make : makers) {
        // The new provider has a count of 1. When its name is free, AddRef makes it 2 and the
        // Release below leaves 1 for the registry; when the name is taken, that Release deletes
        // it.
        iNYXTransHandlerProvider *p = make();
        ttstr name = ProviderName(p);
        if (!Providers.Find(name)) {
            Providers.Add(name, p);
            NYXTrans::AddRef(p);
        }
        NYXTrans::Release(p);
    }
}
} // namespace

void NYXAddTransHandlerProvider(iNYXTransHandlerProvider *provider)
{
    ttstr name = ProviderName(provider);
    // The check comes before AddRef, so a refused provider keeps its count. The built-ins are not
    // registered here: a provider named "crossfade" added before the first lookup takes the place
    // of the built-in, but raises once the built-in is in.
    if (Providers.Find(name)) NYXThrowExceptionMessage(NYXTransAlreadyRegistered, name);
    AddAtExitOnce();
    Providers.Add(name, provider);
    NYXTrans::AddRef(provider);
}

void NYXRemoveTransHandlerProvider(iNYXTransHandlerProvider *provider)
{
    ttstr name = ProviderName(provider);
    auto *e = Providers.Find(name);
    if (!e) return;
    // The entry found by name is the one released, even if it holds a different object from the
    // argument. Its pointer is read before Delete ends the entry.
    iNYXTransHandlerProvider *held = e->GetValue();
    Providers.Delete(name);
    NYXTrans::Release(held);
}

iNYXTransHandlerProvider *NYXGetTransHandlerProvider(const ttstr &name)
{
    if (BuiltInsPending) {
        AddAtExitOnce();
        RegisterBuiltIns();
    }
    auto *e = Providers.Find(name);
    if (!e) NYXThrowExceptionMessage(NYXCannotFindTransHander, name);
    iNYXTransHandlerProvider *p = e->GetValue();
    // This reference is the caller's, so the provider stays alive even if it is removed from the
    // registry while in use.
    NYXTrans::AddRef(p);
    return p;
}

void NYXClearTransHandlerProviders()
{
    while (auto *e = Providers.GetNewest()) {
        // Pointer and name are copied out before Delete ends the entry, and the provider is
        // released last, so the table does not hold a pointer to a deleted one.
        iNYXTransHandlerProvider *p = e->GetValue();
        ttstr name = e->GetKey();
        Providers.Delete(name);
        NYXTrans::Release(p);
    }
    BuiltInsPending = true;
}
