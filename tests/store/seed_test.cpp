/*
 * Tests for first-run data: the default settings document, the initial admin and cashier PINs read
 * from environment variables, and seed_defaults and seed_products filling an empty schema. Each
 * section (users, products, settings) is seeded only when its table has no rows. Seeding joins
 * whatever transaction the caller has open, and a failing section does not stop the others.
 * ScopedEnv objects fix the PIN variables for the scope of each case or fixture, so the expected
 * PINs are known.
 */
#include "store/seed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/database.h"
#include "store/open.h"
#include "store/schema.h"
#include "store/sql_probe.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::query_column;
using brasvel::testing::query_rows;
using brasvel::testing::query_value;
using brasvel::testing::Row;
using brasvel::testing::ScopedEnv;
using brasvel::testing::TempDir;
using ::testing::ElementsAre;

// The exact compact text expected from write_json: sorted keys and no whitespace. The tests
// compare it byte for byte, so any change to a default value or key requires updating this text.
constexpr const char* kDefaultSettingsText =
    R"({"address":"12 Rue Ibn Batouta, Rabat","autoPrintKitchenTicket":false,"autoPrintReceipt":false,)"
    R"("businessName":"Café Zellige","categories":["Drinks","Snacks","Dessert"],"columns":3,"currency":"MAD",)"
    R"("defaultPrinter":"","kitchenPaperWidth":80,"kitchenPrinter":"","language":"French",)"
    R"("onboardingCompleted":false,"onboardingVersion":0,"paperWidth":80,"paymentMethods":["cash","card"],)"
    R"("phone":"+212 522 000 000","receiptFooter":"Thank you for your visit!","showBarcode":true,)"
    R"("showPrices":true,"taxInclusive":false,"taxRate":0,"telegram":{"botToken":"","chatId":"","enabled":false,)"
    R"("events":{"dailyReport":true,"orderCancelled":true,"orderCreated":true,"paymentReceived":true}},)"
    R"("textSize":3,"theme":"light","whatsapp":{"apiToken":"","enabled":false,"events":{"dailyReport":true,)"
    R"("orderCancelled":true,"orderCreated":true,"paymentReceived":true},"instanceId":"","recipientPhone":""}})";

// The first key being "address" shows that iteration follows sorted key order. taxRate and
// paperWidth must be integers, so they are written as whole numbers and match the expected text.
TEST(DefaultSettings, IsTheSortedCompactDocument) {
  const Json doc = default_settings_document();
  EXPECT_EQ(write_json(doc), kDefaultSettingsText);
  EXPECT_EQ(doc.size(), 25u);
  EXPECT_EQ(doc.begin().key(), "address");
  EXPECT_TRUE(doc["taxRate"].is_number_integer());
  EXPECT_TRUE(doc["paperWidth"].is_number_integer());
}

// The same value goes into both variables. Only exactly four ASCII digits are taken. Anything else
// falls back to 1234 for admin and is reported invalid. An unset variable also falls back but
// still counts as valid, because it is not a bad value.
TEST(InitialPins, ComeFromTheEnvironmentWhenFourDigits) {
  struct Case {
    std::optional<std::string> value;
    std::string admin;
    bool valid;
  };
  const Case cases[] = {
      {std::nullopt, "1234", true}, {"4321", "4321", true},   {"0000", "0000", true},
      {"", "1234", false},          {"123", "1234", false},   {"12345", "1234", false},
      {" 123", "1234", false},      {"12a4", "1234", false},  {"+123", "1234", false},
      {"١٢٣٤", "1234", false},  // Arabic-Indic digits are not ASCII
  };
  for (const auto& c : cases) {
    ScopedEnv admin("VELMOR_INITIAL_ADMIN_PIN", c.value);
    ScopedEnv cashier("VELMOR_INITIAL_CASHIER_PIN", c.value);
    const auto pins = initial_pins();
    const std::string label = c.value.value_or("<unset>");
    EXPECT_EQ(pins.admin, c.admin) << label;
    // The cashier falls back to 5678 whenever the admin falls back to 1234. Otherwise both
    // variables hold the same value, so the cashier matches it, e.g. "0000".
    EXPECT_EQ(pins.cashier, c.admin == "1234" ? "5678" : c.admin) << label;
    EXPECT_EQ(initial_pin_env_valid(kInitialAdminPinVar), c.valid) << label;
    EXPECT_EQ(initial_pin_env_valid(kInitialCashierPinVar), c.valid) << label;
  }
}

// default_pins lists the two initial PINs first and then four fixed ones. Only the first two
// follow the environment.
TEST(InitialPins, DefaultPinsStartWithTheInitialOnes) {
  {
    ScopedEnv admin("VELMOR_INITIAL_ADMIN_PIN", std::nullopt);
    ScopedEnv cashier("VELMOR_INITIAL_CASHIER_PIN", std::nullopt);
    EXPECT_THAT(default_pins(), ElementsAre("1234", "5678", "0000", "1111", "2222", "9999"));
  }
  ScopedEnv admin("VELMOR_INITIAL_ADMIN_PIN", "3141");
  ScopedEnv cashier("VELMOR_INITIAL_CASHIER_PIN", "2718");
  EXPECT_THAT(default_pins(), ElementsAre("3141", "2718", "0000", "1111", "2222", "9999"));
}

