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

// Keeps that bound for the rest of the process (call at start, before any
// thread). glibc otherwise raises it after each large block freed, up to
// 32 MiB, and the growing buffers of a large reply then stay in the heap of
// the thread that built it.
void return_large_blocks_at_once();

// Returns the free memory of every arena to the system (malloc_trim).
void release_free_memory();

}  // namespace brasvel::platform
