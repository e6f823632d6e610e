/*
 * Tests for loading the store into snapshot structures and writing them as JSON. load_full_state
 * gathers every part into one state, load_data_snapshot takes the catalogue, settings, users and
 * modifier groups, and load_bootstrap_info takes the pre-login summary. Each *_to_json writer
 * produces an object with sorted keys. Only the full state keeps the notification secrets in
 * settings; the data and bootstrap writers remove them. The loaders reseed an empty catalogue,
 * fail when a core table is missing and fall back to empty or default parts for the optional ones.
 */
#include "store/snapshots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "store/floor_plan.h"
#include "store/open.h"
#include "store/seed.h"
#include "store/store_test.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::ScopedEnv;
using brasvel::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Fixes the payment settings timestamps so the written state can be compared as exact text. It
// updates row id 1, so it relies on the store already holding that row.
constexpr const char* kFixedTimes =
    "UPDATE merchant_payment_settings SET created_at = '2024-05-01T09:00:00+00:00', "
    "updated_at = '2024-05-01T09:30:00+00:00' WHERE id = 1";

// Settings holding telegram and whatsapp credentials, used to check which writers keep them and
// which remove them.
constexpr const char* kSecretSettings =
    R"({"businessName":"Chez Nous","telegram":{"botToken":"123:abc","chatId":"42","enabled":true},)"
    R"("whatsapp":{"apiToken":"tok","enabled":true,"instanceId":"inst","recipientPhone":"+212600000000"}})";

class SnapshotsTest : public brasvel::testing::StoreTest {
 protected:
  void store_settings(const std::string& text) {
    // INSERT OR REPLACE works whether or not a main row already exists, so the loop cases can
    // overwrite each other.
    ASSERT_TRUE(execute(db(), "INSERT OR REPLACE INTO settings (key, value) VALUES ('main', ?1)", text).ok());
  }
  // The top-level keys of a written object, in written order.
  static std::vector<std::string> written_keys(const Json& value) {
    std::vector<std::string> keys;
    // Reparsed with ordered_json, which keeps keys in the order read, so the order write_json
    // produced stays visible. A plain Json would sort them again.
    const auto parsed = nlohmann::ordered_json::parse(write_json(value));
    for (const auto& [key, member] : parsed.items()) keys.push_back(key);
    return keys;
  }

  // Both PIN variables are cleared for every test, so default_pins() uses its built-in list.
  ScopedEnv admin_pin_{"VELMOR_INITIAL_ADMIN_PIN", std::nullopt};
  ScopedEnv cashier_pin_{"VELMOR_INITIAL_CASHIER_PIN", std::nullopt};
};

// A fresh store gives the six default products and exactly the default settings. The written state
// has nine sorted keys, empty order and floor lists, revision 1, and users written without any pin
// field.
TEST_F(SnapshotsTest, FreshStoreStateHoldsTheDefaults) {
  run_sql(kFixedTimes);
  auto state = load_full_state(db());
  ASSERT_TRUE(state.ok()) << state.error().message;

  std::vector<std::string> product_ids;
  for (const auto& product : state->products) product_ids.push_back(product.id);
  EXPECT_THAT(product_ids, ElementsAre("p1", "p2", "p3", "p4", "p5", "p6"));
  EXPECT_EQ(state->settings, default_settings_document());

  const Json written = state_snapshot_to_json(*state);
  EXPECT_THAT(written_keys(written), ElementsAre("active_orders", "floor_areas", "modifier_groups", "orders",
                                                 "payment_settings", "products", "revision", "settings", "users"));
  EXPECT_EQ(write_json(written),
            R"({"active_orders":[],"floor_areas":[],"modifier_groups":[],"orders":[],)"
            R"("payment_settings":{"account_holder":"","bank_name":"","created_at":"2024-05-01T09:00:00+00:00",)"
            R"("iban":"","id":1,"payment_enabled":false,"payment_note":"","rib":"","show_on_receipt":true,)"
            R"("show_qr":false,"swift":"","updated_at":"2024-05-01T09:30:00+00:00","whatsapp_number":""},)"
            R"("products":)" +
                write_json(products_to_json(state->products)) + R"(,"revision":1,"settings":)" +
                write_json(default_settings_document()) +
                R"(,"users":[{"id":"u1","name":"Admin","role":"admin"},{"id":"u2","name":"Tamsel","role":"cashier"}]})");
}

