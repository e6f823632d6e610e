#include "platform/free_memory.h"

#include <malloc.h>

namespace brasvel::platform {

void release_free_memory() { malloc_trim(0); }

}  // namespace brasvel::platform
