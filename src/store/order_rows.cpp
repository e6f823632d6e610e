#include "store/order_rows.h"

#include "store/row_budget.h"
#include "store/row_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace brasvel::store {
namespace {

// The history columns, then the place in store order (columns 10 and 11).
// The pages' condition is written so that the index seeks to its place.
#define BRASVEL_HISTORY_WALK                                                                                  \
  "SELECT id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, paid_at, " \
  "COALESCE(paid_at, datetime), rowid FROM orders"
#define BRASVEL_STORE_ORDER " ORDER BY COALESCE(paid_at, datetime) DESC, rowid ASC"
// A search's place, ?3 and ?4: none (?3 NULL), or after the given one.
#define BRASVEL_AFTER_PLACE \
  " AND (?3 IS NULL OR COALESCE(paid_at, datetime) < ?3 OR (COALESCE(paid_at, datetime) = ?3 AND rowid > ?4))"
// After the place ?3, ?4, as a seek in the store-order index.
#define BRASVEL_SEEK_PLACE \
  " AND COALESCE(paid_at, datetime) <= ?3 AND (COALESCE(paid_at, datetime) < ?3 OR rowid > ?4)"
// From the latest place among the sales of `window` on, every rowid there
// included, as a seek in the store-order index. `window` is the walk's own
// condition read through the window's index, so the place is that of the
// latest sale the walk can keep, however long after its window it was paid;
// a window without a sale gives NULL, and no row. In one statement, so that
// both read the same sales.
#define BRASVEL_FROM_LATEST(window) \
  " AND COALESCE(paid_at, datetime) <= (SELECT MAX(COALESCE(paid_at, datetime)) FROM orders" window ")"
// The instants' window, ?1 <= t < ?2, and the sales whose instants are not
// stored. `mark` is "" to read it through the instants' index, "+" to keep
// that index out (the store-order index is walked instead).
#define BRASVEL_INSTANT_WINDOW(mark, column)                                                    \
  "((" mark column " >= ?1 AND " mark column " < ?2) OR (" mark "created_ms IS NULL AND " mark \
  "order_time_ms IS NULL))"
#define BRASVEL_DATETIME_WINDOW(mark) "(" mark "datetime >= ?1 AND " mark "datetime < ?2)"
#define BRASVEL_WHERE(window) " WHERE " window
// The sales of an instants' window stored up to the rowid ?3, as the window's
// two parts counted apart through their indexes (each a count of index
// entries; counted together SQLite would gather the rowids of both first).
#define BRASVEL_COUNT_STORED(column)                                                                       \
  "SELECT (SELECT COUNT(*) FROM orders WHERE " column " >= ?1 AND " column " < ?2 AND +rowid <= ?3) + "  \
  "(SELECT COUNT(*) FROM orders WHERE created_ms IS NULL AND order_time_ms IS NULL AND +rowid <= ?3)"
// A wide walk's condition: the window's sales, and the row at which the
// walk's budget ?5 is spent (store/row_budget.h).
#define BRASVEL_WIDE_WHERE(window) " WHERE (" window " OR row_budget_spent(?5))"

constexpr std::string_view kWalkHistory = BRASVEL_HISTORY_WALK BRASVEL_STORE_ORDER;
// A slice of every sale stored up to a rowid, in store order: from the top
// (up to ?1, ?2 at most), or after the place ?1, ?2 (a seek in the
// store-order index; up to ?3, ?4 at most). The rowid bound is only a
// filter ("+rowid"): read as a range of the table, it would have every sale
// read and sorted for each slice. A row whose place is not text is no sale
// and has no place to go on from: it is left out.
#define BRASVEL_PLACED " AND typeof(COALESCE(paid_at, datetime)) = 'text'"
constexpr std::string_view kSliceFromTop =
    BRASVEL_HISTORY_WALK " WHERE +rowid <= ?1" BRASVEL_PLACED BRASVEL_STORE_ORDER " LIMIT ?2";
constexpr std::string_view kSliceAfter =
    BRASVEL_HISTORY_WALK
    " WHERE COALESCE(paid_at, datetime) <= ?1 AND (COALESCE(paid_at, datetime) < ?1 OR rowid > ?2) AND +rowid <= ?3"
    BRASVEL_PLACED BRASVEL_STORE_ORDER " LIMIT ?4";
#undef BRASVEL_PLACED
// The sales stored after the rowid ?1 up to ?2, by rowid, ?3 at most.
constexpr std::string_view kWalkSince = BRASVEL_HISTORY_WALK " WHERE rowid > ?1 AND rowid <= ?2 ORDER BY rowid LIMIT ?3";
constexpr std::string_view kWalkHistoryAfter =
    BRASVEL_HISTORY_WALK
    " WHERE COALESCE(paid_at, datetime) <= ?1 AND (COALESCE(paid_at, datetime) < ?1 OR rowid > ?2)"
    BRASVEL_STORE_ORDER;

// The statements of a window's search, by SaleSearch::By (Created,
// OrderTime, DatetimePrefix): read through the window's own index and sorted
// (narrow), or by walking store order and keeping the window's sales (wide):
// from the top, from the window's own latest place, or after a page's place.
struct WindowStatements {
  std::string_view narrow;
  std::string_view wide_from_top;
  std::string_view wide_from_latest;  // from the latest place of every sale it can read
  std::string_view wide_after;
  std::string_view count;        // at most ?3 of the window's sales, through its own index
  std::string_view count_later;  // at most ?2 sales from the window's end ?1 on, through the same index
  std::string_view count_stored;  // the window's sales stored up to the rowid ?3, through its own index
};
constexpr WindowStatements kWindowStatements[] = {
    {BRASVEL_HISTORY_WALK BRASVEL_WHERE(BRASVEL_INSTANT_WINDOW("", "created_ms")) BRASVEL_AFTER_PLACE
         BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_INSTANT_WINDOW("+", "created_ms")) BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_INSTANT_WINDOW("+", "created_ms"))
         BRASVEL_FROM_LATEST(BRASVEL_WHERE(BRASVEL_INSTANT_WINDOW("", "created_ms"))) BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_INSTANT_WINDOW("+", "created_ms")) BRASVEL_SEEK_PLACE
         BRASVEL_STORE_ORDER,
     "SELECT COUNT(*) FROM (SELECT 1 FROM orders WHERE created_ms >= ?1 AND created_ms < ?2 LIMIT ?3)",
     "SELECT COUNT(*) FROM (SELECT 1 FROM orders WHERE created_ms >= ?1 LIMIT ?2)",
     BRASVEL_COUNT_STORED("created_ms")},
    {BRASVEL_HISTORY_WALK BRASVEL_WHERE(BRASVEL_INSTANT_WINDOW("", "order_time_ms")) BRASVEL_AFTER_PLACE
         BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_INSTANT_WINDOW("+", "order_time_ms")) BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_INSTANT_WINDOW("+", "order_time_ms"))
         BRASVEL_FROM_LATEST(BRASVEL_WHERE(BRASVEL_INSTANT_WINDOW("", "order_time_ms"))) BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_INSTANT_WINDOW("+", "order_time_ms")) BRASVEL_SEEK_PLACE
         BRASVEL_STORE_ORDER,
     "SELECT COUNT(*) FROM (SELECT 1 FROM orders WHERE order_time_ms >= ?1 AND order_time_ms < ?2 LIMIT ?3)",
     "SELECT COUNT(*) FROM (SELECT 1 FROM orders WHERE order_time_ms >= ?1 LIMIT ?2)",
     BRASVEL_COUNT_STORED("order_time_ms")},
    {BRASVEL_HISTORY_WALK BRASVEL_WHERE(BRASVEL_DATETIME_WINDOW("")) BRASVEL_AFTER_PLACE BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_DATETIME_WINDOW("+")) BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_DATETIME_WINDOW("+"))
         BRASVEL_FROM_LATEST(BRASVEL_WHERE(BRASVEL_DATETIME_WINDOW(""))) BRASVEL_STORE_ORDER,
     BRASVEL_HISTORY_WALK BRASVEL_WIDE_WHERE(BRASVEL_DATETIME_WINDOW("+")) BRASVEL_SEEK_PLACE BRASVEL_STORE_ORDER,
     "SELECT COUNT(*) FROM (SELECT 1 FROM orders WHERE datetime >= ?1 AND datetime < ?2 LIMIT ?3)",
     "SELECT COUNT(*) FROM (SELECT 1 FROM orders WHERE datetime >= ?1 LIMIT ?2)",
     "SELECT COUNT(*) FROM orders WHERE datetime >= ?1 AND datetime < ?2 AND +rowid <= ?3"},
};

