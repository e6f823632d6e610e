// Order rows: open orders (`pending_orders`) and completed sales (`orders`)
// read into records, the sales history, the stored lines of one open order,
// the totals of a sales query, and the JSON objects of both records.
//
// Every function that touches the database expects its caller to hold the
// connection for the whole call; none opens a transaction.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "store/database.h"

namespace brasvel::store {

// One row of `pending_orders`, fields in the column order of
// PENDING_ORDER_SELECT.
struct PendingOrder {
  std::string id;
  std::int32_t table_number = 0;
  std::string items_json;  // the stored lines, kept as text
  double subtotal = 0;
  double tax = 0;
  double total = 0;
  std::string datetime;
  std::string status;
  std::string source;  // NULL reads as "table"
  std::optional<std::string> created_by;
  std::optional<std::string> client_order_id;
  std::optional<std::string> updated_at;
  std::optional<std::string> ready_at;
  std::optional<std::string> served_at;
  std::optional<std::string> paid_at;
  std::optional<std::string> payment_method;
};

// One row of `orders`, fields in the column order of the history query.
struct CompletedOrder {
  std::string id;
  std::string datetime;
  std::optional<std::string> user_id;
  std::optional<std::int32_t> table_number;
  std::string items_json;
  double subtotal = 0;
  double tax = 0;
  double total = 0;
  std::string payment_method;
  std::optional<std::string> paid_at;
};

// The 16 columns of `pending_orders`; every query of open orders appends its
// own clause after one blank (" WHERE id = ?1", " ORDER BY ...").
inline constexpr std::string_view PENDING_ORDER_SELECT =
    "SELECT id, table_number, items_json, subtotal, tax, total, datetime, status, source, created_by, "
    "client_order_id, updated_at, ready_at, served_at, paid_at, payment_method FROM pending_orders";

// Maps the current row of a query that begins with PENDING_ORDER_SELECT; a
// column that breaks its reading rule fails the row with that column's error.
DbResult<PendingOrder> pending_order_from_row(const Statement& stmt);

// Open orders that are neither paid nor cancelled, oldest `datetime` first.
// Fails only when the query cannot be prepared.
DbResult<std::vector<PendingOrder>> load_active_orders(sqlite3* db);

// Open orders still waiting for acceptance ("new", or the older "pending"),
// oldest first. Fails only when the query cannot be prepared.
DbResult<std::vector<PendingOrder>> load_pending_orders(sqlite3* db);

// The open order `id`; no row gives DbError::no_rows(), an unreadable row its
// column's error.
DbResult<PendingOrder> find_pending_order(sqlite3* db, std::string_view id);

// Maps the current row of the history query (the ten `orders` columns).
DbResult<CompletedOrder> completed_order_from_row(const Statement& stmt);

// The 500 most recent sales, latest COALESCE(paid_at, datetime) first.
// Fails only when the query cannot be prepared.
DbResult<std::vector<CompletedOrder>> load_order_history(sqlite3* db);

// Hands every sale to `on_order`, one at a time in the order of
// load_order_history, for the backup export: an import replaces all sales, so
// the backup must hold all of them. Unreadable rows are left out; a step that
// fails mid-way fails the walk, so a shortened history never passes for the
// whole.
DbResult<void> walk_full_order_history(sqlite3* db, const std::function<void(const CompletedOrder&)>& on_order);

// Store order is the order of load_order_history: the latest
// COALESCE(paid_at, datetime) first, and among equal times the earliest rowid
// (the order a backup's import stores them in again). A sale's place in it: its COALESCE(paid_at, datetime)
// text and its rowid.
struct HistoryKey {
  std::string order_time;
  std::int64_t rowid = 0;
};

// The sales a walk or a page reads, at least: every sale; or those whose
// created or order-time instant lies in from <= t < to (a missing bound is
// open; store/sale_instants.h), together with every sale whose instants are
// not stored, so the caller decides on the stored texts; or exactly those
// whose `datetime` text starts with `prefix`, a non-empty ASCII text (a
// date).
struct SaleSearch {
  enum class By { All, Created, OrderTime, DatetimePrefix };
  By by = By::All;
  std::optional<std::int64_t> from, to;
  std::string prefix;
};

// Hands every readable sale of `search` to `visit`, in store order. A step
// that fails mid-way fails the walk.
DbResult<void> walk_order_history(sqlite3* db, const SaleSearch& search,
                                  const std::function<void(CompletedOrder&&)>& visit);

struct HistoryPage {
  std::vector<CompletedOrder> orders;
  std::optional<HistoryKey> next;  // the place of the last order, when a further one is kept
};

// Up to `limit` (at least 1) readable sales of `search` that `keep` takes, in
// store order after the place `after` (from the first sale without it).
// `next` is set only when `keep` takes another sale after them. A step that
// fails mid-way fails the page.
DbResult<HistoryPage> load_history_page(sqlite3* db, const SaleSearch& search, const std::optional<HistoryKey>& after,
                                        std::size_t limit, const std::function<bool(const CompletedOrder&)>& keep);

// The sales of `search` read a slice at a time, each slice with a
// connection and a snapshot of its own: first, in store order, the sales
// stored when the walk begins (up to the highest rowid then); then, by
// rowid, the sales stored since, up to the highest rowid when that part
// begins, whether in `search` or not (the caller decides on their texts, as
// it does for sales without instants). Every sale is walked in store order
// a slice at a time; a window of many sales a page a slice
// (load_history_page's wide plan); one of few, which a page reads whole
// through the window's own index and sorts anyway, in one slice. A stored
// sale never changes its place
// or its rowid, so each sale is handed over once; with nothing stored
// during the walk, in the order of walk_order_history. A backup import or a
// reset during the walk is the caller's to notice (the walk is then made
// anew).
class SaleSlices {
 public:
  explicit SaleSlices(SaleSearch search);

