/*
 * Runs run_pos_host end to end on loopback and checks each phase it reports. Every test builds a
 * PhaseRecorder before a HostRun. The HostRun runs the host on its own HostRuntime in a background
 * thread, and the recorder collects the PosServerStatus records the host publishes, in order.
 * Tests compare those records, and often the captured standard error, against exact text. The
 * cases cover database open failures and time-outs, retries of a busy preferred port, fixed and
 * system-chosen fallback ports, and refused or other bind errors.
 */
#include "app/pos_host.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "app/host_start.h"
#include "app/host_test_support.h"
#include "support/temp_dir.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;
using testing::HeldPort;
using testing::PhaseRecorder;
using testing::TempDir;

// A config for loopback tests: ports given by the test, short pauses.
PosHostConfig test_config(std::uint16_t preferred, std::uint16_t fallback) {
  PosHostConfig config;
  config.bind_address = "127.0.0.1";
  config.preferred_port = preferred;
  // Three binds of a busy preferred port yield attempts 1 and 2 as port_in_use waits, then a third
  // failure reported as "stayed busy", which is the sequence the busy-port test expects.
  config.preferred_port_binds = 3;
  config.busy_pause = std::chrono::milliseconds(1);
  // First and last are equal, so the fallback range holds one port. When the test also holds that
  // port, the host must fall back to a system-chosen port.
  config.fallback_first = fallback;
  config.fallback_last = fallback;
  return config;
}

// One host run on its own runtime, on a thread of its own.
class HostRun {
 public:
  // dist_ points at the empty temporary directory, which serves as the front end folder; the
  // runtime's constructor arguments are passed through unexplained.
  HostRun(std::optional<fs::path> app_data_dir, PosHostConfig config)
      : runtime_(2, 2, 2), dist_(std::make_shared<const fs::path>(dist_dir_.path())) {
    // The thread captures this, so it must be joined before any member is destroyed; the
    // destructor's stop does that.
    thread_ = std::thread([this, app_data_dir = std::move(app_data_dir), config = std::move(config)]() mutable {
      runtime_.run(
          run_pos_host(std::move(app_data_dir), dist_, runtime_.blocking(), runtime_.reads(), std::move(config)));
      // Reached once runtime_.run returns; wait_finished blocks on it.
      finished_.set_value();
    });
  }
  // The destructor body runs before the members are destroyed, so the thread, which uses runtime_,
  // dist_ and finished_, is joined while they still exist.
  ~HostRun() { stop(); }

  // Waits until the host completes by itself.
  void wait_finished() { finished_.get_future().wait(); }
  // Ends the host, whatever it is doing, and shuts its runtime down.
  void stop() {
    // Only the first stop finds the thread joinable. shutdown runs on every call, so an explicit
    // stop followed by the destructor calls it twice.
    if (thread_.joinable()) {
      runtime_.io().stop();
      thread_.join();
    }
    runtime_.shutdown();
  }

 private:
  // Declared first, so its directory exists when dist_ is built from its path, and it is destroyed
  // last, after the runtime.
  TempDir dist_dir_;
  HostRuntime runtime_;
  std::shared_ptr<const fs::path> dist_;
  std::promise<void> finished_;
  std::thread thread_;
};

// Turns records into "status | message" text, using "-" when a record has no message; for example,
// a listening record becomes "listening | -". This lets a whole sequence be compared in one
// assertion.
std::vector<std::string> messages_of(const std::vector<PosServerStatus>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.status + " | " + r.message.value_or("-"));
  return out;
}

TEST(PosHost, DatabaseUnderARegularFileEndsWithDbError) {
  TempDir temp;
  // A regular file named "plain" makes plain/sub impossible to create, so the database cannot
  // open.
  std::ofstream(temp / "plain") << "not a folder";
  const fs::path app_data = temp / "plain" / "sub";
  const fs::path db_path = app_data / "brasvel.db";
  // The port the records carry before any bind. The db_error record still shows 7470 because the
  // host never bound.
  set_pos_server_port(7470);

  PhaseRecorder recorder;
  ::testing::internal::CaptureStderr();
  {
    // The host ends by itself after the database error. Leaving the scope destroys the run before
    // stderr is read, so all of the host's output has been written.
    HostRun run(app_data, test_config(testing::free_port(), testing::free_port()));
    run.wait_finished();
  }
  const std::string log = ::testing::internal::GetCapturedStderr();

  const auto records = recorder.records();
  // Exactly two records: after a database error the host neither builds routes nor binds.
  ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(messages_of(records));
  EXPECT_EQ(records[0].status, "opening_database");
  EXPECT_EQ(records[0].message, "Opening POS database at " + db_path.string());
  EXPECT_EQ(records[1].status, "db_error");
  const std::string expected = "Database error at " + db_path.string() + ": unable to open database file";
  EXPECT_EQ(records[1].message, expected);
  EXPECT_EQ(records[1].port, 7470);  // nothing was bound
  EXPECT_EQ(log, "[brasvel] DB init failed, orders API unavailable: " + expected + "\n");
}

