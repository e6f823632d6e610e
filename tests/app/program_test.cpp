// Runs the built program: it starts the host on port 7470, serves HTTP on
// loopback and ends with exit code 0 on SIGTERM or SIGINT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/host_test_support.h"
#include "support/temp_dir.h"

extern char** environ;

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

// The program running with its standard error on a pipe.
class Program {
 public:
  explicit Program(const fs::path& data_home) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).rfind("XDG_DATA_HOME=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("XDG_DATA_HOME=" + data_home.string());
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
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

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string buffer_;
  std::string seen_;
};

bool port_is_free(std::uint16_t port) {
  testing::HeldPort probe(port, "0.0.0.0");
  return probe.held();
}

struct StopCase {
  const char* name;
  int signal;
};

class ProgramRun : public ::testing::TestWithParam<StopCase> {};

TEST_P(ProgramRun, ServesOnPort7470AndEndsCleanlyOnSignal) {
  testing::TempDir temp;
  const bool preferred_free = port_is_free(7470);
  Program program(temp / "data");
  ASSERT_TRUE(program.started());

  const auto dist = program.wait_for_line("[brasvel] serving dist from: ");
  ASSERT_TRUE(dist) << program.seen();
  const auto port_text = program.wait_for_line("[brasvel] PWA server listening on http://0.0.0.0:");
  ASSERT_TRUE(port_text) << program.seen();
  const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));
  if (preferred_free) {
    EXPECT_EQ(port, 7470);
  }

  const std::string answer = testing::http_get(port, "/api/health");
  EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << answer;
  EXPECT_TRUE(fs::is_regular_file(temp / "data" / "com.brasvel.pos" / "brasvel.db"));

  const int status = program.stop(GetParam().signal);
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << program.seen();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramRun,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM}, StopCase{"Sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brasvel::app
