// Memory the allocator keeps after large work. glibc's malloc keeps what a
// thread freed in that thread's arena, so a backup built on one connection
// thread after another would leave each thread as large as its largest
// backup; this gives the free pages back to the system.
#pragma once

namespace brasvel::platform {

// Returns the free memory of every arena to the system (malloc_trim).
void release_free_memory();

}  // namespace brasvel::platform
