// Lookup of one open order by id.
#pragma once

#include <optional>
#include <string_view>

#include "store/database.h"
#include "store/order_rows.h"

namespace brasvel::orders {

// The pending order with that id, on the connection the caller holds (a
// database closure). Nothing both when no row has the id and when the query
// or the row fails. Changes nothing.
std::optional<store::PendingOrder> load_pending_order(sqlite3* db, std::string_view id);

}  // namespace brasvel::orders