#undef BRASVEL_AFTER_PLACE
#undef BRASVEL_SEEK_PLACE
#undef BRASVEL_FROM_LATEST
#undef BRASVEL_INSTANT_WINDOW
#undef BRASVEL_DATETIME_WINDOW
#undef BRASVEL_WHERE
#undef BRASVEL_COUNT_STORED
#undef BRASVEL_WIDE_WHERE
#undef BRASVEL_HISTORY_WALK
#undef BRASVEL_STORE_ORDER

Json optional_text(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

DbResult<std::vector<PendingOrder>> load_pending_rows(sqlite3* db, std::string_view sql) {
  return load_rows<PendingOrder>(db, sql, pending_order_from_row);
}

DbResult<std::vector<CompletedOrder>> load_history(sqlite3* db, std::string_view sql) {
  return load_rows<CompletedOrder>(db, sql, completed_order_from_row);
}

}  // namespace

DbResult<PendingOrder> pending_order_from_row(const Statement& stmt) {
  PendingOrder order;
  std::optional<std::string> source;
  DbError error;
  const bool read = take(column_text(stmt, 0), order.id, error) &&
                    take(column_i32(stmt, 1), order.table_number, error) &&
                    take(column_text(stmt, 2), order.items_json, error) &&
                    take(column_double(stmt, 3), order.subtotal, error) &&
                    take(column_double(stmt, 4), order.tax, error) &&
                    take(column_double(stmt, 5), order.total, error) &&
                    take(column_text(stmt, 6), order.datetime, error) &&
                    take(column_text(stmt, 7), order.status, error) &&
                    take(column_opt_text(stmt, 8), source, error) &&
                    take(column_opt_text(stmt, 9), order.created_by, error) &&
                    take(column_opt_text(stmt, 10), order.client_order_id, error) &&
                    take(column_opt_text(stmt, 11), order.updated_at, error) &&
                    take(column_opt_text(stmt, 12), order.ready_at, error) &&
                    take(column_opt_text(stmt, 13), order.served_at, error) &&
                    take(column_opt_text(stmt, 14), order.paid_at, error) &&
                    take(column_opt_text(stmt, 15), order.payment_method, error);
  if (!read) return fail(std::move(error));
  order.source = source.value_or("table");
  return order;
}