TEST(PosHost, FailedOpeningTaskIsReported) {
  TempDir temp;
  auto config = test_config(testing::free_port(), testing::free_port());
  // The replacement opener throws; the host reports the exception text wrapped as a failed task.
  config.open_database = [](const fs::path&) -> store::DbResult<store::Connection> {
    throw std::runtime_error("disk on fire");
  };
  PhaseRecorder recorder;
  {
    HostRun run(temp.path(), config);
    run.wait_finished();
  }
  const auto failed = recorder.wait_for("db_error");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, "Database startup task failed: task panicked: disk on fire");
}

// The opening outlives the limit: the host ends with the time-out message, and
// the connection that arrives late is closed unused.
TEST(PosHost, LateOpeningIsDroppedAndItsConnectionClosed) {
  TempDir temp;
  const fs::path held_db = temp / "held.db";
  std::promise<void> release;
  auto released = release.get_future().share();

  auto config = test_config(testing::free_port(), testing::free_port());
  // One millisecond is far shorter than the opener, which blocks until the test releases it, so
  // the limit always expires first.
  config.database_limit = std::chrono::milliseconds(1);
  config.open_database = [released, held_db](const fs::path&) -> store::DbResult<store::Connection> {
    auto connection = store::Connection::open(held_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The exclusive transaction locks held.db for as long as this connection lives; the check
    // after stop depends on that.
    if (connection) (void)store::run_batch(connection->get(), "BEGIN EXCLUSIVE;");
    // Holds a blocking-pool thread until release, so the connection arrives after the host has
    // already given up.
    released.wait();
    return connection;
  };

  PhaseRecorder recorder;
  HostRun run(temp / "data", config);
  run.wait_finished();
  const auto timed_out = recorder.wait_for("db_error");
  ASSERT_TRUE(timed_out);
  EXPECT_EQ(timed_out->message, "Database startup timed out at " + (temp / "data" / "brasvel.db").string() +
                                    ". Close other POS windows and try again.");

  // Releasing lets the late opener return its connection. stop then waits for it, as the existing
  // comment says.
  release.set_value();
  run.stop();  // waits for the blocking pool, where the late opening ends

  // The exclusive lock of the late connection is gone with it.
  auto other = store::Connection::open(held_db, SQLITE_OPEN_READWRITE);
  ASSERT_TRUE(other);
  // An exclusive lock is taken here only if the late connection, and its lock, are gone.
  EXPECT_TRUE(store::run_batch(other->get(), "BEGIN EXCLUSIVE; COMMIT;").ok());
  // The late connection adds no phase after db_error.
  EXPECT_EQ(recorder.phases(), (std::vector<std::string>{"opening_database", "db_error"}));
}

TEST(PosHost, ListensOnTheFreePreferredPort) {
  TempDir temp;
  const std::uint16_t port = testing::free_port();
  PhaseRecorder recorder;
  ::testing::internal::CaptureStderr();
  HostRun run(temp.path(), test_config(port, testing::free_port()));
  // The host keeps serving, so the test does not wait for it to finish; the HostRun destructor
  // stops it.
  const auto listening = recorder.wait_for("listening");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listening);

  EXPECT_EQ(messages_of(recorder.records()),
            (std::vector<std::string>{
                "opening_database | Opening POS database at " + (temp / "brasvel.db").string(),
                "building_routes | Preparing POS API routes.",
                "binding_port | Starting POS host on port " + std::to_string(port) + ".",
                "listening | -",
            }));
  EXPECT_EQ(listening->port, port);
  EXPECT_EQ(listening->local_url, "http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(log, "[brasvel] PWA server listening on http://127.0.0.1:" + std::to_string(port) + "\n");
  EXPECT_TRUE(fs::is_regular_file(temp / "brasvel.db"));

  // Any HTTP/1.1 reply proves the host is serving; the status code is not checked here.
  const std::string answer = testing::http_get(port, "/api/health");
  EXPECT_EQ(answer.rfind("HTTP/1.1 ", 0), 0u) << answer;
}

TEST(PosHost, BusyPreferredPortIsRetriedThenAFallbackPortServes) {
  TempDir temp;
  // Holds the preferred port for the whole test, so every bind of it fails with EADDRINUSE.
  HeldPort busy;
  ASSERT_TRUE(busy.held());
  const std::string preferred = std::to_string(busy.port());
  const std::uint16_t fallback = testing::free_port();

  PhaseRecorder recorder;
  ::testing::internal::CaptureStderr();
  HostRun run(temp.path(), test_config(busy.port(), fallback));
  const auto listening = recorder.wait_for("listening");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listening);

  const std::string in_use = std::strerror(EADDRINUSE);
  EXPECT_EQ(messages_of(recorder.records()),
            (std::vector<std::string>{
                "opening_database | Opening POS database at " + (temp / "brasvel.db").string(),
                "building_routes | Preparing POS API routes.",
                "binding_port | Starting POS host on port " + preferred + ".",
                "port_in_use | Port " + preferred + " is busy; waiting for the previous POS host to close.",
                "port_in_use | Port " + preferred + " is busy; waiting for the previous POS host to close.",
                "port_in_use | Port " + preferred + " stayed busy; trying another available POS port.",
                "binding_port | POS host using fallback port " + std::to_string(fallback) + " because " + preferred +
                    " is unavailable.",
                "listening | -",
            }));
  // Each stderr line carries the attempt number and the system error text; the status records
  // carry neither.
  EXPECT_EQ(log, "[brasvel] Port " + preferred + " is busy; waiting for the previous POS host to close. attempt 1: " +
                     in_use + "\n" +
                     "[brasvel] Port " + preferred + " is busy; waiting for the previous POS host to close. attempt 2: " +
                     in_use + "\n" +
                     "[brasvel] Port " + preferred + " stayed busy; trying another available POS port.: " + in_use +
                     "\n" +
                     "[brasvel] POS host using fallback port " + std::to_string(fallback) + " because " + preferred +
                     " is unavailable.\n" +
                     "[brasvel] PWA server listening on http://127.0.0.1:" + std::to_string(fallback) + "\n");
  // The announcement and the listening record both carry the new port.
  const auto records = recorder.records();
  // The second-to-last record is the fallback binding_port announcement, just before listening.
  EXPECT_EQ(records[records.size() - 2].port, fallback);
  EXPECT_EQ(listening->port, fallback);
  // Only the port part of the LAN URL is checked, taken from the last ':'.
  EXPECT_EQ(listening->lan_url.substr(listening->lan_url.rfind(':')), ":" + std::to_string(fallback));
  EXPECT_EQ(testing::http_get(fallback, "/").rfind("HTTP/1.1 ", 0), 0u);
}

