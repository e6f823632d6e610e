#include "orders/order_lookup.h"

#include <string>

namespace brasvel::orders {

std::optional<store::PendingOrder> load_pending_order(const store::DbHandle& db, std::string_view id) {
  auto lock = db.lock();
  return load_pending_order(lock.db(), id);
}

std::optional<store::PendingOrder> load_pending_order(sqlite3* db, std::string_view id) {
  static const std::string sql = std::string(store::PENDING_ORDER_SELECT) + " WHERE id = ?1";
  auto stmt = store::Statement::prepare(db, sql);
  if (!stmt || !stmt->bind_all(id)) return std::nullopt;
  if (!stmt->step_row()) return std::nullopt;
  auto order = store::pending_order_from_row(*stmt);
  if (!order) return std::nullopt;
  return std::move(order).value();
}

}  // namespace brasvel::orders
