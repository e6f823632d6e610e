/*
 * Builds four read-only views of the store from loaders in the other store files: the full state,
 * a bootstrap summary, a data snapshot and a reduced table view. Each view has its own function
 * that turns it into JSON. A loader that returns a DbResult stops the build with its error.
 * Settings, payment settings and modifier groups load without an error path and never stop a
 * build. The bootstrap and data views pass their settings through redact_notification_secrets.
 */
#include "store/snapshots.h"

#include <string>
#include <utility>

#include "store/floor_plan.h"
#include "store/redaction.h"
#include "store/row_walk.h"
#include "store/revision.h"
#include "store/seed.h"
#include "store/settings.h"

namespace brasvel::store {
namespace {

constexpr const char* kDefaultBusinessName = "Velmor";

// Whether any user's PIN is a built-in default; false when it cannot be told.
bool any_default_pin(sqlite3* db) {
  const auto pins = default_pins();
  auto stmt = Statement::prepare(db, "SELECT COUNT(*) FROM users WHERE pin IN (?1, ?2, ?3, ?4, ?5, ?6)");
  // The parameter count is checked against the six entries of default_pins. If the SQL and the
  // list drift apart, the result is false rather than a wrong binding.
  if (!stmt || static_cast<std::size_t>(stmt->parameter_count()) != pins.size()) return false;
  for (std::size_t i = 0; i < pins.size(); ++i) {
    if (!stmt->bind_text(static_cast<int>(i) + 1, pins[i])) return false;
  }
  if (!stmt->step_row()) return false;
  auto count = column_i64(*stmt, 0);
  // A failed step or column read gives false, the same answer as finding no default PIN.
  return count && *count > 0;
}

Json users_to_json(const std::vector<User>& users) {
  Json out = Json::array();
  for (const auto& user : users) out.push_back(user_to_json(user));
  return out;
}

}  // namespace

DbResult<StateSnapshot> load_full_state(sqlite3* db) {
  StateSnapshot state;
  state.settings = load_main_settings(db);
  state.payment_settings = load_payment_settings(db);

  DbError error;
  if (!take(load_products_or_seed(db), state.products, error)) return fail(std::move(error));
  state.modifier_groups = load_modifier_groups(db);
  // take stores the first failure in error and returns false, so the && chain stops at the first
  // failing loader and the later loaders never run.
  const bool read = take(load_users(db), state.users, error) && take(load_order_history(db), state.orders, error) &&
                    take(load_active_orders(db), state.active_orders, error) &&
                    take(load_floor_plan(db), state.floor_areas, error);
  if (!read) return fail(std::move(error));
  state.revision = read_revision(db);
  return state;
}

DbResult<BootstrapInfo> load_bootstrap_info(sqlite3* db) {
  BootstrapInfo info;
  Json settings = load_main_settings(db);
  const auto name = settings.find("businessName");  // end() for a value that is not an object
  // A businessName that is absent or not text gives kDefaultBusinessName.
  info.business_name = (name != settings.end() && name->is_string()) ? name->get<std::string>() : kDefaultBusinessName;
  info.has_default_pins = any_default_pin(db);
  // settings is moved into the redaction only after businessName has been read from it.
  info.settings = redact_notification_secrets(std::move(settings));

  DbError error;
  if (!take(load_users(db), info.users, error)) return fail(std::move(error));

  info.revision = read_revision(db);
  return info;
}

DbResult<DataSnapshot> load_data_snapshot(sqlite3* db) {
  DataSnapshot data;
  DbError error;
  if (!take(load_products_or_seed(db), data.products, error)) return fail(std::move(error));

  data.settings = redact_notification_secrets(load_main_settings(db));

  // Only id, name and role are selected, so the users here are read without the pin column.
  auto stmt = Statement::prepare(db, "SELECT id, name, role FROM users");
  if (!stmt) return fail(std::move(stmt).error());
  data.users = read_user_rows(*stmt);

  data.modifier_groups = load_modifier_groups(db);
  return data;
}

DbResult<Json> load_table_data(sqlite3* db) {
  auto products = load_products_or_seed(db);
  if (!products) return fail(std::move(products).error());
  const Json settings = load_main_settings(db);
  Json shown = Json::object();
  if (settings.is_object()) {
    // Only these six keys are copied, and only when present. A settings value that is not an
    // object gives an empty settings object.
    for (const char* key : {"businessName", "currency", "showPrices", "taxRate", "taxInclusive", "categories"}) {
      if (const auto found = settings.find(key); found != settings.end()) shown[key] = *found;
    }
  }
  Json out = Json::object();
  out["products"] = products_to_json(*products);
  out["settings"] = std::move(shown);
  out["modifier_groups"] = modifier_groups_to_json(load_modifier_groups(db));
  return out;
}

Json state_snapshot_to_json(const StateSnapshot& state) {
  Json out = Json::object();
  out["settings"] = state.settings;
  out["payment_settings"] = payment_settings_to_json(state.payment_settings);
  out["products"] = products_to_json(state.products);
  out["modifier_groups"] = modifier_groups_to_json(state.modifier_groups);
  out["users"] = users_to_json(state.users);
  out["orders"] = completed_orders_to_json(state.orders);
  out["active_orders"] = pending_orders_to_json(state.active_orders);
  out["floor_areas"] = floor_areas_to_json(state.floor_areas);
  // revision is read after the loaders, outside any error path, and is written as given.
  out["revision"] = state.revision;
  return out;
}

Json bootstrap_to_json(const BootstrapInfo& info) {
  Json out = Json::object();
  out["business_name"] = info.business_name;
  out["settings"] = info.settings;
  out["users"] = users_to_json(info.users);
  out["revision"] = info.revision;
  out["has_default_pins"] = info.has_default_pins;
  return out;
}

Json data_snapshot_to_json(const DataSnapshot& data) {
  Json out = Json::object();
  out["products"] = products_to_json(data.products);
  out["settings"] = data.settings;
  out["users"] = users_to_json(data.users);
  out["modifier_groups"] = modifier_groups_to_json(data.modifier_groups);
  return out;
}

}  // namespace brasvel::store
