// The system's C heap functions, also handed to plug-ins: a block from one side may be freed by the other.
#pragma once

#include <cstddef>

void *NYX_malloc(std::size_t size);
void *NYX_realloc(void *block, std::size_t size);
void NYX_free(void *block);
