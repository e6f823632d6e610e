// Runs the built program without a window: it starts the host on port 7470,
// serves HTTP on loopback and ends with exit code 0 on SIGTERM or SIGINT.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "app/host_test_support.h"
#include "app/program_runner.h"
#include "store/database.h"
#include "store/sql_probe.h"
#include "support/temp_dir.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

using testing::Environment;
using testing::kListening;
using testing::Program;

constexpr std::string_view kServingBuiltIn =
    "[brasvel] serving the front end built into the program: no dist folder found";
constexpr std::string_view kNoDisplay = "[brasvel] no display: running without a window";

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
  // Checked before the program starts; the program may fall back to another port, so 7470 is only
  // expected when it was free.
  const bool preferred_free = port_is_free(7470);
  Program program(temp.path(), {{"XDG_DATA_HOME", (temp / "data").string()}});
  ASSERT_TRUE(program.started());

  // No dist folder beside the program or in the current folder.
  ASSERT_TRUE(program.wait_for_line(kServingBuiltIn)) << program.seen();
  const auto port_text = program.wait_for_line(kListening);
  ASSERT_TRUE(port_text) << program.seen();
  // wait_for_line returns the text after the prefix, here the port number.
  const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));
  if (preferred_free) {
    EXPECT_EQ(port, 7470);
  }

  const std::string answer = testing::http_get(port, "/api/health");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  EXPECT_NE(answer.find(R"({"ok":true,"revision":1,"server_time":")"), std::string::npos) << answer;
  // The database goes under XDG_DATA_HOME, in com.brasvel.pos.
  EXPECT_TRUE(fs::is_regular_file(temp / "data" / "com.brasvel.pos" / "brasvel.db"));

  const int status = program.stop(GetParam().signal);
  // WIFEXITED separates a normal exit from death by the signal itself.
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << program.seen();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Without a window: asked for (GTK untouched), or for want of a display.
TEST(Program, RunsTheHostAloneWithoutADisplay) {
  struct Case {
    const char* name;
    Environment env;
    bool says_no_display;
  };
  // A nullopt entry is kept by Program's try_emplace, so VELMOR_HEADLESS stays unset instead of
  // becoming 1. The third case asks for a window on a display with no server, and the program
  // falls back to running without one.
  const std::vector<Case> cases{
      {"asked", {{"VELMOR_HEADLESS", "1"}, {"DISPLAY", ":0"}}, false},
      {"no display", {{"VELMOR_HEADLESS", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}},
       true},
      {"display that is not there",
       {{"VELMOR_HEADLESS", "0"}, {"DISPLAY", ":7999"}, {"WAYLAND_DISPLAY", std::nullopt}},
       true},
  };
  for (const Case& c : cases) {
    testing::TempDir temp;
    // Copied so each case adds its own XDG_DATA_HOME.
    Environment env = c.env;
    env["XDG_DATA_HOME"] = (temp / "data").string();
    Program program(temp.path(), env);
    ASSERT_TRUE(program.started());
    const auto port_text = program.wait_for_line(kListening);
    ASSERT_TRUE(port_text) << c.name << "\n" << program.seen();
    const std::string answer = testing::http_get(static_cast<std::uint16_t>(std::stoi(*port_text)), "/api/health");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << c.name << "\n" << answer;
    const int status = program.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " wait status " << status;
    EXPECT_EQ(program.seen().find(kNoDisplay) != std::string::npos, c.says_no_display) << c.name << "\n"
                                                                                         << program.seen();
  }
}

// A copy of `executable` at `copy`: a hard link where it can be one.
void copy_executable(const fs::path& executable, const fs::path& copy) {
  std::error_code ec;
  fs::create_hard_link(executable, copy, ec);
  // A hard link fails across file systems, for example; copy_file then copies the bytes and throws
  // if it cannot.
  if (ec) fs::copy_file(executable, copy);
}

// A copy of the launcher and the program alone in a folder, as installed:
// LAN browsers get the front end built into the program, under the
// window's policy. A dist folder beside it still wins.
TEST(Program, WithoutADistFolderServesTheFrontEndBuiltIn) {
  // Beside the build's program, on its file system, so it can be linked.
  const fs::path build_dir = fs::path(BRASVEL_EXECUTABLE).parent_path();
  // The process ID keeps concurrent test processes apart; remove_all clears a folder left behind
  // under the same name.
  const fs::path folder = build_dir / ("installed-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "bin");
  const fs::path copy = folder / "bin" / "brasvel";
  copy_executable(BRASVEL_EXECUTABLE, copy);
  // The program goes beside the launcher; without it the launcher fails, as the next test shows.
  copy_executable(BRASVEL_PROGRAM_EXECUTABLE, folder / "bin" / fs::path(BRASVEL_PROGRAM_EXECUTABLE).filename());

  {
    Program program(folder, {{"XDG_DATA_HOME", (folder / "data").string()}}, copy);
    ASSERT_TRUE(program.wait_for_line(kServingBuiltIn)) << program.seen();
    const auto port_text = program.wait_for_line(kListening);
    ASSERT_TRUE(port_text) << program.seen();
    const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));
    for (const char* path : {"/", "/kitchen"}) {
      const std::string page = testing::http_get(port, path);
      // "/" answers 200 and "/kitchen" answers 404, yet both carry the built-in page with the same
      // policy and no-store headers.
      EXPECT_EQ(page.rfind(std::string("/") == path ? "HTTP/1.1 200 " : "HTTP/1.1 404 ", 0), 0u) << page;
      EXPECT_NE(page.find("content-security-policy: default-src 'self'"), std::string::npos) << page;
      EXPECT_NE(page.find("cache-control: no-store"), std::string::npos) << page;
      EXPECT_NE(page.find("<div id=\"root\"></div>"), std::string::npos) << page;
    }
    EXPECT_EQ(testing::http_get(port, "/product-images/Croissa.webp").rfind("HTTP/1.1 200 ", 0), 0u);
    // A normal exit with code 0 gives wait status 0.
    EXPECT_EQ(program.stop(SIGTERM), 0);
    EXPECT_EQ(program.seen().find("serving dist from"), std::string::npos) << program.seen();
  }
  // A dist folder beside the launcher copy in bin is found and served instead of the built-in
  // front end.
  fs::create_directories(folder / "bin" / "dist");
  std::ofstream(folder / "bin" / "dist" / "index.html") << "<!doctype html><title>from disk</title>";
  {
    Program program(folder, {{"XDG_DATA_HOME", (folder / "data").string()}}, copy);
    EXPECT_EQ(program.wait_for_line("[brasvel] serving dist from: "), (folder / "bin" / "dist").string())
        << program.seen();
    const auto port_text = program.wait_for_line(kListening);
    ASSERT_TRUE(port_text) << program.seen();
    const std::string page = testing::http_get(static_cast<std::uint16_t>(std::stoi(*port_text)), "/");
    EXPECT_NE(page.find("from disk"), std::string::npos) << page;
    EXPECT_EQ(program.stop(SIGTERM), 0);
  }
  fs::remove_all(folder);
}

