#include "app/run.h"

namespace brasvel::app {

int run(int, char**) { return 0; }

}  // namespace brasvel::app
