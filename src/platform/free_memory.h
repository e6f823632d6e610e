// Memory the allocator keeps after large work. glibc's malloc keeps what a
// thread freed in that thread's arena, so a backup built on one connection
// thread after another would leave each thread as large as its largest
// backup.
#pragma once

#include <cstddef>

namespace brasvel::platform {

// Blocks of at least this size are taken from the system on their own and
// given back as soon as they are freed.
inline constexpr std::size_t kLargeBlock = 1024 * 1024;

// Free space at the top of a thread's heap is given back to the system only
// past this much; below it, the heap stays as it is for the next request.
inline constexpr std::size_t kKeptHeapTop = 16 * 1024 * 1024;

// Sets both bounds for the rest of the process (call at start, before any
// thread). glibc otherwise raises the large-block bound after each large
// block freed, up to 32 MiB, and the growing buffers of a large reply then
// stay in the heap of the thread that built it. Setting it alone would keep
// the heaps' trim bound at 128 KiB: every request would then shrink its
// thread's heap and grow it again. What large work leaves in the heaps is
// given back by release_free_memory.
void set_allocator_bounds();

// Returns the free memory of every arena to the system (malloc_trim).
void release_free_memory();

}  // namespace brasvel::platform
