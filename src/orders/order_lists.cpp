/*
 * Serves the three order lists. Each handler gives a load function to the database task runner and
 * turns its two layers of failure into replies: a task that did not run becomes task_failed, and a
 * query that failed becomes a 500 with its message. The active list goes through the shared
 * snapshot cache instead, which gets both the loader and a writer that turns the rows into the
 * JSON body.
 */
#include "orders/order_lists.h"

#include <utility>

#include "orders/order_replies.h"
#include "server/db_task.h"
#include "server/sessions.h"
#include "server/snapshot_cache.h"
#include "store/order_rows.h"

namespace brasvel::orders {

namespace {

// Runs `load` under the database lock and answers {"orders": to_json(list)}.
template <class Load, class ToJson>
boost::asio::awaitable<server::Response> list_reply(const server::ApiState& state, Load load, ToJson to_json) {
  // The outer result says whether the task ran at all; its value is the load's own result, which
  // is checked on the next step.
  auto result = co_await server::run_db(state, std::move(load));
  if (!result) co_return task_failed(result.error());
  const auto& orders = result.value();
  if (!orders) co_return server_error(orders.error().message);
  co_return server::Response::json(200, Json{{"orders", to_json(*orders)}});
}

}  // namespace

boost::asio::awaitable<server::Response> active_orders_handler(const server::ApiState& state, server::Request&) {
  // Every screen that follows the open orders reloads this list: it is kept
  // while the store is unchanged.
  auto load = [](sqlite3* db) { return store::load_active_orders(db); };
  auto write = [](std::vector<store::PendingOrder> orders) {
    return write_json(Json{{"orders", store::pending_orders_to_json(orders)}});
  };
  // The cache entry is keyed by Snapshot::ActiveOrders. A failure already comes back as a Response
  // and is returned as it is.
  auto body = co_await server::shared_snapshot(state, server::Snapshot::ActiveOrders, std::move(load), std::move(write));
  if (!body) co_return std::move(body).error();
  co_return server::snapshot_json_reply(*body);
}

boost::asio::awaitable<server::Response> pending_orders_handler(const server::ApiState& state, server::Request&) {
  auto reply = list_reply(state, store::load_pending_orders, store::pending_orders_to_json);
  co_return co_await std::move(reply);
}

boost::asio::awaitable<server::Response> list_orders_handler(const server::ApiState& state, server::Request& request) {
  // The session is checked before any database work, so a call without a session never reaches the
  // query.
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  auto reply = list_reply(state, store::load_order_history, store::completed_orders_to_json);
  co_return co_await std::move(reply);
}

}  // namespace brasvel::orders
