// The program's long reads against a database file that changes under it: a
// file that loses pages fails the read that meets them, not the program; a
// sale whose times another program edits is counted where its new times say.
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/program_runner.h"
#include "common/json_write.h"
#include "common/time.h"
#include "store/database.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

using testing::HttpCall;
using testing::HttpConnection;
using testing::HttpReply;

// Fixture that runs the real program on a database in a temporary data folder. start() can run
// again after a stop, and each start signs in again as admin with the PIN passed through the
// environment.
class DatabaseReads : public ::testing::Test {
 protected:
  void start() {
    // Setting XDG_DATA_HOME under the temporary folder is what places the database at db_path
    // below.
    program.emplace(temp.path(), testing::Environment{{"XDG_DATA_HOME", (temp / "data").string()},
                                                      {"VELMOR_INITIAL_ADMIN_PIN", "2468"}});
    ASSERT_TRUE(program->started());
    const auto port_text = program->wait_for_line(testing::kListening);
    ASSERT_TRUE(port_text) << program->seen();
    port = static_cast<std::uint16_t>(std::stoi(*port_text));
    const auto login = call("POST", "/api/auth", R"({"user_id":"u1","pin":"2468"})");
    ASSERT_EQ(login.status, 200) << login.body;
    // The token is kept for call(), which sends it as a bearer header from here on.
    admin = Json::parse(login.body)["token"];
  }

  void TearDown() override {
    if (program) program->stop(SIGTERM);
  }

  HttpReply call(const std::string& method, const std::string& target, const std::string& body = "") {
    testing::HeaderList headers;
    if (!body.empty()) headers.emplace_back("content-type", "application/json");
    // The bearer header is added only once a token is held. Tests clear admin before a restart, so
    // the new sign-in goes out without the old token.
    if (!admin.empty()) headers.push_back(testing::bearer(admin));
    // Each call opens its own connection to the current port, which changes with every start.
    HttpConnection connection(port);
    return connection.request(HttpCall{method, target, std::move(headers), body});
  }

  // Runs `sql` on a connection of this process, as another program would.
  void run_sql(const std::string& sql) {
    auto conn = store::Connection::open(db_path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(conn.ok());
    // A busy_timeout of 5000 ms makes this connection wait for the program's locks instead of
    // failing at once with SQLITE_BUSY.
    ASSERT_TRUE(store::run_batch(conn->get(), "PRAGMA busy_timeout=5000;").ok());
    const auto done = store::run_batch(conn->get(), sql);
    ASSERT_TRUE(done.ok()) << done.error().message;
  }

  testing::TempDir temp;
  fs::path db_path = temp / "data" / "com.brasvel.pos" / "brasvel.db";
  std::optional<testing::Program> program;
  std::uint16_t port = 0;
  std::string admin;
};

TEST_F(DatabaseReads, AFileThatLosesPagesFailsThatReadAndTheProgramGoesOn) {
  // The program makes the shop; 6,000 sales of about 3 kB, more than a
  // reader's cache holds, are added while it is stopped.
  start();
  program->stop(SIGTERM);
  program.reset();
  admin.clear();
  {
    auto conn = store::Connection::open(db_path, SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(conn.ok());
    // The recursive CTE counts i from 1 to 6000. Each row gets the id 's' || i, and a user_id of
    // 3000 hex characters made from 1500 random bytes, which gives each sale its size.
    const auto filled = store::run_batch(
        conn->get(),
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
        "INSERT INTO orders (id, datetime, user_id, items_json, subtotal, total, paid_at, created_ms, order_time_ms) "
        "SELECT 's' || i, '2026-03-01T12:00:00+00:00', hex(randomblob(1500)), '[]', 1, 1, "
        "'2026-03-01T12:00:00+00:00', 1772366400000, 1772366400000 FROM n;");
    ASSERT_TRUE(filled.ok()) << filled.error().message;
  }
  start();
  const auto whole = call("GET", "/api/orders/summary");
  ASSERT_EQ(whole.status, 200) << whole.body;
  // This full read reaches every page while the file is whole, before part of it is removed.
  EXPECT_EQ(Json::parse(whole.body)["orders"], 6000);

  // The second half of the file is lost under the reader that read it whole.
  fs::resize_file(db_path, fs::file_size(db_path) / 2);
  const auto damaged = call("GET", "/api/orders/summary");
  // That one request fails with a server error that names the damage, and the health check after
  // it still answers 200.
  EXPECT_GE(damaged.status, 500);
  EXPECT_THAT(damaged.body, ::testing::HasSubstr("malformed")) << damaged.body;

  EXPECT_EQ(call("GET", "/api/health").status, 200);
  const int status = program->stop(SIGTERM);
  program.reset();
  // An exit status of 0 after SIGTERM shows the damaged read neither crashed the program nor left
  // it hung.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST_F(DatabaseReads, ASaleWhoseTimeAnotherProgramChangesIsCountedWhereTheNewTimeSays) {
  start();
  const auto recorded = call("POST", "/api/orders/record",
                             R"({"id":"s-moved","datetime":"2026-03-01T12:00:00+00:00","payment_method":"cash",)"
                             R"("items":[{"product_id":"p3","qty":2}]})");
  ASSERT_EQ(recorded.status, 200) << recorded.body;
  // The sale is moved ten days later through a separate connection, as another program would do
  // it.
  run_sql("UPDATE orders SET datetime = '2026-03-11T12:00:00+00:00' WHERE id = 's-moved'");

  const auto day_of = [](const char* text) {
    const auto from = *read_date_time_millis(text);
    // Each window covers one day from its start: 24 * 3600 * 1000 = 86,400,000 ms.
    return "from=" + std::to_string(from) + "&to=" + std::to_string(from + 24 * 3600 * 1000);
  };
  struct Case {
    const char* day;
    int sales;
  };
  // The original day must now show 0 sales and the new day 1, in both the summary and the history,
  // so both reads follow the edited datetime rather than the times stored when the sale was
  // recorded.
  for (const Case& c : {Case{"2026-03-01T00:00:00+00:00", 0}, Case{"2026-03-11T00:00:00+00:00", 1}}) {
    SCOPED_TRACE(c.day);
    const auto summary = call("GET", "/api/orders/summary?" + day_of(c.day));
    ASSERT_EQ(summary.status, 200) << summary.body;
    EXPECT_EQ(Json::parse(summary.body)["orders"], c.sales);
    const auto history = call("GET", "/api/orders/history?" + day_of(c.day));
    ASSERT_EQ(history.status, 200) << history.body;
    EXPECT_EQ(Json::parse(history.body)["orders"].size(), static_cast<std::size_t>(c.sales));
  }
}

}  // namespace
}  // namespace brasvel::app