// The launcher without the program beside it says so and ends with 127.
TEST(Program, TheLauncherWithoutTheProgramSaysSoAndFails) {
  testing::TempDir temp;
  const fs::path launcher = temp / "brasvel";
  fs::copy_file(BRASVEL_EXECUTABLE, launcher);
  Program program(temp.path(), {{"XDG_DATA_HOME", (temp / "data").string()}}, launcher);
  ASSERT_TRUE(program.started());
  // Reaps the launcher; the loop then drains its output so seen() holds all of it.
  const int status = program.wait();
  while (program.next_line()) {
  }
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 127);
  // canonical because the expected message uses the resolved path of the temporary folder.
  const fs::path missing = fs::canonical(temp.path()) / fs::path(BRASVEL_PROGRAM_EXECUTABLE).filename();
  EXPECT_EQ(program.seen(), "[brasvel] cannot start the program " + missing.string() + ": No such file or directory\n");
  // The launcher fails before anything creates the data folder.
  EXPECT_FALSE(fs::exists(temp / "data"));
}

// Each instance is named after its param, for example Sigterm.
INSTANTIATE_TEST_SUITE_P(Signals, ProgramRun,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM}, StopCase{"Sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

unsigned file_mode(const fs::path& p) {
  struct stat st {};
  // 0 when stat fails; otherwise only the permission and special bits, for example 0100600 becomes
  // 0600.
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<testing::Row> dump_file(const fs::path& path) {
  auto conn = store::Connection::open(path, SQLITE_OPEN_READONLY);
  EXPECT_TRUE(conn.ok());
  // An empty dump when the open fails, with that failure already recorded.
  return conn.ok() ? testing::dump_database(conn->get()) : std::vector<testing::Row>{};
}

// Runs the program until it listens (or reports `until`), then stops it with
// SIGTERM; its standard error.
std::string run_until(const fs::path& cwd, const Environment& env, std::string_view until = kListening) {
  // Waits for the listening line, or for `until` if given, then returns the program's output so
  // far.
  Program program(cwd, env);
  EXPECT_TRUE(program.started());
  EXPECT_TRUE(program.wait_for_line(until)) << program.seen();
  const int status = program.stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  return program.seen();
}

TEST(Program, CreatesTheDatabaseWithTheInitialPinsAndOpensItAgain) {
  testing::TempDir dir;
  const fs::path data = dir / "data";
  const Environment env{{"XDG_DATA_HOME", data.string()},
                        {"VELMOR_INITIAL_ADMIN_PIN", "1357"},
                        {"VELMOR_INITIAL_CASHIER_PIN", "abcd"}};

  const std::string log = run_until(dir.path(), env);
  // The invalid cashier PIN is named in the log, but its value is not. The valid admin PIN leaves
  // no line at all.
  EXPECT_THAT(log, ::testing::HasSubstr("[brasvel] VELMOR_INITIAL_CASHIER_PIN is not four ASCII digits and is "
                                        "ignored; a new database gets the default PIN.\n"));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("VELMOR_INITIAL_ADMIN_PIN")));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("abcd")));

  const fs::path db_path = data / "com.brasvel.pos" / "brasvel.db";
  ASSERT_TRUE(fs::is_regular_file(db_path));
  EXPECT_EQ(file_mode(db_path), 0600u);
  EXPECT_EQ(file_mode(db_path.parent_path()), 0700u);
  {
    auto conn = store::Connection::open(db_path, SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn.ok());
    EXPECT_THAT(testing::query_rows(conn->get(), "SELECT id, pin FROM users ORDER BY rowid"),
                ::testing::ElementsAre(testing::Row{"u1", "1357"}, testing::Row{"u2", "5678"}));
    EXPECT_EQ(testing::query_value(conn->get(), "SELECT value FROM app_meta WHERE key = 'revision'"), "1");
  }
  const auto before = dump_file(db_path);
  // A second run on the same database must leave every row as it was.
  run_until(dir.path(), env);
  EXPECT_EQ(dump_file(db_path), before);
}

TEST(Program, WithoutAnyDataFolderUsesTheCurrentFolder) {
  testing::TempDir dir;
  // With neither XDG_DATA_HOME nor HOME, the data folder is created in the current folder.
  run_until(dir.path(), {{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}});
  EXPECT_TRUE(fs::is_regular_file(dir / "com.brasvel.pos" / "brasvel.db"));
}

TEST(Program, DatabaseErrorIsReportedAndTheProgramKeepsRunning) {
  testing::TempDir dir;
  std::ofstream(dir / "plain") << "a file, not a folder";
  const fs::path db_path = dir / "plain" / "data" / "com.brasvel.pos" / "brasvel.db";
  // Waits for the DB error line instead of the listening line; run_until still requires exit code
  // 0 after SIGTERM.
  const std::string log = run_until(dir.path(), {{"XDG_DATA_HOME", (dir / "plain" / "data").string()}},
                                    "[brasvel] DB init failed, orders API unavailable: ");
  EXPECT_THAT(log, ::testing::HasSubstr("[brasvel] DB init failed, orders API unavailable: Database error at " +
                                        db_path.string() + ": unable to open database file\n"));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("listening")));
}

}  // namespace
}  // namespace brasvel::app
