#include "platform/free_memory.h"

#include <malloc.h>

namespace brasvel::platform {

void return_large_blocks_at_once() { mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlock)); }

void release_free_memory() { malloc_trim(0); }

}  // namespace brasvel::platform
