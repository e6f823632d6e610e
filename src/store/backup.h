// The whole shop as one JSON document (the backup file), the reading of such
// a document back into the tables, and the wipe of the shop tables that a
// restore and a factory reset begin with.
//
// Every function expects its caller to hold the connection for the whole
// call; the writers run inside the caller's transaction.
#pragma once

#include <sqlite3.h>

#include "common/json_write.h"
#include "store/database.h"

namespace brasvel::store {

inline constexpr int kBackupVersion = 2;

// The backup document: {active_orders, floor_areas, floor_images,
// modifier_groups, orders, products, revision, settings, users, version}.
// Every completed sale is included (an import replaces them all). Fails with
// the first query that cannot be prepared or whose rows cannot be walked to
// the end, so a shortened document is never returned; single rows that
// cannot be read are left out. An empty catalogue is refilled with the sample
// products first.
DbResult<Json> export_backup(sqlite3* db);

// Empties every shop table: catalogue, users, sales, open orders, stock
// movements, floor plan with photos and settings. The revision counter, the
// payment details and the Telegram link stay.
DbResult<void> wipe_shop_tables(sqlite3* db);

// Inserts the sections of a backup document (an object) in the order
// settings (stored only when it is an object), users, products, modifier
// groups with options, sales, open orders, floor areas with pins, floor
// photos. Reading is lenient: a field of the wrong type takes its default, an
// element without what identifies it is skipped, a later element with the
// same id replaces the earlier one. Only a database error fails it.
DbResult<void> insert_backup_rows(sqlite3* db, const Json& document);

// True when insert_backup_rows would store users and none of them with the
// role "admin" (no stored user at all is fine: the built-in accounts are
// seeded then).
bool backup_users_lack_admin(const Json& document);

}  // namespace brasvel::store
