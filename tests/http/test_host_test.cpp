// The test host itself: its options reach the request service.
#include "support/test_host.h"

#include <gtest/gtest.h>

#include "server/blocking.h"

namespace brasvel::http {

using server::ApiState;
using server::Request;
using server::Response;
using server::run_blocking;

namespace {

// Runs the count through run_blocking on state.blocking, with the lambda holding its own copy of
// the database handle. A failed prepare, an empty step or an unreadable column yields −1, and a
// failed run becomes a 500.
asio::awaitable<Response> count_rows(const ApiState& state, Request&) {
  auto count = [db = state.db]() -> std::int64_t {
    auto lock = db.lock();
    auto stmt = store::Statement::prepare(lock.db(), "SELECT COUNT(*) FROM things");
    if (!stmt || !stmt->step()) return -1;
    auto count = store::column_i64(*stmt, 0);
    return count ? *count : -1;
  };
  auto counted = co_await run_blocking(*state.blocking, std::move(count));
  if (!counted) co_return Response::error(500, "Task failed: " + counted.error().message);
  co_return Response::json(200, Json{{"rows", *counted}});
}

TEST(TestHost, OpensTheDatabaseAsToldAndServesExtraRoutes) {
  testing::TestHostOptions options;
  // The host opens its database through this function at the path it chooses. The table created
  // here holds two rows, so a reply of 2 shows that the host used this connection.
  options.open_database = [](const std::filesystem::path& path) {
    auto connection = store::Connection::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    EXPECT_TRUE(connection.ok());
    EXPECT_TRUE(store::run_batch(connection->get(), "CREATE TABLE things(x); INSERT INTO things VALUES (1), (2);"));
    return std::move(connection).value();
  };
  bool prepared = false;
  // prepare_state runs during the host's construction, so `prepared` is already set when the test
  // reads it. It records whether the session map was in the state by then.
  options.prepare_state = [&](ApiState& state) { prepared = state.sessions != nullptr; };
  options.extra_routes.push_back(Route{"GET", "/test/rows", BodyKind::None, count_rows});

  testing::TestHost host(std::move(options));
  EXPECT_TRUE(prepared);
  EXPECT_EQ(host.get("/test/rows").body, R"({"rows":2})");
}

}  // namespace
}  // namespace brasvel::http
