// The program's stop: on SIGTERM or SIGINT it ends with exit code 0 within
// 5 s and leaves the database as one complete file, its write-ahead log
// written into it, holding every write it acknowledged. Later signals, and
// one during the start, change nothing; when the log cannot be written into
// the file, the stop keeps it beside the file and says why.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/program_runner.h"
#include "common/json_write.h"
#include "store/database.h"
#include "store/sql_probe.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

using testing::HttpCall;
using testing::HttpConnection;
using testing::HttpReply;

constexpr const char* kAdminPin = "2468";

fs::path database_in(const fs::path& data) { return data / "com.brasvel.pos" / "brasvel.db"; }

std::uintmax_t size_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

// `database` copied alone (no -wal or -shm beside it) into a new data
// folder under `into`; that folder.
fs::path copy_alone(const fs::path& database, const fs::path& into) {
  const fs::path data = into / "copy";
  fs::create_directories(database_in(data).parent_path());
  fs::copy_file(database, database_in(data));
  return data;
}

std::vector<std::string> column(const fs::path& database, const std::string& sql) {
  auto conn = store::Connection::open(database, SQLITE_OPEN_READONLY);
  EXPECT_TRUE(conn.ok());
  return conn.ok() ? testing::query_column(conn->get(), sql) : std::vector<std::string>{};
}

std::string order_body(const std::string& client_order_id) {
  return R"({"table_number":3,"client_order_id":")" + client_order_id +
         R"(","items":[{"product_id":"p1","qty":1}]})";
}

// The program's environment, with a library preloaded whose constructor
// starts a thread before the program's main, as the window's libraries do:
// a thread that exists before the program can set anything up.
testing::Environment with_early_thread(testing::Environment changes) {
  changes["LD_PRELOAD"] = BRASVEL_EARLY_THREAD_LIBRARY;
  // The sanitizers' runtime then is not the first library; it works all the same.
  const char* asan = std::getenv("ASAN_OPTIONS");
  changes["ASAN_OPTIONS"] = (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string()) +
                            "verify_asan_link_order=0";
  return changes;
}

class OrderlyStop : public ::testing::Test {
 protected:
  // Starts the program on `data` and signs the administrator in.
  void start(const fs::path& data, testing::Environment changes = {}) {
    changes["XDG_DATA_HOME"] = data.string();
    changes["VELMOR_INITIAL_ADMIN_PIN"] = kAdminPin;
    program.emplace(temp.path(), std::move(changes));
    ASSERT_TRUE(program->started());
    const auto port_text = program->wait_for_line(testing::kListening);
    ASSERT_TRUE(port_text) << program->seen();
    port = static_cast<std::uint16_t>(std::stoi(*port_text));
    const auto login = call("POST", "/api/auth", R"({"user_id":"u1","pin":"2468"})", "");
    ASSERT_EQ(login.status, 200) << login.body;
    admin = Json::parse(login.body)["token"];
  }

  HttpReply call(const std::string& method, const std::string& target, const std::string& body,
                 const std::string& token, const std::string& source = testing::kHostMachine) {
    testing::HeaderList headers;
    if (!body.empty()) headers.emplace_back("content-type", "application/json");
    if (!token.empty()) headers.push_back(testing::bearer(token));
    HttpConnection connection(port, source);
    return connection.request(HttpCall{method, target, std::move(headers), body});
  }

  // SIGTERM; expects exit code 0 within 5 s.
  void stop_within_five_seconds() {
    const auto sent = std::chrono::steady_clock::now();
    const int status = program->stop(SIGTERM);
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << program->seen();
    EXPECT_LT(took, std::chrono::seconds(5));
    program.reset();
  }

  // Waits for the end the signals sent bring; expects exit code 0 within 5 s
  // of the first.
  void expect_clean_end_within_five_seconds(std::chrono::steady_clock::time_point first_signal) {
    const int status = program->wait();
    const auto took = std::chrono::steady_clock::now() - first_signal;
    while (program->next_line()) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << program->seen();
    EXPECT_LT(took, std::chrono::seconds(5));
  }

  // After a stop: no write-ahead log with content beside the database.
  static void expect_no_log_left(const fs::path& database) {
    EXPECT_EQ(size_or_zero(fs::path(database.string() + "-wal")), 0u);
  }

