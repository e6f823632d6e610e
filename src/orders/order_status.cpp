/*
 * Holds the staff status table and applies one status change. The handler checks the session and
 * the word, then runs update_order_status on the database task. That function checks the move
 * against the transition table, writes the status, returns stock on cancellation and bumps the
 * revision in one transaction. After a committed change, the handler fires notifier events,
 * announces the order and broadcasts which data domains changed.
 */
#include "orders/order_status.h"

#include <array>
#include <utility>

#include "common/time.h"
#include "orders/order_replies.h"
#include "orders/order_stock.h"
#include "orders/order_updates.h"
#include "server/db_task.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "store/order_items.h"
#include "store/order_rows.h"
#include "store/order_writes.h"
#include "store/revision.h"

namespace brasvel::orders {

namespace {

struct Transition {
  std::string_view from;
  std::string_view to;
};

// Each pair is one allowed move. No pair leaves "cancelled", so an order is cancelled, and its
// stock returned, at most once, and no pair leads to "new" or "paid".
constexpr std::array<Transition, 14> kTransitions = {{
    {"new", "ready"},
    {"new", "preparing"},
    {"new", "cancelled"},
    {"preparing", "ready"},
    {"preparing", "cancelled"},
    {"ready", "served"},
    {"ready", "cancelled"},
    {"served", "need_payment"},
    {"served", "pending_bank_transfer"},
    {"served", "cancelled"},
    {"need_payment", "pending_bank_transfer"},
    {"need_payment", "cancelled"},
    {"pending_bank_transfer", "need_payment"},
    {"pending_bank_transfer", "cancelled"},
}};

constexpr std::array<std::string_view, 6> kSettable = {"ready",     "served",       "preparing",
                                                      "cancelled", "need_payment", "pending_bank_transfer"};

// The cancelled order's lines come back into stock; lines that cannot be
// read count as none.
store::DbResult<void> return_stock(sqlite3* db, const std::string& id) {
  auto text = store::read_pending_items_json(db, id);
  if (!text) return fail(std::move(text).error());
  auto items = store::decode_items_json(*text);
  if (!items) return {};
  // Stock comes back with sign +1 under the reference "cancel:" plus the order id, so each
  // product's movement id is that reference, a colon and the product id.
  return apply_order_stock_changes(db, "cancel:" + id, *items, +1, "order_cancel");
}

}  // namespace

bool is_allowed_status_transition(std::string_view current, std::string_view next) {
  for (const auto& t : kTransitions) {
    if (t.from == current && t.to == next) return true;
  }
  return false;
}

bool is_settable_status(std::string_view status) {
  for (const auto word : kSettable) {
    if (word == status) return true;
  }
  return false;
}

store::DbResult<StatusChange> update_order_status(sqlite3* db, const std::string& id, const std::string& status,
                                                  const std::string& time) {
  auto tx = store::Transaction::begin(db);
  if (!tx) return fail(std::move(tx).error());
  // The status is read inside the transaction, so the transition check holds for the row that is
  // then written.
  auto current = store::read_pending_status(db, id);
  if (!current) return fail(std::move(current).error());
  // A disallowed move returns changed false before any write and without a commit.
  if (!is_allowed_status_transition(*current, status)) return StatusChange{false, 0};

  if (auto written = store::write_pending_status(db, id, status, time); !written) return fail(std::move(written).error());
  if (status == "cancelled") {
    // The stock return runs inside the same transaction, so the status change and the returned
    // stock are committed together.
    if (auto returned = return_stock(db, id); !returned) return fail(std::move(returned).error());
  }
  auto revision = store::bump_revision(db);
  if (!revision) return fail(std::move(revision).error());
  if (auto committed = tx->commit(); !committed) return fail(std::move(committed).error());
  return StatusChange{true, *revision};
}

boost::asio::awaitable<server::Response> order_status_handler(const server::ApiState& state, server::Request& request,
                                                              store::StatusUpdateRequest body) {
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  // The word is checked before any database work. An unknown word gets 400, while a known word
  // that the current status cannot reach gets the 409 below.
  if (!is_settable_status(body.status)) co_return server::Response::error(400, "Invalid status");

  const std::string id = request.params["id"];
  auto task = [id, status = body.status, time = now_rfc3339_utc()](sqlite3* db) {
    return update_order_status(db, id, status, time);
  };
  auto result = co_await server::run_db(state, std::move(task));
  if (!result) co_return task_failed(result.error());
  const auto& change = result.value();
  if (!change) co_return server_error(change.error().message);
  if (!change->changed) co_return server::Response::error(409, "Invalid status transition");

  const bool cancelled = body.status == "cancelled";
  // These events fire only after the change has committed, and only "ready" and "cancelled" send
  // one.
  if (body.status == "ready") state.notifier->order_event(id, "orderReady");
  if (cancelled) state.notifier->order_event(id, "orderCancelled");
  auto announce = broadcast_order_updated(state, id);
  co_await std::move(announce);
  if (state.live_updates) {
    std::vector<std::string> domains{"active_orders"};
    // A cancellation changed stock, so products are announced as well.
    if (cancelled) domains.emplace_back("products");
    server::broadcast_state_changed(*state.live_updates, change->revision, std::move(domains));
  }
  co_return success_with_revision(change->revision);
}

}  // namespace brasvel::orders