// Puts one row into each part, then checks that each key of the state JSON equals the output of
// that part's own writer. Floor pins appear nested under their area, and the revision text '17' is
// written as the number 17.
TEST_F(SnapshotsTest, StateCarriesEveryPartWithItsWriter) {
  run_sql(R"(
    INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES ('g1', 'p1', 'Size', 'single', 1, 0);
    INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order) VALUES ('o1', 'g1', 'Large', 2, 0);
    INSERT INTO orders (id, datetime, items_json, subtotal, tax, total, payment_method, paid_at)
      VALUES ('s1', '2024-05-01T10:00:00+00:00', '[]', 12, 0, 12, 'cash', '2024-05-01T10:05:00+00:00');
    INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, source)
      VALUES ('a1', 3, '[]', 8, 0, 8, '2024-05-01T11:00:00+00:00', 'new', 'table');
    INSERT INTO floor_areas (id, name) VALUES ('f1', 'Hall');
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('t1', 'f1', 3, 10, 20);
    UPDATE app_meta SET value = '17' WHERE key = 'revision';
  )");
  auto state = load_full_state(db());
  ASSERT_TRUE(state.ok()) << state.error().message;
  const Json written = state_snapshot_to_json(*state);
  EXPECT_EQ(written["modifier_groups"], modifier_groups_to_json(state->modifier_groups));
  EXPECT_EQ(written["modifier_groups"].size(), 1u);
  EXPECT_EQ(write_json(written["orders"]), write_json(completed_orders_to_json(state->orders)));
  EXPECT_EQ(written["orders"][0]["id"], "s1");
  EXPECT_EQ(write_json(written["active_orders"]), write_json(pending_orders_to_json(state->active_orders)));
  EXPECT_EQ(written["active_orders"][0]["id"], "a1");
  EXPECT_EQ(write_json(written["floor_areas"]), write_json(floor_areas_to_json(state->floor_areas)));
  EXPECT_EQ(written["floor_areas"][0]["pins"][0]["id"], "t1");
  EXPECT_EQ(written["revision"], 17);
}

// Only open statuses are kept: paid and cancelled drop out. Rows are ordered by datetime, oldest
// first, so ready-early comes before new-late. The row with a non-numeric table number is left out
// without failing the load.
TEST_F(SnapshotsTest, ActiveOrdersAreTheOpenOnesOldestFirst) {
  run_sql(R"(
    INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status)
    VALUES ('new-late', 1, '[]', 1, 0, 1, '2024-05-01T10:05:00+00:00', 'new'),
           ('paid', 2, '[]', 1, 0, 1, '2024-05-01T10:00:00+00:00', 'paid'),
           ('ready-early', 3, '[]', 1, 0, 1, '2024-05-01T10:01:00+00:00', 'ready'),
           ('cancelled', 4, '[]', 1, 0, 1, '2024-05-01T10:02:00+00:00', 'cancelled'),
           ('unreadable', 'five', '[]', 1, 0, 1, '2024-05-01T10:03:00+00:00', 'new');
  )");
  auto state = load_full_state(db());
  ASSERT_TRUE(state.ok()) << state.error().message;
  std::vector<std::string> ids;
  for (const auto& order : state->active_orders) ids.push_back(order.id);
  EXPECT_THAT(ids, ElementsAre("ready-early", "new-late"));
}

// After every product is deleted, loading the state seeds the six defaults again.
TEST_F(SnapshotsTest, EmptyCatalogueIsSeededByTheState) {
  run_sql("DELETE FROM products");
  auto state = load_full_state(db());
  ASSERT_TRUE(state.ok()) << state.error().message;
  EXPECT_EQ(state->products.size(), 6u);
}