DbResult<std::vector<PendingOrder>> load_active_orders(sqlite3* db) {
  static const std::string sql =
      std::string(PENDING_ORDER_SELECT) + " WHERE status NOT IN ('paid','cancelled') ORDER BY datetime ASC";
  return load_pending_rows(db, sql);
}

DbResult<std::vector<PendingOrder>> load_pending_orders(sqlite3* db) {
  static const std::string sql = std::string(PENDING_ORDER_SELECT) + " WHERE status IN ('pending','new') ORDER BY datetime ASC";
  return load_pending_rows(db, sql);
}

DbResult<PendingOrder> find_pending_order(sqlite3* db, std::string_view id) {
  static const std::string sql = std::string(PENDING_ORDER_SELECT) + " WHERE id = ?1";
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(std::move(stmt).error());
  if (auto bound = stmt->bind_all(id); !bound) return fail(std::move(bound).error());
  if (auto row = stmt->step_row(); !row) return fail(std::move(row).error());
  return pending_order_from_row(*stmt);
}

DbResult<CompletedOrder> completed_order_from_row(const Statement& stmt) {
  CompletedOrder order;
  DbError error;
  const bool read = take(column_text(stmt, 0), order.id, error) &&
                    take(column_text(stmt, 1), order.datetime, error) &&
                    take(column_opt_text(stmt, 2), order.user_id, error) &&
                    take(column_opt_i32(stmt, 3), order.table_number, error) &&
                    take(column_text(stmt, 4), order.items_json, error) &&
                    take(column_double(stmt, 5), order.subtotal, error) &&
                    take(column_double(stmt, 6), order.tax, error) &&
                    take(column_double(stmt, 7), order.total, error) &&
                    take(column_text(stmt, 8), order.payment_method, error) &&
                    take(column_opt_text(stmt, 9), order.paid_at, error);
  if (!read) return fail(std::move(error));
  return order;
}

