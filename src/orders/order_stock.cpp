/*
 * Does the stock bookkeeping for an order's items: recording one stock movement per product,
 * adding selection counts, and finding products that an order has just taken to their low-stock
 * threshold. Items are summed per product first, so a product on several lines gives one movement
 * and one alert check.
 */
#include "orders/order_stock.h"

#include "store/products.h"
#include "store/stock_movements.h"

namespace brasvel::orders {

store::DbResult<void> apply_order_stock_changes(sqlite3* db, std::string_view reference,
                                                const std::vector<store::OrderItem>& items, int sign,
                                                std::string_view reason) {
  for (const auto& [product_id, quantity] : store::sum_quantities_by_product(items)) {
    const std::string movement_id = std::string(reference) + ":" + product_id;
    // The signed per-product total is clamped to 32 bits before it is recorded.
    const std::int32_t delta = store::saturate_to_i32(sign * quantity);
    // The loop stops at the first movement that fails; movements already recorded are not undone
    // here, which is left to the caller.
    if (auto recorded = store::record_stock_movement(db, movement_id, product_id, delta, reason); !recorded) {
      return recorded;
    }
  }
  return {};
}

void add_selection_counts(sqlite3* db, const std::vector<store::OrderItem>& items) {
  for (const auto& item : items) {
    // Failures are ignored, and lines without a product id are skipped.
    if (item.product_id) (void)store::add_selection_count(db, *item.product_id, item.qty);
  }
}

std::vector<LowStockAlert> collect_low_stock_alerts(sqlite3* db, const std::vector<store::OrderItem>& items) {
  std::vector<LowStockAlert> alerts;
  for (const auto& [product_id, ordered] : store::sum_quantities_by_product(items)) {
    auto level = store::read_product_stock_level(db, product_id);
    if (!level) continue;
    // An alert fires only when this order crossed the threshold. With a threshold of 5, stock 4
    // and 3 ordered, the level was 7 before the order, so there is an alert. With stock 4 and 1
    // ordered, it was already 5 before, so there is none.
    const bool fell_to_threshold = level->track_stock != 0 && level->low_stock_at > 0 &&
                                   level->stock_qty <= level->low_stock_at &&
                                   level->stock_qty + ordered > level->low_stock_at;
    if (fell_to_threshold) alerts.push_back(LowStockAlert{level->name, level->stock_qty});
  }
  return alerts;
}

}  // namespace brasvel::orders
