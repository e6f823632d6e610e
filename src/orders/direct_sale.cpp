/*
 * Records a sale paid at once. The handler builds the sale from the body and the session, then
 * runs insert_recorded_order on the database connection, and only a newly inserted sale is
 * broadcast and notified. The insert checks for the id, prices the lines, writes the row, takes
 * stock and bumps the selection counts and the revision inside one transaction, so an early return
 * before commit leaves nothing stored. A repeated id, whether found before pricing or reported by
 * the insert, commits an empty transaction and returns the current revision.
 */
#include "orders/direct_sale.h"

#include <utility>

#include "common/log.h"
#include "common/time.h"
#include "orders/order_pricing.h"
#include "orders/order_replies.h"
#include "orders/order_stock.h"
#include "server/db_task.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "store/order_writes.h"
#include "store/revision.h"
#include "store/settings.h"

namespace brasvel::orders {

namespace {

Failure<Error> text_of(store::DbError error) { return fail(Error{std::move(error.message)}); }

// The current revision, committing a transaction that wrote nothing.
Result<RecordedSale> already_recorded(sqlite3* db, store::Transaction& tx) {
  // The revision is read inside the transaction before the commit, so it is the one the repeat
  // saw.
  const std::int64_t revision = store::read_revision(db);
  if (auto committed = tx.commit(); !committed) return text_of(std::move(committed).error());
  return RecordedSale{false, revision, 0};
}

}  // namespace

Result<RecordedSale> insert_recorded_order(sqlite3* db, const DirectSale& sale) {
  auto tx = store::Transaction::begin(db);
  if (!tx) return text_of(std::move(tx).error());

  auto stored = store::completed_order_exists(db, sale.id);
  if (!stored) return text_of(std::move(stored).error());
  if (*stored) return already_recorded(db, *tx);

  const Json settings = store::load_main_settings(db);
  auto items = canonicalize_order_lines(db, sale.lines);
  if (!items) return fail(std::move(items).error());
  auto priced = order_totals(*items, settings);
  if (!priced) return fail(std::move(priced).error());
  const OrderTotals totals = *priced;

  store::CompletedOrder row{sale.id,       sale.datetime, sale.user_id,       sale.table_number, store::encode_items_json(*items),
                            totals.subtotal, totals.tax,  totals.total,       sale.payment_method, sale.paid_at};
  auto inserted = store::insert_completed_order(db, row);
  if (!inserted) return text_of(std::move(inserted).error());
  // A false from the insert means no row was written, and it is answered as a repeat, like the
  // check above.
  if (!*inserted) return already_recorded(db, *tx);

  // The -1 sign takes the lines' stock away, and the "record:" key plus the sale id ties these
  // changes to this sale.
  if (auto taken = apply_order_stock_changes(db, "record:" + sale.id, *items, -1, "direct_payment"); !taken) {
    return text_of(std::move(taken).error());
  }
  add_selection_counts(db, *items);
  auto revision = store::bump_revision(db);
  if (!revision) return text_of(std::move(revision).error());
  if (auto committed = tx->commit(); !committed) return text_of(std::move(committed).error());
  return RecordedSale{true, *revision, totals.total};
}

boost::asio::awaitable<server::Response> record_order_handler(const server::ApiState& state, server::Request& request,
                                                              store::RecordOrderRequest body) {
  const auto session = server::find_session(state, request.headers);
  if (!session) co_return unauthorized();

  DirectSale sale;
  sale.id = std::move(body.id);
  sale.datetime = std::move(body.datetime);
  // The sale is credited to the caller: a body cannot name another user.
  if (body.user_id) sale.user_id = session->user_id;
  sale.table_number = body.table_number;
  sale.lines = std::move(body.items);
  sale.payment_method = std::move(body.payment_method);
  // The payment time comes from the host's clock, not from the client.
  sale.paid_at = now_rfc3339_utc();

  // The task captures a copy of the sale, because the sale is still used after the await for
  // logging and notifying.
  auto task = [sale](sqlite3* db) { return insert_recorded_order(db, sale); };
  auto result = co_await server::run_db(state, std::move(task));
  if (!result) co_return task_failed(result.error());
  const auto& recorded = result.value();
  if (!recorded) {
    log_host_line("Failed to persist order " + sale.id + ": " + recorded.error().message);
    co_return sale_failed(recorded.error());
  }
  // A repeat returns the current revision with no broadcast and no notification.
  if (!recorded->inserted) co_return success_with_revision(recorded->revision);

  if (state.live_updates) {
    server::broadcast_state_changed(*state.live_updates, recorded->revision, {"completed_orders", "products"});
  }
  // A counter sale, which has no table, is reported as table 0.
  state.notifier->recorded_payment(sale.payment_method, recorded->total, sale.table_number.value_or(0));
  co_return success_with_revision(recorded->revision);
}

}  // namespace brasvel::orders