  // Eight clients submit orders from many addresses without pause, until
  // the host stops answering; returns once `orders` were acknowledged.
  void start_burst(int orders) {
    constexpr int kClients = 8;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([this, c] {
        // A new address for each order, so none reaches the per-address limit.
        for (int n = 0; n < 250; ++n) {
          const std::string address = "127.1." + std::to_string(1 + c) + "." + std::to_string(2 + n);
          const auto reply = call("POST", "/api/orders/submit",
                                  order_body("b-" + std::to_string(c) + "-" + std::to_string(n)), "", address);
          if (reply.status != 200) {
            // Only the stop ends a client's run.
            EXPECT_TRUE(stopping.load()) << reply.status << " " << reply.body;
            return;
          }
          std::lock_guard lock(burst_mutex);
          acknowledged.insert(Json::parse(reply.body)["order"]["id"].get<std::string>());
          burst_progress.notify_all();
        }
      });
    }
    std::unique_lock lock(burst_mutex);
    burst_progress.wait(lock, [&] { return acknowledged.size() >= static_cast<std::size_t>(orders); });
  }

  // Once the program ended: the clients' runs are over.
  std::set<std::string> end_burst() {
    for (auto& client : clients) client.join();
    clients.clear();
    std::lock_guard lock(burst_mutex);
    return acknowledged;
  }

  // Every order in `orders` is in the file `database` alone (copied without
  // its -wal or -shm); each stored order is whole. The copy's data folder.
  fs::path expect_all_in_file_alone(const fs::path& database, const std::set<std::string>& orders) {
    const fs::path copy_data = copy_alone(database, temp / ("elsewhere-" + std::to_string(copies++)));
    const auto stored = column(database_in(copy_data), "SELECT id FROM pending_orders");
    const std::set<std::string> in_file(stored.begin(), stored.end());
    for (const auto& id : orders) EXPECT_EQ(in_file.count(id), 1u) << id;
    // Not yet acknowledged ones are whole or absent: each stored order has its line.
    EXPECT_THAT(column(database_in(copy_data), "SELECT COUNT(*) FROM pending_orders WHERE items_json NOT LIKE '%p1%'"),
                ::testing::ElementsAre("0"));
    return copy_data;
  }

  // Submits `count` orders, each from an address of its own; their ids.
  std::set<std::string> submit_orders(int count) {
    std::set<std::string> orders;
    for (int i = 0; i < count; ++i) {
      const auto reply = call("POST", "/api/orders/submit", order_body("o-" + std::to_string(i)), "",
                              "127.0.0." + std::to_string(2 + i));
      EXPECT_EQ(reply.status, 200) << reply.body;
      if (reply.status == 200) orders.insert(Json::parse(reply.body)["order"]["id"].get<std::string>());
    }
    return orders;
  }

  // The stop's one line on a database it could not leave as one file: the
  // cause, and both files named as the database.
  void expect_unclosed_line(const std::string& cause) {
    const std::string file = database_in(data).string();
    EXPECT_THAT(program->seen(),
                ::testing::HasSubstr("[brasvel] the database's log could not be written into it at exit: " + cause +
                                     ". " + file + " and " + file +
                                     "-wal together are the database: keep them together and copy both.\n"));
  }

  // The next start on `data` serves every order of `orders`; its stop then
  // leaves them all in the file alone.
  void expect_next_start_has(const std::set<std::string>& orders) {
    start(data);
    const auto active = call("GET", "/api/orders/pending", "", admin);
    ASSERT_EQ(active.status, 200) << active.body;
    for (const auto& id : orders) EXPECT_NE(active.body.find('"' + id + '"'), std::string::npos) << id;
    stop_within_five_seconds();
    expect_no_log_left(database_in(data));
    expect_all_in_file_alone(database_in(data), orders);
  }

  testing::TempDir temp;
  fs::path data = temp / "data";
  std::optional<testing::Program> program;
  std::uint16_t port = 0;
  std::string admin;
  int copies = 0;

  std::mutex burst_mutex;
  std::condition_variable burst_progress;
  std::set<std::string> acknowledged;
  std::atomic<bool> stopping{false};
  std::vector<std::thread> clients;
};

TEST_F(OrderlyStop, AStopAfterTwentyOrdersLeavesThemAllInTheFileAlone) {
  start(data);
  ASSERT_EQ(call("PATCH", "/api/settings", R"({"businessName":"Dar Zitoun","taxRate":10})", admin).status, 200);
  std::set<std::string> orders;
  for (int i = 0; i < 20; ++i) {
    const auto reply = call("POST", "/api/orders/submit", order_body("c-" + std::to_string(i)), "",
                            "127.0.0." + std::to_string(2 + i));
    ASSERT_EQ(reply.status, 200) << reply.body;
    orders.insert(Json::parse(reply.body)["order"]["id"].get<std::string>());
  }
  stop_within_five_seconds();
  expect_no_log_left(database_in(data));

  const fs::path copy = database_in(copy_alone(database_in(data), temp / "elsewhere"));
  EXPECT_THAT(column(copy, "PRAGMA integrity_check"), ::testing::ElementsAre("ok"));
  EXPECT_THAT(column(copy, "SELECT json_extract(value, '$.businessName') || ' ' || json_extract(value, '$.taxRate') "
                           "FROM settings WHERE key = 'main'"),
              ::testing::ElementsAre("Dar Zitoun 10"));
  const auto stored = column(copy, "SELECT id FROM pending_orders");
  EXPECT_EQ(std::set<std::string>(stored.begin(), stored.end()), orders);
}

