#include "NYXStoragesClass.h"

#include "NYXArchive.h"
#include "NYXMessages.h"
#include "NYXStorages.h"
#include "VEXCommandLineHost.h"
#include "VEXVariant.h"

namespace {

tVEXVariant Answer(const ttstr &text) { return tVEXVariant(text); }
tVEXVariant Answer(bool yes) { return tVEXVariant(static_cast<vex_int32>(yes ? 1 : 0)); } // 1 or 0, not a text

// The members that only answer: called as a statement they convert their argument and do nothing
// more, so no error of the work reaches the script.
template <auto Work>
vex_int32 ResultOnly(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    ttstr name(*params[0]);
    if (result)
        *result = Answer(Work(name));
    return VEX_STATUS_OK;
}

template <void (*Work)(const ttstr &)>
vex_int32 Action(tVEXVariant *, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    Work(ttstr(*params[0]));
    return VEX_STATUS_OK;
}

vex_int32 ClearArchiveCache(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXClearArchiveCache();
    return VEX_STATUS_OK;
}

vex_int32 CannotCreate(tVEXVariant *, vex_int, tVEXVariant **, iVEXDispatch2 *)
{
    NYXThrowExceptionMessage(NYXCannotCreateInstance);
}

ttstr LocalNameOf(const ttstr &name)
{
    ttstr local = NYXNormalizeStorageName(name);
    NYXGetLocalName(local);
    return local;
}

// Linux has no drive letters: no disc is ever found by its label.
ttstr NoDrive(const ttstr &) { return ttstr(); }

// The file dialog arrives with the developer tools; until then the parameters are read and checked
// as the dialog would, and the answer is that of a dialog that failed.
vex_int32 SelectFile(tVEXVariant *result, vex_int numparams, tVEXVariant **params, iVEXDispatch2 *)
{
    if (numparams < 1)
        return VEX_STATUS_BAD_PARAM_COUNT;
    iVEXDispatch2 *dict = params[0]->AsObjectNoAddRef();
    for (const vex_char *member : {u"name", u"initialDir"})
    {
        tVEXVariant value;
        if (dict && dict->GetMember(0, member, nullptr, &value, dict) >= 0)
        {
            ttstr name(value);
            if (!name.IsEmpty())
                LocalNameOf(name);
        }
    }
    if (result)
        *result = static_cast<vex_int32>(0);
    return VEX_STATUS_OK;
}

struct tStoragesMethod
{
    const vex_char *Name;
    tVEXNativeClassMethodCallback Process;
};

const tStoragesMethod Methods[] = {
    {u"addAutoPath", Action<NYXAddAutoPath>},
    {u"removeAutoPath", Action<NYXRemoveAutoPath>},
    {u"getFullPath", ResultOnly<NYXNormalizeStorageName>},
    {u"getPlacedPath", ResultOnly<NYXGetPlacedPath>},
    {u"isExistentStorage", ResultOnly<NYXIsExistentStorage>},
    {u"extractStorageExt", ResultOnly<NYXExtractStorageExt>},
    {u"extractStorageName", ResultOnly<NYXExtractStorageName>},
    {u"extractStoragePath", ResultOnly<NYXExtractStoragePath>},
    {u"chopStorageExt", ResultOnly<NYXChopStorageExt>},
    {u"clearArchiveCache", ClearArchiveCache},
};

const tStoragesMethod SystemMethods[] = {
    {u"searchCD", ResultOnly<NoDrive>},
    {u"getLocalName", ResultOnly<LocalNameOf>},
    {u"selectFile", SelectFile},
};

void Register(tVEXNativeClass *cls, const tStoragesMethod &m)
{
    VEXNativeClassRegisterNCM(cls, m.Name, VEXCreateNativeClassMethod(m.Process), u"Storages", VEX_NIT_METHOD,
                              VEX_FLAG_STATIC);
}

} // namespace

vex_int32 tVEXNC_Storages::ClassID = -1;

tVEXNC_Storages::tVEXNC_Storages() : tVEXNativeClass(ttstr(u"Storages"))
{
    VEXNativeClassSetUp(this, u"Storages", ClassID, CannotCreate);
    for (const tStoragesMethod &m : Methods)
        Register(this, m);
}

tVEXNativeClass *NYXCreateStoragesClassObject()
{
    tVEXNativeClass *cls = new tVEXNC_Storages();
    for (const tStoragesMethod &m : SystemMethods)
        Register(cls, m);
    return cls;
}

void NYXAddStoragesToCommandLineHost(tVEXCommandLineHost &host)
{
    tVEXNativeClass *storages = NYXCreateStoragesClassObject();
    host.SetGlobal(u"Storages", storages);
    storages->Release();
}