DbResult<std::vector<CompletedOrder>> load_order_history(sqlite3* db) {
  static const std::string sql = std::string(kWalkHistory) + " LIMIT 500";
  return load_history(db, sql);
}

DbResult<void> walk_full_order_history(sqlite3* db, const std::function<void(const CompletedOrder&)>& on_order) {
  return walk_order_history(db, SaleSearch{}, [&](CompletedOrder&& order) { on_order(order); });
}

namespace {

// How a window's sales are read: through the window's own index, then
// sorted into store order, or by walking the store-order index and keeping
// the window's sales.
enum class Plan { Narrow, Wide };

const WindowStatements& window_statements(SaleSearch::By by) {
  return kWindowStatements[by == SaleSearch::By::Created ? 0 : by == SaleSearch::By::OrderTime ? 1 : 2];
}

// Binds the window's end to `index`: texts that start with the prefix lie
// from it up to the prefix with its last character raised (an ASCII one: see
// SaleSearch).
DbResult<void> bind_window_end(Statement& stmt, int index, const SaleSearch& search) {
  if (search.by == SaleSearch::By::DatetimePrefix) {
    std::string end = search.prefix;
    if (!end.empty()) end.back() = static_cast<char>(end.back() + 1);
    return stmt.bind_text(index, end);
  }
  return stmt.bind_int(index, search.to.value_or(std::numeric_limits<std::int64_t>::max()));
}

// Binds the window's bounds to ?1 and ?2 (a search other than By::All).
DbResult<void> bind_window(Statement& stmt, const SaleSearch& search) {
  if (search.by == SaleSearch::By::DatetimePrefix) {
    if (auto bound = stmt.bind_text(1, search.prefix); !bound) return bound;
  } else if (auto bound = stmt.bind_int(1, search.from.value_or(std::numeric_limits<std::int64_t>::min()));
             !bound) {
    return bound;
  }
  return bind_window_end(stmt, 2, search);
}

DbResult<void> bind_place(Statement& stmt, int first, const std::optional<HistoryKey>& after) {
  if (!after) {
    if (auto bound = stmt.bind_null(first); !bound) return bound;
    return stmt.bind_null(first + 1);
  }
  if (auto bound = stmt.bind_text(first, after->order_time); !bound) return bound;
  return stmt.bind_int(first + 1, after->rowid);
}

// The cheaper way to a page of `limit` sales of a window, among N sales (the
// highest rowid stands for N). A narrow page reads every sale of the window
// (W) and sorts them; a wide page walks about limit * N / W sales of store
// order from its place (a first page from the window's latest sale, or from
// the top when fewer sales lie above the window: starts_at_latest). Wide is
// cheaper once W reaches sqrt(limit * N), and then neither costs more than
// that a page: counting the window's sales through its index up to that
// bound tells which. A failed estimate leaves the narrow plan, whose own read
// then reports what is wrong.
struct PagePlan {
  Plan plan = Plan::Narrow;
  std::int64_t bound = 0;  // sqrt(limit * N), at most W when wide
};
PagePlan choose_plan(sqlite3* db, const SaleSearch& search, std::size_t limit) {
  auto highest = query_row<std::int64_t>(db, "SELECT COALESCE(MAX(rowid), 0) FROM orders",
                                         [](const Statement& row) { return column_i64(row, 0); });
  if (!highest || *highest <= 0) return {};
  const double bound = std::ceil(std::sqrt(static_cast<double>(limit) * static_cast<double>(*highest)));
  const auto enough = static_cast<std::int64_t>(bound);
  auto stmt = Statement::prepare(db, window_statements(search.by).count);
  if (!stmt || !bind_window(*stmt, search) || !stmt->bind_int(3, enough) || !stmt->step_row()) return {};
  const auto counted = column_i64(*stmt, 0);
  return {counted && *counted >= enough ? Plan::Wide : Plan::Narrow, enough};
}

// The search's statement, prepared and bound, placed after `after` when
// given.
DbResult<Statement> prepare_search(sqlite3* db, const SaleSearch& search, const std::optional<HistoryKey>& after,
                                   Plan plan = Plan::Narrow) {
  if (search.by == SaleSearch::By::All) {
    auto stmt = Statement::prepare(db, after ? kWalkHistoryAfter : kWalkHistory);
    if (!stmt) return stmt;
    if (after) {
      if (auto bound = stmt->bind_all(after->order_time, after->rowid); !bound) return fail(std::move(bound).error());
    }
    return stmt;
  }
  const auto& statements = window_statements(search.by);
  const std::string_view sql = plan == Plan::Narrow ? statements.narrow
                               : after              ? statements.wide_after
                                                    : statements.wide_from_top;
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return stmt;
  if (auto bound = bind_window(*stmt, search); !bound) return fail(std::move(bound).error());
  if (plan == Plan::Narrow || after) {
    if (auto bound = bind_place(*stmt, 3, after); !bound) return fail(std::move(bound).error());
  }
  return stmt;
}

// Up to `enough` sales counted through the window's own index: those of the
// window, or (`later`) those from its end on. Nothing when the count fails.
std::optional<std::int64_t> count_sales(sqlite3* db, const SaleSearch& search, bool later, std::int64_t enough) {
  const auto& statements = window_statements(search.by);
  auto stmt = Statement::prepare(db, later ? statements.count_later : statements.count);
  if (!stmt) return std::nullopt;
  const bool bound = later ? bind_window_end(*stmt, 1, search) && stmt->bind_int(2, enough)
                           : bind_window(*stmt, search) && stmt->bind_int(3, enough);
  if (!bound || !stmt->step_row()) return std::nullopt;
  auto counted = column_i64(*stmt, 0);
  if (!counted) return std::nullopt;
  return *counted;
}

// Whether a wide first page starts at the window's latest place rather than
// at the top. From the top it first walks the sales later than the window;
// from the window's latest place it first reads every sale of the window
// through the window's index, to find that place. Both are counted through
// the window's index, up to a bound that starts at a page (1024 at least) and
// grows fourfold, until one stays under it: the counts read a few times what
// the cheaper start reads first, never more. A window open at its end, or a
// failed count, starts at the top.
bool starts_at_latest(sqlite3* db, const SaleSearch& search, std::size_t limit) {
  if (search.by != SaleSearch::By::DatetimePrefix && !search.to) return false;
  std::int64_t enough = static_cast<std::int64_t>(std::clamp<std::size_t>(limit, 1024, std::size_t{1} << 40));
  for (;;) {
    const auto later = count_sales(db, search, true, enough);
    if (!later || *later < enough) return false;
    const auto within = count_sales(db, search, false, enough);
    if (!within) return false;
    if (*within < enough) return true;
    enough *= 4;
  }
}

// No bound: a walk from the top passes the sales above its window freely
// (starts_at_latest chose it as the cheaper start).
constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

// The statement of a page of `search` by `plan`, from its first sale or
// after `after`. A wide first page starts where starts_at_latest tells; both
// starts read the same sales in the same order. A wide walk is bound to
// `budget`: `passing` rows when it starts within the window (after a page's
// place or at the window's latest sale); from the top, none until it keeps a
// sale.
DbResult<Statement> prepare_page(sqlite3* db, const SaleSearch& search, const std::optional<HistoryKey>& after,
                                 Plan plan, std::size_t limit, std::int64_t passing, RowBudget& budget) {
  if (search.by == SaleSearch::By::All || plan == Plan::Narrow) return prepare_search(db, search, after, plan);
  const bool latest = !after && starts_at_latest(db, search, limit);
  auto stmt = latest ? Statement::prepare(db, window_statements(search.by).wide_from_latest)
                     : prepare_search(db, search, after, plan);
  if (!stmt) return stmt;
  if (latest) {
    if (auto bound = bind_window(*stmt, search); !bound) return fail(std::move(bound).error());
  }
  if (auto bound = bind_row_budget(*stmt, 5, budget); !bound) return fail(std::move(bound).error());
  budget.rows = after || latest ? passing : kUnbounded;
  return stmt;
}

}  // namespace