// Eight clients submit orders from many addresses without pause; the stop
// comes among them. Every order the host acknowledged is in the file alone,
// and the program finds them there when it starts again on that file.
TEST_F(OrderlyStop, AStopInABurstOfOrdersKeepsEveryAcknowledgedOne) {
  start(data);
  start_burst(40);
  stopping = true;
  stop_within_five_seconds();
  const auto orders = end_burst();
  expect_no_log_left(database_in(data));
  ASSERT_GE(orders.size(), 40u);

  const fs::path copy_data = expect_all_in_file_alone(database_in(data), orders);
  start(copy_data);
  const auto active = call("GET", "/api/orders/pending", "", admin);
  ASSERT_EQ(active.status, 200) << active.body;
  for (const auto& id : orders) EXPECT_NE(active.body.find('"' + id + '"'), std::string::npos) << id;
  stop_within_five_seconds();
}

// Another program reads the database while the program stops, from a
// snapshot older than the last orders: the log cannot be written into the
// file. The stop still ends within 5 s, says why and names both files, and
// keeps the log; once the reader lets go, the next start has every order.
TEST_F(OrderlyStop, AnotherProgramReadingKeepsTheLogAndTheStopSaysWhy) {
  start(data);
  auto reader = store::Connection::open(database_in(data), SQLITE_OPEN_READONLY);
  ASSERT_TRUE(reader.ok());
  ASSERT_TRUE(store::run_batch(reader->get(), "BEGIN; SELECT COUNT(*) FROM pending_orders;").ok());
  const auto orders = submit_orders(12);

  const auto sent = std::chrono::steady_clock::now();
  ::kill(program->pid(), SIGTERM);
  expect_clean_end_within_five_seconds(sent);
  expect_unclosed_line("database is locked (another connection, such as another program reading the database, "
                       "kept it in use)");
  program.reset();
  EXPECT_GT(size_or_zero(fs::path(database_in(data).string() + "-wal")), 0u);

  ASSERT_TRUE(store::run_batch(reader->get(), "COMMIT;").ok());
  reader = store::Connection();
  expect_next_start_has(orders);
}

// The disk fails the stop's writes into the file: a file size limit of one
// page, put on the running program, stands for it (writes past it fail with
// EFBIG, which SQLite reports as a disk I/O error; SIGXFSZ is ignored, as
// it is by the program's parent here). The stop ends with 0 within 5 s,
// says why and names both files, and keeps the log, without which the file
// is not whole; the next start has every order.
TEST_F(OrderlyStop, AFileThatCannotBeWrittenKeepsTheLogAndTheStopSaysWhy) {
  ::signal(SIGXFSZ, SIG_IGN);
  start(data);
  const auto orders = submit_orders(12);
  const rlimit one_page{4096, RLIM_INFINITY};
  ASSERT_EQ(::prlimit(program->pid(), RLIMIT_FSIZE, &one_page, nullptr), 0);

  const auto sent = std::chrono::steady_clock::now();
  ::kill(program->pid(), SIGTERM);
  expect_clean_end_within_five_seconds(sent);
  expect_unclosed_line("disk I/O error");
  program.reset();
  EXPECT_GT(size_or_zero(fs::path(database_in(data).string() + "-wal")), 0u);

  expect_next_start_has(orders);
}

// Stop signals sent one after another: each waits `after` the previous one.
struct SignalRun {
  const char* name;
  std::vector<std::pair<int, std::chrono::milliseconds>> signals;
};

void PrintTo(const SignalRun& run, std::ostream* out) { *out << run.name; }

class RepeatedStopSignals : public OrderlyStop, public ::testing::WithParamInterface<SignalRun> {};

// Ctrl+C pressed twice, or a supervisor's SIGTERM then SIGINT, in a burst of
// orders: the later signals change nothing, whichever thread they land in,
// and the stop is the same as with one.
TEST_P(RepeatedStopSignals, EndTheProgramAsOneDoes) {
  start(data, with_early_thread({}));
  start_burst(40);
  stopping = true;
  const auto first = std::chrono::steady_clock::now();
  for (const auto& [signal, after] : GetParam().signals) {
    std::this_thread::sleep_for(after);
    ::kill(program->pid(), signal);
  }
  expect_clean_end_within_five_seconds(first);
  program.reset();
  const auto orders = end_burst();
  expect_no_log_left(database_in(data));
  ASSERT_GE(orders.size(), 40u);
  expect_all_in_file_alone(database_in(data), orders);
}

