// The platform's global constants (enumerations and flag sets the native classes take as integers,
// colours, key codes; with the pictures, the layer types and imageTagLayerType), declared by one script.
// Every engine that runs game scripts (the game's, and vexrun's) runs it once, before any platform class
// is registered.
#pragma once

class tVEX;

void NYXDefineStartupConstants(tVEX *engine);
