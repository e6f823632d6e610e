// The built program run as a child process for the tests that need the
// whole program: its standard error on a pipe, read line by line.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace brasvel::testing {

using Environment = std::map<std::string, std::optional<std::string>>;  // nullopt: unset

// The program running in `cwd` with its standard error on a pipe, in this
// process's environment changed by `changes`.
class Program {
 public:
  Program(const std::filesystem::path& cwd, const Environment& changes) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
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
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::string exe = BRASVEL_EXECUTABLE;
    char* argv[] = {exe.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    err_ = fds[0];
  }

  ~Program() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) ::close(err_);
  }

  bool started() const { return pid_ > 0; }

  // The next line of standard error, without its line break; nothing at the
  // end of the stream (or after a generous safety limit).
  std::optional<std::string> next_line() {
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        seen_ += line + "\n";
        return line;
      }
      pollfd p{err_, POLLIN, 0};
      if (::poll(&p, 1, 60000) <= 0) return std::nullopt;
      char buf[4096];
      const ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // The complete lines written so far that were not read yet, without
  // waiting for more.
  std::string read_available() {
    for (;;) {
      pollfd p{err_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      char buf[4096];
      const ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
    const auto end = buffer_.rfind('\n');
    if (end == std::string::npos) return {};
    std::string lines = buffer_.substr(0, end + 1);
    buffer_.erase(0, end + 1);
    seen_ += lines;
    return lines;
  }

  // Reads lines until one starts with `prefix`; returns the rest of it.
  std::optional<std::string> wait_for_line(std::string_view prefix) {
    while (auto line = next_line()) {
      if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
    }
    return std::nullopt;
  }

  // Sends `signal` and waits for the end; the wait status.
  int stop(int signal) {
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  const std::string& seen() const { return seen_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string buffer_;
  std::string seen_;
};

// The line the program writes once it serves; the port follows it.
inline constexpr std::string_view kListening = "[brasvel] PWA server listening on http://0.0.0.0:";

}  // namespace brasvel::testing