  // Hands the next slice, at most `sales` sales (a wide window's walk also
  // passes a bounded number of others), to `visit`, on `db`; true once
  // every sale was handed over. A step that fails mid-way fails the slice.
  DbResult<bool> next(sqlite3* db, std::size_t sales, const std::function<void(CompletedOrder&&)>& visit);

 private:
  enum class Part { Start, Stored, Since };
  // A slice of every sale stored when the walk began.
  DbResult<bool> walk_stored(sqlite3* db, std::size_t sales, const std::function<void(CompletedOrder&&)>& visit);
  // Ends the first part: the sales stored since are read next.
  DbResult<bool> begin_since(sqlite3* db);

  SaleSearch search_;
  Part part_ = Part::Start;
  bool wide_ = false;            // a window walked in store order (else read whole)
  std::int64_t plan_bound_ = 0;  // and its walk's bound
  std::int64_t window_left_ = 0;  // and its sales not read yet
  std::int64_t stored_ = 0;          // the highest rowid when the walk began
  std::optional<HistoryKey> after_;  // the place reached in store order
  std::int64_t since_after_ = 0;     // the rowid reached among the sales stored since
  std::int64_t since_last_ = 0;      // the highest rowid when that part began
};

// The stored `items_json` of the open order `id`. Fails when no row has the
// id (the no-row error), when the value is not text, or when the query fails.
DbResult<std::string> read_pending_items_json(sqlite3* db, std::string_view id);

// Column 0 of every row of a prepared query, read as a double (REAL, or
// INTEGER converted); rows holding anything else are left out, a step failure
// ends the list.
std::vector<double> collect_order_totals(Statement& stmt);

// The 16 keys of PendingOrder; absent values as null, `items_json` as the
// stored text inside a JSON string.
Json pending_order_to_json(const PendingOrder& order);
Json pending_orders_to_json(const std::vector<PendingOrder>& orders);

// One object of the 10 CompletedOrder keys per sale, absent values as null.
Json completed_order_to_json(const CompletedOrder& order);
Json completed_orders_to_json(const std::vector<CompletedOrder>& orders);

}  // namespace brasvel::store
