/*
 * Loads every modifier group, then attaches options to them, and rewrites one product's groups.
 * Loading runs two sorted queries and joins each option to its group through a map of group ids.
 * Saving collects the product's old group ids, deletes their options and then the groups, and
 * inserts the new list. Load failures shrink the result rather than returning an error; every save
 * failure is returned.
 */
#include "store/modifier_groups.h"

#include "store/row_walk.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace brasvel::store {

namespace {

// Sorted by product then sort order, so each product's groups come out together in their saved
// order.
constexpr std::string_view kSelectGroups =
    "SELECT id, product_id, name, type, required FROM modifier_groups ORDER BY product_id, sort_order";
// Sorted by group then sort order; attach_options appends in row order, so each group's options
// keep their sort order.
constexpr std::string_view kSelectOptions =
    "SELECT group_id, id, name, price_delta FROM modifier_options ORDER BY group_id, sort_order";
constexpr std::string_view kSelectProductGroupIds = "SELECT id FROM modifier_groups WHERE product_id = ?1";
constexpr std::string_view kDeleteGroupOptions = "DELETE FROM modifier_options WHERE group_id = ?1";
constexpr std::string_view kDeleteProductGroups = "DELETE FROM modifier_groups WHERE product_id = ?1";
constexpr std::string_view kInsertGroup =
    "INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
constexpr std::string_view kInsertOption =
    "INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order) VALUES (?1, ?2, ?3, ?4, ?5)";

// Groups with an unreadable column are skipped; when the query cannot be prepared the list is
// empty, and no options are then attached.
std::vector<ModifierGroup> load_groups(sqlite3* db) {
  std::vector<ModifierGroup> groups;
  auto stmt = Statement::prepare(db, kSelectGroups);
  if (!stmt) return groups;
  for_each_row(*stmt, [&](const Statement& row) {
    auto id = column_text(row, 0);
    auto product_id = column_text(row, 1);
    auto name = column_text(row, 2);
    auto type = column_text(row, 3);
    auto required = column_i32(row, 4);
    // A row missing any column is dropped whole; `required` becomes true for any non-zero integer.
    if (!id || !product_id || !name || !type || !required) return;
    groups.push_back(ModifierGroup{std::move(id).value(), std::move(product_id).value(), std::move(name).value(),
                                   std::move(type).value(), *required != 0, {}});
  });
  return groups;
}

// Appends each readable option to the first group with its group id.
void attach_options(sqlite3* db, std::vector<ModifierGroup>& groups) {
  auto stmt = Statement::prepare(db, kSelectOptions);
  if (!stmt) return;
  // Keys view the ids stored in `groups`, so `groups` must not grow or reallocate while this map
  // is used; emplace keeps the first index when two groups share an id.
  std::unordered_map<std::string_view, std::size_t> first_group;
  for (std::size_t i = 0; i < groups.size(); ++i) first_group.emplace(groups[i].id, i);
  for_each_row(*stmt, [&](const Statement& row) {
    auto group_id = column_text(row, 0);
    auto id = column_text(row, 1);
    auto name = column_text(row, 2);
    auto price_delta = column_double(row, 3);
    if (!group_id || !id || !name || !price_delta) return;
    const auto group = first_group.find(*group_id);
    // An option of no loaded group is dropped without error.
    if (group == first_group.end()) return;
    groups[group->second].options.push_back(
        ModifierOption{std::move(id).value(), std::move(name).value(), *price_delta});
  });
}

// Appends the column 0 texts of the remaining rows to `texts`; a failing step
// ends the list and is reported.
DbResult<void> collect_texts(Statement& stmt, std::vector<std::string>& texts) {
  for (;;) {
    auto step = stmt.step();
    if (!step) return fail(std::move(step).error());
    if (*step == Statement::Step::Done) return {};
    if (auto text = column_text(stmt, 0)) texts.push_back(std::move(text).value());
  }
}

}  // namespace

std::vector<ModifierGroup> load_modifier_groups(sqlite3* db) {
  auto groups = load_groups(db);
  attach_options(db, groups);
  return groups;
}

Json modifier_groups_to_json(const std::vector<ModifierGroup>& groups) {
  Json out = Json::array();
  for (const auto& g : groups) {
    Json options = Json::array();
    for (const auto& o : g.options) {
      Json option = Json::object();
      option["id"] = o.id;
      option["name"] = o.name;
      option["price_delta"] = o.price_delta;
      options.push_back(std::move(option));
    }
    Json group = Json::object();
    group["id"] = g.id;
    group["product_id"] = g.product_id;
    group["name"] = g.name;
    group["type"] = g.type;
    group["required"] = g.required;
    group["options"] = std::move(options);
    out.push_back(std::move(group));
  }
  return out;
}

DbResult<void> save_modifier_groups(sqlite3* db, std::string_view product_id,
                                    const std::vector<ModifierGroupInput>& groups) {
  // The product's old group ids, needed because options are deleted by group id, not by product.
  std::vector<std::string> old_ids;
  {
    auto stmt = Statement::prepare(db, kSelectProductGroupIds);
    if (!stmt) return fail(std::move(stmt).error());
    if (auto bound = stmt->bind_all(product_id); !bound) return fail(std::move(bound).error());
    // A failing step is an error here: going on with part of the ids would
    // leave the options of the missed groups behind, to be attached to any
    // new group that reuses their group id.
    if (auto collected = collect_texts(*stmt, old_ids); !collected) return fail(std::move(collected).error());
  }
  // Options go first; deleting the groups first would lose the ids that reach their options.
  for (const auto& id : old_ids) {
    if (auto r = execute(db, kDeleteGroupOptions, id); !r) return fail(std::move(r).error());
  }
  if (auto r = execute(db, kDeleteProductGroups, product_id); !r) return fail(std::move(r).error());

  // Position i becomes the group's sort_order, so the third group is stored with 2 and
  // load_modifier_groups returns groups in list order.
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const auto& group = groups[i];
    const std::int64_t required = group.required ? 1 : 0;
    if (auto r = execute(db, kInsertGroup, group.id, product_id, group.name, group.type, required,
                         static_cast<std::int64_t>(i));
        !r) {
      return fail(std::move(r).error());
    }
    // Options are stored under the input group's id with their own position j as sort_order.
    for (std::size_t j = 0; j < group.options.size(); ++j) {
      const auto& option = group.options[j];
      if (auto r = execute(db, kInsertOption, option.id, group.id, option.name, option.price_delta,
                           static_cast<std::int64_t>(j));
          !r) {
        return fail(std::move(r).error());
      }
    }
  }
  return {};
}

// The step error from collect_texts is dropped: the texts read before a failing step are returned
// as if the rows had ended.
std::vector<std::string> collect_first_column(Statement& stmt) {
  std::vector<std::string> texts;
  (void)collect_texts(stmt, texts);
  return texts;
}

}  // namespace brasvel::store