DbResult<void> walk_order_history(sqlite3* db, const SaleSearch& search,
                                  const std::function<void(CompletedOrder&&)>& visit) {
  auto stmt = prepare_search(db, search, std::nullopt);
  if (!stmt) return fail(std::move(stmt).error());
  return for_each_row_checked(*stmt, [&](const Statement& row) {
    if (auto order = completed_order_from_row(row)) visit(std::move(order).value());
  });
}

namespace {

// load_history_page, of the sales stored up to the rowid `stored_up_to`
// when given, by `planned` when given (else the plan is chosen here).
// Without `look_ahead`, a full page ends at its last sale, `next` set
// whether or not a further sale follows.
DbResult<HistoryPage> load_page(sqlite3* db, const SaleSearch& search, const std::optional<HistoryKey>& after,
                                std::size_t limit, const std::function<bool(const CompletedOrder&)>& keep,
                                std::optional<std::int64_t> stored_up_to, std::optional<PagePlan> planned = {},
                                bool look_ahead = true) {
  const PagePlan chosen = search.by == SaleSearch::By::All ? PagePlan{Plan::Wide}
                          : planned                       ? *planned
                                                          : choose_plan(db, search, limit);
  const Plan plan = chosen.plan;
  // The rows a wide walk passes without keeping a sale (once it has kept
  // one, or when it starts within its window) before it reads the rest of
  // the window through the window's index instead: past the window's oldest
  // sale in store order it would pass every older sale. The plan's bound: no
  // more than the W sales that read costs, no less than a page's walk.
  const std::int64_t passing = chosen.bound;
  RowBudget budget;
  auto prepared = prepare_page(db, search, after, plan, limit, passing, budget);
  if (!prepared) return fail(std::move(prepared).error());
  std::optional<Statement> stmt(std::move(prepared).value());
  // A wide walk of a window, until its budget is spent.
  bool walking = search.by != SaleSearch::By::All && plan == Plan::Wide;
  std::optional<HistoryKey> passed = after;  // the place of the walk's last row
  HistoryPage page;
  HistoryKey last;
  for (;;) {
    auto step = stmt->step();
    if (!step) return fail(std::move(step).error());
    if (*step == Statement::Step::Done) break;
    if (walking && budget.rows < 0) {
      // The rest of the window after the walk's last row, through the
      // window's index. The row at hand (the one the spent budget let
      // through, or a sale of the window) is left to that read.
      stmt.reset();
      auto rest = prepare_search(db, search, passed, Plan::Narrow);
      if (!rest) return fail(std::move(rest).error());
      stmt.emplace(std::move(rest).value());
      walking = false;
      continue;
    }
    // A readable row has a text time: its paid_at or datetime.
    std::optional<HistoryKey> place;
    auto order_time = column_text(*stmt, 10);
    auto rowid = column_i64(*stmt, 11);
    if (order_time && rowid) {
      place = HistoryKey{std::move(order_time).value(), *rowid};
      if (walking) passed = place;
    }
    const bool stored = !stored_up_to || (rowid && *rowid <= *stored_up_to);
    auto order = completed_order_from_row(*stmt);
    if (!stored || !order || !keep(*order)) {
      --budget.rows;
      continue;
    }
    if (page.orders.size() == limit) {
      page.next = std::move(last);
      break;
    }
    if (!place) {
      --budget.rows;
      continue;
    }
    last = std::move(*place);
    page.orders.push_back(std::move(order).value());
    budget.rows = passing;
    if (!look_ahead && page.orders.size() == limit) {
      page.next = std::move(last);
      break;
    }
  }
  return page;
}

// The highest rowid of `orders` (0 without a sale); new sales are stored
// above it.
DbResult<std::int64_t> highest_sale_rowid(sqlite3* db) {
  return query_row<std::int64_t>(db, "SELECT COALESCE(MAX(rowid), 0) FROM orders",
                                 [](const Statement& row) { return column_i64(row, 0); });
}

}  // namespace

