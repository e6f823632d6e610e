// Modifier groups and their options: loaded for all products at once, written
// as JSON, and replaced for one product inside the caller's transaction.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "store/database.h"
#include "store/request_records.h"

namespace brasvel::store {

struct ModifierOption {
  std::string id;
  std::string name;
  double price_delta = 0;

  bool operator==(const ModifierOption&) const = default;
};

struct ModifierGroup {
  std::string id;
  std::string product_id;
  std::string name;
  std::string type;  // "single" or "multi" in practice; stored unchanged
  bool required = false;
  std::vector<ModifierOption> options;  // in sort order

  bool operator==(const ModifierGroup&) const = default;
};

// Every group, by product id then sort order, each with its options in sort
// order. Unreadable rows and options of no loaded group are left out; a query
// that cannot run gives fewer groups or options. Never fails.
std::vector<ModifierGroup> load_modifier_groups(sqlite3* db);

// A JSON array of group objects (`id`, `name`, `options`, `product_id`,
// `required`, `type`), each option an object (`id`, `name`, `price_delta`).
Json modifier_groups_to_json(const std::vector<ModifierGroup>& groups);

// Replaces the groups and options of `product_id` with `groups`, written with
// their list positions as sort order. Runs in the caller's transaction and
// returns the first failing statement's error, after which the caller must
// roll back; bumps no revision.
DbResult<void> save_modifier_groups(sqlite3* db, std::string_view product_id,
                                    const std::vector<ModifierGroupInput>& groups);

// The texts of column 0 of the remaining rows of a prepared, bound statement,
// in row order; rows whose column 0 is not text are left out, a failing step
// ends the list.
std::vector<std::string> collect_first_column(Statement& stmt);

}  // namespace brasvel::store
