/*
 * Forwards each call straight to the C library's allocator, keeping no state.
 */
#include "NYXHeap.h"

#include <cstdlib>

void *NYX_malloc(std::size_t size) { return std::malloc(size); }
void *NYX_realloc(void *block, std::size_t size) { return std::realloc(block, size); }
void NYX_free(void *block) { std::free(block); }
