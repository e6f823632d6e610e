// The merchant's bank-transfer details: row 1 of `merchant_payment_settings`
// read into a record (with a default record whenever the row cannot be read)
// and written as JSON for clients.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "store/database.h"

namespace brasvel::store {

struct MerchantPaymentSettings {
  std::int64_t id = 1;
  bool payment_enabled = false;
  std::string bank_name;
  std::string account_holder;
  std::string rib;
  std::string iban;
  std::string swift;
  std::string payment_note;
  std::string whatsapp_number;
  bool show_on_receipt = true;
  bool show_qr = false;
  std::string created_at;  // RFC 3339 UTC
  std::string updated_at;  // RFC 3339 UTC

  bool operator==(const MerchantPaymentSettings&) const = default;
};

// The row's thirteen columns in record order.
inline constexpr std::string_view kSelectPaymentSettings =
    "SELECT id, payment_enabled, bank_name, account_holder, rib, iban, swift, payment_note, whatsapp_number, "
    "show_on_receipt, show_qr, created_at, updated_at FROM merchant_payment_settings WHERE id = 1";

// Disabled, empty texts, shown on receipts, no QR code; both times are now.
MerchantPaymentSettings default_payment_settings();

// The stored row, or the default record when the query fails, there is no
// row or the row cannot be read. Never fails.
MerchantPaymentSettings load_payment_settings(sqlite3* db);

// Maps the current row of a `kSelectPaymentSettings` query. `id` and the flags
// must be INTEGER (a flag is true only when exactly 1); the texts TEXT or NULL
// (read as ""). The first column breaking its rule is the error.
DbResult<MerchantPaymentSettings> read_payment_settings_row(const Statement& row);

// Writes row 1 from the values of `values` (its id and times are not read):
// a new row gets `now` as both times, an existing row keeps its creation
// time and gets `now` as its update time. Runs in the caller's transaction.
DbResult<void> upsert_payment_settings(sqlite3* db, const MerchantPaymentSettings& values, std::string_view now);

// The thirteen fields under their own names; `id` an integer, flags booleans.
Json payment_settings_to_json(const MerchantPaymentSettings& settings);

}  // namespace brasvel::store
