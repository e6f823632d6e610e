// The real program with its real front end on the private display: its
// window opens, the host answers, the page switches start at login on, and
// SIGTERM ends it with exit code 0, its database one complete file.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/host_test_support.h"
#include "config/app_config.h"
#include "platform/autostart.h"
#include "platform/text_file.h"
#include "support/running_program.h"
#include "support/temp_dir.h"
#include "window/window_harness.h"

namespace brasvel::app {
namespace {

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Waits until `file` is in its folder (which exists), woken by the folder's
// changes; false after `limit` (a safety limit, not a timing).
bool wait_for_file(const std::filesystem::path& file, std::chrono::milliseconds limit) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  const auto changes = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;
  const bool watching = ::inotify_add_watch(fd, file.parent_path().c_str(), changes) >= 0;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool found = false;
  while (watching && !(found = std::filesystem::exists(file))) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    std::array<char, 4096> events;
    while (::read(fd, events.data(), events.size()) > 0) {
    }
  }
  ::close(fd);
  return found;
}

// After the program's end: its database is one complete file, the log
// written into it.
void expect_one_complete_database(const std::filesystem::path& data) {
  const auto database = data / std::string(config::kIdentifier) / "brasvel.db";
  std::error_code ec;
  const auto log_size = std::filesystem::file_size(database.string() + "-wal", ec);
  EXPECT_TRUE(ec || log_size == 0) << log_size;
  EXPECT_GT(std::filesystem::file_size(database), 4096u);
}

TEST(ProgramWindow, OpensItsWindowServesAndEndsOnSigterm) {
  testing::TempDir temp;
  const std::filesystem::path autostart = temp / "config" / "autostart";
  std::filesystem::create_directories(autostart);
  testing::RunningProgram program(BRASVEL_EXECUTABLE, temp.path(),
                                  {{"VELMOR_HEADLESS", std::nullopt},
                                   {"XDG_DATA_HOME", (temp / "data").string()},
                                   {"XDG_CONFIG_HOME", (temp / "config").string()}});
  ASSERT_TRUE(program.started());
  const auto port_text = program.wait_for_line("[brasvel] PWA server listening on http://0.0.0.0:");
  ASSERT_TRUE(port_text) << program.seen();

  // The window, by its title (xdotool waits for it to be mapped).
  EXPECT_EQ(testing::xdotool({"search", "--sync", "--onlyvisible", "--name", "^Velmor POS$"}), 0);
  const std::string health =
      testing::http_get(static_cast<std::uint16_t>(std::stoi(*port_text)), "/api/health");
  EXPECT_EQ(health.rfind("HTTP/1.1 200 ", 0), 0u) << health;

  // Start at login: the page in the window writes the desktop entry, which
  // starts this program.
  const std::filesystem::path entry = autostart / (std::string(config::kIdentifier) + ".desktop");
  ASSERT_TRUE(wait_for_file(entry, std::chrono::seconds(60))) << program.read_available();
  const auto expected = platform::autostart_entry_text({std::string(config::kProductName),
                                                        std::string(config::kIdentifier),
                                                        std::filesystem::canonical(BRASVEL_EXECUTABLE)});
  ASSERT_TRUE(expected.ok());
  const auto written = platform::read_whole_file(entry);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, *expected);
  EXPECT_TRUE(platform::autostart_enabled(entry));

  const int status = program.stop(SIGTERM);
  while (program.next_line()) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << program.seen();
  EXPECT_EQ(WEXITSTATUS(status), 0) << program.seen();
  // The host was started once, by the window's setup, not again by the page.
  EXPECT_EQ(count(program.seen(), "[brasvel] serving "), 1u) << program.seen();
  EXPECT_EQ(program.seen().find("no display"), std::string::npos) << program.seen();
  expect_one_complete_database(temp / "data");
}

// Ctrl+C pressed twice, or a supervisor's SIGTERM then SIGINT: the second
// signal, come while the window and the database close, changes nothing.
TEST(ProgramWindow, ASecondStopSignalEndsItAsOneDoes) {
  testing::TempDir temp;
  testing::RunningProgram program(BRASVEL_EXECUTABLE, temp.path(),
                                  {{"VELMOR_HEADLESS", std::nullopt},
                                   {"XDG_DATA_HOME", (temp / "data").string()},
                                   {"XDG_CONFIG_HOME", (temp / "config").string()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_for_line("[brasvel] PWA server listening on http://0.0.0.0:")) << program.seen();
  ASSERT_EQ(testing::xdotool({"search", "--sync", "--onlyvisible", "--name", "^Velmor POS$"}), 0);
  const auto sent = std::chrono::steady_clock::now();
  ::kill(program.pid(), SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(program.pid(), SIGINT);
  const int status = program.wait();
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  while (program.next_line()) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << program.seen();
  EXPECT_EQ(WEXITSTATUS(status), 0) << program.seen();
  expect_one_complete_database(temp / "data");
}

// Closed as a person closes it (through the window manager), the window ends
// the program with exit code 0 within 5 s, its database one complete file.
TEST(ProgramWindow, ClosingTheWindowEndsItWithOneCompleteDatabase) {
  testing::TempDir temp;
  testing::RunningProgram program(BRASVEL_EXECUTABLE, temp.path(),
                                  {{"VELMOR_HEADLESS", std::nullopt},
                                   {"XDG_DATA_HOME", (temp / "data").string()},
                                   {"XDG_CONFIG_HOME", (temp / "config").string()}});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.wait_for_line("[brasvel] PWA server listening on http://0.0.0.0:")) << program.seen();
  ASSERT_EQ(testing::xdotool({"search", "--sync", "--onlyvisible", "--name", "^Velmor POS$", "windowactivate",
                              "--sync"}),
            0);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_EQ(testing::xdotool({"key", "alt+F4"}), 0);
  const int status = program.wait();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  while (program.next_line()) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << program.seen();
  EXPECT_EQ(WEXITSTATUS(status), 0) << program.seen();
  expect_one_complete_database(temp / "data");
}

}  // namespace
}  // namespace brasvel::app
