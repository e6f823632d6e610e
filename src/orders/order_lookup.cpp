/*
 * Looks up one pending order by id and turns any lookup error into an empty optional.
 */
#include "orders/order_lookup.h"

namespace brasvel::orders {

std::optional<store::PendingOrder> load_pending_order(sqlite3* db, std::string_view id) {
  auto order = store::find_pending_order(db, id);
  if (!order) return std::nullopt;
  return std::move(order).value();
}

}  // namespace brasvel::orders
