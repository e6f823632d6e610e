/*
 * Starts a program with posix_spawn, its standard error redirected into a close-on-exec pipe whose
 * read end the object keeps. next_line, read_available and wait_for_line share one buffer of
 * unread bytes, and every line they hand out is added to seen_. stop and wait reap the program and
 * set pid_ to -1, so the destructor only kills and reaps a program nobody waited for.
 */
#include "support/running_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace brasvel::testing {

RunningProgram::RunningProgram(const std::filesystem::path& executable, const std::filesystem::path& cwd,
                               const Environment& changes, std::optional<unsigned> open_files) {
  int fds[2];
  // On failure pid_ stays -1, so started() is false.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Copies this process's environment except the names being changed; a name mapped to nullopt
    // is then left out, which unsets it.
    if (!changes.contains(std::string(entry.substr(0, entry.find('='))))) env.emplace_back(entry);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  for (auto& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard error stays open in the child: O_CLOEXEC closes both original pipe ends at exec.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::string exe = executable.string();
  std::vector<std::string> args{exe};
  if (open_files) {
    // The shell sets the limit, then becomes the program (same process).
    args = {"/bin/sh", "-c", "ulimit -n " + std::to_string(*open_files) + " && exec \"$0\"", exe};
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // posix_spawn does no PATH search, so args[0] must be a full path, as "/bin/sh" is.
  if (posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  // With the write end closed here, read returns 0 once the child and its copies are gone.
  err_ = fds[0];
}

RunningProgram::~RunningProgram() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (err_ >= 0) ::close(err_);
}

std::optional<std::string> RunningProgram::next_line() {
  for (;;) {
    if (const auto end = buffer_.find('\n'); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      seen_ += line + "\n";
      return line;
    }
    pollfd p{err_, POLLIN, 0};
    // A 60-second wait without data ends the same way as the end of the stream.
    if (::poll(&p, 1, 60000) <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
}

std::string RunningProgram::read_available() {
  for (;;) {
    pollfd p{err_, POLLIN, 0};
    // Zero timeout: take only what is already in the pipe.
    if (::poll(&p, 1, 0) <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(err_, buf, sizeof buf);
    if (n <= 0) break;
    buffer_.append(buf, static_cast<std::size_t>(n));
  }
  // A trailing incomplete line stays in buffer_ for a later call.
  const auto end = buffer_.rfind('\n');
  if (end == std::string::npos) return {};
  std::string lines = buffer_.substr(0, end + 1);
  buffer_.erase(0, end + 1);
  seen_ += lines;
  return lines;
}

std::optional<std::string> RunningProgram::wait_for_line(std::string_view prefix) {
  while (auto line = next_line()) {
    // rfind at position 0 tests for a prefix only.
    if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
  }
  return std::nullopt;
}

int RunningProgram::stop(int signal) {
  ::kill(pid_, signal);
  return wait();
}

int RunningProgram::wait() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

}  // namespace brasvel::testing
