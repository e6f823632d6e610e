/*
 * Issues the order flow's SQL against `pending_orders` and `orders` through the shared Statement,
 * execute and query_row helpers, and reshapes each helper's result into the bool, text, count or
 * plain success that the declarations promise. Two local helpers do most of that reshaping:
 * has_row turns a probe into yes or no, and done drops execute's changed-row count. A sale copied
 * from an open order takes that order's lines and totals as they are stored at the moment of the
 * copy, under the order's id prefixed with "ord-".
 */
#include "store/order_writes.h"

#include <utility>

#include "store/sale_instants.h"

namespace brasvel::store {

namespace {

// Whether a single-value query finds a row.
DbResult<bool> has_row(sqlite3* db, std::string_view sql, std::string_view id) {
  // A prepare, bind or step failure is returned as the error. A step that finds no row gives
  // false, not an error, and the selected value itself is never read.
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(std::move(stmt).error());
  if (auto bound = stmt->bind_all(id); !bound) return fail(std::move(bound).error());
  auto step = stmt->step();
  if (!step) return fail(std::move(step).error());
  return *step == Statement::Step::Row;
}

// Returns success whatever the count, so a write that matched no row still succeeds: an unknown
// id, or a row skipped by OR IGNORE.
DbResult<void> done(DbResult<int> changed) {
  if (!changed) return fail(std::move(changed).error());
  return {};
}

}  // namespace

DbResult<bool> pending_order_id_taken(sqlite3* db, std::string_view id) {
  return has_row(db, "SELECT 1 FROM pending_orders WHERE id = ?1", id);
}

std::optional<std::string> find_client_order(sqlite3* db, std::string_view client_order_id) {
  auto stmt = Statement::prepare(db, "SELECT id FROM pending_orders WHERE client_order_id = ?1");
  // A failure to prepare, bind or step gives the same nothing as a missing row, so the caller
  // cannot tell a database error from an unknown client id.
  if (!stmt || !stmt->bind_all(client_order_id) || !stmt->step_row()) return std::nullopt;
  auto id = column_text(*stmt, 0);
  if (!id) return std::nullopt;
  return std::move(id).value();
}

DbResult<void> insert_pending_order(sqlite3* db, const PendingOrder& order) {
  // Values bind in the order ?1 to ?11, which follows the column list; a column added to one must
  // go at the same place in the other.
  return done(execute(db,
                      "INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, "
                      "status, source, created_by, client_order_id) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
                      order.id, order.table_number, order.items_json, order.subtotal, order.tax, order.total,
                      order.datetime, order.status, order.source, order.created_by, order.client_order_id));
}

DbResult<std::string> read_pending_status(sqlite3* db, std::string_view id) {
  auto read = [](const Statement& row) { return column_text(row, 0); };
  return query_row<std::string>(db, "SELECT status FROM pending_orders WHERE id = ?1", read, id);
}

DbResult<void> write_pending_status(sqlite3* db, std::string_view id, std::string_view status,
                                    std::string_view time) {
  // ?2 and ?3 each appear several times and bind one value throughout. For status "ready" at time
  // T, updated_at and ready_at become T and served_at is kept; a status other than "ready" or
  // "served" touches neither. No status condition applies here.
  return done(execute(db,
                      "UPDATE pending_orders SET status = ?2, updated_at = ?3,\n"
                      "             ready_at  = CASE WHEN ?2 = 'ready'  THEN ?3 ELSE ready_at  END,\n"
                      "             served_at = CASE WHEN ?2 = 'served' THEN ?3 ELSE served_at END\n"
                      "             WHERE id = ?1",
                      id, status, time));
}

DbResult<int> mark_pending_preparing(sqlite3* db, std::string_view id, std::string_view time) {
  // A paid or cancelled order stays final: reopening it would let a later
  // cancel return sold stock, or a second payment count twice.
  return execute(db,
                 "UPDATE pending_orders SET status = 'preparing', updated_at = ?2 "
                 "WHERE id = ?1 AND status NOT IN ('paid','cancelled')",
                 id, time);
}

DbResult<void> mark_pending_paid(sqlite3* db, std::string_view id, std::string_view time,
                                 std::string_view payment_method) {
  // Unlike mark_pending_preparing, this has no status condition. paid_at and updated_at share ?2.
  return done(execute(db,
                      "UPDATE pending_orders SET status = 'paid', paid_at = ?2, updated_at = ?2, payment_method = ?3 "
                      "WHERE id = ?1",
                      id, time, payment_method));
}

DbResult<void> copy_paid_order_to_sales(sqlite3* db, std::string_view id, const std::optional<std::string>& user_id,
                                        std::string_view payment_method, std::string_view paid_at) {
  // The sale's instants follow the open order's creation time; when it
  // cannot be read here they stay NULL, which only makes the sale a
  // candidate of every period search.
  auto created = query_row<std::string>(
      db, "SELECT datetime FROM pending_orders WHERE id = ?1", [](const Statement& row) { return column_text(row, 0); },
      id);
  // Any failed read, including when no open order has this id, leaves the text empty. A missing
  // order also makes the INSERT ... SELECT below insert nothing, which done still reports as
  // success.
  const std::string datetime = created ? std::move(created).value() : std::string();
  const auto created_ms = created_instant(datetime);
  const auto order_time_ms = order_time_instant(datetime, std::string(paid_at));
  // Table, lines and totals come from the stored row; the user, method, paid time and both
  // instants come from the arguments. OR IGNORE keeps an earlier copy, so running this twice
  // stores one sale.
  return done(execute(db,
                      "INSERT OR IGNORE INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, "
                      "total, payment_method, paid_at, created_ms, order_time_ms) SELECT 'ord-' || po.id, "
                      "po.datetime, ?2, po.table_number, po.items_json, po.subtotal, po.tax, po.total, ?3, ?4, ?5, ?6 "
                      "FROM pending_orders po WHERE po.id = ?1",
                      id, user_id, payment_method, paid_at, created_ms, order_time_ms));
}

DbResult<bool> completed_order_exists(sqlite3* db, std::string_view id) {
  return has_row(db, "SELECT 1 FROM orders WHERE id = ?1", id);
}

DbResult<bool> insert_completed_order(sqlite3* db, const CompletedOrder& order) {
  auto inserted = execute(db,
                          "INSERT OR IGNORE INTO orders (id, datetime, user_id, table_number, items_json, subtotal, "
                          "tax, total, payment_method, paid_at, created_ms, order_time_ms) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                          order.id, order.datetime, order.user_id, order.table_number, order.items_json,
                          order.subtotal, order.tax, order.total, order.payment_method, order.paid_at,
                          created_instant(order.datetime), order_time_instant(order.datetime, order.paid_at));
  if (!inserted) return fail(std::move(inserted).error());
  // execute reports changed rows: 1 when the sale was stored, 0 when OR IGNORE skipped it.
  return *inserted > 0;
}

}  // namespace brasvel::store
