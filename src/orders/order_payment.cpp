/*
 * Accepts and pays open orders. Each handler checks the session, then hands a closure that
 * captures the id and the current UTC time to the database runner. It maps failures through the
 * shared replies, then announces the order with broadcast_order_updated. Payment also fires a
 * notifier event and a state-changed broadcast. mark_order_paid does the status check and all of
 * the payment's writes in one transaction.
 */
#include "orders/order_payment.h"

#include <utility>

#include "common/time.h"
#include "orders/order_replies.h"
#include "orders/order_updates.h"
#include "server/db_task.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "store/order_writes.h"
#include "store/revision.h"

namespace brasvel::orders {

// The status is read inside the transaction, so the check and the writes act on the same row. For
// an order already paid or cancelled, the transaction is committed with no write, and the current
// revision comes back with changed false. Otherwise the order is marked paid, copied into sales,
// the revision is bumped, and everything is committed together. Any failing step returns before
// the commit.
store::DbResult<Payment> mark_order_paid(sqlite3* db, const std::string& id, const std::string& time,
                                         const std::string& payment_method, const std::optional<std::string>& user_id) {
  auto tx = store::Transaction::begin(db);
  if (!tx) return fail(std::move(tx).error());
  auto status = store::read_pending_status(db, id);
  if (!status) return fail(std::move(status).error());
  if (*status == "paid" || *status == "cancelled") {
    const std::int64_t revision = store::read_revision(db);
    if (auto committed = tx->commit(); !committed) return fail(std::move(committed).error());
    return Payment{false, revision};
  }

  if (auto paid = store::mark_pending_paid(db, id, time, payment_method); !paid) return fail(std::move(paid).error());
  if (auto copied = store::copy_paid_order_to_sales(db, id, user_id, payment_method, time); !copied) {
    return fail(std::move(copied).error());
  }
  auto revision = store::bump_revision(db);
  if (!revision) return fail(std::move(revision).error());
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed).error());
  return Payment{true, *revision};
}

boost::asio::awaitable<server::Response> accept_order_handler(const server::ApiState& state, server::Request& request) {
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  const std::string id = request.params["id"];
  // The time is taken once, on the request side, and captured by value together with the id, so
  // the closure carries all it needs into the database task.
  auto task = [id, time = now_rfc3339_utc()](sqlite3* db) { return store::mark_pending_preparing(db, id, time); };
  auto result = co_await server::run_db(state, std::move(task));
  if (!result) co_return task_failed(result.error());
  if (!result.value()) co_return server_error(result.value().error().message);

  auto announce = broadcast_order_updated(state, id);
  co_await std::move(announce);
  co_return server::Response::json(200, Json{{"success", true}});
}

boost::asio::awaitable<server::Response> order_pay_handler(const server::ApiState& state, server::Request& request,
                                                           store::PayOrderRequest body) {
  const auto session = server::find_session(state, request.headers);
  if (!session) co_return unauthorized();
  // The sale is credited to the caller: a body cannot name another user.
  std::optional<std::string> user_id;
  if (body.user_id) user_id = session->user_id;

  const std::string id = request.params["id"];
  auto task = [id, time = now_rfc3339_utc(), method = std::move(body.payment_method), user_id](sqlite3* db) {
    return mark_order_paid(db, id, time, method, user_id);
  };
  auto result = co_await server::run_db(state, std::move(task));
  if (!result) co_return task_failed(result.error());
  const auto& payment = result.value();
  if (!payment) co_return server_error(payment.error().message);
  // A repeat payment of an order that is already final sends no notification or broadcast, but
  // still answers success with the current revision.
  if (!payment->changed) co_return success_with_revision(payment->revision);

  state.notifier->order_event(id, "paymentReceived");
  auto announce = broadcast_order_updated(state, id);
  co_await std::move(announce);
  // live_updates may be absent. The state-changed message names the two lists that a payment
  // alters.
  if (state.live_updates) {
    server::broadcast_state_changed(*state.live_updates, payment->revision, {"active_orders", "completed_orders"});
  }
  co_return success_with_revision(payment->revision);
}

}  // namespace brasvel::orders
