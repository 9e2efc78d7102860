// Dictionary: the script class of string-keyed maps. An instance is a plain object whose members are
// the entries (reading an absent entry gives void); the class's methods are static members of the
// class object, applied to a dictionary with incontextof.
#pragma once

#include "VEXNative.h"
#include "VEXStructSave.h"

class tVEXDictionaryNI : public tVEXNativeInstance, public tVEXSaveStructuredDataCallback
{
public:
    tVEXDictionaryNI();
    ~tVEXDictionaryNI() override;

    // At most one argument (the size hint, already used); records the object as the owner.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *object) override;
    void Invalidate() override;
    // Deletes the instance, unless it is a part of its dictionary object, which ends it itself.
    void Destroy() override;

    // The dictionary's object; null once it was invalidated.
    tVEXCustomObject *GetOwner() const { return Owner; }

    // Copies the members of source (or the key/value pairs of an array) onto the owner.
    void Assign(iVEXDispatch2 *source, bool clear = true);
    // Replaces the owner's members by a deep copy of the dictionary source.
    void AssignStructure(iVEXDispatch2 *source, tVEXStructObjectStack &stack);
    void Clear();

    void SaveStructuredText(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream, const ttstr &indent) override;
    void SaveStructuredBinary(tVEXStructObjectStack &stack, tVEXBinaryStream &stream) override;

    // Enumeration callbacks, each living on the stack of the operation that uses it.
    class tSaveMemberCountCallback;
    class tAssignCallback;
    class tAssignStructCallback;
    class tSaveStructCallback;
    class tSaveStructBinayCallback;

private:
    friend class tVEXDictionaryObject;
    struct tPartOfObject
    {
    };
    explicit tVEXDictionaryNI(tPartOfObject) : PartOfObject(true) {}

    tVEXCustomObject *Owner = nullptr;
    bool PartOfObject = false;
};

// The object of a dictionary: absent entries read as void and are created void by operators.
class tVEXDictionaryObject : public tVEXCustomObject
{
public:
    explicit tVEXDictionaryObject(vex_int hashbits = 3);
    ~tVEXDictionaryObject() override;

    vex_int32 GetMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                        iVEXDispatch2 *objthis) override;
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    vex_int32 OperateMember(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, tVEXVariant *result,
                            const tVEXVariant *operand, iVEXDispatch2 *objthis) override;

    // The native instance that the Dictionary class registers in the objects it makes: a part of the
    // object, so that a dictionary's life allocates no instance of its own.
    tVEXDictionaryNI *OwnInstance() { return &Own; }

private:
    tVEXDictionaryNI Own{tVEXDictionaryNI::tPartOfObject{}};
};

class tVEXDictionaryClass final : public tVEXNativeClass
{
public:
    tVEXDictionaryClass();
    ~tVEXDictionaryClass() override;

    // An integer size hint of 8 or more as the first argument sizes the new dictionary's table.
    vex_int32 CreateInstance(vex_uint32 flag, const vex_char *name, vex_uint32 *hint, iVEXDispatch2 **result,
                             vex_int numparams, tVEXVariant **params, iVEXDispatch2 *objthis) override;
    tVEXNativeInstance *CreateNativeInstance() override;
    iVEXDispatch2 *CreateBaseObject() override;

protected:
    // A dictionary object this class made takes its own native instance, and the built-in
    // constructor (while it is the class's constructor) is applied to it directly.
    vex_int32 PrepareNewInstance(iVEXDispatch2 *obj) override;
    vex_int32 ConstructNewInstance(iVEXDispatch2 *obj, vex_int numparams, tVEXVariant **params) override;
};

// The number of members of obj that are not hidden.
vex_int VEXCountVisibleMembers(iVEXDispatch2 *obj);

// A new empty dictionary (one reference for the caller); classout, when given, receives the class
// object used to make it, with a reference.
iVEXDispatch2 *VEXCreateDictionaryObject(iVEXDispatch2 **classout = nullptr);
vex_int32 VEXGetDictionaryClassID();
