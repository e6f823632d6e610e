/*
 * Starts each build's launcher as a headless child process in a folder of its own and learns its
 * port from its log. Programs first makes a ShopPortHold, so the shop's port is held, or retried
 * every 20 ms, while every Running is created and then waits for its listening line; the hold ends
 * when the constructor returns. Each Running afterwards drains its program's log on a thread until
 * its destructor sets the stop flag, sends SIGTERM, joins the reader, reports an abnormal end and
 * removes the folder. program_builds picks the launchers from environment variables.
 */
#include "program.h"

#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/host_start.h"
#include "app/host_status.h"
#include "support/running_program.h"

namespace brasvel::bench {

namespace fs = std::filesystem;

namespace {

// The prefix of the program's listening line; the rest of that line is parsed as the port.
constexpr std::string_view kListening = "[brasvel] PWA server listening on http://0.0.0.0:";

fs::path launcher_named(const char* variable, const fs::path& otherwise) {
  const char* set = std::getenv(variable);
  // A set, non-empty variable wins and is made absolute; otherwise `otherwise` is used. Either way
  // it must be a regular file, and the error then names the variable or asks for the build.
  const fs::path launcher = set != nullptr && *set != '\0' ? fs::absolute(set) : otherwise;
  std::error_code ec;
  if (!fs::is_regular_file(launcher, ec)) {
    throw std::runtime_error("no launcher at " + launcher.string() +
                             (set != nullptr && *set != '\0' ? std::string(" (") + variable + ")"
                                                             : std::string(": build the target brasvel")));
  }
  return launcher;
}

// A listening socket on 0.0.0.0:`port`, or -1 while another holds the port.
int listen_on(std::uint16_t port) {
  // SOCK_CLOEXEC keeps this descriptor out of the programs exec'd while the port is held.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // As the program binds: connections of an earlier holder waiting out
  // TIME_WAIT do not keep the port, a listener does.
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  // A failed bind or listen, as when the port is taken, closes the socket and yields -1, which the
  // hold's thread retries.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Holds the shop's port while it lives: from the start when it is free,
// else as soon as whoever holds it lets it go.
class ShopPortHold {
 public:
  // The first attempt runs in the initializer and the thread retries under the mutex until it
  // succeeds or done_ is set. fd_, the mutex, the condition and done_ are declared before thread_,
  // so all are ready before the thread starts.
  ShopPortHold()
      : fd_(listen_on(app::kPreferredPosPort)), thread_([this] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            if (fd_ < 0) fd_ = listen_on(app::kPreferredPosPort);
            wake_.wait_for(lock, std::chrono::milliseconds(20));
          }
        }) {}

  // done_ is set under the lock and notify_all cuts the 20 ms wait short; the socket is closed
  // only after the join, so the thread cannot reopen it afterwards.
  ~ShopPortHold() {
    {
      const std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  int fd_;
  std::thread thread_;
};

// One program: started, read until it listens, its later log read on a
// thread of its own so that it never waits on a full pipe; SIGTERM at the
// end.
class Running {
 public:
  Running(ProgramBuild build, fs::path folder) : build_(std::move(build)), folder_(std::move(folder)) {
    // Any earlier contents of the folder are removed, so each program starts with empty home, data
    // and config folders.
    fs::remove_all(folder_);
    for (const char* sub : {"home", "data", "config"}) fs::create_directories(folder_ / sub);
    program_.emplace(build_.launcher, folder_ / "home",
                     testing::Environment{{"HOME", (folder_ / "home").string()},
                                          {"XDG_DATA_HOME", (folder_ / "data").string()},
                                          {"XDG_CONFIG_HOME", (folder_ / "config").string()},
                                          {"VELMOR_HEADLESS", "1"}});
    if (!program_->started()) throw std::runtime_error(build_.label + ": cannot start " + build_.launcher.string());
  }

  // Waits for the line that names the port.
  void wait_listening() {
    const auto rest = program_->wait_for_line(kListening);
    if (!rest) {
      throw std::runtime_error(build_.label + " (" + build_.launcher.string() + ") did not listen; its log:\n" +
                               program_->seen());
    }
    // std::stoi reads the leading digits of the rest of the line, as "7470" giving 7470.
    port_ = static_cast<std::uint16_t>(std::stoi(*rest));
    // From here on the log is read continuously; when no line is available the thread sleeps 100
    // ms before trying again, until stopping_ is set.
    reading_ = std::thread([this] {
      while (!stopping_.load()) {
        if (!program_->next_line()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }

  ~Running() {
    stopping_.store(true);
    // The flag is set first so the reader leaves its loop once the program is stopped; a program
    // that never started counts as status 0, a normal end.
    const int status = program_->started() ? program_->stop(SIGTERM) : 0;
    if (reading_.joinable()) reading_.join();
    // Any signal or nonzero exit code is printed to stderr with the label and the whole log;
    // removal errors of the folder are ignored.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "%s: the program ended with %s %d; its log:\n%s\n", build_.label.c_str(),
                   WIFSIGNALED(status) ? "signal" : "exit code",
                   WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), program_->seen().c_str());
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  const std::string& label() const { return build_.label; }
  std::uint16_t port() const { return port_; }

 private:
  ProgramBuild build_;
  fs::path folder_;
  std::optional<testing::RunningProgram> program_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread reading_;
};

}  // namespace

std::vector<ProgramBuild> program_builds() {
  const auto own = app::executable_dir();
  std::vector<ProgramBuild> builds{
      {"this build", launcher_named("BRASVEL_EXECUTABLE", own ? own->parent_path() / "brasvel" : fs::path("brasvel"))}};
  if (const char* baseline = std::getenv("BRASVEL_BASELINE"); baseline != nullptr && *baseline != '\0') {
    // Added only when the variable is set and not empty, so launcher_named never falls back to the
    // empty path here.
    builds.push_back({"baseline", launcher_named("BRASVEL_BASELINE", {})});
  }
  return builds;
}

struct Programs::Impl {
  std::vector<std::unique_ptr<Running>> running;
};

Programs::Programs(const std::vector<ProgramBuild>& builds, const fs::path& folder) : impl_(std::make_unique<Impl>()) {
  // Every program is started before any is waited for, so they start together under one hold. If a
  // start or a wait throws, the Running objects already in impl_ are destroyed, which stops their
  // programs.
  const ShopPortHold hold;
  for (std::size_t i = 0; i < builds.size(); ++i) {
    impl_->running.push_back(std::make_unique<Running>(builds[i], folder / ("program-" + std::to_string(i))));
  }
  for (auto& program : impl_->running) program->wait_listening();
}

Programs::~Programs() = default;

std::size_t Programs::size() const { return impl_->running.size(); }

// `index` is not checked and must be below size().
const std::string& Programs::label(std::size_t index) const { return impl_->running[index]->label(); }

std::uint16_t Programs::port(std::size_t index) const { return impl_->running[index]->port(); }

}  // namespace brasvel::bench
