// The file people and scripts start: it holds SIGINT and SIGTERM back, then
// becomes the POS program beside it, with the same arguments and
// environment, in the same process. The signals stay held back, and one
// that comes meanwhile stays pending, while the dynamic loader maps the
// program's libraries; the program's handler, installed before any library
// runs, then takes it (platform/stop_signals.h), so a stop signal at any
// moment of the start stops the program cleanly.
//
// Statically linked, plain libc only: nothing is loaded before it runs.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int, char** argv) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigprocmask(SIG_BLOCK, &stop, nullptr);

  constexpr char kProgram[] = BRASVEL_PROGRAM_NAME;
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) {
    std::fprintf(stderr, "[brasvel] cannot start: this launcher's own path is unknown (/proc/self/exe: %s)\n",
                 length < 0 ? std::strerror(errno) : "too long");
    return 127;
  }
  char* slash = static_cast<char*>(memrchr(path, '/', static_cast<size_t>(length)));
  if (slash == nullptr || static_cast<size_t>(slash + 1 - path) + sizeof kProgram > sizeof path) {
    std::fprintf(stderr, "[brasvel] cannot start: this launcher's own path is unusable: %.*s\n",
                 static_cast<int>(length), path);
    return 127;
  }
  std::memcpy(slash + 1, kProgram, sizeof kProgram);

  execv(path, argv);
  const int error = errno;
  std::fprintf(stderr, "[brasvel] cannot start the program %s: %s\n", path, std::strerror(error));
  return error == ENOENT ? 127 : 126;
}
