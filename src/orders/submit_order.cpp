/*
 * Stores a submitted order in two halves. The handler, on the caller's side, checks who is
 * ordering and whether a metered device still has a rate token, then fills a NewOrder.
 * insert_submitted_order runs on the database connection and either returns the order already
 * stored under the same client_order_id or prices, stores and takes stock for a new one in one
 * transaction. Only a new order is announced, printed and notified afterwards.
 */
#include "orders/submit_order.h"

#include <utility>

#include "common/time.h"
#include "orders/kitchen_ticket.h"
#include "orders/order_pricing.h"
#include "orders/order_replies.h"
#include "orders/order_updates.h"
#include "server/db_task.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "store/order_writes.h"
#include "store/revision.h"
#include "store/settings.h"

namespace brasvel::orders {

namespace {

constexpr std::string_view kStaffSource = "staff";

Failure<SubmitFailure> database_failure(store::DbError error) {
  return fail(SubmitFailure{SubmitFailure::Kind::Database, std::move(error.message)});
}

Failure<SubmitFailure> line_failure(std::string message) {
  return fail(SubmitFailure{SubmitFailure::Kind::Line, std::move(message)});
}

// "po" and the first millisecond no open order holds, from a clock that moves
// forward with every id this process gives out. Runs under the database lock,
// so two orders of one millisecond both get in, and an id is searched for
// only when an earlier run of the program left ids ahead of the clock.
store::DbResult<std::string> free_order_id(sqlite3* db) {
  // Starts at the forward clock and steps one millisecond per taken id: if po5000 is held, po5001
  // is tried next. A read error ends the search with that error.
  for (std::int64_t millis = forward_unix_millis();; ++millis) {
    std::string id = "po" + std::to_string(millis);
    auto taken = store::pending_order_id_taken(db, id);
    if (!taken) return fail(std::move(taken).error());
    if (!*taken) return id;
  }
}

}  // namespace

Result<SubmittedOrder, SubmitFailure> insert_submitted_order(sqlite3* db, const NewOrder& input) {
  auto tx = store::Transaction::begin(db);
  if (!tx) return database_failure(std::move(tx).error());

  // Checked before the rate refusal below, so a device past its rate still gets the order it
  // stored. Nothing is written on this path, yet the transaction is still committed.
  if (input.client_order_id) {
    if (auto stored_id = store::find_client_order(db, *input.client_order_id)) {
      auto stored = store::find_pending_order(db, *stored_id);
      if (!stored) return database_failure(std::move(stored).error());
      if (auto committed = tx->commit(); !committed) return database_failure(std::move(committed).error());
      return SubmittedOrder{std::move(stored).value(), 0, true, {}};
    }
  }
  if (input.repeat_only) return fail(SubmitFailure{SubmitFailure::Kind::TooMany, std::string(kTooManyOrders)});

  auto items = canonicalize_order_lines(db, input.lines);
  if (!items) return line_failure(std::move(items).error().message);
  // The settings read here are both the pricing input and the copy returned for the kitchen
  // ticket, so printing uses the settings the order was priced under.
  Json settings = store::load_main_settings(db);
  auto priced = order_totals(*items, settings);
  if (!priced) return line_failure(std::move(priced).error().message);
  const OrderTotals totals = *priced;

  // The id check and the insert below share this transaction, so the id found free is the one
  // stored.
  auto id = free_order_id(db);
  if (!id) return database_failure(std::move(id).error());

  store::PendingOrder order;
  order.id = std::move(id).value();
  order.table_number = input.table_number;
  order.items_json = store::encode_items_json(*items);
  order.subtotal = totals.subtotal;
  order.tax = totals.tax;
  order.total = totals.total;
  order.datetime = input.datetime;
  order.status = input.status;
  order.source = input.source;
  order.created_by = input.created_by;
  order.client_order_id = input.client_order_id;

  if (auto inserted = store::insert_pending_order(db, order); !inserted) {
    return database_failure(std::move(inserted).error());
  }
  // Each product's movement is keyed under "submit:<id>", so this submission's stock is taken once
  // per product.
  if (auto taken = apply_order_stock_changes(db, "submit:" + order.id, *items, -1, "order_submit"); !taken) {
    return database_failure(std::move(taken).error());
  }
  add_selection_counts(db, *items);
  auto alerts = collect_low_stock_alerts(db, *items);
  // The revision is bumped after every write, and its value goes into the state_changed broadcast.
  auto revision = store::bump_revision(db);
  if (!revision) return database_failure(std::move(revision).error());
  if (auto committed = tx->commit(); !committed) return database_failure(std::move(committed).error());
  return SubmittedOrder{std::move(order), *revision, false, std::move(alerts), std::move(settings)};
}

boost::asio::awaitable<server::Response> submit_order_handler(const server::ApiState& state, server::Request& request,
                                                              store::SubmitOrderRequest body) {
  const bool staff = body.source == kStaffSource;
  const bool other_device = !server::is_host_machine(request.peer.ip);
  // The session is looked up only when it matters: a staff order needs one,
  // only a signed-in caller may name who created the order, and other
  // devices order without one only at their rate.
  std::optional<server::StaffSession> session;
  if (staff || body.created_by || other_device) session = server::find_session(state, request.headers);
  if (staff && !session) co_return unauthorized();
  // A tablet on another address without a session is metered; the host machine and any signed-in
  // caller never are.
  const bool metered = other_device && !session;
  // The token is taken before the database work, so whether it is refunded below depends on
  // whether a repeat was found.
  const bool took_token = metered && state.anonymous_orders->take(kAnonymousOrders, request.peer.ip);

  NewOrder input;
  input.datetime = now_rfc3339_utc();
  input.table_number = body.table_number;
  input.source = body.source.value_or("table");
  input.status = staff ? "preparing" : "new";
  if (session) input.created_by = std::move(body.created_by);
  // An empty client_order_id counts as none, which keeps NewOrder's never-empty rule.
  if (body.client_order_id && !body.client_order_id->empty()) input.client_order_id = std::move(body.client_order_id);
  input.lines = std::move(body.items);
  // Past its rate, a device still gets back an order it stored before.
  input.repeat_only = metered && !took_token;
  // Without a client_order_id there is nothing to repeat, so the refusal comes without touching
  // the database.
  if (input.repeat_only && !input.client_order_id) co_return too_many_orders();

  auto task = [input = std::move(input)](sqlite3* db) { return insert_submitted_order(db, input); };
  auto result = co_await server::run_db(state, std::move(task));
  if (!result) co_return task_failed(result.error());
  auto& submitted = result.value();
  if (!submitted) co_return submit_failed(submitted.error());

  const store::PendingOrder& order = submitted->order;
  // A repeat costs the device nothing.
  if (submitted->existing && took_token) state.anonymous_orders->give_back(kAnonymousOrders, request.peer.ip);
  if (!submitted->existing) {
    if (state.live_updates) {
      (void)state.live_updates->send(order_updated_message(order));
      server::broadcast_state_changed(*state.live_updates, submitted->revision, {"active_orders", "products"});
    }
    start_auto_print_kitchen_ticket(state, order, std::move(submitted->settings));
    state.notifier->order_event(order.id, "orderCreated");
    for (const auto& alert : submitted->alerts) state.notifier->low_stock(alert.name, alert.stock_qty);
  }
  co_return server::Response::json(200, Json{{"order", store::pending_order_to_json(order)}, {"success", true}});
}

}  // namespace brasvel::orders