DbResult<HistoryPage> load_history_page(sqlite3* db, const SaleSearch& search, const std::optional<HistoryKey>& after,
                                        std::size_t limit, const std::function<bool(const CompletedOrder&)>& keep) {
  return load_page(db, search, after, limit, keep, std::nullopt);
}

SaleSlices::SaleSlices(SaleSearch search) : search_(std::move(search)) {}

DbResult<bool> SaleSlices::begin_since(sqlite3* db) {
  auto highest = highest_sale_rowid(db);
  if (!highest) return fail(std::move(highest).error());
  since_last_ = *highest;
  since_after_ = stored_;
  part_ = Part::Since;
  // The sales stored since the walk began are read in the next slice.
  return since_after_ >= since_last_;
}

DbResult<bool> SaleSlices::walk_stored(sqlite3* db, std::size_t sales,
                                       const std::function<void(CompletedOrder&&)>& visit) {
  const auto limit = static_cast<std::int64_t>(sales);
  auto stmt = Statement::prepare(db, after_ ? kSliceAfter : kSliceFromTop);
  if (!stmt) return fail(std::move(stmt).error());
  const auto bound =
      after_ ? stmt->bind_all(after_->order_time, after_->rowid, stored_, limit) : stmt->bind_all(stored_, limit);
  if (!bound) return fail(bound.error());
  std::int64_t read = 0;
  HistoryKey last;
  auto walked = for_each_row_checked(*stmt, [&](const Statement& row) {
    ++read;
    // The place of the last row read, a sale or not: its text as stored
    // (valid UTF-8 or not), and its rowid.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), 10));
    last.order_time.assign(text == nullptr ? "" : text, static_cast<std::size_t>(sqlite3_column_bytes(row.get(), 10)));
    last.rowid = sqlite3_column_int64(row.get(), 11);
    if (auto order = completed_order_from_row(row)) visit(std::move(order).value());
  });
  if (!walked) return fail(std::move(walked).error());
  if (read < limit) return begin_since(db);
  after_ = std::move(last);
  return false;
}

