// The whole shop as one JSON document (the backup file): its text written
// from the rows, the reading of such a text back into the tables, and the
// wipe of the shop tables that a restore and a factory reset begin with.
// Neither direction holds the document as one JSON value: the export writes
// one element at a time, the import builds one element at a time.
//
// Every function expects its caller to hold the connection for the whole
// call; the writers run inside the caller's transaction.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <string_view>

#include "common/json_read.h"
#include "store/database.h"

namespace brasvel::store {

inline constexpr int kBackupVersion = 2;

// Receives the export's text in pieces, in order.
using BackupOutput = std::function<void(std::string_view piece)>;

// Writes the backup document {active_orders, floor_areas, floor_images,
// modifier_groups, orders, products, revision, settings, users, version} to
// `output` as compact JSON (the system's writer rules), in pieces of about
// 64 KiB. Every completed sale is included (an import replaces them all).
// Fails with the first query that cannot be prepared or whose rows cannot be
// walked to the end, so a shortened document never passes for the whole (what
// was already written is then to be dropped); single rows that cannot be read
// are left out. An empty catalogue is refilled with the sample products first.
DbResult<void> export_backup(sqlite3* db, const BackupOutput& output);

// The same document read in one transaction, so every table as of the same
// commit, on a connection that may be read-only (store/read_connections.h):
// true once written. It writes nothing to the database: with an empty
// catalogue, which export_backup would refill, it writes nothing to `output`
// either and gives false. The caller holds no transaction.
DbResult<bool> export_backup_snapshot(sqlite3* db, const BackupOutput& output);

// Empties every shop table: catalogue, users, sales, open orders, stock
// movements, floor plan with photos and settings. The revision counter, the
// payment details and the Telegram link stay.
DbResult<void> wipe_shop_tables(sqlite3* db);

// Inserts the sections of a backup document, read through as `document` (an
// object's outline over its text), in the order settings (stored only when it
// is an object), users, products, modifier groups with options, sales, open
// orders, floor areas with pins, floor photos. A section other than settings
// counts when it holds a non-empty array; its elements are built one at a
// time. Reading is lenient: a field of the wrong type takes its default, an
// element without what identifies it is skipped, a later element with the
// same id replaces the earlier one. Only a database error fails it.
DbResult<void> insert_backup_rows(sqlite3* db, const json::Outline& document);

// True when insert_backup_rows would store users and none of them with the
// role "admin" (no stored user at all is fine: the built-in accounts are
// seeded then).
bool backup_users_lack_admin(const json::Outline& document);

}  // namespace brasvel::store
