// The distance measure of the channel blur's weights: an approximate Euclidean length of (x, y).
#pragma once

#include "VEXTypes.h"

vex_int NYXChBlurDistance(vex_int x, vex_int y);
