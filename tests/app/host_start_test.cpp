/*
 * Tests how the host picks the folder of built front-end files, which paths it names for this
 * process and for start at login, and when ensure_pos_server_started starts a host thread. The
 * start tests swap in a database opener that blocks on a promise, so the test decides when the
 * host thread moves on, and they learn that the thread ended through a second promise.
 * PhaseRecorder observes every status change in order, which lets the tests assert on the exact
 * phase sequence across two runs.
 */
#include "app/host_start.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "app/host_test_support.h"
#include "support/temp_dir.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;
using testing::PhaseRecorder;
using testing::TempDir;

// Parent folders are created first because the stream does not create them; the content only makes
// the file non-empty.
void write_file(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "<!doctype html>";
}

// One scenario: which files and folders exist under the temp folder, whether a resource folder is
// offered, and which directory choose_dist_dir must return.
struct DistCase {
  const char* name;
  std::vector<const char*> index_files;    // relative to the temp folder
  std::vector<const char*> index_folders;  // index.html made a folder
  bool with_resource = true;
  const char* expected;  // relative to the temp folder; nullptr: none
};

class ChooseDistDir : public ::testing::TestWithParam<DistCase> {};

// Read together, the cases fix the order res/dist, res, bin/dist, cwd/dist; a candidate counts
// only when it holds an index.html that is a regular file.
TEST_P(ChooseDistDir, TakesTheFirstCandidateWithAnIndexFile) {
  const auto& c = GetParam();
  TempDir temp;
  for (const char* file : c.index_files) write_file(temp / file);
  for (const char* folder : c.index_folders) fs::create_directories(temp / folder);
  DistCandidates candidates;
  // Without a resource folder both resource candidates drop out, so NoResourceFolder falls through
  // to cwd/dist even though res/dist/index.html exists.
  if (c.with_resource) candidates.resource_dir = temp / "res";
  candidates.executable_dir = temp / "bin";
  candidates.current_dir = temp / "cwd";
  const auto chosen = choose_dist_dir(candidates);
  if (c.expected == nullptr) {
    EXPECT_EQ(chosen, std::nullopt);
  } else {
    EXPECT_EQ(chosen, temp / c.expected);
  }
}

// In NoneWhenNothingQualifies, cwd/index.html does not count because only cwd/dist is a candidate,
// and bin/dist/index.html is a folder, so nothing is chosen.
INSTANTIATE_TEST_SUITE_P(
    Candidates, ChooseDistDir,
    ::testing::Values(
        DistCase{"ResourceDistBeforeResourceItself",
                 {"res/dist/index.html", "res/index.html", "bin/dist/index.html"}, {}, true, "res/dist"},
        DistCase{"ResourceItself", {"res/index.html", "bin/dist/index.html"}, {}, true, "res"},
        DistCase{"DistWithoutIndexIsPassedOver", {"res/dist/app.js", "res/index.html"}, {}, true, "res"},
        DistCase{"IndexThatIsAFolderIsPassedOver", {"bin/dist/index.html"}, {"res/dist/index.html"}, true,
                 "bin/dist"},
        DistCase{"BesideTheExecutable", {"bin/dist/index.html", "cwd/dist/index.html"}, {}, true, "bin/dist"},
        DistCase{"NoResourceFolder", {"res/dist/index.html", "cwd/dist/index.html"}, {}, false, "cwd/dist"},
        DistCase{"CurrentFolder", {"cwd/dist/index.html"}, {}, true, "cwd/dist"},
        // The host then serves the front end built into the program.
        DistCase{"NoneWhenNothingQualifies", {"cwd/index.html"}, {"bin/dist/index.html"}, true, nullptr}),
    [](const ::testing::TestParamInfo<DistCase>& info) { return std::string(info.param.name); });

// The resource folder is the one passed in; the executable folder is where the test binary
// tests_app lives; the current folder is the process's working directory.
TEST(DistCandidates, NameThisProcess) {
  const auto candidates = dist_candidates(fs::path("/opt/pos"));
  EXPECT_EQ(candidates.resource_dir, fs::path("/opt/pos"));
  ASSERT_TRUE(candidates.executable_dir);
  EXPECT_TRUE(fs::exists(*candidates.executable_dir / "tests_app"));
  EXPECT_EQ(candidates.current_dir, fs::current_path());
  EXPECT_EQ(executable_path(), *candidates.executable_dir / "tests_app");
}

// Start at login names the launcher beside the program, else the program.
TEST(LauncherPath, IsTheLauncherBesideTheProgramWhenThereIsOne) {
  // A folder named brasvel beside the program does not count as the launcher; only a file of that
  // name does, as the three checks show in turn.
  TempDir temp;
  const fs::path program = temp / "bin" / "brasvel-pos";
  write_file(program);
  fs::create_directories(temp / "bin" / "brasvel" / "dist");
  EXPECT_EQ(launcher_path(program), program);
  fs::remove_all(temp / "bin" / "brasvel");
  EXPECT_EQ(launcher_path(program), program);
  write_file(temp / "bin" / "brasvel");
  EXPECT_EQ(launcher_path(program), temp / "bin" / "brasvel");
}

