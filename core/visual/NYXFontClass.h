// The script class "Font": the font description of one layer as scripts see it. Font objects are made
// by their layer (the `font` property) and are reached only through it; the class is not published in
// the global object. A Font object refers to its layer without holding it: when the layer is
// invalidated, every Font object bound to it is invalidated as well.
#pragma once

#include "VEXNative.h"

class tVEXNI_BaseLayer;

class tVEXNI_Font : public tVEXNativeInstance
{
public:
    ~tVEXNI_Font() override;
    // (layer): -1004 without an argument; a non-object raises the conversion error, an object without
    // a Layer instance NYXSpecifyLayer. Called again on a constructed object, it rebinds it.
    vex_int32 Construct(vex_int numparams, tVEXVariant **params, iVEXDispatch2 *owner) override;
    void Invalidate() override;
    // Null once the layer was invalidated.
    tVEXNI_BaseLayer *GetLayer() const { return Layer; }
    void Bind(tVEXNI_BaseLayer *layer);
    // The script object of this instance (not referenced), as the constructor was given it.
    iVEXDispatch2 *GetOwner() const { return Owner; }

private:
    tVEXNI_BaseLayer *Layer = nullptr;
    iVEXDispatch2 *Owner = nullptr;
};

class tVEXNC_Font : public tVEXNativeClass
{
public:
    tVEXNC_Font();
    tVEXNativeInstance *CreateNativeInstance() override;
    static vex_int32 ClassID;
};

// A new Font object bound to the layer of layerobj (one reference for the caller). The class object is
// made on the first call and kept until the process exits. A failure is an internal error.
iVEXDispatch2 *NYXCreateFontObject(iVEXDispatch2 *layerobj);
// Every Font object bound to the layer forgets it (the layer is being destroyed).
void NYXDetachFontsFromLayer(tVEXNI_BaseLayer *layer);
// Every Font object bound to the layer is invalidated (the layer is being invalidated).
void NYXInvalidateFontsOfLayer(tVEXNI_BaseLayer *layer);
// The number of Font objects bound to the layer.
vex_int NYXCountFontsOfLayer(const tVEXNI_BaseLayer *layer);
