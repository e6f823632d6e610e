// What an order does to the catalogue besides being stored: tracked stock
// falls on submission and direct sale and comes back on cancel (one movement
// per product and reference, so each applies once), selection counts grow,
// and a submission that brings a product down to its threshold raises an
// alert. All of it runs inside the caller's transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/order_items.h"

namespace brasvel::orders {

// A product that an order took from above its low-stock threshold to at or
// below it, with the stock left.
struct LowStockAlert {
  std::string name;
  std::int32_t stock_qty = 0;
};

// One movement "<reference>:<product id>" per product of `items`, with
// `sign` (+1 or -1) times the product's summed quantity (limited to 32 bits)
// and `reason`. The first failure is returned and ends the walk.
store::DbResult<void> apply_order_stock_changes(sqlite3* db, std::string_view reference,
                                                const std::vector<store::OrderItem>& items, int sign,
                                                std::string_view reason);

// Adds each line's quantity to its product's selection count, line by line;
// a failing line is skipped.
void add_selection_counts(sqlite3* db, const std::vector<store::OrderItem>& items);

// Run after the stock was taken: the products that this order took from
// above their threshold (greater than 0) to at or below it. Products that
// cannot be read raise nothing.
std::vector<LowStockAlert> collect_low_stock_alerts(sqlite3* db, const std::vector<store::OrderItem>& items);

}  // namespace brasvel::orders
