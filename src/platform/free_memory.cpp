/*
 * Sets glibc malloc's thresholds once and trims every arena on demand; malloc_trim(0) keeps no
 * extra padding.
 */
#include "platform/free_memory.h"

#include <malloc.h>

namespace brasvel::platform {

void set_allocator_bounds() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeBlock));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptHeapTop));
}

void release_free_memory() { malloc_trim(0); }

}  // namespace brasvel::platform
