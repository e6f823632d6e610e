/*
 * Tests the order-writing functions against a store whose fixture adds three pending orders: po1
 * is new and carries client order id c1, po2 is paid and po3 is cancelled. The tests cover id and
 * status lookups, status writes with their per-status stamps, the move to preparing, copying a
 * paid order into the orders table once, inserting sales with their millisecond instants, and
 * product selection counts and stock levels.
 */
#include "store/order_writes.h"

#include <gtest/gtest.h>

#include "store/products.h"
#include "store/sql_probe.h"
#include "store/store_test.h"

namespace brasvel::store {
namespace {

using testing::query_rows;
using testing::query_value;
using testing::Row;

class OrderWritesTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Only po1 has a client order id, so c2 finds nothing; po2 and po3 hold the two statuses that
    // preparing must leave alone.
    run_sql("INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, "
            "client_order_id) VALUES "
            "('po1', 2, '[]', 10, 1, 11, '2026-12-14T10:00:00+00:00', 'new', 'c1'),"
            "('po2', 3, '[]', 5, 0, 5, '2026-12-14T10:01:00+00:00', 'paid', NULL),"
            "('po3', 4, '[]', 5, 0, 5, '2026-12-14T10:02:00+00:00', 'cancelled', NULL);");
  }
};

TEST_F(OrderWritesTest, LookupsOfIdsAndClientOrderIds) {
  EXPECT_TRUE(*pending_order_id_taken(db(), "po1"));
  EXPECT_FALSE(*pending_order_id_taken(db(), "po9"));
  EXPECT_EQ(find_client_order(db(), "c1"), "po1");
  EXPECT_EQ(find_client_order(db(), "c2"), std::nullopt);
  EXPECT_EQ(*read_pending_status(db(), "po2"), "paid");
  // An unknown id is a no-rows error rather than an empty status.
  EXPECT_TRUE(read_pending_status(db(), "po9").error().is_no_rows());
}

TEST_F(OrderWritesTest, StatusStampsOnlyTheirOwnColumn) {
  ASSERT_TRUE(write_pending_status(db(), "po1", "ready", "T1").ok());
  ASSERT_TRUE(write_pending_status(db(), "po1", "served", "T2").ok());
  ASSERT_TRUE(write_pending_status(db(), "po1", "cancelled", "T3").ok());
  // Each status stamps its own column: ready sets ready_at and served sets served_at, while
  // cancelled sets only updated_at, which every call overwrites, so the row ends with T3 there and
  // keeps T1 and T2.
  EXPECT_EQ(query_rows(db(), "SELECT status, updated_at, ready_at, served_at FROM pending_orders WHERE id = 'po1'"),
            (std::vector<Row>{{"cancelled", "T3", "T1", "T2"}}));
}

TEST_F(OrderWritesTest, PreparingLeavesPaidAndCancelledOrdersAlone) {
  // The result is the number of rows changed: 1 for the new order, 0 for the paid, cancelled and
  // unknown ones, whose updated_at stays NULL.
  EXPECT_EQ(*mark_pending_preparing(db(), "po1", "T"), 1);
  EXPECT_EQ(*mark_pending_preparing(db(), "po2", "T"), 0);
  EXPECT_EQ(*mark_pending_preparing(db(), "po3", "T"), 0);
  EXPECT_EQ(*mark_pending_preparing(db(), "po9", "T"), 0);
  EXPECT_EQ(query_rows(db(), "SELECT status, updated_at FROM pending_orders ORDER BY id"),
            (std::vector<Row>{{"preparing", "T"}, {"paid", "NULL"}, {"cancelled", "NULL"}}));
}

TEST_F(OrderWritesTest, TheSaleOfAPaidOrderIsMadeOnce) {
  ASSERT_TRUE(mark_pending_paid(db(), "po1", "T1", "cash").ok());
  // The sale's id is the pending id prefixed with "ord-", and its datetime is the pending order's
  // own, not the paid time. The second copy, with another user, method and time, changes nothing:
  // the table holds one row with the first call's values. Money reads back as 10.0, 1.0 and 11.0,
  // so it is stored as reals.
  ASSERT_TRUE(copy_paid_order_to_sales(db(), "po1", std::nullopt, "cash", "T1").ok());
  ASSERT_TRUE(copy_paid_order_to_sales(db(), "po1", std::string("u1"), "card", "T2").ok());
  EXPECT_EQ(query_rows(db(), "SELECT id, datetime, user_id, table_number, subtotal, tax, total, payment_method, paid_at "
                             "FROM orders"),
            (std::vector<Row>{{"ord-po1", "2026-12-14T10:00:00+00:00", "NULL", "2", "10.0", "1.0", "11.0", "cash", "T1"}}));
  EXPECT_EQ(query_rows(db(), "SELECT status, paid_at, updated_at, payment_method FROM pending_orders WHERE id = 'po1'"),
            (std::vector<Row>{{"paid", "T1", "T1", "cash"}}));
}

