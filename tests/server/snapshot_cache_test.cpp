// Snapshots kept per state of the store: one build for the readers of one
// state, a new one after any write, and never an older state than a reader
// has seen.
#include "server/snapshot_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "support/gzip_decompress.h"
#include "support/temp_dir.h"

namespace brasvel::server {
namespace {

namespace asio = boost::asio;

constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

store::DbHandle open_handle(const std::filesystem::path& path) {
  auto opened = store::Connection::open(path, kFlags);
  if (!opened) throw std::runtime_error(opened.error().message);
  store::DbHandle handle(std::move(opened).value());
  auto lock = handle.lock();
  if (!store::run_batch(lock.db(), "CREATE TABLE t (v TEXT); INSERT INTO t (v) VALUES ('one')")) {
    throw std::runtime_error("no table");
  }
  return handle;
}

class SnapshotCacheTest : public ::testing::Test {
 protected:
  SnapshotCacheTest() : state{open_handle(dir / "s.db"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr} {}

  // Reads the snapshot of t's value into `out`.
  asio::awaitable<void> reader(std::optional<Result<SnapshotBody, Response>>* out) {
    auto load = [this](sqlite3* db) -> store::DbResult<std::string> {
      ++loads;
      if (fail_loads) return fail(store::DbError{store::DbError::Kind::Sqlite, SQLITE_ERROR, "no such table: t"});
      auto stmt = store::Statement::prepare(db, "SELECT v FROM t");
      if (!stmt) return fail(std::move(stmt).error());
      if (auto row = stmt->step_row(); !row) return fail(std::move(row).error());
      return store::column_text(*stmt, 0);
    };
    auto write = [](std::string value) { return "\"" + value + "\""; };
    auto body = co_await shared_snapshot(state, Snapshot::Data, std::move(load), std::move(write));
    out->emplace(std::move(body));
  }

  // A reader started now, run by io.
  void start_reader(std::optional<Result<SnapshotBody, Response>>& out) {
    asio::co_spawn(io, reader(&out), asio::detached);
  }

  std::string read_now() {
    std::optional<Result<SnapshotBody, Response>> out;
    start_reader(out);
    io.restart();
    io.run();
    if (!out || !*out) return "failed";
    return *(**out).text;
  }

  void set_value(const std::string& value) {
    auto lock = state.db.lock();
    ASSERT_TRUE(store::execute(lock.db(), "UPDATE t SET v = ?1", value).ok());
  }

  testing::TempDir dir;
  ApiState state;
  asio::io_context io;
  std::atomic<int> loads{0};
  bool fail_loads = false;
};

TEST_F(SnapshotCacheTest, ReadersOfOneStateShareOneBuild) {
  std::vector<std::optional<Result<SnapshotBody, Response>>> bodies(8);
  {
    // With the connection lent out, the first reader's build waits its turn
    // and the others come while it is under way.
    auto lock = state.db.lock();
    for (auto& body : bodies) start_reader(body);
    io.poll();
    EXPECT_EQ(loads, 0);
  }
  io.restart();
  io.run();
  EXPECT_EQ(loads, 1);
  for (const auto& body : bodies) {
    ASSERT_TRUE(body && *body);
    EXPECT_EQ((**body).text, (**bodies[0]).text);  // the same bytes, shared
  }
  EXPECT_EQ(*(**bodies[0]).text, "\"one\"");

  // Kept while the store is unchanged.
  EXPECT_EQ(read_now(), "\"one\"");
  EXPECT_EQ(loads, 1);
}

TEST_F(SnapshotCacheTest, AnyWriteMakesTheNextReaderBuildAnew) {
  EXPECT_EQ(read_now(), "\"one\"");
  set_value("two");
  EXPECT_EQ(read_now(), "\"two\"");
  EXPECT_EQ(loads, 2);
  // A write that leaves the value as it was still counts as a change.
  set_value("two");
  EXPECT_EQ(read_now(), "\"two\"");
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(read_now(), "\"two\"");
  EXPECT_EQ(loads, 3);
}

TEST_F(SnapshotCacheTest, AFailedBuildAnswersItsReadersAndIsNotKept) {
  fail_loads = true;
  std::optional<Result<SnapshotBody, Response>> out;
  start_reader(out);
  io.run();
  ASSERT_TRUE(out && !*out);
  EXPECT_EQ(out->error().status, 500);
  EXPECT_EQ(out->error().body, R"({"error":"no such table: t"})");
  fail_loads = false;
  EXPECT_EQ(read_now(), "\"one\"");
  EXPECT_EQ(loads, 2);
}

// The rules of claim() on their own: what a reader that has seen a change
// count gets while builds start, read and finish in every order.
TEST(SnapshotCacheClaims, AReaderNeverGetsAStateOlderThanTheOneItHasSeen) {
  SnapshotCache cache;
  auto built = [](std::int64_t changes, std::string text) {
    auto out = std::make_shared<SnapshotBuilt>();
    out->changes = changes;
    out->body = make_snapshot_body(std::move(text));
    return out;
  };

  auto first = cache.claim(Snapshot::Bootstrap, 5);
  ASSERT_TRUE(first.build);
  // Before the build's database work ran, a reader at 5 waits for it.
  EXPECT_EQ(cache.claim(Snapshot::Bootstrap, 5).wait, first.build);
  cache.read_at(*first.build, 5);
  // It read at 5: a reader that has seen 6 needs a build of its own...
  auto second = cache.claim(Snapshot::Bootstrap, 6);
  ASSERT_TRUE(second.build);
  EXPECT_NE(second.build, first.build);
  // ...which later readers join, whatever they have seen.
  EXPECT_EQ(cache.claim(Snapshot::Bootstrap, 5).wait, second.build);
  // Other kinds are apart.
  EXPECT_TRUE(cache.claim(Snapshot::Data, 5).build);

  // The newer build ends first; the older one ending after it keeps nothing.
  cache.read_at(*second.build, 7);
  cache.finish(Snapshot::Bootstrap, second.build, built(7, "seven"));
  cache.finish(Snapshot::Bootstrap, first.build, built(5, "five"));
  auto kept = cache.claim(Snapshot::Bootstrap, 7);
  ASSERT_TRUE(kept.kept);
  EXPECT_EQ(*kept.kept->text, "seven");
  // A reader that has seen an older count is served the newer snapshot.
  ASSERT_TRUE(cache.claim(Snapshot::Bootstrap, 6).kept);
  EXPECT_TRUE(cache.claim(Snapshot::Bootstrap, 8).build);
}

TEST(SnapshotCacheBodies, AKeptBodyOfOneKibibyteOrMoreHasItsGzipForm) {
  EXPECT_FALSE(make_snapshot_body(std::string(1023, 'a')).gzip);
  const auto body = make_snapshot_body(std::string(1024, 'a'));
  ASSERT_TRUE(body.gzip);
  EXPECT_EQ(gzip_decompress(*body.gzip), *body.text);
}

}  // namespace
}  // namespace brasvel::server
