// The snapshots screens load: public ones without any credential, the full
// state for signed-in staff.
#include "backoffice/snapshot_routes.h"

#include <gtest/gtest.h>

#include "backoffice/backoffice_host.h"

namespace brasvel::backoffice {
namespace {

// Fixture that stores Telegram and WhatsApp credentials in the main settings row before each test,
// so each test can check where they show up.
class SnapshotTest : public BackofficeTest {
 protected:
  SnapshotTest() {
    sql(R"(UPDATE settings SET value = json_set(value, '$.telegram.botToken', 'bot', '$.telegram.chatId', 'chat',)"
        R"( '$.whatsapp.apiToken', 'wa', '$.whatsapp.recipientPhone', '+212') WHERE key = 'main')");
  }
};

TEST_F(SnapshotTest, PublicSnapshotsCarryNoCredentials) {
  for (const std::string target : {"/api/bootstrap", "/api/data"}) {
    const auto reply = get(target);
    ASSERT_EQ(reply.status, 200) << target;
    EXPECT_EQ(reply.header("cache-control"), "no-store");
    const Json settings = Json::parse(reply.body)["settings"];
    // Compared as one serialized string, so any extra key, such as the stored botToken or chatId,
    // fails the check.
    EXPECT_EQ(write_json(settings["telegram"]),
              R"({"enabled":false,"events":{"dailyReport":true,"orderCancelled":true,"orderCreated":true,)"
              R"("paymentReceived":true}})")
        << target;
    // The WhatsApp credentials are left out of the public settings, though the cashier's state
    // keeps them.
    EXPECT_FALSE(settings["whatsapp"].contains("apiToken"));
    EXPECT_FALSE(settings["whatsapp"].contains("recipientPhone"));
    // No "pin" key may appear anywhere in a public body.
    EXPECT_EQ(reply.body.find("\"pin\""), std::string::npos);
  }
  const Json bootstrap = Json::parse(get("/api/bootstrap").body);
  EXPECT_EQ(bootstrap["business_name"], "Café Zellige");
  EXPECT_EQ(bootstrap["has_default_pins"], true);
  EXPECT_EQ(bootstrap["revision"], revision());

  // An unknown token does not stop table data from being served.
  const auto table = get("/api/table-data", "unknown-token");
  ASSERT_EQ(table.status, 200);
  EXPECT_EQ(table.header("cache-control"), "no-store");
  const Json json = Json::parse(table.body);
  // Only this set of settings keys is copied into table data.
  EXPECT_EQ(write_json(json["settings"]),
            R"({"businessName":"Café Zellige","categories":["Drinks","Snacks","Dessert"],"currency":"MAD",)"
            R"("showPrices":true,"taxInclusive":false,"taxRate":0})");
  EXPECT_EQ(json["products"].size(), 6u);
  // Table data has exactly three top-level keys.
  EXPECT_EQ(json.size(), 3u);
}

TEST_F(SnapshotTest, TableDataCopiesOnlyTheKeysTheDocumentHolds) {
  // A key missing from the document is not filled in, a null value is copied as null, and "theme"
  // is outside the copied set.
  sql(R"(UPDATE settings SET value = '{"currency":null,"theme":"dark"}' WHERE key = 'main')");
  EXPECT_EQ(write_json(Json::parse(get("/api/table-data").body)["settings"]), R"({"currency":null})");
  // A settings document that is not an object gives empty settings, and bootstrap then falls back
  // to its default business name.
  sql(R"(UPDATE settings SET value = '[1]' WHERE key = 'main')");
  EXPECT_EQ(write_json(Json::parse(get("/api/table-data").body)["settings"]), "{}");
  EXPECT_EQ(Json::parse(get("/api/bootstrap").body)["business_name"], "Velmor");
}

TEST_F(SnapshotTest, TheStateGivesTheTelegramCredentialsToAdministratorsOnly) {
  const auto for_admin = get("/api/state", admin);
  ASSERT_EQ(for_admin.status, 200);
  EXPECT_EQ(for_admin.header("cache-control"), "no-store");
  const Json admin_settings = Json::parse(for_admin.body)["settings"];
  EXPECT_EQ(admin_settings["telegram"]["botToken"], "bot");
  EXPECT_EQ(admin_settings["telegram"]["chatId"], "chat");

  const Json cashier_state = Json::parse(get("/api/state", cashier).body);
  EXPECT_FALSE(cashier_state["settings"]["telegram"].contains("botToken"));
  EXPECT_FALSE(cashier_state["settings"]["telegram"].contains("chatId"));
  // Unlike the public routes, the cashier's state keeps the WhatsApp credentials.
  EXPECT_EQ(cashier_state["settings"]["whatsapp"]["apiToken"], "wa");
  EXPECT_EQ(cashier_state["settings"]["whatsapp"]["recipientPhone"], "+212");

  // Collects the top-level keys in iteration order, so the expected list fixes both the set and
  // its order.
  std::vector<std::string> keys;
  for (auto it = cashier_state.begin(); it != cashier_state.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"active_orders", "floor_areas", "modifier_groups", "orders",
                                            "payment_settings", "products", "revision", "settings", "users"}));
  // With no token the state is refused, and the refusal carries no cache-control header.
  const auto refused = get("/api/state");
  EXPECT_EQ(refused.status, 401);
  EXPECT_FALSE(refused.header("cache-control"));
}

}  // namespace
}  // namespace brasvel::backoffice
