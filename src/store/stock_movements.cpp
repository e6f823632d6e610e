/*
 * Records stock movements once per movement id and applies each new one to a tracked product's
 * stock within [0, 2147483647]. Also sums order line quantities per product for callers to turn
 * into movements.
 */
#include "store/stock_movements.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace brasvel::store {

namespace {

constexpr std::string_view kInsertMovement =
    "INSERT OR IGNORE INTO stock_movements (id, product_id, delta, reason, created_at) "
    "VALUES (?1, ?2, ?3, ?4, datetime('now'))";

// Bounded above too: a stock beyond the 32-bit range could no longer be read
// back, and the product would drop out of every list.
constexpr std::string_view kApplyMovement =
    "UPDATE products SET stock_qty = MIN(2147483647, MAX(0, stock_qty + ?1)) WHERE id = ?2 AND track_stock = 1";

}  // namespace

DbResult<void> record_stock_movement(sqlite3* db, std::string_view movement_id, std::string_view product_id,
                                     std::int32_t delta, std::string_view reason) {
  auto inserted = execute(db, kInsertMovement, movement_id, product_id, delta, reason);
  if (!inserted) return fail(std::move(inserted).error());
  // INSERT OR IGNORE reports zero changed rows when the row was ignored, as for a movement id
  // recorded before, so a repeated call must not apply its delta a second time.
  if (*inserted == 0) return {};  // recorded before
  if (auto applied = execute(db, kApplyMovement, delta, product_id); !applied) {
    return fail(std::move(applied).error());
  }
  return {};
}

std::map<std::string, std::int64_t> sum_quantities_by_product(const std::vector<OrderItem>& items) {
  std::map<std::string, std::int64_t> sums;
  for (const auto& item : items) {
    // Lines without a product id are skipped, and repeated product ids add up: quantities 2 and 3
    // of one product give 5.
    if (item.product_id) sums[*item.product_id] += item.qty;
  }
  return sums;
}

std::int32_t saturate_to_i32(std::int64_t value) {
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  // Clamping in 64 bits before the cast keeps it in range: 3000000000 becomes 2147483647 and
  // -3000000000 becomes -2147483648.
  return static_cast<std::int32_t>(std::clamp(value, lo, hi));
}

}  // namespace brasvel::store
