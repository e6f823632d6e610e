// Default data of a new or emptied store: the two staff users with their
// initial PINs, the six sample products and the default settings document.
// Each kind is written only into an empty table.
#pragma once

#include <sqlite3.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"

namespace brasvel::store {

// Environment variables that set the seeded users' PINs (four ASCII digits).
inline constexpr const char* kInitialAdminPinVar = "VELMOR_INITIAL_ADMIN_PIN";
inline constexpr const char* kInitialCashierPinVar = "VELMOR_INITIAL_CASHIER_PIN";

inline constexpr std::string_view kDefaultAdminPin = "1234";
inline constexpr std::string_view kDefaultCashierPin = "5678";

struct InitialPins {
  std::string admin;
  std::string cashier;
};

// True for exactly four ASCII digits.
bool is_initial_pin_format(std::string_view pin);

// False only when `variable` is set to something other than four ASCII
// digits (the seeding then falls back to the default PIN), so start-up can
// warn without showing the value.
bool initial_pin_env_valid(const char* variable);

// The PINs of u1 and u2, read from the environment now; a variable that is
// unset or not four ASCII digits gives the default.
InitialPins initial_pins();

// The built-in PINs that a shop should change: the two initial PINs, then
// "0000", "1111", "2222" and "9999".
std::vector<std::string> default_pins();

struct SampleProduct {
  std::string_view id;
  std::string_view name;
  double price;
  std::string_view category;
  std::string_view image;
};

// p1 to p6, in order.
std::span<const SampleProduct> sample_products();

// The default settings document (written with sorted keys, `taxRate` as the
// integer 0).
Json default_settings_document();

// Users, products and settings, each only when its table is empty (a count
// that fails counts as empty). Never fails; runs in the caller's transaction
// when there is one.
void seed_defaults(sqlite3* db);

// Inserts the six sample products, leaving every existing id unchanged; a
// failing row is skipped.
void seed_products(sqlite3* db);

}  // namespace brasvel::store
