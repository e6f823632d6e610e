/*
 * Keeps the settings document as JSON text in one row of settings. Every read failure gives an
 * empty object rather than an error, while a failed write returns the SQLite error.
 */
#include "store/settings.h"

#include "common/json_read.h"
#include "common/white_space.h"
#include "store/database.h"

namespace brasvel::store {

Json load_main_settings(sqlite3* db) {
  auto stmt = Statement::prepare(db, "SELECT value FROM settings WHERE key = 'main'");
  if (!stmt) return Json::object();
  if (!stmt->step_row()) return Json::object();
  auto text = column_text(*stmt, 0);
  if (!text) return Json::object();
  auto parsed = json::parse_json_document(*text);
  if (!parsed) return Json::object();
  return std::move(parsed).value();
}

std::string settings_currency(const Json& settings) {
  if (settings.is_object()) {
    const auto found = settings.find("currency");
    if (found != settings.end() && found->is_string()) {
      // Surrounding white space is trimmed, so " EUR " gives "EUR", and a value of spaces only
      // falls back to MAD.
      const std::string_view trimmed = trim_white_space(found->get_ref<const std::string&>());
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return "MAD";
}

DbResult<void> store_main_settings(sqlite3* db, const Json& document) {
  auto written = execute(db, "INSERT OR REPLACE INTO settings (key, value) VALUES ('main', ?1)", write_json(document));
  if (!written) return fail(std::move(written).error());
  return {};
}

}  // namespace brasvel::store