DbResult<bool> SaleSlices::next(sqlite3* db, std::size_t sales, const std::function<void(CompletedOrder&&)>& visit) {
  sales = std::max<std::size_t>(sales, 1);
  if (part_ == Part::Start) {
    auto highest = highest_sale_rowid(db);
    if (!highest) return fail(std::move(highest).error());
    stored_ = *highest;
    part_ = Part::Stored;
    if (search_.by != SaleSearch::By::All) {
      // A window's plan is chosen once, at its first slice; a window of many
      // sales has them counted through its own index, so that its walk ends
      // with its last one.
      const PagePlan chosen = choose_plan(db, search_, sales);
      plan_bound_ = chosen.bound;
      wide_ = chosen.plan == Plan::Wide;
      if (wide_) {
        auto stmt = Statement::prepare(db, window_statements(search_.by).count_stored);
        if (!stmt) return fail(std::move(stmt).error());
        if (auto bound = bind_window(*stmt, search_); !bound) return fail(std::move(bound).error());
        if (auto bound = stmt->bind_int(3, stored_); !bound) return fail(std::move(bound).error());
        if (auto row = stmt->step_row(); !row) return fail(std::move(row).error());
        auto counted = column_i64(*stmt, 0);
        if (!counted) return fail(std::move(counted).error());
        window_left_ = *counted;
      }
    }
  }
  if (part_ == Part::Stored) {
    // Every sale: a slice of store order after the place reached.
    if (search_.by == SaleSearch::By::All) return walk_stored(db, sales, visit);
    // A window of few sales, read through its own index and sorted: whole,
    // as one page of it would read it anyway.
    if (!wide_) {
      auto stmt = prepare_search(db, search_, std::nullopt, Plan::Narrow);
      if (!stmt) return fail(std::move(stmt).error());
      auto walked = for_each_row_checked(*stmt, [&](const Statement& row) {
        const auto rowid = column_i64(row, 11);
        if (!rowid || *rowid > stored_) return;
        if (auto order = completed_order_from_row(row)) visit(std::move(order).value());
      });
      if (!walked) return fail(std::move(walked).error());
      return begin_since(db);
    }
    // A window of many sales: walked in store order, a page a slice, until
    // its sales counted are all read (a sale that cannot be read leaves the
    // walk to find the window's end as a page does).
    const auto every = [](const CompletedOrder&) { return true; };
    const std::size_t limit = window_left_ > 0 ? std::min<std::size_t>(sales, window_left_) : sales;
    auto page = load_page(db, search_, after_, limit, every, stored_, PagePlan{Plan::Wide, plan_bound_}, false);
    if (!page) return fail(std::move(page).error());
    window_left_ -= static_cast<std::int64_t>(page->orders.size());
    const bool full = page->orders.size() == limit;
    for (auto& order : page->orders) visit(std::move(order));
    after_ = std::move(page->next);
    if (full && after_ && window_left_ != 0) return false;
    return begin_since(db);
  }
  if (part_ == Part::Since) {
    auto stmt = Statement::prepare(db, kWalkSince);
    if (!stmt) return fail(std::move(stmt).error());
    const auto limit = static_cast<std::int64_t>(sales);
    if (auto bound = stmt->bind_all(since_after_, since_last_, limit); !bound) return fail(std::move(bound).error());
    std::int64_t read = 0;
    auto walked = for_each_row_checked(*stmt, [&](const Statement& row) {
      ++read;
      if (auto rowid = column_i64(row, 11)) since_after_ = *rowid;
      if (auto order = completed_order_from_row(row)) visit(std::move(order).value());
    });
    if (!walked) return fail(std::move(walked).error());
    if (read < limit) since_after_ = since_last_;
    return since_after_ >= since_last_;
  }
  return true;
}

