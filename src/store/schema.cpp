/*
 * Defines the SQL that schema.h declares, as literals joined at compile time. The shared table
 * text is kept in macros, so kInitScript and kCreateMetaAndFloorPlan carry identical CREATE
 * statements. Both batches use IF NOT EXISTS and OR IGNORE, so running one after the other changes
 * nothing. The macros are undefined at the end and do not leave this file.
 */
#include "store/schema.h"

#include "store/log_bound.h"

namespace brasvel::store::schema {

// Tables that the creation script and the meta/floor-plan step both create.
#define BRASVEL_CREATE_APP_META \
  "CREATE TABLE IF NOT EXISTS app_meta (\n" \
  "  key TEXT PRIMARY KEY,\n" \
  "  value TEXT NOT NULL\n" \
  ");\n"

// OR IGNORE keeps an existing revision row, so running this again never resets the revision to 1.
#define BRASVEL_INSERT_FIRST_REVISION "INSERT OR IGNORE INTO app_meta (key, value) VALUES ('revision', '1');\n"

#define BRASVEL_CREATE_FLOOR_TABLES \
  "CREATE TABLE IF NOT EXISTS floor_areas (\n" \
  "  id TEXT PRIMARY KEY,\n" \
  "  name TEXT NOT NULL,\n" \
  "  image_id TEXT\n" \
  ");\n" \
  "CREATE TABLE IF NOT EXISTS floor_pins (\n" \
  "  id TEXT PRIMARY KEY,\n" \
  "  area_id TEXT NOT NULL,\n" \
  "  table_number INTEGER NOT NULL,\n" \
  "  x REAL NOT NULL,\n" \
  "  y REAL NOT NULL,\n" \
  "  seat_capacity INTEGER NOT NULL DEFAULT 4,\n" \
  "  zone TEXT NOT NULL DEFAULT '',\n" \
  "  notes TEXT NOT NULL DEFAULT '',\n" \
  "  smoking INTEGER NOT NULL DEFAULT 0,\n" \
  "  vip INTEGER NOT NULL DEFAULT 0,\n" \
  "  wheelchair INTEGER NOT NULL DEFAULT 0,\n" \
  "  reserved INTEGER NOT NULL DEFAULT 0\n" \
  ");\n" \
  "CREATE TABLE IF NOT EXISTS floor_images (\n" \
  "  id TEXT PRIMARY KEY,\n" \
  "  area_id TEXT NOT NULL,\n" \
  "  content_type TEXT NOT NULL,\n" \
  "  data BLOB NOT NULL,\n" \
  "  created_at TEXT NOT NULL\n" \
  ");\n"

// Stringizing takes two steps. BRASVEL_NUMBER_TEXT expands its argument first, so
// BRASVEL_LOG_KEPT_BYTES becomes the text of its value. BRASVEL_TEXT used alone would give the
// macro's name.
#define BRASVEL_TEXT(value) #value
#define BRASVEL_NUMBER_TEXT(value) BRASVEL_TEXT(value)

const std::string_view kConnectionPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA busy_timeout=5000; PRAGMA cache_size=-65536; "
    "PRAGMA journal_size_limit=" BRASVEL_NUMBER_TEXT(BRASVEL_LOG_KEPT_BYTES) ";";

// Every statement is IF NOT EXISTS or OR IGNORE, so the script runs again on an existing store
// without error. orders.paid_at is also in kColumnMigrations, where it then fails as a duplicate
// column.
const std::string_view kInitScript =
    "-- 0001_init.sql\n"
    "CREATE TABLE IF NOT EXISTS settings (\n"
    "  key TEXT PRIMARY KEY,\n"
    "  value TEXT NOT NULL\n"
    ");\n"
    BRASVEL_CREATE_APP_META
    "CREATE TABLE IF NOT EXISTS users (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  name TEXT NOT NULL,\n"
    "  pin TEXT NOT NULL,\n"
    "  role TEXT NOT NULL DEFAULT 'cashier'\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS products (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  name TEXT NOT NULL,\n"
    "  price REAL NOT NULL,\n"
    "  category TEXT NOT NULL,\n"
    "  image TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS orders (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  datetime TEXT NOT NULL,\n"
    "  user_id TEXT,\n"
    "  table_number INTEGER,\n"
    "  items_json TEXT NOT NULL,\n"
    "  subtotal REAL NOT NULL,\n"
    "  tax REAL NOT NULL DEFAULT 0,\n"
    "  total REAL NOT NULL,\n"
    "  payment_method TEXT NOT NULL DEFAULT 'cash',\n"
    "  paid_at TEXT\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS pending_orders (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  table_number INTEGER NOT NULL,\n"
    "  items_json TEXT NOT NULL,\n"
    "  subtotal REAL NOT NULL,\n"
    "  tax REAL NOT NULL DEFAULT 0,\n"
    "  total REAL NOT NULL,\n"
    "  datetime TEXT NOT NULL,\n"
    "  status TEXT NOT NULL DEFAULT 'pending'\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS modifier_groups (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  product_id TEXT NOT NULL,\n"
    "  name TEXT NOT NULL,\n"
    "  type TEXT NOT NULL DEFAULT 'single',\n"
    "  required INTEGER NOT NULL DEFAULT 0,\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS modifier_options (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  group_id TEXT NOT NULL,\n"
    "  name TEXT NOT NULL,\n"
    "  price_delta REAL NOT NULL DEFAULT 0,\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    BRASVEL_CREATE_FLOOR_TABLES
    BRASVEL_INSERT_FIRST_REVISION;

// The text columns default to '' and the two display flags to 1 and 0. These are the same values
// that kInsertMerchantPaymentSettings writes explicitly.
const std::string_view kCreateMerchantPaymentSettings =
    "CREATE TABLE IF NOT EXISTS merchant_payment_settings (\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  payment_enabled INTEGER NOT NULL DEFAULT 0,\n"
    "  bank_name TEXT NOT NULL DEFAULT '',\n"
    "  account_holder TEXT NOT NULL DEFAULT '',\n"
    "  rib TEXT NOT NULL DEFAULT '',\n"
    "  iban TEXT NOT NULL DEFAULT '',\n"
    "  swift TEXT NOT NULL DEFAULT '',\n"
    "  payment_note TEXT NOT NULL DEFAULT '',\n"
    "  whatsapp_number TEXT NOT NULL DEFAULT '',\n"
    "  show_on_receipt INTEGER NOT NULL DEFAULT 1,\n"
    "  show_qr INTEGER NOT NULL DEFAULT 0,\n"
    "  created_at TEXT NOT NULL,\n"
    "  updated_at TEXT NOT NULL\n"
    ");\n";

// Each ALTER is a statement of its own, so one column that already exists does not stop the
// others. SQLite's ADD COLUMN needs a non-NULL DEFAULT on a NOT NULL column, which each such entry
// has. The array size changes with every entry.
const std::array<std::string_view, 15> kColumnMigrations = {
    "ALTER TABLE pending_orders ADD COLUMN source TEXT DEFAULT 'table'",
    "ALTER TABLE pending_orders ADD COLUMN created_by TEXT",
    "ALTER TABLE pending_orders ADD COLUMN client_order_id TEXT",
    "ALTER TABLE pending_orders ADD COLUMN updated_at TEXT",
    "ALTER TABLE pending_orders ADD COLUMN ready_at TEXT",
    "ALTER TABLE pending_orders ADD COLUMN served_at TEXT",
    "ALTER TABLE pending_orders ADD COLUMN paid_at TEXT",
    "ALTER TABLE pending_orders ADD COLUMN payment_method TEXT",
    "ALTER TABLE orders ADD COLUMN paid_at TEXT",
    "ALTER TABLE products ADD COLUMN track_stock INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE products ADD COLUMN stock_qty   INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE products ADD COLUMN low_stock_at INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE products ADD COLUMN selection_count INTEGER NOT NULL DEFAULT 0",
    "ALTER TABLE orders ADD COLUMN created_ms INTEGER",
    "ALTER TABLE orders ADD COLUMN order_time_ms INTEGER",
};

// ?1 appears twice, so created_at and updated_at take one bound value. OR IGNORE keeps an existing
// row 1 and its times.
const std::string_view kInsertMerchantPaymentSettings =
    "INSERT OR IGNORE INTO merchant_payment_settings (id, payment_enabled, bank_name, account_holder, rib, iban, "
    "swift, payment_note, whatsapp_number, show_on_receipt, show_qr, created_at, updated_at) "
    "VALUES (1, 0, '', '', '', '', '', '', '', 1, 0, ?1, ?1)";

// This needs orders.paid_at to exist. A paid_at that is already set, even to '', is kept.
const std::string_view kFillOrderPaidAt = "UPDATE orders SET paid_at = datetime WHERE paid_at IS NULL";

// Each rename touches only rows still holding the old word, so repeating it changes nothing.
const std::string_view kRenamePendingStatus = "UPDATE pending_orders SET status = 'new' WHERE status = 'pending'";

const std::string_view kRenameAcceptedStatus =
    "UPDATE pending_orders SET status = 'preparing' WHERE status = 'accepted'";

// This names client_order_id, which kInitScript does not create, so the migrations must run first.
// The unique index is partial: any number of rows may have a NULL client_order_id, but a non-NULL
// value is stored at most once.
const std::string_view kCreatePendingOrderIndexes =
    "CREATE INDEX IF NOT EXISTS idx_ao_status ON pending_orders (status, datetime);\n"
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_ao_client_order ON pending_orders (client_order_id) "
    "WHERE client_order_id IS NOT NULL;\n";

// idx_orders_store_order indexes an expression, so a query can use it only when it orders by that
// same COALESCE(paid_at, datetime). The two instant indexes let range queries skip sales outside a
// period.
const std::string_view kCreateOrderIndexes =
    "CREATE INDEX IF NOT EXISTS idx_orders_store_order ON orders (COALESCE(paid_at, datetime) DESC);\n"
    "CREATE INDEX IF NOT EXISTS idx_orders_created ON orders (created_ms);\n"
    "CREATE INDEX IF NOT EXISTS idx_orders_order_time ON orders (order_time_ms);\n"
    "CREATE INDEX IF NOT EXISTS idx_orders_datetime ON orders (datetime);\n";

// The trigger fires only when a time text really changed (IS NOT treats two NULLs as equal) and
// the same UPDATE left both instants untouched. An update that writes new instants along with the
// texts is left alone. The trigger's own UPDATE sets neither datetime nor paid_at, so it does not
// fire the trigger again.
const std::string_view kCreateSaleTimesTrigger =
    "CREATE TRIGGER IF NOT EXISTS orders_times_changed AFTER UPDATE OF datetime, paid_at ON orders\n"
    "WHEN (OLD.datetime IS NOT NEW.datetime OR OLD.paid_at IS NOT NEW.paid_at)\n"
    "  AND NEW.created_ms IS OLD.created_ms AND NEW.order_time_ms IS OLD.order_time_ms\n"
    "BEGIN\n"
    "  UPDATE orders SET created_ms = NULL, order_time_ms = NULL WHERE rowid = NEW.rowid;\n"
    "END;\n";

// An image already in either accepted form is kept. Only missing, empty or other values are
// overwritten.
const std::string_view kRestoreSamplePicture =
    "UPDATE products SET image = ?1 WHERE id = ?2 AND (image IS NULL OR image = '' OR "
    "(image NOT LIKE 'data:%' AND image NOT LIKE '/product-images/%'))";

const std::string_view kCreateStockMovements =
    "CREATE TABLE IF NOT EXISTS stock_movements (\n"
    "  id TEXT PRIMARY KEY,\n"
    "  product_id TEXT NOT NULL,\n"
    "  delta INTEGER NOT NULL,\n"
    "  reason TEXT NOT NULL,\n"
    "  created_at TEXT NOT NULL\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS idx_sm_product ON stock_movements (product_id);\n";

// Uses the same table text as kInitScript through the shared macros, plus two area_id indexes that
// the script does not create. On a store that already has the tables, only the indexes are new.
const std::string_view kCreateMetaAndFloorPlan =
    BRASVEL_CREATE_APP_META
    BRASVEL_INSERT_FIRST_REVISION
    BRASVEL_CREATE_FLOOR_TABLES
    "CREATE INDEX IF NOT EXISTS idx_floor_pins_area ON floor_pins (area_id);\n"
    "CREATE INDEX IF NOT EXISTS idx_floor_images_area ON floor_images (area_id);\n";

// CHECK (id = 1) lets the table hold one row at most. The INSERT creates that row with every other
// column at its default.
const std::string_view kCreateTelegramConnection =
    "CREATE TABLE IF NOT EXISTS telegram_connection (\n"
    "  id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "  chat_id TEXT NOT NULL DEFAULT '',\n"
    "  username TEXT NOT NULL DEFAULT '',\n"
    "  connected_at TEXT,\n"
    "  link_code TEXT,\n"
    "  link_expires TEXT,\n"
    "  update_offset INTEGER NOT NULL DEFAULT 0\n"
    ");\n"
    "INSERT OR IGNORE INTO telegram_connection (id) VALUES (1);\n";

const std::string_view kSelectLinkExpiries =
    "SELECT id, link_expires FROM telegram_connection WHERE link_expires IS NOT NULL";

// Both columns are cleared together, so a cleared row no longer matches kSelectLinkExpiries.
const std::string_view kClearLinkCode =
    "UPDATE telegram_connection SET link_code = NULL, link_expires = NULL WHERE id = ?1";

#undef BRASVEL_CREATE_APP_META
#undef BRASVEL_INSERT_FIRST_REVISION
#undef BRASVEL_CREATE_FLOOR_TABLES

}  // namespace brasvel::store::schema