// A database with only the creation script's tables, nothing seeded.
class SeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open(dir_ / "seed.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(opened.ok());
    conn_ = std::move(opened).value();
    ASSERT_TRUE(run_batch(db(), schema::kInitScript).ok());
    // Migration results are thrown away, so a migration that fails does not stop the setup.
    for (const auto migration : schema::kColumnMigrations) (void)execute(db(), migration);
  }
  sqlite3* db() { return conn_.get(); }
  void run_sql(std::string_view sql) {
    auto r = run_batch(db(), sql);
    ASSERT_TRUE(r.ok()) << r.error().message;
  }

  TempDir dir_;
  // These members are built before SetUp runs, so every seeding call in these tests sees admin PIN
  // 4321 and cashier PIN 8765.
  ScopedEnv admin_{"VELMOR_INITIAL_ADMIN_PIN", "4321"};
  ScopedEnv cashier_{"VELMOR_INITIAL_CASHIER_PIN", "8765"};
  Connection conn_;
};

// Empty tables receive two users with the environment PINs, six products in the order p1 to p6,
// and one 'main' settings row holding exactly the default text.
TEST_F(SeedTest, FillsEmptyTables) {
  seed_defaults(db());
  EXPECT_THAT(query_rows(db(), "SELECT id, name, pin, role FROM users ORDER BY rowid"),
              ElementsAre(Row{"u1", "Admin", "4321", "admin"}, Row{"u2", "Tamsel", "8765", "cashier"}));
  EXPECT_THAT(query_column(db(), "SELECT id FROM products ORDER BY rowid"),
              ElementsAre("p1", "p2", "p3", "p4", "p5", "p6"));
  EXPECT_THAT(query_rows(db(), "SELECT key, value FROM settings"), ElementsAre(Row{"main", kDefaultSettingsText}));
}

// Settings are seeded only into an empty table, so a row under any other key means no main row is
// added. Users are still seeded on their own.
TEST_F(SeedTest, SettingsWithAnotherKeyGetNoMainRow) {
  run_sql("INSERT INTO settings (key, value) VALUES ('other', '{}')");
  seed_defaults(db());
  EXPECT_THAT(query_column(db(), "SELECT key FROM settings"), ElementsAre("other"));
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM users"), "2");
}

// Any existing product, even one that is not a default, stops all product seeding.
TEST_F(SeedTest, OneOwnProductStopsTheProductSeeding) {
  run_sql("INSERT INTO products (id, name, price, category, image) VALUES ('own', 'Harira', 9.0, 'Soups', '')");
  seed_defaults(db());
  EXPECT_THAT(query_column(db(), "SELECT id FROM products"), ElementsAre("own"));
}

// The existing user keeps its PIN and no second user is added.
TEST_F(SeedTest, AnyUserStopsTheUserSeeding) {
  run_sql("INSERT INTO users (id, name, pin, role) VALUES ('u1', 'Admin', '2468', 'admin')");
  seed_defaults(db());
  EXPECT_THAT(query_rows(db(), "SELECT id, pin FROM users"), ElementsAre(Row{"u1", "2468"}));
}

// Called directly, seed_products inserts the default ids that are missing and leaves an existing
// id alone. The count of 6 is five new rows plus the kept p3, whose name, price and image are
// unchanged. Seeded rows start with selection_count 0.
TEST_F(SeedTest, SeedProductsLeavesExistingIdsAlone) {
  run_sql("INSERT INTO products (id, name, price, category, image) VALUES ('p3', 'Nous Nous', 14.0, 'Drinks', 'x')");
  seed_products(db());
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM products"), "6");
  EXPECT_THAT(query_rows(db(), "SELECT name, price, image FROM products WHERE id = 'p3'"),
              ElementsAre(Row{"Nous Nous", "14.0", "x"}));
  EXPECT_THAT(query_rows(db(), "SELECT name, selection_count FROM products WHERE id = 'p6'"),
              ElementsAre(Row{"The a la Menthe", "0"}));
}

// The transaction is dropped without a commit, and all three tables end up empty. Seeding
// therefore commits nothing on its own.
TEST_F(SeedTest, RollsBackWithTheCallersTransaction) {
  {
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    seed_defaults(db());
    EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM products"), "6");
  }
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM users"), "0");
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM products"), "0");
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM settings"), "0");
}

// With users gone that section fails, but products and settings are still seeded.
TEST_F(SeedTest, AMissingTableDoesNotStopTheOtherSections) {
  run_sql("DROP TABLE users");
  seed_defaults(db());
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM products"), "6");
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM settings"), "1");
}

}  // namespace
}  // namespace brasvel::store
