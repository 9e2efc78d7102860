// What the layer drawing methods share with other code: the blend method of an operation mode on a
// draw face, and the clipping of a rectangle copy.
#pragma once

#include "NYXBaseBitmap.h"
#include "NYXLayerTypes.h"

// The blend method an operation mode takes on a draw face; false when that face cannot take the mode
// (omAuto must be replaced by the source's blend type first).
bool NYXGetBltMethodForOperation(tNYXBlendOperationMode mode, tNYXDrawFace face, tNYXBBBltMethod &method);

// Clips a copy of src (a rectangle of a srcw x srch source) to (dx, dy) against clip, in 64 bits; false
// when nothing is left. changed receives the covered destination rectangle; dx, dy and src are then
// narrowed to the part inside the source image (src empty when none is).
bool NYXClipLayerCopy(const tNYXRect &clip, vex_int &dx, vex_int &dy, tNYXRect &src, vex_int srcw, vex_int srch,
                      tNYXRect &changed);
