#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "store/database.h"
#include "store/sql_probe.h"
#include "support/temp_dir.h"

namespace brasvel {
namespace {

namespace fs = std::filesystem;
using brasvel::testing::dump_database;
using brasvel::testing::query_rows;
using brasvel::testing::query_value;
using brasvel::testing::Row;
using brasvel::testing::ScopedEnv;
using brasvel::testing::TempDir;
using ::testing::ElementsAre;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the built program in `cwd` with the current environment, capturing
// its standard output and error in files of `scratch`.
Outcome run_program(const fs::path& cwd, const fs::path& scratch) {
  const fs::path out = scratch / "stdout";
  const fs::path err = scratch / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
      ::_exit(127);
    }
    ::execl(BRASVEL_EXECUTABLE, BRASVEL_EXECUTABLE, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Outcome outcome;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  outcome.out = read_file(out);
  outcome.err = read_file(err);
  return outcome;
}

unsigned file_mode(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

std::vector<testing::Row> dump_file(const fs::path& path) {
  auto conn = store::Connection::open(path, SQLITE_OPEN_READONLY);
  EXPECT_TRUE(conn.ok());
  return conn.ok() ? dump_database(conn->get()) : std::vector<testing::Row>{};
}

TEST(Program, CreatesTheDatabaseQuietlyAndOpensItAgain) {
  TempDir dir;
  const fs::path data = dir / "data";
  fs::create_directory(data);
  ScopedEnv xdg("XDG_DATA_HOME", data.string());
  ScopedEnv admin("VELMOR_INITIAL_ADMIN_PIN", "1357");
  ScopedEnv cashier("VELMOR_INITIAL_CASHIER_PIN", "abcd");

  const auto first = run_program(dir.path(), dir.path());
  EXPECT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "");

  const fs::path db_path = data / "com.brasvel.pos" / "brasvel.db";
  ASSERT_TRUE(fs::is_regular_file(db_path));
  EXPECT_EQ(file_mode(db_path), 0600u);
  EXPECT_EQ(file_mode(db_path.parent_path()), 0700u);
  {
    auto conn = store::Connection::open(db_path, SQLITE_OPEN_READONLY);
    ASSERT_TRUE(conn.ok());
    EXPECT_THAT(query_rows(conn->get(), "SELECT id, pin FROM users ORDER BY rowid"),
                ElementsAre(Row{"u1", "1357"}, Row{"u2", "5678"}));
    EXPECT_EQ(query_value(conn->get(), "SELECT value FROM app_meta WHERE key = 'revision'"), "1");
    EXPECT_EQ(query_value(conn->get(), "SELECT COUNT(*) FROM products"), "6");
  }
  const auto before = dump_file(db_path);

  const auto second = run_program(dir.path(), dir.path());
  EXPECT_EQ(second.exit_code, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(dump_file(db_path), before);
}

TEST(Program, WithoutAnyDataFolderUsesTheCurrentFolder) {
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  const auto outcome = run_program(dir.path(), dir.path());
  EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
  EXPECT_TRUE(fs::is_regular_file(dir / "com.brasvel.pos" / "brasvel.db"));
}

TEST(Program, ReportsTheDatabaseErrorAndExitsWithOne) {
  TempDir dir;
  std::ofstream(dir / "plain") << "a file, not a folder";
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "plain" / "data").string());
  const auto outcome = run_program(dir.path(), dir.path());
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "unable to open database file\n");
}

}  // namespace
}  // namespace brasvel