// A fresh process: nothing has stored the paths yet.
TEST(EnsureStartedDeathTest, WithoutPathsReportsAndStartsNothing) {
  // The threadsafe style runs the block in a re-executed test program, so the process-wide paths,
  // status and started flag are at their initial values.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto status = ensure_pos_server_started();
        const bool ok = status.status == "server_error" &&
                        status.message == "POS host startup paths are not configured yet." &&
                        !pos_server_started().load() && get_pos_server_status().status == "server_error";
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Start options whose database opening waits for the test and then fails.
struct GatedStart {
  std::promise<void> gate;
  std::promise<void> thread_ended;
  HostStartOptions options;

  GatedStart() {
    options.host.bind_address = "127.0.0.1";
    options.host.preferred_port = testing::free_port();
    // A shared future can be copied into the lambda, which a plain future cannot, and every copy
    // waits on the same gate.
    auto opened = gate.get_future().share();
    options.host.open_database = [opened](const fs::path&) -> store::DbResult<store::Connection> {
      opened.wait();
      // The opener fails once the gate opens, which drives the host thread into db_error.
      return fail(store::DbError{store::DbError::Kind::Sqlite, 14, "unable to open database file"});
    };
    // The host thread calls this as it ends; waiting on it is what makes the started-flag checks
    // after it deterministic.
    options.on_thread_end = [this] { thread_ended.set_value(); };
  }
};

TEST(EnsureStarted, StartsOnceWhileRunningAndAgainAfterDbError) {
  TempDir temp;
  write_file(temp / "res" / "dist" / "index.html");
  replace_pos_server_paths(PosHostPaths{temp / "res", temp / "data"});
  // An earlier error status leaves the host free to start again; the started flag must still be
  // clear.
  set_pos_server_status("server_error", "an earlier host ended");
  ASSERT_FALSE(pos_server_started().load());

  PhaseRecorder recorder;
  // Kept on the heap at a fixed address because the end callback captures this and runs on the
  // host thread.
  auto first = std::make_unique<GatedStart>();
  ::testing::internal::CaptureStderr();
  ensure_pos_server_started(first->options);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[brasvel] serving dist from: " + (temp / "res" / "dist").string() + "\n");
  EXPECT_TRUE(pos_server_started().load());
  // This blocks for up to 60 s, until the host thread reaches the gated opener.
  const auto opening = recorder.wait_for("opening_database");
  ASSERT_TRUE(opening);
  EXPECT_EQ(recorder.phases().front(), "starting");

  // While the host thread runs, a start request only reads the status.
  ::testing::internal::CaptureStderr();
  // These options are never used: the running host thread makes the request only read the status.
  GatedStart unused;
  const auto during = ensure_pos_server_started(unused.options);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(during.status, "opening_database");
  EXPECT_EQ(recorder.phases(), (std::vector<std::string>{"starting", "opening_database"}));

  // Opening the gate lets the first opener fail; the flag is cleared by the time the end callback
  // has run.
  first->gate.set_value();
  first->thread_ended.get_future().wait();
  EXPECT_FALSE(pos_server_started().load());
  ASSERT_TRUE(recorder.wait_for("db_error"));

  // After db_error the next request starts a new host thread.
  auto second = std::make_unique<GatedStart>();
  // The gate opens before the start, so the second run fails at once and the test only waits for
  // its end.
  second->gate.set_value();
  ::testing::internal::CaptureStderr();
  ensure_pos_server_started(second->options);
  second->thread_ended.get_future().wait();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // rfind at position 0 checks that the log begins with the dist line; more lines may follow it.
  EXPECT_EQ(log.rfind("[brasvel] serving dist from: " + (temp / "res" / "dist").string() + "\n", 0), 0u) << log;
  EXPECT_EQ(recorder.phases(), (std::vector<std::string>{"starting", "opening_database", "db_error", "starting",
                                                         "opening_database", "db_error"}));
  EXPECT_FALSE(pos_server_started().load());
}

TEST(EnsureStarted, ListeningHostIsLeftAlone) {
  // Paths are cleared so that a start attempt would report an error; a listening status therefore
  // has to be checked before the paths are.
  replace_pos_server_paths(PosHostPaths{std::nullopt, std::nullopt});
  set_pos_server_status("listening");
  PhaseRecorder recorder;
  ::testing::internal::CaptureStderr();
  const auto status = ensure_pos_server_started();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(status.status, "listening");
  EXPECT_TRUE(recorder.records().empty());
  EXPECT_FALSE(pos_server_started().load());
}

}  // namespace
}  // namespace brasvel::app
