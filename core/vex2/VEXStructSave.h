// Structured data of Dictionary and Array: saving a tree of containers as script text or in the
// binary "QDSA100" form (saveStruct), and the deep copy of such a tree (assignStruct).
//
// Both walk the tree with a stack of the containers being visited: a container met again on its
// own path is a cycle and is cut (null in the copy, a marker in the saved data), and the walk refuses
// to nest deeper than VEX_STRUCT_MAX_DEPTH, or than the native stack left allows, so that deep data
// cannot overflow that stack.
#pragma once

#include "VEXBinarySerializer.h"
#include "VEXInterface.h"
#include "VEXStreamHooks.h"
#include "VEXString.h"
#include "VEXVariant.h"

#include <vector>

// The deepest nesting of containers that structured save and copy accept (VEXRangeError beyond).
constexpr vex_size VEX_STRUCT_MAX_DEPTH = 1000;

// The containers being visited, outermost first; no references held.
class tVEXStructObjectStack
{
public:
    bool Contains(const iVEXDispatch2 *obj) const;
    // Raises VEXRangeError when the stack is full, or the native stack nearly so.
    void Push(iVEXDispatch2 *obj);
    void Pop() { Objects.pop_back(); }
    vex_size Depth() const { return Objects.size(); }

private:
    std::vector<iVEXDispatch2 *> Objects;
};

// Keeps a container on the stack for its own lifetime.
class tVEXStructObjectStackEntry
{
public:
    tVEXStructObjectStackEntry(tVEXStructObjectStack &stack, iVEXDispatch2 *obj) : Stack(stack) { Stack.Push(obj); }
    ~tVEXStructObjectStackEntry() { Stack.Pop(); }
    tVEXStructObjectStackEntry(const tVEXStructObjectStackEntry &) = delete;
    tVEXStructObjectStackEntry &operator=(const tVEXStructObjectStackEntry &) = delete;

private:
    tVEXStructObjectStack &Stack;
};

// How a container writes itself; implemented by the native instances of Dictionary and Array.
class tVEXSaveStructuredDataCallback
{
public:
    // The container in the text form, its first line continuing the current line; indent is the
    // indentation of the container's own closing line.
    virtual void SaveStructuredText(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream,
                                    const ttstr &indent) = 0;
    virtual void SaveStructuredBinary(tVEXStructObjectStack &stack, tVEXBinaryStream &stream) = 0;

protected:
    ~tVEXSaveStructuredDataCallback() = default;
};

// The kind of container an object is: a Dictionary with a live owner, an Array, or neither.
enum class tVEXStructKind { None, Dictionary, Array };
tVEXStructKind VEXGetStructKind(iVEXDispatch2 *obj);
// The container's writer; null for anything else (an invalidated dictionary included).
tVEXSaveStructuredDataCallback *VEXGetStructWriter(iVEXDispatch2 *obj);

// One value inside a container.
void VEXSaveStructuredValueText(tVEXStructObjectStack &stack, iVEXTextWriteStream &stream, const tVEXVariant &value,
                                const ttstr &indent);
void VEXSaveStructuredValueBinary(tVEXStructObjectStack &stack, tVEXBinaryStream &stream, const tVEXVariant &value);

// The common part of saveStruct after the class's own checks: (storage, [mode]); a mode containing
// "b" writes the binary form. The result is the container bound to itself.
vex_int32 VEXSaveStructuredData(iVEXDispatch2 *container, tVEXSaveStructuredDataCallback *writer, tVEXVariant *result,
                                vex_int numparams, tVEXVariant **params);

// The value an element of a copied tree becomes: nested dictionaries and arrays are copied deeply
// (those already on the stack become a null object), every other value is shared as it is.
tVEXVariant VEXStructuredCopyValue(const tVEXVariant &value, tVEXStructObjectStack &stack);

// The source object of assign and assignStruct: the argument must hold an object (else the
// conversion error); its this object when it has one, else the object; both null raise VEXNullAccess.
iVEXDispatch2 *VEXGetAssignSource(const tVEXVariant &arg);

// The line end of every saved text.
inline constexpr const vex_char *VEX_CRLF = u"\r\n";
