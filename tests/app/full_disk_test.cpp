// The program on a full disk: a file size limit set on the running program
// stands in for a disk that has no room left (writes past it fail with
// EFBIG; SIGXFSZ is ignored, as it is by the program's parent here).
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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

using ::testing::HasSubstr;
using testing::HttpCall;
using testing::HttpConnection;
using testing::HttpReply;
using testing::Row;

// Sets the largest file the program may write (soft limit; the hard limit
// stays unlimited so that it can be raised again).
bool limit_file_size(pid_t pid, rlim_t bytes) {
  const rlimit limit{bytes, RLIM_INFINITY};
  return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::uintmax_t size_of(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  return ec ? 0 : size;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Inherited by the program: a write past the limit fails instead of
    // ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    program.emplace(temp.path(), testing::Environment{{"XDG_DATA_HOME", (temp / "data").string()},
                                                      {"VELMOR_INITIAL_ADMIN_PIN", "2468"}});
    ASSERT_TRUE(program->started());
    const auto port_text = program->wait_for_line(testing::kListening);
    ASSERT_TRUE(port_text) << program->seen();
    port = static_cast<std::uint16_t>(std::stoi(*port_text));
    const auto login = call("POST", "/api/auth", R"({"user_id":"u1","pin":"2468"})", "");
    ASSERT_EQ(login.status, 200) << login.body;
    admin = Json::parse(login.body)["token"];
  }

  void TearDown() override {
    if (program) program->stop(SIGTERM);
  }

  HttpReply call(const std::string& method, const std::string& target, const std::string& body,
                 const std::string& token, testing::HeaderList headers = {}) {
    if (!body.empty() && headers.empty()) headers.emplace_back("content-type", "application/json");
    if (!token.empty()) headers.push_back(testing::bearer(token));
    HttpConnection connection(port);
    return connection.request(HttpCall{method, target, std::move(headers), body});
  }

  // Every table, read by a connection of this process (not under the limit).
  std::vector<Row> dump() {
    auto conn = store::Connection::open(db_path, SQLITE_OPEN_READONLY);
    EXPECT_TRUE(conn.ok());
    return conn.ok() ? testing::dump_database(conn->get()) : std::vector<Row>{};
  }
  std::vector<Row> rows(const std::string& sql) {
    auto conn = store::Connection::open(db_path, SQLITE_OPEN_READONLY);
    EXPECT_TRUE(conn.ok());
    return conn.ok() ? testing::query_rows(conn->get(), sql) : std::vector<Row>{};
  }

  testing::TempDir temp;
  fs::path db_path = temp / "data" / "com.brasvel.pos" / "brasvel.db";
  std::optional<testing::Program> program;
  std::uint16_t port = 0;
  std::string admin;
};

struct Write {
  std::string method;
  std::string target;
  std::string body;
};

// One write of each kind, run on a full disk and again once there is room.
std::vector<Write> writes(const std::string& round, const std::string& order_id) {
  return {
      {"POST", "/api/products",
       R"({"id":"p-)" + round + R"(","name":"Harira )" + round + R"(","price":18.5,"category":"Soups","image":""})"},
      {"POST", "/api/orders/submit", R"({"table_number":4,"items":[{"product_id":"p2","qty":1}]})"},
      {"POST", "/api/orders/record",
       R"({"id":"s-)" + round + R"(","datetime":"2026-12-14T12:00:00+00:00","payment_method":"cash",)"
       R"("items":[{"product_id":"p3","qty":2}]})"},
      {"POST", "/api/orders/" + order_id + "/status", R"({"status":"preparing"})"},
      {"PATCH", "/api/settings", R"({"businessName":"Dar )" + round + R"("})"},
      {"POST", "/api/users", R"({"name":"Nadia )" + round + R"(","pin":"4321","role":"cashier"})"},
      {"PUT", "/api/floor/areas/a-" + round, R"({"id":"a-)" + round + R"(","name":"Terrace","pins":[]})"},
      {"POST", "/api/stock/adjust", R"({"product_id":"p4","delta":5,"reason":"delivery"})"},
      {"DELETE", "/api/products/p6", ""},
      {"POST", "/api/modifier-groups",
       R"({"product_id":"p5","groups":[{"id":"g-)" + round + R"(","name":"Sauce","type":"single","required":false,)"
       R"("options":[{"id":"o-)" + round + R"(","name":"Miel","price_delta":1.5}]}]})"},
      {"PATCH", "/api/users/u2", R"({"name":"Karim )" + round + R"("})"},
      {"POST", "/api/orders/" + order_id + "/pay", R"({"payment_method":"card"})"},
  };
}

