// The layer enumerations (update and layer types, blend modes, draw faces, hit types) and the image
// files' mode tags (imageTagLayerType) as rows of the start-up constants' declaration: "\tname = value,"
// each, for base to put in the middle of it.
#pragma once

#include <string>

void NYXAppendLayerConstants(std::u16string &text);
