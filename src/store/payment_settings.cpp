/*
 * Moves row 1 of `merchant_payment_settings` between SQLite and MerchantPaymentSettings. Reads go
 * column by column through take, so the first failing column's error is the one kept. Writes go
 * through a single upsert with the id fixed at 1. Flags are stored as 0 or 1, and only 1 reads
 * back as true.
 */
#include "store/payment_settings.h"

#include <utility>

#include "common/time.h"
#include "store/row_walk.h"

namespace brasvel::store {

namespace {

// Only exactly 1 is true, so a stored 2 or -1 reads as false. A non-integer column is an error.
DbResult<bool> read_flag(const Statement& row, int index) {
  auto value = column_i64(row, index);
  if (!value) return fail(std::move(value).error());
  return *value == 1;
}

// TEXT, or NULL read as the empty text.
DbResult<std::string> read_text_or_empty(const Statement& row, int index) {
  // column_opt_text gives no value for NULL, which becomes "" here.
  auto value = column_opt_text(row, index);
  if (!value) return fail(std::move(value).error());
  return std::move(value).value().value_or(std::string());
}

}  // namespace

MerchantPaymentSettings default_payment_settings() {
  MerchantPaymentSettings settings;
  // One clock read serves both times, so a fresh default has equal created_at and updated_at.
  settings.created_at = now_rfc3339_utc();
  settings.updated_at = settings.created_at;
  return settings;
}

MerchantPaymentSettings load_payment_settings(sqlite3* db) {
  auto stmt = Statement::prepare(db, kSelectPaymentSettings);
  // Each failure path returns a fresh default stamped with the current time, and no error reaches
  // the caller.
  if (!stmt) return default_payment_settings();
  if (!stmt->step_row()) return default_payment_settings();
  auto settings = read_payment_settings_row(*stmt);
  if (!settings) return default_payment_settings();
  return std::move(settings).value();
}

DbResult<MerchantPaymentSettings> read_payment_settings_row(const Statement& row) {
  MerchantPaymentSettings s;
  DbError error;
  // The && chain stops at the first take that fails, so later columns are not read, and error
  // holds that first failure.
  bool read = take(column_i64(row, 0), s.id, error) && take(read_flag(row, 1), s.payment_enabled, error);
  // Listed in column order: the seven texts take indexes 2 to 8 through index++. A column inserted
  // into kSelectPaymentSettings must shift this list and the fixed indexes 9 to 12.
  std::string* const texts[] = {&s.bank_name, &s.account_holder, &s.rib,          &s.iban,
                                &s.swift,     &s.payment_note,   &s.whatsapp_number};
  int index = 2;
  for (std::string* field : texts) read = read && take(read_text_or_empty(row, index++), *field, error);
  read = read && take(read_flag(row, 9), s.show_on_receipt, error) && take(read_flag(row, 10), s.show_qr, error) &&
         take(read_text_or_empty(row, 11), s.created_at, error) &&
         take(read_text_or_empty(row, 12), s.updated_at, error);
  if (!read) return fail(std::move(error));
  return s;
}

Json payment_settings_to_json(const MerchantPaymentSettings& s) {
  Json out = Json::object();
  out["id"] = s.id;
  out["payment_enabled"] = s.payment_enabled;
  out["bank_name"] = s.bank_name;
  out["account_holder"] = s.account_holder;
  out["rib"] = s.rib;
  out["iban"] = s.iban;
  out["swift"] = s.swift;
  out["payment_note"] = s.payment_note;
  out["whatsapp_number"] = s.whatsapp_number;
  out["show_on_receipt"] = s.show_on_receipt;
  out["show_qr"] = s.show_qr;
  out["created_at"] = s.created_at;
  out["updated_at"] = s.updated_at;
  return out;
}

DbResult<void> upsert_payment_settings(sqlite3* db, const MerchantPaymentSettings& values, std::string_view now) {
  // Converts each bool to 0 or 1, the only values read_flag maps back faithfully.
  auto flag = [](bool value) { return std::int32_t{value ? 1 : 0}; };
  // ?11 fills both times of a new row. On conflict, `excluded` is the row that would have been
  // inserted, and created_at is not in the SET list.
  auto written = execute(db,
                         "INSERT INTO merchant_payment_settings "
                         "(id, payment_enabled, bank_name, account_holder, rib, iban, swift, payment_note, "
                         "whatsapp_number, show_on_receipt, show_qr, created_at, updated_at) "
                         "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11) "
                         "ON CONFLICT(id) DO UPDATE SET payment_enabled = excluded.payment_enabled, "
                         "bank_name = excluded.bank_name, account_holder = excluded.account_holder, "
                         "rib = excluded.rib, iban = excluded.iban, swift = excluded.swift, "
                         "payment_note = excluded.payment_note, whatsapp_number = excluded.whatsapp_number, "
                         "show_on_receipt = excluded.show_on_receipt, show_qr = excluded.show_qr, "
                         "updated_at = excluded.updated_at",
                         flag(values.payment_enabled), values.bank_name, values.account_holder, values.rib,
                         values.iban, values.swift, values.payment_note, values.whatsapp_number,
                         flag(values.show_on_receipt), flag(values.show_qr), now);
  if (!written) return fail(std::move(written).error());
  return {};
}

}  // namespace brasvel::store
