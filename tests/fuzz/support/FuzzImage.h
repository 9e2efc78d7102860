// One image file through a format handler in every load mode, with rows collected into buffers; the
// harness refuses images above 16 M pixels (as a memory bound, through the size callback).
#pragma once

#include "visual/NYXImageFormats.h"

#include <cstddef>
#include <cstdint>

void FuzzImageHandler(tNYXImageFormatHandler handler, const std::uint8_t *data, std::size_t size);