DbResult<std::string> read_pending_items_json(sqlite3* db, std::string_view id) {
  auto read = [](const Statement& row) { return column_text(row, 0); };
  return query_row<std::string>(db, "SELECT items_json FROM pending_orders WHERE id = ?1", read, id);
}

std::vector<double> collect_order_totals(Statement& stmt) {
  return collect_rows<double>(stmt, [](const Statement& row) { return column_double(row, 0); });
}

Json pending_order_to_json(const PendingOrder& order) {
  Json out = Json::object();
  out["id"] = order.id;
  out["table_number"] = order.table_number;
  out["items_json"] = order.items_json;
  out["subtotal"] = order.subtotal;
  out["tax"] = order.tax;
  out["total"] = order.total;
  out["datetime"] = order.datetime;
  out["status"] = order.status;
  out["source"] = order.source;
  out["created_by"] = optional_text(order.created_by);
  out["client_order_id"] = optional_text(order.client_order_id);
  out["updated_at"] = optional_text(order.updated_at);
  out["ready_at"] = optional_text(order.ready_at);
  out["served_at"] = optional_text(order.served_at);
  out["paid_at"] = optional_text(order.paid_at);
  out["payment_method"] = optional_text(order.payment_method);
  return out;
}

Json pending_orders_to_json(const std::vector<PendingOrder>& orders) {
  Json out = Json::array();
  for (const auto& order : orders) out.push_back(pending_order_to_json(order));
  return out;
}

Json completed_order_to_json(const CompletedOrder& order) {
  Json item = Json::object();
  item["id"] = order.id;
  item["datetime"] = order.datetime;
  item["user_id"] = optional_text(order.user_id);
  item["table_number"] = order.table_number ? Json(*order.table_number) : Json(nullptr);
  item["items_json"] = order.items_json;
  item["subtotal"] = order.subtotal;
  item["tax"] = order.tax;
  item["total"] = order.total;
  item["payment_method"] = order.payment_method;
  item["paid_at"] = optional_text(order.paid_at);
  return item;
}

Json completed_orders_to_json(const std::vector<CompletedOrder>& orders) {
  Json out = Json::array();
  for (const auto& order : orders) out.push_back(completed_order_to_json(order));
  return out;
}

}  // namespace brasvel::store
