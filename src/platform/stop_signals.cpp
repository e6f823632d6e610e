#include "platform/stop_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace brasvel::platform {
namespace {

// Constant-initialised: valid before any constructor runs.
constinit std::atomic<bool> requested{false};
constinit int request_pipe[2] = {-1, -1};
// The process that caught the signals: a child between fork and exec keeps
// the handler and the pipe, and must not wake its parent.
constinit pid_t owner = 0;

static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_stop_signal(int) {
  const int saved = errno;
  if (::getpid() == owner && !requested.exchange(true) && request_pipe[1] >= 0) {
    (void)!::write(request_pipe[1], "", 1);
  }
  errno = saved;
}

}  // namespace

void catch_stop_signals() noexcept {
  if (owner == 0) {
    owner = ::getpid();
    if (::pipe2(request_pipe, O_CLOEXEC | O_NONBLOCK) != 0) request_pipe[0] = request_pipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = &on_stop_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::pthread_sigmask(SIG_UNBLOCK, &action.sa_mask, nullptr);
}

bool stop_requested() noexcept { return requested.load(); }

int stop_request_fd() noexcept { return request_pipe[0]; }

void wait_for_stop_request() {
  while (!stop_requested()) {
    // Without the pipe, the mark is looked at every 100 ms.
    pollfd watched{request_pipe[0], POLLIN, 0};
    (void)::poll(&watched, 1, request_pipe[0] >= 0 ? -1 : 100);
  }
}

}  // namespace brasvel::platform
