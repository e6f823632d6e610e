/*
 * Tests load_pending_order directly against a POS database opened in a temporary directory, with
 * no host. SetUp seeds two rows: a well-formed order and one whose table_number is the text 'four'
 * and whose datetime is 'x'. Each test takes the handle's lock and looks rows up by id. A readable
 * row comes back, while an unknown id and the malformed row both give an empty result.
 */
#include "orders/order_lookup.h"

#include <gtest/gtest.h>

#include "store/db_handle.h"
#include "store/open.h"
#include "support/temp_dir.h"

namespace brasvel::orders {
namespace {

class OrderLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = store::open_pos_database(dir_ / "pos.db");
    ASSERT_TRUE(conn.ok()) << conn.error().message;
    // db_ is optional so the handle can be built here, after the open has been checked; an ASSERT
    // failure in SetUp ends the test before any lookup runs.
    db_.emplace(std::move(conn).value());
    auto lock = db_->lock();
    ASSERT_TRUE(store::run_batch(lock.db(),
                                 "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, "
                                 "datetime, status) VALUES ('po1', 4, '[]', 10, 0, 10, '2026-12-14T10:00:00+00:00', "
                                 "'new');"
                                 "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, "
                                 "datetime, status) VALUES ('po-bad', 'four', '[]', 1, 0, 1, 'x', 'new');")
                    .ok());
  }

  testing::TempDir dir_;
  std::optional<store::DbHandle> db_;
};

TEST_F(OrderLookupTest, FindsTheOrderById) {
  auto lock = db_->lock();
  auto order = load_pending_order(lock.db(), "po1");
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ(order->table_number, 4);
  // The insert gave no source, yet the loaded order reads back "table".
  EXPECT_EQ(order->source, "table");
  EXPECT_EQ(order->status, "new");
}

TEST_F(OrderLookupTest, NothingForAMissingIdOrAnUnreadableRow) {
  auto lock = db_->lock();
  EXPECT_FALSE(load_pending_order(lock.db(), "nope").has_value());
  // The row exists but cannot be read as an order, so it gives the same empty result as a missing
  // id.
  EXPECT_FALSE(load_pending_order(lock.db(), "po-bad").has_value());
}

}  // namespace
}  // namespace brasvel::orders