// Each case drops a table, so each one uses a new store file. Missing core tables fail with
// SQLite's message. The others give an empty or default part: no groups, groups without options,
// an empty settings object, default payment settings with id 1, or revision 0.
TEST_F(SnapshotsTest, MissingTablesFailTheStateOrEmptyTheirPart) {
  struct Case {
    std::string table;
    std::string error;  // empty when the state still loads
  };
  const Case cases[] = {
      {"products", "no such table: products"},
      {"users", "no such table: users"},
      {"orders", "no such table: orders"},
      {"pending_orders", "no such table: pending_orders"},
      {"floor_areas", "no such table: floor_areas"},
      {"floor_pins", "no such table: floor_pins"},
      {"modifier_groups", ""},
      {"modifier_options", ""},
      {"settings", ""},
      {"merchant_payment_settings", ""},
      {"app_meta", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    open_store("case" + std::to_string(n++) + ".db");
    // The group is added before the drop so the modifier cases can tell an empty list from a
    // loaded one.
    run_sql("INSERT INTO modifier_groups (id, product_id, name) VALUES ('g1', 'p1', 'Size')");
    run_sql("DROP TABLE " + c.table);
    auto state = load_full_state(db());
    if (!c.error.empty()) {
      ASSERT_FALSE(state.ok()) << c.table;
      EXPECT_THAT(state.error().message, HasSubstr(c.error)) << c.table;
      continue;
    }
    ASSERT_TRUE(state.ok()) << c.table << ": " << state.error().message;
    EXPECT_EQ(state->products.size(), 6u) << c.table;
    if (c.table == "modifier_groups") {
      EXPECT_TRUE(state->modifier_groups.empty());
    }
    if (c.table == "modifier_options") {
      EXPECT_EQ(state->modifier_groups.size(), 1u);
    }
    if (c.table == "settings") {
      EXPECT_EQ(state->settings, Json::object());
    }
    if (c.table == "merchant_payment_settings") {
      EXPECT_EQ(state->payment_settings.id, 1);
    }
    if (c.table == "app_meta") {
      EXPECT_EQ(state->revision, 0);
    }
  }
}

// The business name is taken only when the settings parse to an object whose businessName is a
// string, even an empty one. A missing row, bad JSON, a non-object or a non-string member all give
// the fixed fallback name.
TEST_F(SnapshotsTest, BootstrapBusinessNameIsAStringMemberOrVelmor) {
  struct Case {
    std::optional<std::string> settings;  // nullopt: no settings row
    std::string business_name;
  };
  const Case cases[] = {
      {R"({"businessName":"Chez Nous"})", "Chez Nous"},
      {R"({"businessName":""})", ""},
      {R"({"currency":"MAD"})", "Velmor"},
      {R"({"businessName":42})", "Velmor"},
      {R"({"businessName":null})", "Velmor"},
      {R"({"businessName":["A"]})", "Velmor"},
      {R"(["businessName"])", "Velmor"},
      {"not json", "Velmor"},
      {std::nullopt, "Velmor"},
  };
  for (const auto& c : cases) {
    if (c.settings) {
      store_settings(*c.settings);
    } else {
      run_sql("DELETE FROM settings");
    }
    auto info = load_bootstrap_info(db());
    ASSERT_TRUE(info.ok()) << c.settings.value_or("<none>");
    EXPECT_EQ(info->business_name, c.business_name) << c.settings.value_or("<none>");
  }
}

// has_default_pins is true when any user's PIN exactly equals an entry of default_pins(). '99990'
// matches nothing, while '9999' matches a fixed entry. The lambda also fails the test if the load
// fails.
TEST_F(SnapshotsTest, BootstrapTellsWhetherADefaultPinIsInUse) {
  auto has_default_pins = [&] {
    auto info = load_bootstrap_info(db());
    EXPECT_TRUE(info.ok());
    return info.ok() && info->has_default_pins;
  };
  EXPECT_TRUE(has_default_pins());  // both seeded users keep their initial PIN
  run_sql("UPDATE users SET pin = '4826' WHERE id = 'u1'");
  EXPECT_TRUE(has_default_pins());
  run_sql("UPDATE users SET pin = '7391' WHERE id = 'u2'");
  EXPECT_FALSE(has_default_pins());
  run_sql("INSERT INTO users (id, name, pin, role) VALUES ('u3', 'Nora', '9999', 'cashier')");
  EXPECT_TRUE(has_default_pins());
  run_sql("UPDATE users SET pin = '99990' WHERE id = 'u3'");
  EXPECT_FALSE(has_default_pins());
}

TEST_F(SnapshotsTest, DefaultPinsFollowTheConfiguredInitialPins) {
  // This variable overrides the fixture's cleared one until the end of the test, so u1's PIN
  // counts as a default even though it is not in the built-in list.
  ScopedEnv admin("VELMOR_INITIAL_ADMIN_PIN", "3141");
  run_sql("UPDATE users SET pin = '3141' WHERE id = 'u1'; UPDATE users SET pin = '7391' WHERE id = 'u2';");
  auto info = load_bootstrap_info(db());
  ASSERT_TRUE(info.ok());
  EXPECT_TRUE(info->has_default_pins);
}

// A users table without a pin column still loads its users, and reports no default PINs instead of
// an error.
TEST_F(SnapshotsTest, BootstrapWithoutAPinColumnReportsNoDefaultPins) {
  run_sql(R"(
    DROP TABLE users;
    CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT NOT NULL, role TEXT NOT NULL);
    INSERT INTO users VALUES ('u1', 'Admin', 'admin');
  )");
  auto info = load_bootstrap_info(db());
  ASSERT_TRUE(info.ok()) << info.error().message;
  EXPECT_FALSE(info->has_default_pins);
  EXPECT_EQ(info->users.size(), 1u);
}