TEST_F(OrderWritesTest, ASaleIdIsInsertedOnce) {
  // The insert gives true when the row went in and false when the id was already there; the second
  // try with total 99 leaves the stored total at 1.0.
  CompletedOrder sale{"s1", "D", std::nullopt, std::nullopt, "[]", 1, 0, 1, "cash", "P"};
  EXPECT_FALSE(*completed_order_exists(db(), "s1"));
  EXPECT_TRUE(*insert_completed_order(db(), sale));
  sale.total = 99;
  EXPECT_FALSE(*insert_completed_order(db(), sale));
  EXPECT_TRUE(*completed_order_exists(db(), "s1"));
  EXPECT_EQ(query_value(db(), "SELECT total FROM orders WHERE id = 's1'"), "1.0");
}

TEST_F(OrderWritesTest, EverySaleIsStoredWithItsInstants) {
  // The expected instants are milliseconds. ord-po1 is paid at 11:00:00.5, 3600500 ms after its
  // 10:00 datetime. The paid time of s-paid, 09:30+01:00, is 08:30Z, 1800000 ms before its
  // creation. A missing or empty paid time gives order_time_ms the created_ms value, and text that
  // is no time, as in s-unread, leaves both NULL.
  ASSERT_TRUE(copy_paid_order_to_sales(db(), "po1", std::nullopt, "cash", "2026-12-14T11:00:00.5+00:00").ok());
  const CompletedOrder sales[] = {
      {"s-paid", "2026-12-14T09:00:00Z", std::nullopt, std::nullopt, "[]", 1, 0, 1, "cash", "2026-12-14 09:30+01:00"},
      {"s-unpaid", "2026-12-14T09:00:00Z", std::nullopt, std::nullopt, "[]", 1, 0, 1, "cash", std::nullopt},
      {"s-empty", "2026-12-14T09:00:00Z", std::nullopt, std::nullopt, "[]", 1, 0, 1, "cash", ""},
      {"s-unread", "at nine", std::nullopt, std::nullopt, "[]", 1, 0, 1, "cash", "later"},
  };
  for (const auto& sale : sales) ASSERT_TRUE(*insert_completed_order(db(), sale)) << sale.id;
  EXPECT_EQ(query_rows(db(), "SELECT id, created_ms, order_time_ms FROM orders ORDER BY id"),
            (std::vector<Row>{{"ord-po1", "1797242400000", "1797246000500"},
                              {"s-empty", "1797238800000", "1797238800000"},
                              {"s-paid", "1797238800000", "1797237000000"},
                              {"s-unpaid", "1797238800000", "1797238800000"},
                              {"s-unread", "NULL", "NULL"}}));
}

TEST_F(OrderWritesTest, SelectionCountsAndStockLevels) {
  // The fixture's catalogue already holds p2, named Coca-Cola.
  run_sql("UPDATE products SET track_stock = 1, stock_qty = 4, low_stock_at = 5 WHERE id = 'p2'");
  ASSERT_TRUE(add_selection_count(db(), "p2", 3).ok());
  // An unknown product id is not an error; only p2's count changes, to 3.
  ASSERT_TRUE(add_selection_count(db(), "nope", 3).ok());
  EXPECT_EQ(query_value(db(), "SELECT selection_count FROM products WHERE id = 'p2'"), "3");
  auto level = read_product_stock_level(db(), "p2");
  ASSERT_TRUE(level.ok());
  EXPECT_EQ(level->track_stock, 1);
  EXPECT_EQ(level->stock_qty, 4);
  EXPECT_EQ(level->low_stock_at, 5);
  EXPECT_EQ(level->name, "Coca-Cola");
  // A missing product reads as a no-rows error.
  EXPECT_TRUE(read_product_stock_level(db(), "nope").error().is_no_rows());
}

}  // namespace
}  // namespace brasvel::store
