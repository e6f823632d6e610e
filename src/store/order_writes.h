// The order flow's statements on `pending_orders` and `orders`: the lookups
// that guard a write and the writes themselves. Each runs on the connection
// its caller holds, inside the caller's transaction where it has one.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"
#include "store/order_rows.h"

namespace brasvel::store {

// Whether an open order has the id `id`.
DbResult<bool> pending_order_id_taken(sqlite3* db, std::string_view id);

// The id of the open order stored under `client_order_id`; nothing when there
// is none or the lookup fails.
std::optional<std::string> find_client_order(sqlite3* db, std::string_view client_order_id);

// Inserts a new open order: its id, table, lines, totals, time, status,
// source, created_by and client_order_id (the other columns stay NULL).
DbResult<void> insert_pending_order(sqlite3* db, const PendingOrder& order);

// The status word of open order `id`; no row gives DbError::no_rows().
DbResult<std::string> read_pending_status(sqlite3* db, std::string_view id);

// Sets the status and `updated_at`; `ready_at` and `served_at` take the time
// only when the status is "ready" or "served".
DbResult<void> write_pending_status(sqlite3* db, std::string_view id, std::string_view status,
                                    std::string_view time);

// Puts open order `id` back into "preparing" unless it is paid or cancelled;
// the number of rows changed (0 or 1).
DbResult<int> mark_pending_preparing(sqlite3* db, std::string_view id, std::string_view time);

// Marks open order `id` paid at `time` with `payment_method`.
DbResult<void> mark_pending_paid(sqlite3* db, std::string_view id, std::string_view time,
                                 std::string_view payment_method);

// Copies open order `id` into the sales as "ord-<id>"; a sale of that id
// already stored is kept as it is.
DbResult<void> copy_paid_order_to_sales(sqlite3* db, std::string_view id, const std::optional<std::string>& user_id,
                                        std::string_view payment_method, std::string_view paid_at);

// Whether a sale has the id `id`.
DbResult<bool> completed_order_exists(sqlite3* db, std::string_view id);

// Inserts a sale unless one with its id is stored; true when it was inserted.
DbResult<bool> insert_completed_order(sqlite3* db, const CompletedOrder& order);

}  // namespace brasvel::store