TEST(PosHost, PreferredPortFreedWhileWaitingIsTaken) {
  TempDir temp;
  auto busy = std::make_unique<HeldPort>();
  const std::uint16_t port = busy->port();
  auto config = test_config(port, testing::free_port());
  // So many binds that the host keeps waiting on the preferred port until the test frees it.
  config.preferred_port_binds = 1000000;

  PhaseRecorder recorder;
  HostRun run(temp.path(), config);
  ASSERT_TRUE(recorder.wait_for("port_in_use"));
  // Destroying the HeldPort frees the port, and the next retry binds it.
  busy.reset();
  const auto listening = recorder.wait_for("listening");
  ASSERT_TRUE(listening);
  EXPECT_EQ(listening->port, port);
  for (const auto& record : recorder.records()) EXPECT_NE(record.status, "port_blocked");
}

TEST(PosHost, WholeFallbackRangeBusyGivesASystemChosenPort) {
  TempDir temp;
  HeldPort busy;
  // Holds the only fallback port, so the host must ask the system for a port.
  HeldPort busy_fallback;
  const std::string preferred = std::to_string(busy.port());

  PhaseRecorder recorder;
  ::testing::internal::CaptureStderr();
  HostRun run(temp.path(), test_config(busy.port(), busy_fallback.port()));
  const auto listening = recorder.wait_for("listening");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(listening);

  const auto records = recorder.records();
  const auto& announced = records[records.size() - 2];
  const std::string chosen = std::to_string(listening->port);
  EXPECT_NE(listening->port, busy.port());
  EXPECT_NE(listening->port, busy_fallback.port());
  EXPECT_EQ(announced.status, "binding_port");
  EXPECT_EQ(announced.message,
            "POS host using dynamic fallback port " + chosen + " because " + preferred + " is unavailable.");
  EXPECT_EQ(announced.port, listening->port);
  // A failed fallback bind logs its own stderr line with the error text.
  EXPECT_NE(log.find("[brasvel] fallback port " + std::to_string(busy_fallback.port()) +
                     " unavailable: " + std::strerror(EADDRINUSE) + "\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(testing::http_get(listening->port, "/").rfind("HTTP/1.1 ", 0), 0u);
}

TEST(PosHost, OtherBindErrorEndsTheHost) {
  TempDir temp;
  const std::uint16_t port = testing::free_port();
  auto config = test_config(port, testing::free_port());
  config.bind_address = "192.0.2.1";  // documentation range: no local interface has it

  PhaseRecorder recorder;
  ::testing::internal::CaptureStderr();
  {
    HostRun run(temp.path(), config);
    run.wait_finished();
  }
  const std::string log = ::testing::internal::GetCapturedStderr();
  // EADDRNOTAVAIL is not retried: the host ends with server_error, and no port_in_use record
  // appears.
  const std::string expected =
      "Could not start POS host on port " + std::to_string(port) + ": " + std::strerror(EADDRNOTAVAIL);
  const auto records = recorder.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().status, "server_error");
  EXPECT_EQ(records.back().message, expected);
  EXPECT_EQ(log, "[brasvel] " + expected + "\n");
  for (const auto& record : records) EXPECT_NE(record.status, "port_in_use");
}

// The lowest port that needs privileges (1024 unless the system says else).
int unprivileged_port_start() {
  // If the file cannot be opened, nothing is read and the default 1024 stays.
  int value = 1024;
  std::ifstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") >> value;
  return value;
}

// A privileged port refused with EACCES goes straight to the fallback range,
// without waiting. As root, the host runs in a child process that gives up
// root first.
TEST(PosHostDeathTest, RefusedPreferredPortGoesStraightToTheFallback) {
  // Below the usual privilege limit; the test is skipped where the system opens it to everyone.
  constexpr std::uint16_t kRefused = 1000;
  if (unprivileged_port_start() <= kRefused) GTEST_SKIP() << "privileged ports are open to everyone here";
  if (::geteuid() != 0) {
    // As a non-root user, a direct bind must fail with EACCES; any other outcome means this
    // process may bind the port and the test is skipped.
    HeldPort probe(kRefused);
    if (probe.held() || probe.error() != EACCES) GTEST_SKIP() << "this process may bind privileged ports";
  }
  // The threadsafe style runs the death test in a freshly started copy of the test binary rather
  // than a fork of this multi-threaded process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0)) {
          std::_Exit(2);
        }
        const bool ok = [] {
        TempDir data;
        const std::uint16_t fallback = testing::free_port();
        PhaseRecorder recorder;
        HostRun run(data.path(), test_config(kRefused, fallback));
        const auto listening = recorder.wait_for("listening");
        const auto records = recorder.records();
        const std::string port = std::to_string(kRefused);
        // Six records, in order: opening_database, building_routes, binding_port, port_blocked,
        // the fallback binding_port, and listening. Indices 2 to 4 leave no room for any
        // port_in_use wait.
        const bool ok =
            listening && listening->port == fallback && records.size() == 6 &&
            records[2].status == "binding_port" && records[3].status == "port_blocked" &&
            records[3].message == "The system blocked port " + port + "; trying another available POS port." &&
            records[4].message ==
                "POS host using fallback port " + std::to_string(fallback) + " because " + port + " is unavailable.";
        return ok;
        }();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BindErrors, AreClassified) {
  using boost::system::errc::make_error_code;
  namespace errc = boost::system::errc;
  // EACCES and EPERM both count as Refused. EADDRNOTAVAIL falls to Other, the kind that ends the
  // host in the bind-error test.
  EXPECT_EQ(classify_bind_error(make_error_code(errc::address_in_use)), BindErrorKind::InUse);
  EXPECT_EQ(classify_bind_error(make_error_code(errc::permission_denied)), BindErrorKind::Refused);
  EXPECT_EQ(classify_bind_error(make_error_code(errc::operation_not_permitted)), BindErrorKind::Refused);
  EXPECT_EQ(classify_bind_error(make_error_code(errc::address_not_available)), BindErrorKind::Other);
}

}  // namespace
}  // namespace brasvel::app
