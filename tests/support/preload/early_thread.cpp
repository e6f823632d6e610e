// Preloaded into the program by the stop tests: a library that starts a
// thread from its constructor, before the program's main, as the window's
// libraries do (JavaScriptCore's allocator starts one). The thread only
// waits, with the signal mask the process had when it started.
#include <pthread.h>
#include <unistd.h>

namespace {

void* wait_forever(void*) {
  for (;;) ::pause();
}

[[gnu::constructor]] void start_early_thread() {
  pthread_t thread;
  if (::pthread_create(&thread, nullptr, &wait_forever, nullptr) == 0) ::pthread_detach(thread);
}

}  // namespace
