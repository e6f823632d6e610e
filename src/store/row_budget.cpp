/*
 * Registers a SQLite function that reads a RowBudget pointer bound with sqlite3_bind_pointer and
 * counts it down. The type string must match at both bind and read, otherwise the read gives null
 * and the function returns 0.
 */
#include "store/row_budget.h"

namespace brasvel::store {
namespace {

constexpr const char* kRowBudgetType = "brasvel::store::RowBudget";

void row_budget_spent(sqlite3_context* context, int, sqlite3_value** args) {
  auto* budget = static_cast<RowBudget*>(sqlite3_value_pointer(args[0], kRowBudgetType));
  // The count is decremented before it is compared. With rows = 2 the calls return 0, then 0, then
  // 1 (rows is now -1), and 1 on every later call.
  sqlite3_result_int(context, budget != nullptr && --budget->rows < 0 ? 1 : 0);
}

}  // namespace

int add_row_budget_function(sqlite3* db) {
  // Not deterministic: called for each row, never once for the statement.
  return sqlite3_create_function_v2(db, "row_budget_spent", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                    row_budget_spent, nullptr, nullptr, nullptr);
}

DbResult<void> bind_row_budget(Statement& stmt, int index, RowBudget& budget) {
  const int rc = sqlite3_bind_pointer(stmt.get(), index, &budget, kRowBudgetType, nullptr);
  if (rc != SQLITE_OK) return fail(DbError::from_code(stmt.db(), rc));
  return {};
}

}  // namespace brasvel::store
