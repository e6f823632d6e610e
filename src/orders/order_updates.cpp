/*
 * Builds the live `order_updated` message and broadcasts it, reloading the order through the
 * database task first, so the message carries the stored row.
 */
#include "orders/order_updates.h"

#include "orders/order_lookup.h"
#include "server/db_task.h"
#include "server/live_updates.h"

namespace brasvel::orders {

std::string order_updated_message(const store::PendingOrder& order) {
  return write_json(Json{{"order", store::pending_order_to_json(order)}, {"type", "order_updated"}});
}

boost::asio::awaitable<void> broadcast_order_updated(server::ApiState state, std::string order_id) {
  // The lambda owns its copy of the id, since the lookup runs as a separate database task.
  auto lookup = [id = std::move(order_id)](sqlite3* db) { return load_pending_order(db, id); };
  auto loaded = co_await server::run_db(state, std::move(lookup));
  if (!loaded.ok() || !loaded.value().has_value()) co_return;
  if (state.live_updates) (void)state.live_updates->send(order_updated_message(*loaded.value()));
}

}  // namespace brasvel::orders
