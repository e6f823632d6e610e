// A bound on the rows a statement passes over: the SQL function
// row_budget_spent(?N), with a RowBudget bound to ?N, takes one row from the
// budget each time it is called and is true once the budget is spent (false
// with nothing bound). In a WHERE clause as `(condition OR
// row_budget_spent(?N))` it lets through the next row the condition refuses
// once `rows` were refused, so that the caller regains the walk there instead
// of waiting for a row that may never come. Every Connection::open connection
// has the function.
#pragma once

#include <cstdint>

#include "store/database.h"

namespace brasvel::store {

struct RowBudget {
  std::int64_t rows = 0;  // below 0 once spent
};

// Adds row_budget_spent to `db`; SQLite's result code.
int add_row_budget_function(sqlite3* db);

// Binds `budget` to `index` of `stmt`; it must outlive the statement's steps.
DbResult<void> bind_row_budget(Statement& stmt, int index, RowBudget& budget);

}  // namespace brasvel::store
