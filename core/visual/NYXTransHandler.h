// Transition providers and what the system hands to them: the registry of providers by name, the
// option provider over a script's options object, the image provider that loads rule pictures, and the
// scan-line provider over a bitmap. The C tables themselves are in wyfr/plugin.h.
#pragma once

#include "VEXString.h"
#include "VEXTypes.h"
#include "VEXVariant.h"
#include "wyfr/plugin.h"

#include <cstddef>

class tNYXBaseBitmap;

// ---- tables --------------------------------------------------------------------------------------

// Raises NYXTransHandlerError "unsupported interface table" unless the object's table has the version
// and covers `size` bytes of slots.
void NYXCheckTransTableRecord(const void *table, size_t size);
template <typename T>
inline void NYXCheckTransTable(const T *object, size_t size)
{
    NYXCheckTransTableRecord(object ? object->Table : nullptr, size);
}

// Calls through the tables, for readability at the call sites.
namespace NYXTrans {
inline vex_int32 AddRef(iNYXScanLineProvider *p) { return p->Table->AddRef(p); }
inline vex_int32 Release(iNYXScanLineProvider *p) { return p->Table->Release(p); }
inline vex_int32 AddRef(iNYXSimpleOptionProvider *p) { return p->Table->AddRef(p); }
inline vex_int32 Release(iNYXSimpleOptionProvider *p) { return p->Table->Release(p); }
inline vex_int32 AddRef(iNYXDivisibleTransHandler *p) { return p->Table->AddRef(p); }
inline vex_int32 Release(iNYXDivisibleTransHandler *p) { return p->Table->Release(p); }
inline vex_int32 AddRef(iNYXTransHandlerProvider *p) { return p->Table->AddRef(p); }
inline vex_int32 Release(iNYXTransHandlerProvider *p) { return p->Table->Release(p); }
} // namespace NYXTrans

// The reference count of the transition objects: 1 at creation; the Release that finds 1 deletes.
template <typename T>
class tNYXTransRefCounted
{
public:
    vex_int32 AddRef() { return ++RefCount; }
    vex_int32 Release()
    {
        if (RefCount == 1) {
            delete static_cast<T *>(this);
            return 0;
        }
        return --RefCount;
    }

private:
    vex_int32 RefCount = 1;
};

// ---- scan-line provider over a bitmap ------------------------------------------------------------

// Answers from a bitmap that may be replaced at any time; deletes it at the end when it owns it.
class tNYXScanLineProviderForBaseBitmap : public iNYXScanLineProvider,
                                          public tNYXTransRefCounted<tNYXScanLineProviderForBaseBitmap>
{
    friend class tNYXTransRefCounted<tNYXScanLineProviderForBaseBitmap>;

public:
    tNYXScanLineProviderForBaseBitmap(tNYXBaseBitmap *bitmap, bool owning);
    tNYXScanLineProviderForBaseBitmap(const tNYXScanLineProviderForBaseBitmap &) = delete;
    tNYXScanLineProviderForBaseBitmap &operator=(const tNYXScanLineProviderForBaseBitmap &) = delete;

    // Points a non-owning provider at another bitmap.
    void Attach(tNYXBaseBitmap *bitmap) { Bitmap = bitmap; }
    tNYXBaseBitmap *GetBitmap() const { return Bitmap; }

    // The provider behind an interface pointer when it is one of these, else null.
    static tNYXScanLineProviderForBaseBitmap *From(iNYXScanLineProvider *p);

private:
    ~tNYXScanLineProviderForBaseBitmap();
    bool Owning;
    tNYXBaseBitmap *Bitmap;
};

// ---- option provider -----------------------------------------------------------------------------

// Reads the options of a transition from a script object (through its this-object when it has one).
class tNYXSimpleOptionProvider : public iNYXSimpleOptionProvider,
                                 public tNYXTransRefCounted<tNYXSimpleOptionProvider>
{
    friend class tNYXTransRefCounted<tNYXSimpleOptionProvider>;

public:
    // options may have a null object: every option is then missing.
    explicit tNYXSimpleOptionProvider(const tVEXVariantClosure &options);
    tNYXSimpleOptionProvider(const tNYXSimpleOptionProvider &) = delete;
    tNYXSimpleOptionProvider &operator=(const tNYXSimpleOptionProvider &) = delete;

    vex_int32 GetInteger(const vex_char *name, vex_int64 *value);
    vex_int32 GetString(const vex_char *name, const vex_char **value);
    vex_int32 GetValue(const vex_char *name, tVEXVariant *value);
    vex_int32 GetObject(iVEXDispatch2 **object);

private:
    ~tNYXSimpleOptionProvider();
    // The property's value; -1001 when it is missing or void.
    vex_int32 Read(const vex_char *name, tVEXVariant &value);
    tVEXVariantClosure Options;
    ttstr String;
};

// ---- image provider and registry -----------------------------------------------------------------

// The one image provider handed to providers.
iNYXSimpleImageProvider *NYXGetSimpleImageProvider();

// A picture loaded (through the graphic cache) into a new bitmap of 8 (grey) or 32 bits per pixel,
// owned by the returned provider (one reference); null for any other depth. Load errors pass through.
iNYXScanLineProvider *NYXSLPLoadImage(const ttstr &name, vex_int bpp, vex_uint32 colorkey, vex_uint wantw,
                                      vex_uint wanth);

// The registry. A provider is kept under the name it reports, with one reference; a name registered
// twice raises NYXTransAlreadyRegistered. Removing an unknown name does nothing.
void NYXAddTransHandlerProvider(iNYXTransHandlerProvider *provider);
void NYXRemoveTransHandlerProvider(iNYXTransHandlerProvider *provider);
// The provider of that name with one reference added; the first lookup registers the built-in providers
// whose names are still free. An unknown name raises NYXCannotFindTransHander.
iNYXTransHandlerProvider *NYXGetTransHandlerProvider(const ttstr &name);
// Releases every provider (the shutdown step); the next lookup registers the built-ins again.
void NYXClearTransHandlerProviders();

// The built-in providers "crossfade", "universal" and "scroll", each new with one reference (for the
// registry's first lookup).
iNYXTransHandlerProvider *NYXCreateCrossFadeTransProvider();
iNYXTransHandlerProvider *NYXCreateUniversalTransProvider();
iNYXTransHandlerProvider *NYXCreateScrollTransProvider();
