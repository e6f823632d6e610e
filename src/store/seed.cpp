/*
 * Seeds default data. PINs come from the environment when they are four ASCII digits, otherwise
 * from the defaults. Sample products come from a fixed table, and the settings document is built
 * in code. seed_defaults counts each table and writes that kind only when the count is zero. Every
 * insert is OR IGNORE and its result is discarded, so seeding never reports an error to its
 * caller.
 */
#include "store/seed.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "store/database.h"

namespace brasvel::store {

namespace {

constexpr std::array<SampleProduct, 6> kSampleProducts = {{
    {"p1", "Tajine de Poulet", 60.0, "Snacks", "/product-images/wrap.webp"},
    {"p2", "Coca-Cola", 8.0, "Drinks", "/product-images/coke.webp"},
    {"p3", "Cafe au Lait", 12.0, "Drinks", "/product-images/espresso.webp"},
    {"p4", "Cappuccino", 15.0, "Drinks", "/product-images/cappuccino.webp"},
    {"p5", "Sfenj", 5.0, "Dessert", "/product-images/sfenj.webp"},
    {"p6", "The a la Menthe", 10.0, "Drinks", "/product-images/mint_tea.webp"},
}};

std::string pin_from_env(const char* variable, std::string_view fallback) {
  const char* value = std::getenv(variable);
  // A variable that is set but in the wrong form falls back here without notice.
  // initial_pin_env_valid is what lets start-up detect it.
  if (value != nullptr && is_initial_pin_format(value)) return value;
  return std::string(fallback);
}

// The row count of a table; nothing when the query fails.
std::optional<std::int64_t> count_rows(sqlite3* db, std::string_view sql) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return std::nullopt;
  // An empty result also gives nothing, though COUNT(*) returns one row.
  if (!stmt->step_row()) return std::nullopt;
  auto count = column_i64(*stmt, 0);
  if (!count) return std::nullopt;
  return *count;
}

// value_or(0) makes a failed count read as empty, so seeding is tried. OR IGNORE then keeps any
// rows that exist.
bool table_is_empty(sqlite3* db, std::string_view count_sql) { return count_rows(db, count_sql).value_or(0) == 0; }

Json events_all_on() {
  return Json{{"orderCreated", true}, {"paymentReceived", true}, {"orderCancelled", true}, {"dailyReport", true}};
}

}  // namespace

bool is_initial_pin_format(std::string_view pin) {
  if (pin.size() != 4) return false;
  for (const char c : pin) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool initial_pin_env_valid(const char* variable) {
  const char* value = std::getenv(variable);
  // An unset variable counts as valid, because the default applies then.
  return value == nullptr || is_initial_pin_format(value);
}

InitialPins initial_pins() {
  return InitialPins{pin_from_env(kInitialAdminPinVar, kDefaultAdminPin),
                     pin_from_env(kInitialCashierPinVar, kDefaultCashierPin)};
}

std::vector<std::string> default_pins() {
  auto pins = initial_pins();
  // The list always has six entries, two from initial_pins and four fixed. A repeat, such as an
  // initial PIN set to "0000", stays in the list.
  return {std::move(pins.admin), std::move(pins.cashier), "0000", "1111", "2222", "9999"};
}

std::span<const SampleProduct> sample_products() { return kSampleProducts; }

Json default_settings_document() {
  Json doc = Json::object();
  doc["language"] = "French";
  doc["onboardingCompleted"] = false;
  doc["onboardingVersion"] = 0;
  doc["showPrices"] = true;
  doc["columns"] = 3;
  doc["textSize"] = 3;
  doc["currency"] = "MAD";
  doc["businessName"] = "Café Zellige";
  doc["address"] = "12 Rue Ibn Batouta, Rabat";
  doc["phone"] = "+212 522 000 000";
  doc["taxRate"] = 0;
  doc["taxInclusive"] = false;
  doc["receiptFooter"] = "Thank you for your visit!";
  doc["showBarcode"] = true;
  doc["paperWidth"] = 80;
  doc["defaultPrinter"] = "";
  doc["autoPrintReceipt"] = false;
  doc["autoPrintKitchenTicket"] = false;
  doc["kitchenPrinter"] = "";
  doc["kitchenPaperWidth"] = 80;
  doc["paymentMethods"] = Json::array({"cash", "card"});
  doc["theme"] = "light";
  doc["categories"] = Json::array({"Drinks", "Snacks", "Dessert"});
  doc["telegram"] = Json{{"enabled", false}, {"botToken", ""}, {"chatId", ""}, {"events", events_all_on()}};
  doc["whatsapp"] = Json{{"enabled", false},
                         {"instanceId", ""},
                         {"apiToken", ""},
                         {"recipientPhone", ""},
                         {"events", events_all_on()}};
  return doc;
}

void seed_products(sqlite3* db) {
  for (const auto& p : kSampleProducts) {
    // A failing row is skipped; the next one is tried.
    (void)execute(db, "INSERT OR IGNORE INTO products (id, name, price, category, image) VALUES (?1, ?2, ?3, ?4, ?5)",
                  p.id, p.name, p.price, p.category, p.image);
  }
}

void seed_defaults(sqlite3* db) {
  // Both users are inserted only when the table has no rows, so a store with any user gets neither
  // default.
  if (table_is_empty(db, "SELECT COUNT(*) FROM users")) {
    const auto pins = initial_pins();
    constexpr std::string_view insert_user = "INSERT OR IGNORE INTO users (id, name, pin, role) VALUES (?1, ?2, ?3, ?4)";
    (void)execute(db, insert_user, "u1", "Admin", pins.admin, "admin");
    (void)execute(db, insert_user, "u2", "Tamsel", pins.cashier, "cashier");
  }

  // A products table with any row, even one that is not a sample, gets none of the samples.
  if (table_is_empty(db, "SELECT COUNT(*) FROM products")) seed_products(db);

  // The row is stored under 'main', the key that load_main_settings reads. A settings table
  // holding only other keys is not empty, so it gets no main row.
  if (table_is_empty(db, "SELECT COUNT(*) FROM settings")) {
    (void)execute(db, "INSERT OR IGNORE INTO settings (key, value) VALUES ('main', ?1)",
                  write_json(default_settings_document()));
  }
}

}  // namespace brasvel::store
