#include "orders/order_lookup.h"

namespace brasvel::orders {

std::optional<store::PendingOrder> load_pending_order(const store::DbHandle& db, std::string_view id) {
  auto lock = db.lock();
  auto order = store::find_pending_order(lock.db(), id);
  if (!order) return std::nullopt;
  return std::move(order).value();
}

}  // namespace brasvel::orders
