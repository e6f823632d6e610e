// The instants a sale is found by in a period: when it was created (its
// `datetime`) and its order time (`paid_at` when it is a non-empty text,
// else `datetime`), as Unix milliseconds. Each sale keeps both beside its
// stored texts, in `created_ms` and `order_time_ms` (NULL where the text
// cannot be read), indexed, so that a period's sales are found without
// reading the whole history. The stored texts stay the sale's record: the
// instants only narrow a search, whose reader still reads the texts.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"

namespace brasvel::store {

// `datetime` read by read_date_time_millis (common/time.h).
std::optional<std::int64_t> created_instant(std::string_view datetime);

// `paid_at` when it is a non-empty text, else `datetime`, read the same way.
std::optional<std::int64_t> order_time_instant(std::string_view datetime, const std::optional<std::string>& paid_at);

// Writes both instants of every sale that has neither (sales stored before
// the columns existed, or by another program, or whose times another program
// changed: schema::kCreateSaleTimesTrigger), in one transaction.
DbResult<void> fill_sale_instants(sqlite3* db);

}  // namespace brasvel::store