using std::chrono::milliseconds;

INSTANTIATE_TEST_SUITE_P(
    Runs, RepeatedStopSignals,
    ::testing::Values(SignalRun{"TermThenIntOneMsLater", {{SIGTERM, milliseconds(0)}, {SIGINT, milliseconds(1)}}},
                      SignalRun{"IntThreeTimes",
                                {{SIGINT, milliseconds(0)}, {SIGINT, milliseconds(1)}, {SIGINT, milliseconds(1)}}},
                      SignalRun{"TermAgainWhileTheDatabaseCloses",
                                {{SIGTERM, milliseconds(0)}, {SIGTERM, milliseconds(30)}, {SIGINT, milliseconds(30)}}}),
    [](const ::testing::TestParamInfo<SignalRun>& info) { return std::string(info.param.name); });

// What process `pid` does with SIGINT and SIGTERM, read from one look at
// its status: both held back (blocked), both with a handler of its own.
struct StopSignalState {
  bool held_back = false;
  bool caught = false;
};

StopSignalState stop_signal_state(pid_t pid) {
  StopSignalState state;
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  const std::string status((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto both_in = [&status](std::string_view field) {
    const auto at = status.find("\n" + std::string(field));
    if (at == std::string::npos) return false;
    const auto mask = std::stoull(status.substr(at + 1 + field.size()), nullptr, 16);
    const auto bit = [](int signal) { return 1ull << (signal - 1); };
    return (mask & bit(SIGINT)) != 0 && (mask & bit(SIGTERM)) != 0;
  };
  state.held_back = both_in("SigBlk:");
  state.caught = both_in("SigCgt:");
  return state;
}

// A moment of the start, counted from the spawn.
struct StartMoment {
  const char* name;
  int signal;
  milliseconds after;
};

void PrintTo(const StartMoment& moment, std::ostream* out) { *out << moment.name; }

class StopSignalDuringTheStart : public OrderlyStop, public ::testing::WithParamInterface<StartMoment> {};

// A stop signal at any moment of the start ends the program with 0, leaves
// no log with content beside the database, and the next start on that data
// serves, whichever thread the signal lands in. The moments count from the
// spawn: the early ones land while the dynamic loader maps and links the
// program's libraries, before any of its code can run. The launcher's first
// act holds the signals back until the program's handler takes them. Before
// that act the kernel is still replacing the spawning process's image (for
// milliseconds on a busy machine), and a signal there takes its default
// action whatever the started file does: no signal is sent before the
// held-back signals show. A handler that shows first means the signals were
// not held back from the start.
TEST_P(StopSignalDuringTheStart, EndsItCleanlyAndTheNextStartServes) {
  program.emplace(temp.path(), with_early_thread({{"XDG_DATA_HOME", data.string()},
                                                  {"VELMOR_INITIAL_ADMIN_PIN", kAdminPin}}));
  ASSERT_TRUE(program->started());
  const auto spawned = std::chrono::steady_clock::now();
  for (StopSignalState state; !(state = stop_signal_state(program->pid())).held_back;) {
    ASSERT_FALSE(state.caught) << "the program caught the stop signals without holding them back from its start";
    ASSERT_LT(std::chrono::steady_clock::now() - spawned, std::chrono::seconds(30)) << "never held back";
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  std::this_thread::sleep_until(spawned + GetParam().after);
  const auto sent = std::chrono::steady_clock::now();
  ::kill(program->pid(), GetParam().signal);
  expect_clean_end_within_five_seconds(sent);
  program.reset();
  expect_no_log_left(database_in(data));

  start(data);
  EXPECT_EQ(call("GET", "/api/health", "", "").status, 200);
  stop_within_five_seconds();
}

INSTANTIATE_TEST_SUITE_P(Moments, StopSignalDuringTheStart,
                         ::testing::Values(StartMoment{"Term0ms", SIGTERM, milliseconds(0)},
                                           StartMoment{"Int5ms", SIGINT, milliseconds(5)},
                                           StartMoment{"Term20ms", SIGTERM, milliseconds(20)},
                                           StartMoment{"Term50ms", SIGTERM, milliseconds(50)},
                                           StartMoment{"Int100ms", SIGINT, milliseconds(100)},
                                           StartMoment{"Term200ms", SIGTERM, milliseconds(200)},
                                           StartMoment{"Term500ms", SIGTERM, milliseconds(500)}),
                         [](const ::testing::TestParamInfo<StartMoment>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brasvel::app
