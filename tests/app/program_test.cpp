// Runs the built program: it starts the host on port 7470, serves HTTP on
// loopback and ends with exit code 0 on SIGTERM or SIGINT.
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
  Program program(temp.path(), {{"XDG_DATA_HOME", (temp / "data").string()}});
  ASSERT_TRUE(program.started());

  const auto dist = program.wait_for_line("[brasvel] serving dist from: ");
  ASSERT_TRUE(dist) << program.seen();
  const auto port_text = program.wait_for_line(kListening);
  ASSERT_TRUE(port_text) << program.seen();
  const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));
  if (preferred_free) {
    EXPECT_EQ(port, 7470);
  }

  const std::string answer = testing::http_get(port, "/api/health");
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
  EXPECT_NE(answer.find(R"({"ok":true,"revision":1,"server_time":")"), std::string::npos) << answer;
  EXPECT_TRUE(fs::is_regular_file(temp / "data" / "com.brasvel.pos" / "brasvel.db"));

  const int status = program.stop(GetParam().signal);
  ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << program.seen();
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramRun,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM}, StopCase{"Sigint", SIGINT}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

unsigned file_mode(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<testing::Row> dump_file(const fs::path& path) {
  auto conn = store::Connection::open(path, SQLITE_OPEN_READONLY);
  EXPECT_TRUE(conn.ok());
  return conn.ok() ? testing::dump_database(conn->get()) : std::vector<testing::Row>{};
}

// Runs the program until it listens (or reports `until`), then stops it with
// SIGTERM; its standard error.
std::string run_until(const fs::path& cwd, const Environment& env, std::string_view until = kListening) {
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
  run_until(dir.path(), env);
  EXPECT_EQ(dump_file(db_path), before);
}

TEST(Program, WithoutAnyDataFolderUsesTheCurrentFolder) {
  testing::TempDir dir;
  run_until(dir.path(), {{"XDG_DATA_HOME", std::nullopt}, {"HOME", std::nullopt}});
  EXPECT_TRUE(fs::is_regular_file(dir / "com.brasvel.pos" / "brasvel.db"));
}

TEST(Program, DatabaseErrorIsReportedAndTheProgramKeepsRunning) {
  testing::TempDir dir;
  std::ofstream(dir / "plain") << "a file, not a folder";
  const fs::path db_path = dir / "plain" / "data" / "com.brasvel.pos" / "brasvel.db";
  const std::string log = run_until(dir.path(), {{"XDG_DATA_HOME", (dir / "plain" / "data").string()}},
                                    "[brasvel] DB init failed, orders API unavailable: ");
  EXPECT_THAT(log, ::testing::HasSubstr("[brasvel] DB init failed, orders API unavailable: Database error at " +
                                        db_path.string() + ": unable to open database file\n"));
  EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("listening")));
}

}  // namespace
}  // namespace brasvel::app