TEST_F(SnapshotsTest, BootstrapFailsWhenTheUsersCannotBeLoaded) {
  run_sql("DROP TABLE users");
  auto info = load_bootstrap_info(db());
  ASSERT_FALSE(info.ok());
  EXPECT_THAT(info.error().message, HasSubstr("no such table: users"));
}

// Bootstrap output has sorted keys, users without PINs and settings whose telegram and whatsapp
// parts keep only their enabled flag. has_default_pins is true because the seeded users still hold
// their initial PINs.
TEST_F(SnapshotsTest, BootstrapIsWrittenWithSortedKeysAndNoSecrets) {
  store_settings(kSecretSettings);
  run_sql("UPDATE app_meta SET value = '5' WHERE key = 'revision'");
  auto info = load_bootstrap_info(db());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(write_json(bootstrap_to_json(*info)),
            R"({"business_name":"Chez Nous","has_default_pins":true,"revision":5,)"
            R"("settings":{"businessName":"Chez Nous","telegram":{"enabled":true},"whatsapp":{"enabled":true}},)"
            R"("users":[{"id":"u1","name":"Admin","role":"admin"},{"id":"u2","name":"Tamsel","role":"cashier"}]})");
}

// The full state writes settings exactly as stored. The data snapshot and bootstrap both remove
// the tokens, chat id, instance id and recipient phone, and the same redacted text comes out of
// both.
TEST_F(SnapshotsTest, OnlyTheStateKeepsTheNotificationSecrets) {
  store_settings(kSecretSettings);
  auto state = load_full_state(db());
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(write_json(state_snapshot_to_json(*state)["settings"]), kSecretSettings);

  auto data = load_data_snapshot(db());
  ASSERT_TRUE(data.ok());
  const std::string redacted =
      R"({"businessName":"Chez Nous","telegram":{"enabled":true},"whatsapp":{"enabled":true}})";
  EXPECT_EQ(write_json(data_snapshot_to_json(*data)["settings"]), redacted);
  auto info = load_bootstrap_info(db());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(write_json(bootstrap_to_json(*info)["settings"]), redacted);
}

// load_data_snapshot also reseeds an empty catalogue. The user with a non-text role is left out of
// the written users. The expected settings are the defaults minus exactly five secret keys, so the
// event maps and enabled flags survive the redaction.
TEST_F(SnapshotsTest, DataSnapshotHoldsCatalogueSettingsUsersAndGroups) {
  run_sql(R"(
    DELETE FROM products;
    INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order) VALUES ('g1', 'p2', 'Milk', 'multi', 0, 0);
    INSERT INTO users (id, name, pin, role) VALUES ('u3', 'Nora', '4826', x'07');
  )");
  auto data = load_data_snapshot(db());
  ASSERT_TRUE(data.ok()) << data.error().message;
  EXPECT_EQ(data->products.size(), 6u);  // the empty catalogue is seeded
  const Json written = data_snapshot_to_json(*data);
  EXPECT_THAT(written_keys(written), ElementsAre("modifier_groups", "products", "settings", "users"));
  EXPECT_EQ(written["products"], products_to_json(data->products));
  EXPECT_EQ(written["modifier_groups"], modifier_groups_to_json(data->modifier_groups));
  EXPECT_EQ(written["modifier_groups"].size(), 1u);
  EXPECT_EQ(write_json(written["users"]),
            R"([{"id":"u1","name":"Admin","role":"admin"},{"id":"u2","name":"Tamsel","role":"cashier"}])");
  Json expected_settings = default_settings_document();
  for (const char* key : {"botToken", "chatId"}) expected_settings["telegram"].erase(key);
  for (const char* key : {"instanceId", "apiToken", "recipientPhone"}) expected_settings["whatsapp"].erase(key);
  EXPECT_EQ(written["settings"], expected_settings);
}

TEST_F(SnapshotsTest, DataSnapshotFailsWithoutProductsOrUsers) {
  struct Case {
    std::string table;
    bool ok;
  };
  // Missing products or users fail the data snapshot, while a missing modifier_groups or settings
  // table still lets it load.
  const Case cases[] = {{"products", false}, {"users", false}, {"modifier_groups", true}, {"settings", true}};
  int n = 0;
  for (const auto& c : cases) {
    open_store("data" + std::to_string(n++) + ".db");
    run_sql("DROP TABLE " + c.table);
    auto data = load_data_snapshot(db());
    ASSERT_EQ(data.ok(), c.ok) << c.table;
    if (!c.ok) {
      EXPECT_THAT(data.error().message, HasSubstr("no such table: " + c.table));
    }
  }
}

}  // namespace
}  // namespace brasvel::store
