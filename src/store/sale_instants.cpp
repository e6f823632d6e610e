/*
 * Fills created_ms and order_time_ms for sales that have neither. Every such sale's rowid and
 * instants are first read into memory. Then, once the reading statement's scope has closed, they
 * are written in one transaction through a single prepared UPDATE that is reset after each row.
 * Both instants are parsed by read_date_time_millis.
 */
#include "store/sale_instants.h"

#include <utility>
#include <vector>

#include "common/time.h"
#include "store/row_walk.h"

namespace brasvel::store {

std::optional<std::int64_t> created_instant(std::string_view datetime) { return read_date_time_millis(datetime); }

std::optional<std::int64_t> order_time_instant(std::string_view datetime, const std::optional<std::string>& paid_at) {
  return read_date_time_millis(paid_at && !paid_at->empty() ? std::string_view(*paid_at) : datetime);
}

DbResult<void> fill_sale_instants(sqlite3* db) {
  struct Filled {
    std::int64_t rowid;
    std::optional<std::int64_t> created, order_time;
  };
  std::vector<Filled> filled;
  {
    auto stmt = Statement::prepare(
        db, "SELECT rowid, datetime, paid_at FROM orders WHERE created_ms IS NULL AND order_time_ms IS NULL");
    if (!stmt) return fail(std::move(stmt).error());
    auto walked = for_each_row_checked(*stmt, [&](const Statement& row) {
      auto rowid = column_i64(row, 0);
      auto datetime = column_text(row, 1);
      auto paid_at = column_opt_text(row, 2);
      // A row whose columns cannot be read is skipped, and the walk goes on.
      if (!rowid || !datetime || !paid_at) return;
      Filled sale{*rowid, created_instant(*datetime), order_time_instant(*datetime, *paid_at)};
      // A sale whose texts both fail to parse is not written. Both of its columns stay NULL, so
      // the next call selects it again.
      if (sale.created || sale.order_time) filled.push_back(sale);
    });
    if (!walked) return walked;
  }
  if (filled.empty()) return {};
  auto tx = Transaction::begin(db);
  if (!tx) return fail(std::move(tx).error());
  {
    // Prepared once for every sale: the opening of a database from an
    // earlier version fills years of sales.
    auto update = Statement::prepare(db, "UPDATE orders SET created_ms = ?2, order_time_ms = ?3 WHERE rowid = ?1");
    if (!update) return fail(std::move(update).error());
    for (const auto& sale : filled) {
      if (auto bound = update->bind_all(sale.rowid, sale.created, sale.order_time); !bound) return bound;
      auto step = update->step();
      if (!step) return fail(std::move(step).error());
      // reset lets the statement be rebound for the next sale. An early return above leaves tx
      // without its commit.
      update->reset();
    }
  }
  return tx->commit();
}

}  // namespace brasvel::store