TEST_F(FullDisk, WritesFailCleanlyReadsGoOnAndWritesResumeOnceThereIsRoom) {
  // Acknowledged before the disk fills up.
  const auto first = call("POST", "/api/orders/submit", R"({"table_number":2,"items":[{"product_id":"p1","qty":1}]})",
                          "");
  ASSERT_EQ(first.status, 200) << first.body;
  const std::string order_id = Json::parse(first.body)["order"]["id"];
  ASSERT_EQ(call("POST", "/api/products", R"({"id":"p-before","name":"Msemen","price":4,"category":"Bakery","image":""})",
                 admin)
                .status,
            200);

  // No room beyond what the files hold now.
  const auto wal = size_of(fs::path(db_path.string() + "-wal"));
  ASSERT_GT(wal, 0u);
  ASSERT_TRUE(limit_file_size(program->pid(), wal));
  const auto before = dump();

  for (const auto& write : writes("full", order_id)) {
    SCOPED_TRACE(write.method + " " + write.target);
    const auto reply = call(write.method, write.target, write.body, admin);
    EXPECT_EQ(reply.status, 500) << reply.body;
    EXPECT_THAT(reply.body, HasSubstr("disk I/O error"));
  }
  // The payment details hide the database's text behind their own.
  const auto payment = call("PUT", "/api/payment-settings",
                            R"({"payment_enabled":false,"bank_name":"","account_holder":"","rib":"",)"
                            R"("show_on_receipt":true,"show_qr":false})",
                            admin);
  EXPECT_EQ(payment.status, 500);
  EXPECT_EQ(payment.body, R"({"error":"Failed to save payment settings"})");
  const auto photo = call("POST", "/api/floor/images", "PNGDATA", admin,
                          {{"x-area-id", "a1"}, {"content-type", "image/png"}});
  EXPECT_EQ(photo.status, 500);
  EXPECT_THAT(photo.body, HasSubstr("disk I/O error"));
  for (const std::string target : {"/api/backup/import", "/api/reset"}) {
    const auto replaced = call("POST", target, target == "/api/reset" ? "" : R"({"version":2,"settings":{}})", admin);
    EXPECT_EQ(replaced.status, 500) << target;
    EXPECT_THAT(replaced.body, HasSubstr("disk I/O error")) << target;
  }

  // Reads and the health check still answer; nothing was written.
  EXPECT_EQ(call("GET", "/api/health", "", "").status, 200);
  const auto state = call("GET", "/api/state", "", admin);
  ASSERT_EQ(state.status, 200);
  EXPECT_THAT(state.body, HasSubstr(R"("id":"p-before")"));
  EXPECT_EQ(call("GET", "/api/orders/active", "", admin).status, 200);
  EXPECT_EQ(dump(), before);

  // Each failed write leaves a line in the log.
  const std::string log = program->read_available();
  EXPECT_GE(count_of(log, "[brasvel] Could not write the database file: disk I/O error"), 16u) << log;

  // Room again: every kind of write succeeds, without a restart.
  ASSERT_TRUE(limit_file_size(program->pid(), RLIM_INFINITY));
  for (const auto& write : writes("room", order_id)) {
    SCOPED_TRACE(write.method + " " + write.target);
    const auto reply = call(write.method, write.target, write.body, admin);
    EXPECT_EQ(reply.status, 200) << reply.body;
  }

  // Stopped, the file holds every acknowledged write and none of the failed.
  program->stop(SIGTERM);
  program.reset();
  EXPECT_EQ(rows("PRAGMA integrity_check"), (std::vector<Row>{{"ok"}}));
  EXPECT_EQ(rows("SELECT id FROM products WHERE id LIKE 'p-%' ORDER BY id"),
            (std::vector<Row>{{"p-before"}, {"p-room"}}));
  EXPECT_EQ(rows("SELECT id FROM orders ORDER BY id"), (std::vector<Row>{{"ord-" + order_id}, {"s-room"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM pending_orders"), (std::vector<Row>{{"2"}}));
  EXPECT_EQ(rows("SELECT status FROM pending_orders WHERE id = '" + order_id + "'"), (std::vector<Row>{{"paid"}}));
  EXPECT_EQ(rows("SELECT id FROM modifier_groups WHERE product_id = 'p5'"), (std::vector<Row>{{"g-room"}}));
  EXPECT_EQ(rows("SELECT name FROM users WHERE id = 'u2'"), (std::vector<Row>{{"Karim room"}}));
  EXPECT_EQ(rows("SELECT id FROM floor_areas WHERE id LIKE 'a-%'"), (std::vector<Row>{{"a-room"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products WHERE id = 'p6'"), (std::vector<Row>{{"0"}}));
  EXPECT_EQ(rows("SELECT name FROM users WHERE name LIKE 'Nadia%'"), (std::vector<Row>{{"Nadia room"}}));
}

}  // namespace
}  // namespace brasvel::app
