// The settings document: the JSON value stored under key `main` of `settings`.
#pragma once

#include <sqlite3.h>

#include <string>

#include "common/json_write.h"
#include "store/database.h"

namespace brasvel::store {

// The stored document as parsed, whatever its JSON kind; an empty object when
// the row is missing, not text, or not exactly one JSON value (nesting over
// 128 levels included). Never fails.
Json load_main_settings(sqlite3* db);

// The shop's currency code: the document's `currency` text trimmed, or "MAD"
// when it is missing, not text, or blank.
std::string settings_currency(const Json& settings);

// Stores `document` under key `main` as compact JSON text with sorted keys,
// replacing the stored one.
DbResult<void> store_main_settings(sqlite3* db, const Json& document);

}  // namespace brasvel::store
