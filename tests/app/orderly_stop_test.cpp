// The program's stop: on SIGTERM it ends with exit code 0 within 5 s and
// leaves the database as one complete file, its write-ahead log written into
// it, holding every write it acknowledged.
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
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

class OrderlyStop : public ::testing::Test {
 protected:
  // Starts the program on `data` and signs the administrator in.
  void start(const fs::path& data) {
    program.emplace(temp.path(), testing::Environment{{"XDG_DATA_HOME", data.string()},
                                                      {"VELMOR_INITIAL_ADMIN_PIN", kAdminPin}});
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

  // After a stop: no write-ahead log with content beside the database.
  static void expect_no_log_left(const fs::path& database) {
    EXPECT_EQ(size_or_zero(fs::path(database.string() + "-wal")), 0u);
  }

  testing::TempDir temp;
  fs::path data = temp / "data";
  std::optional<testing::Program> program;
  std::uint16_t port = 0;
  std::string admin;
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
  constexpr int kClients = 8;
  std::mutex mutex;
  std::set<std::string> acknowledged;
  std::atomic<int> count{0};
  std::atomic<bool> stopping{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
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
        std::lock_guard lock(mutex);
        acknowledged.insert(Json::parse(reply.body)["order"]["id"].get<std::string>());
        ++count;
      }
    });
  }
  while (count.load() < 40) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stopping = true;
  stop_within_five_seconds();
  for (auto& client : clients) client.join();
  expect_no_log_left(database_in(data));
  ASSERT_GE(acknowledged.size(), 40u);

  const fs::path copy_data = copy_alone(database_in(data), temp / "elsewhere");
  const auto stored = column(database_in(copy_data), "SELECT id FROM pending_orders");
  const std::set<std::string> in_file(stored.begin(), stored.end());
  for (const auto& id : acknowledged) EXPECT_EQ(in_file.count(id), 1u) << id;
  // Not yet acknowledged ones are whole or absent: each stored order has its line.
  EXPECT_THAT(column(database_in(copy_data), "SELECT COUNT(*) FROM pending_orders WHERE items_json NOT LIKE '%p1%'"),
              ::testing::ElementsAre("0"));

  start(copy_data);
  const auto active = call("GET", "/api/orders/pending", "", admin);
  ASSERT_EQ(active.status, 200) << active.body;
  for (const auto& id : acknowledged) EXPECT_NE(active.body.find('"' + id + '"'), std::string::npos) << id;
  stop_within_five_seconds();
}

}  // namespace
}  // namespace brasvel::app
