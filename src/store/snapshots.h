// The three views that screens fetch whole before following live updates:
// the state snapshot (everything a signed-in screen works with), the
// bootstrap info (what a screen needs before sign-in) and the data snapshot
// (catalogue, settings, users, modifier groups), with their loaders and JSON
// writers.
//
// The loaders expect their caller to hold the connection for the whole call,
// so that their reads see one state of the store; none opens a transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/json_write.h"
#include "store/database.h"
#include "store/floor_records.h"
#include "store/modifier_groups.h"
#include "store/order_rows.h"
#include "store/payment_settings.h"
#include "store/products.h"
#include "store/users.h"

namespace brasvel::store {

struct StateSnapshot {
  Json settings;  // as stored, notification credentials included
  MerchantPaymentSettings payment_settings;
  std::vector<Product> products;
  std::vector<ModifierGroup> modifier_groups;
  std::vector<User> users;
  std::vector<CompletedOrder> orders;        // the 500 most recent sales
  std::vector<PendingOrder> active_orders;   // not paid or cancelled, oldest first
  std::vector<FloorArea> floor_areas;
  std::int64_t revision = 0;
};

struct BootstrapInfo {
  std::string business_name;
  Json settings;  // without notification credentials
  std::vector<User> users;
  std::int64_t revision = 0;
  bool has_default_pins = false;
};

struct DataSnapshot {
  std::vector<Product> products;
  Json settings;  // without notification credentials
  std::vector<User> users;
  std::vector<ModifierGroup> modifier_groups;
};

// Settings, payment settings, products (seeding an empty catalogue), modifier
// groups, users, sales history, open orders, floor plan and revision, in this
// order. Fails with the error of the first of products, users, sales, open
// orders or floor plan whose query cannot be prepared; the other parts fall
// back to defaults and unreadable rows are left out.
DbResult<StateSnapshot> load_full_state(sqlite3* db);

// The business name ("Velmor" unless the settings hold `businessName` as a
// string), the settings without notification credentials, the users, the
// revision, and whether any user still has a built-in default PIN (false
// when that cannot be counted). Fails only when the users cannot be loaded.
DbResult<BootstrapInfo> load_bootstrap_info(sqlite3* db);

// Products (seeding an empty catalogue), the settings without notification
// credentials, the users and the modifier groups. Fails when the products or
// the users cannot be queried.
DbResult<DataSnapshot> load_data_snapshot(sqlite3* db);

// The catalogue (seeding an empty one) and the public settings keys that the
// document holds, for the ordering page at a table:
// {"modifier_groups", "products", "settings"}. Fails when the products cannot
// be queried.
DbResult<Json> load_table_data(sqlite3* db);

// JSON objects of the records, each member by the writer of its type.
Json state_snapshot_to_json(const StateSnapshot& state);
Json bootstrap_to_json(const BootstrapInfo& info);
Json data_snapshot_to_json(const DataSnapshot& data);

}  // namespace brasvel::store
