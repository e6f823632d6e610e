#include "store/read_connections.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "store/sql_probe.h"
#include "store/store_test.h"

namespace brasvel::store {
namespace {

using testing::query_value;

class ReadConnectionsTest : public testing::StoreTest {
 protected:
  void add_sale(const std::string& id) {
    run_sql("INSERT INTO orders (id, datetime, items_json, subtotal, total) VALUES ('" + id +
            "', '2026-12-16T10:00:00+00:00', '[]', 1, 1)");
  }
  std::shared_ptr<ReadConnections> reads = std::make_shared<ReadConnections>(dir_ / "pos.db");
};

TEST_F(ReadConnectionsTest, AReadNeitherWaitsForTheWriterNorHoldsItBack) {
  auto reading = reads->lease();
  ASSERT_TRUE(reading.ok()) << reading.error().message;
  ASSERT_TRUE(run_batch(reading->db(), "BEGIN").ok());
  EXPECT_EQ(query_value(reading->db(), "SELECT COUNT(*) FROM orders"), "0");

  add_sale("s1");  // commits while the read holds its snapshot
  EXPECT_EQ(query_value(reading->db(), "SELECT COUNT(*) FROM orders"), "0");
  auto next = reads->lease();
  ASSERT_TRUE(next.ok());
  EXPECT_NE(next->db(), reading->db());
  EXPECT_EQ(query_value(next->db(), "SELECT COUNT(*) FROM orders"), "1");
  ASSERT_TRUE(run_batch(reading->db(), "COMMIT").ok());
}

TEST_F(ReadConnectionsTest, ConnectionsComeBackForTheNextReadWithoutAnOldSnapshot) {
  sqlite3* first = nullptr;
  {
    auto lease = reads->lease();
    ASSERT_TRUE(lease.ok());
    first = lease->db();
  }
  {
    auto lease = reads->lease();
    ASSERT_TRUE(lease.ok());
    EXPECT_EQ(lease->db(), first);  // kept between reads
    // Given back inside a transaction: not lent again.
    ASSERT_TRUE(run_batch(lease->db(), "BEGIN; SELECT COUNT(*) FROM orders;").ok());
  }
  add_sale("s1");
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  EXPECT_EQ(query_value(lease->db(), "SELECT COUNT(*) FROM orders"), "1");
}

TEST_F(ReadConnectionsTest, ReadsCannotWrite) {
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  auto written = execute(lease->db(), "DELETE FROM users");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM users"), "2");
}

TEST_F(ReadConnectionsTest, CloseInterruptsAReadUnderWayAndRefusesLaterOnes) {
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  sqlite3* reader = lease->db();
  // Told once the endless read below is running.
  struct Running {
    std::promise<void> promise;
    bool told = false;
  } running;
  auto started = running.promise.get_future();
  sqlite3_progress_handler(
      reader, 1000,
      [](void* context) {
        auto* state = static_cast<Running*>(context);
        if (!state->told) state->promise.set_value();
        state->told = true;
        return 0;
      },
      &running);
  auto read = std::async(std::launch::async, [reader, lease = std::move(lease).value()]() mutable {
    const auto held = std::move(lease);  // given back when the read ends
    auto stmt = Statement::prepare(reader,
                                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT MAX(i) FROM n");
    if (!stmt) return stmt.error().message;
    auto step = stmt->step();
    return step ? std::string("finished") : step.error().message;
  });
  started.wait();
  EXPECT_TRUE(reads->close(std::chrono::seconds(10)));
  EXPECT_EQ(read.get(), "interrupted");
  EXPECT_FALSE(reads->lease().ok());
}

}  // namespace
}  // namespace brasvel::store
