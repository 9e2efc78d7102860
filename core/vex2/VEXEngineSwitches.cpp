#include "VEXEngineSwitches.h"

bool NYXEngineDebugMode = false;
bool NYXEngineObjectTracking = false;
bool NYXEngineEvalOnGlobal = false;
bool NYXEngineWarnNonGlobalEval = false;
bool NYXEngineUnaryAsteriskCompat = false;

vex_int VEXObjectHashBitsLimit = 32;
