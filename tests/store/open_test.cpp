/*
 * Checks how the store finds, creates, migrates and opens its database file. `pos_database_path`
 * picks the file under a folder it creates with owner-only rights. `open_pos_database` then builds
 * or upgrades the schema, writes fixed and sample rows, repairs sale instants and pictures, and
 * clears expired link codes. The tests prepare files either through that opening or through a bare
 * SQLite connection, close them, and open them again to see which rows the opening keeps, adds or
 * rewrites. `OpenFreshTest` sets both initial-PIN variables before each opening so the seeded
 * users' PINs can be compared.
 */
#include "store/open.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/time.h"
#include "common/json_write.h"
#include "store/seed.h"
#include "store/sql_probe.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

namespace fs = std::filesystem;
using brasvel::testing::dump_database;
using brasvel::testing::query_column;
using brasvel::testing::query_rows;
using brasvel::testing::query_value;
using brasvel::testing::Row;
using brasvel::testing::ScopedEnv;
using brasvel::testing::table_columns;
using brasvel::testing::TempDir;
using ::testing::ElementsAre;

constexpr int kRawFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

// Returns the permission and special bits of `p`, such as 0700, or 0 when `stat` fails, so a
// missing file never matches an expected mode.
unsigned file_mode(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A failed opening is recorded with its message but does not stop the test. An empty `Connection`
// comes back instead, so callers that need a handle check it themselves.
Connection open_ok(const fs::path& path) {
  auto opened = open_pos_database(path);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
  return opened.ok() ? std::move(opened).value() : Connection();
}

// A plain connection without the opening's steps, for preparing files.
Connection open_raw(const fs::path& path) {
  // Used to write old schemas or changed rows without the migration and repair steps running
  // first.
  auto opened = Connection::open(path, kRawFlags);
  EXPECT_TRUE(opened.ok());
  return opened.ok() ? std::move(opened).value() : Connection();
}

// A failed `ASSERT` here only returns from this helper, and the calling test goes on with the
// failure recorded.
void run_sql(sqlite3* db, std::string_view sql) {
  auto r = run_batch(db, sql);
  ASSERT_TRUE(r.ok()) << r.error().message;
}

// `t` written in RFC 3339 with the given offset from UTC.
std::string with_offset(SysTime t, std::chrono::minutes offset) {
  // The formatter shifts the instant by `offset` and writes it as UTC, ending in "+00:00". Its
  // last six characters are then swapped for the real offset. For example, -300 minutes gives m =
  // 300, hours 5 and mins 0, which becomes "-05:00".
  std::string text = format_rfc3339_utc(t + offset);
  const auto m = offset.count() < 0 ? -offset.count() : offset.count();
  const int hours = static_cast<int>(m / 60 % 24);
  const int mins = static_cast<int>(m % 60);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%02d:%02d", offset.count() < 0 ? '-' : '+', hours, mins);
  return text.substr(0, text.size() - 6) + buf;
}

// Each missing level is created with mode 0700, but the database file itself is not created by the
// path lookup.
TEST(PosDatabasePath, CreatesTheGivenFolderPrivately) {
  TempDir dir;
  const auto path = pos_database_path(dir / "a" / "b");
  EXPECT_EQ(path, dir / "a" / "b" / "brasvel.db");
  EXPECT_EQ(file_mode(dir / "a"), 0700u);
  EXPECT_EQ(file_mode(dir / "a" / "b"), 0700u);
  EXPECT_FALSE(fs::exists(path));
  // An existing folder is fine.
  EXPECT_EQ(pos_database_path(dir / "a" / "b"), path);
}

// With no folder given, the path comes from `XDG_DATA_HOME` and then the fixed application folder
// name.
TEST(PosDatabasePath, WithoutFolderUsesTheApplicationDataFolder) {
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
  const auto path = pos_database_path(std::nullopt);
  EXPECT_EQ(path, dir / "xdg" / "com.brasvel.pos" / "brasvel.db");
  EXPECT_EQ(file_mode(dir / "xdg" / "com.brasvel.pos"), 0700u);
}

TEST(PosDatabasePath, FolderFailureIsIgnored) {
  TempDir dir;
  // A regular file where a folder is needed makes creating "sub" fail. The expected path is still
  // returned, and the failure shows up only at opening.
  std::ofstream(dir / "blocker") << "x";
  EXPECT_EQ(pos_database_path(dir / "blocker" / "sub"), dir / "blocker" / "sub" / "brasvel.db");
}

// Members are built before `SetUp`, so both PIN variables are already set when the first opening
// seeds users. They are destroyed in reverse order, so `conn_` is released before `dir_` is
// removed.
class OpenFreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = pos_database_path(dir_ / "app");
    conn_ = open_ok(path_);
    ASSERT_TRUE(conn_);
  }
  sqlite3* db() { return conn_.get(); }

  TempDir dir_;
  ScopedEnv admin_{"VELMOR_INITIAL_ADMIN_PIN", "4321"};
  ScopedEnv cashier_{"VELMOR_INITIAL_CASHIER_PIN", "8765"};
  fs::path path_;
  Connection conn_;
};

TEST_F(OpenFreshTest, CreatesEveryTableAndIndex) {
  // Fourteen tables are expected, sorted by name.
  EXPECT_THAT(query_column(db(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              ElementsAre("app_meta", "floor_areas", "floor_images", "floor_pins", "merchant_payment_settings",
                          "modifier_groups", "modifier_options", "orders", "pending_orders", "products", "settings",
                          "stock_movements", "telegram_connection", "users"));
  // Automatic indexes made by PRIMARY KEY and UNIQUE constraints are excluded, which leaves only
  // the nine indexes created by name.
  EXPECT_THAT(query_rows(db(), "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                               "AND name NOT LIKE 'sqlite_autoindex%' ORDER BY name"),
              ElementsAre(Row{"idx_ao_client_order", "pending_orders"}, Row{"idx_ao_status", "pending_orders"},
                          Row{"idx_floor_images_area", "floor_images"}, Row{"idx_floor_pins_area", "floor_pins"},
                          Row{"idx_orders_created", "orders"}, Row{"idx_orders_datetime", "orders"},
                          Row{"idx_orders_order_time", "orders"}, Row{"idx_orders_store_order", "orders"},
                          Row{"idx_sm_product", "stock_movements"}));
}

TEST_F(OpenFreshTest, MigratedColumnsFollowTheScriptColumns) {
  // Column order is checked, not just membership: columns added by migration must come after the
  // ones from the creation script.
  EXPECT_THAT(table_columns(db(), "pending_orders"),
              ElementsAre("id", "table_number", "items_json", "subtotal", "tax", "total", "datetime", "status",
                          "source", "created_by", "client_order_id", "updated_at", "ready_at", "served_at", "paid_at",
                          "payment_method"));
  EXPECT_THAT(table_columns(db(), "products"),
              ElementsAre("id", "name", "price", "category", "image", "track_stock", "stock_qty", "low_stock_at",
                          "selection_count"));
  EXPECT_THAT(table_columns(db(), "orders"),
              ElementsAre("id", "datetime", "user_id", "table_number", "items_json", "subtotal", "tax", "total",
                          "payment_method", "paid_at", "created_ms", "order_time_ms"));
}

TEST_F(OpenFreshTest, WritesTheFixedRowsAndDefaultData) {
  // The users get their PINs from the two environment variables set by the fixture.
  EXPECT_THAT(query_rows(db(), "SELECT key, value FROM app_meta"), ElementsAre(Row{"revision", "1"}));
  EXPECT_THAT(query_rows(db(), "SELECT id, name, pin, role FROM users ORDER BY rowid"),
              ElementsAre(Row{"u1", "Admin", "4321", "admin"}, Row{"u2", "Tamsel", "8765", "cashier"}));
  EXPECT_THAT(
      query_rows(db(), "SELECT id, name, price, category, image, track_stock, stock_qty, low_stock_at, "
                       "selection_count FROM products ORDER BY rowid"),
      ElementsAre(Row{"p1", "Tajine de Poulet", "60.0", "Snacks", "/product-images/wrap.webp", "0", "0", "0", "0"},
                  Row{"p2", "Coca-Cola", "8.0", "Drinks", "/product-images/coke.webp", "0", "0", "0", "0"},
                  Row{"p3", "Cafe au Lait", "12.0", "Drinks", "/product-images/espresso.webp", "0", "0", "0", "0"},
                  Row{"p4", "Cappuccino", "15.0", "Drinks", "/product-images/cappuccino.webp", "0", "0", "0", "0"},
                  Row{"p5", "Sfenj", "5.0", "Dessert", "/product-images/sfenj.webp", "0", "0", "0", "0"},
                  Row{"p6", "The a la Menthe", "10.0", "Drinks", "/product-images/mint_tea.webp", "0", "0", "0",
                      "0"}));
  EXPECT_THAT(query_rows(db(), "SELECT key, value FROM settings"),
              ElementsAre(Row{"main", write_json(default_settings_document())}));

  // The settings row has 13 columns. The first 11 are fixed defaults, and the last two are
  // timestamps written at the same moment in UTC.
  const auto payment = query_rows(db(), "SELECT * FROM merchant_payment_settings");
  ASSERT_EQ(payment.size(), 1u);
  const Row& row = payment[0];
  ASSERT_EQ(row.size(), 13u);
  EXPECT_EQ(Row(row.begin(), row.begin() + 11), (Row{"1", "0", "", "", "", "", "", "", "", "1", "0"}));
  EXPECT_EQ(row[11], row[12]);
  EXPECT_TRUE(parse_rfc3339(row[11]).has_value()) << row[11];
  EXPECT_EQ(row[11].substr(row[11].size() - 6), "+00:00");

  // SQL NULL shows as the text "NULL" in these rows. The connection row starts with no link code
  // and a zero update offset.
  EXPECT_THAT(query_rows(db(), "SELECT * FROM telegram_connection"),
              ElementsAre(Row{"1", "", "", "NULL", "NULL", "NULL", "0"}));
  EXPECT_EQ(query_value(db(), "SELECT COUNT(*) FROM stock_movements"), "0");
}

TEST_F(OpenFreshTest, FileAndFolderArePrivate) {
  EXPECT_EQ(file_mode(path_), 0600u);
  EXPECT_EQ(file_mode(path_.parent_path()), 0700u);
  // A negative `cache_size` counts KiB, so -65536 is a 64 MiB cache. In WAL mode, the "-wal" file
  // exists while the connection is open and must also be owner-only.
  EXPECT_EQ(query_value(db(), "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_value(db(), "PRAGMA cache_size"), "-65536");
  const fs::path wal = path_.string() + "-wal";
  ASSERT_TRUE(fs::exists(wal));
  EXPECT_EQ(file_mode(wal), 0600u);
}

TEST_F(OpenFreshTest, ConstraintsOfTheSchema) {
  // The CHECK on `id` keeps `telegram_connection` to a single row.
  auto second = execute(db(), "INSERT INTO telegram_connection (id) VALUES (2)");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, "CHECK constraint failed: id = 1");

  constexpr std::string_view insert =
      "INSERT INTO pending_orders (id, table_number, items_json, subtotal, total, datetime, status, client_order_id) "
      "VALUES (?1, 3, '[]', 0, 0, '2025-01-01T00:00:00+00:00', 'new', ?2)";
  const std::optional<std::string> none;
  // Two rows without a client order id are both accepted, so uniqueness only applies among rows
  // that have one.
  EXPECT_TRUE(execute(db(), insert, "po1", none).ok());
  EXPECT_TRUE(execute(db(), insert, "po2", none).ok());
  EXPECT_TRUE(execute(db(), insert, "po3", "c-1").ok());
  auto duplicate = execute(db(), insert, "po4", "c-1");
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error().message, "UNIQUE constraint failed: pending_orders.client_order_id");
  // `source` was left out of the insert, so its default of 'table' is what is read back.
  EXPECT_EQ(query_value(db(), "SELECT source FROM pending_orders WHERE id = 'po1'"), "table");
}

TEST_F(OpenFreshTest, SecondOpeningChangesNothing) {
  const auto before = dump_database(db());
  // The first handle is released before reopening, so the second opening works on the file as
  // written and closed.
  conn_ = Connection();
  conn_ = open_ok(path_);
  EXPECT_EQ(dump_database(db()), before);
}

TEST_F(OpenFreshTest, LaterChangesSurviveTheNextOpening) {
  // Edits to every fixed or seeded table must outlive the next opening. This includes a
  // non-default revision and a deleted cashier while another user remains.
  run_sql(db(),
          "UPDATE merchant_payment_settings SET bank_name = 'Banque', updated_at = 'later';"
          "UPDATE users SET pin = '2468' WHERE id = 'u1';"
          "DELETE FROM users WHERE id = 'u2';"
          "UPDATE app_meta SET value = '9' WHERE key = 'revision';"
          "UPDATE settings SET value = '{\"language\":\"English\"}';"
          "UPDATE telegram_connection SET chat_id = '42', update_offset = 7;");
  const auto before = dump_database(db());
  conn_ = Connection();
  conn_ = open_ok(path_);
  EXPECT_EQ(dump_database(db()), before);
  EXPECT_THAT(query_rows(db(), "SELECT id, pin FROM users"), ElementsAre(Row{"u1", "2468"}));
}

TEST_F(OpenFreshTest, EveryUserDeletedBringsTheSeededUsersBack) {
  // Seeded users return only when no user is left at all. Here both users and products are empty
  // when the database is reopened.
  run_sql(db(), "DELETE FROM users; DELETE FROM products;");
  conn_ = Connection();
  conn_ = open_ok(path_);
  EXPECT_THAT(query_rows(db(), "SELECT id, pin, role FROM users ORDER BY rowid"),
              ElementsAre(Row{"u1", "4321", "admin"}, Row{"u2", "8765", "cashier"}));
  EXPECT_THAT(query_column(db(), "SELECT id FROM products ORDER BY rowid"),
              ElementsAre("p1", "p2", "p3", "p4", "p5", "p6"));
}

TEST(OpenPosDatabase, BringsAnOlderDatabaseUpToDate) {
  TempDir dir;
  const auto path = dir / "old.db";
  {
    auto raw = open_raw(path);
    // This is an older schema without the later columns, with old status names, a bare picture
    // name, and a sale whose time is unreadable.
    run_sql(raw.get(),
            "CREATE TABLE pending_orders (id TEXT PRIMARY KEY, table_number INTEGER NOT NULL, items_json TEXT NOT "
            "NULL, subtotal REAL NOT NULL, tax REAL NOT NULL DEFAULT 0, total REAL NOT NULL, datetime TEXT NOT NULL, "
            "status TEXT NOT NULL DEFAULT 'pending');"
            "CREATE TABLE orders (id TEXT PRIMARY KEY, datetime TEXT NOT NULL, user_id TEXT, table_number INTEGER, "
            "items_json TEXT NOT NULL, subtotal REAL NOT NULL, tax REAL NOT NULL DEFAULT 0, total REAL NOT NULL, "
            "payment_method TEXT NOT NULL DEFAULT 'cash');"
            "CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, price REAL NOT NULL, category TEXT NOT "
            "NULL, image TEXT NOT NULL);"
            "CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT NOT NULL, pin TEXT NOT NULL, role TEXT NOT NULL "
            "DEFAULT 'cashier');"
            "CREATE TABLE app_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO app_meta VALUES ('revision', '17');"
            "INSERT INTO users VALUES ('u7', 'Owner', '2580', 'admin');"
            "INSERT INTO products VALUES ('p1', 'Tajine', 55.0, 'Snacks', 'wrap.webp');"
            "INSERT INTO products VALUES ('x1', 'Msemen', 4.0, 'Snacks', '');"
            "INSERT INTO orders (id, datetime, items_json, subtotal, total) "
            "  VALUES ('ord-1', '2024-05-01T10:00:00+00:00', '[]', 10, 10), ('ord-2', 'noon', '[]', 5, 5);"
            "INSERT INTO pending_orders (id, table_number, items_json, subtotal, total, datetime, status) VALUES "
            "  ('po1', 1, '[]', 0, 0, '2024-05-01T10:00:00+00:00', 'pending'),"
            "  ('po2', 2, '[]', 0, 0, '2024-05-01T10:01:00+00:00', 'accepted'),"
            "  ('po3', 3, '[]', 0, 0, '2024-05-01T10:02:00+00:00', 'ready');");
  }
  auto conn = open_ok(path);
  sqlite3* db = conn.get();
  EXPECT_EQ(table_columns(db, "pending_orders").size(), 16u);
  EXPECT_EQ(table_columns(db, "products").back(), "selection_count");
  EXPECT_EQ(table_columns(db, "orders").back(), "order_time_ms");
  // Old status names are mapped: 'pending' becomes 'new', 'accepted' becomes 'preparing', and
  // 'ready' stays. Each row gets the default source.
  EXPECT_THAT(query_rows(db, "SELECT id, status, source FROM pending_orders ORDER BY id"),
              ElementsAre(Row{"po1", "new", "table"}, Row{"po2", "preparing", "table"}, Row{"po3", "ready", "table"}));
  // Each sale's instants are filled in; a time that cannot be read has none.
  EXPECT_THAT(query_rows(db, "SELECT datetime, paid_at, created_ms, order_time_ms FROM orders ORDER BY id"),
              ElementsAre(Row{"2024-05-01T10:00:00+00:00", "2024-05-01T10:00:00+00:00", "1714557600000",
                              "1714557600000"},
                          Row{"noon", "noon", "NULL", "NULL"}));
  // `p1`'s bare file name becomes its sample path. `x1` is not a sample product, so its empty
  // picture is kept.
  EXPECT_THAT(query_rows(db, "SELECT id, image, stock_qty, selection_count FROM products ORDER BY rowid"),
              ElementsAre(Row{"p1", "/product-images/wrap.webp", "0", "0"}, Row{"x1", "", "0", "0"}));
  // Existing users and revision are left alone, and only the missing `settings` row and indexes
  // are added.
  EXPECT_THAT(query_column(db, "SELECT id FROM users"), ElementsAre("u7"));
  EXPECT_EQ(query_value(db, "SELECT value FROM app_meta WHERE key = 'revision'"), "17");
  EXPECT_EQ(query_value(db, "SELECT COUNT(*) FROM settings WHERE key = 'main'"), "1");
  EXPECT_EQ(query_value(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), "9");
}

TEST(OpenPosDatabase, ASaleWhoseTimesAnotherProgramChangesIsFilledAgain) {
  TempDir dir;
  const auto path = dir / "times.db";
  struct Case {
    const char* change;
    Row instants;  // created_ms, order_time_ms right after the change
    Row reopened;  // and after the next opening
  };
  // `created_ms` follows `datetime` and `order_time_ms` follows `paid_at`. Moving one of them from
  // 05-01 to 05-11 adds ten days, which is 864000000 ms, to that instant alone.
  const std::vector<Case> cases = {
      {"UPDATE orders SET datetime = '2024-05-11T10:00:00+00:00'", {"NULL", "NULL"}, {"1715421600000", "1714557600000"}},
      {"UPDATE orders SET paid_at = '2024-05-11T10:00:00+00:00'", {"NULL", "NULL"}, {"1714557600000", "1715421600000"}},
      // Changed with its instants: they are kept as given.
      {"UPDATE orders SET datetime = '2024-05-11T10:00:00+00:00', created_ms = 1, order_time_ms = 2",
       {"1", "2"},
       {"1", "2"}},
      // Another column: the instants stay.
      {"UPDATE orders SET total = 11", {"1714557600000", "1714557600000"}, {"1714557600000", "1714557600000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Each case starts from a new file, so one case's sale never affects the next.
    std::filesystem::remove(path);
    {
      auto conn = open_ok(path);
      run_sql(conn.get(),
              "INSERT INTO orders (id, datetime, items_json, subtotal, total, paid_at, created_ms, order_time_ms) "
              "VALUES ('s1', '2024-05-01T10:00:00+00:00', '[]', 10, 10, '2024-05-01T10:00:00+00:00', "
              "1714557600000, 1714557600000)");
      run_sql(conn.get(), c.change);
      EXPECT_EQ(query_rows(conn.get(), "SELECT created_ms, order_time_ms FROM orders"), std::vector<Row>{c.instants});
    }
    // The next opening reads the stored texts again for a sale left without.
    auto conn = open_ok(path);
    EXPECT_EQ(query_rows(conn.get(), "SELECT created_ms, order_time_ms FROM orders"), std::vector<Row>{c.reopened});
  }
}

TEST(OpenPosDatabase, DuplicateClientOrderIdsSkipOnlyTheUniqueIndex) {
  TempDir dir;
  const auto path = dir / "dup.db";
  {
    auto conn = open_ok(path);
    // Two pending orders share 'c-1', so the unique client-order index cannot be rebuilt. Other
    // dropped objects must still come back.
    run_sql(conn.get(),
            "DROP INDEX idx_ao_status; DROP INDEX idx_ao_client_order; DROP TABLE stock_movements;"
            "INSERT INTO pending_orders (id, table_number, items_json, subtotal, total, datetime, status, "
            "client_order_id) VALUES ('po1', 1, '[]', 0, 0, 'x', 'new', 'c-1'), ('po2', 2, '[]', 0, 0, 'y', 'new', "
            "'c-1');");
  }
  auto conn = open_ok(path);
  ASSERT_TRUE(conn);
  // Every named index except `idx_ao_client_order` is rebuilt, including the one on the recreated
  // `stock_movements`. The opening still succeeds, and both duplicate rows are kept.
  EXPECT_THAT(query_column(conn.get(), "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' "
                                       "ORDER BY name"),
              ElementsAre("idx_ao_status", "idx_floor_images_area", "idx_floor_pins_area", "idx_orders_created",
                          "idx_orders_datetime", "idx_orders_order_time", "idx_orders_store_order", "idx_sm_product"));
  EXPECT_EQ(query_value(conn.get(), "SELECT COUNT(*) FROM pending_orders"), "2");
}

TEST(OpenPosDatabase, RestoresSamplePicturesOnly) {
  struct Case {
    const char* id;
    const char* stored;
    const char* after;
  };
  // For sample ids `p1` to `p5`, an empty picture, a bare name or an outside URL is replaced by
  // that product's own sample path. A data URI or an existing /product-images/ path is kept, and
  // non-sample ids are never touched.
  const Case cases[] = {
      {"p1", "", "/product-images/wrap.webp"},
      {"p2", "wrap.webp", "/product-images/coke.webp"},
      {"p3", "data:image/png;base64,AAAA", "data:image/png;base64,AAAA"},
      {"p4", "/product-images/latte.webp", "/product-images/latte.webp"},
      {"p5", "https://example.com/sfenj.png", "/product-images/sfenj.webp"},
      {"x1", "", ""},
      {"x2", "wrap.webp", "wrap.webp"},
  };
  TempDir dir;
  const auto path = dir / "pictures.db";
  {
    auto conn = open_ok(path);
    // `p6` is deleted and must stay deleted, because sample products are not written back while
    // other products exist.
    run_sql(conn.get(), "DELETE FROM products WHERE id = 'p6'");
    for (const auto& c : cases) {
      ASSERT_TRUE(execute(conn.get(),
                          "INSERT OR REPLACE INTO products (id, name, price, category, image) "
                          "VALUES (?1, 'n', 1.0, 'c', ?2)",
                          c.id, c.stored)
                      .ok());
    }
  }
  auto conn = open_ok(path);
  for (const auto& c : cases) {
    EXPECT_EQ(query_value(conn.get(), std::string("SELECT image FROM products WHERE id = '") + c.id + "'"), c.after)
        << c.id << " stored as '" << c.stored << "'";
  }
  EXPECT_EQ(query_value(conn.get(), "SELECT COUNT(*) FROM products WHERE id = 'p6'"), "0");
}

TEST(OpenPosDatabase, ClearsOnlyExpiredLinkCodes) {
  using std::chrono::minutes;
  const SysTime now = now_utc();
  struct Case {
    std::string label;
    std::string expires;
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"one minute ago", format_rfc3339_utc(now - minutes(1)), true},
      {"in ten minutes", format_rfc3339_utc(now + minutes(10)), false},
      // Local times whose text sorts the other way round than their instants.
      {"one minute ago at +05:00", with_offset(now - minutes(1), minutes(300)), true},
      {"in ten minutes at -05:00", with_offset(now + minutes(10), minutes(-300)), false},
      {"one minute ago with Z", format_rfc3339_utc(now - minutes(1)).substr(0, 19) + "Z", true},
      {"not a time", "soon", false},
      {"without offset", "2000-01-01 00:00:00", false},
  };
  TempDir dir;
  const auto path = dir / "link.db";
  { auto conn = open_ok(path); }
  for (const auto& c : cases) {
    {
      // The raw connection writes the expiry without running the opening's clearing step, so only
      // the later opening can clear it.
      auto raw = open_raw(path);
      ASSERT_TRUE(execute(raw.get(), "UPDATE telegram_connection SET link_code = 'K7Q2', link_expires = ?1",
                          c.expires)
                      .ok());
    }
    auto conn = open_ok(path);
    const auto row = query_rows(conn.get(), "SELECT link_code, link_expires FROM telegram_connection");
    ASSERT_EQ(row.size(), 1u);
    if (c.cleared) {
      EXPECT_EQ(row[0], (Row{"NULL", "NULL"})) << c.label << ": " << c.expires;
    } else {
      EXPECT_EQ(row[0], (Row{"K7Q2", c.expires})) << c.label;
    }
  }
}

TEST(OpenPosDatabase, PathUnderAFileCannotBeOpened) {
  TempDir dir;
  // Writes 4 bytes, so the size check below shows the blocking file was neither replaced nor
  // truncated.
  std::ofstream(dir / "blocker") << "keep";
  const auto path = pos_database_path(dir / "blocker" / "sub");
  auto opened = open_pos_database(path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, "unable to open database file");
  EXPECT_TRUE(fs::is_regular_file(dir / "blocker"));
  EXPECT_EQ(fs::file_size(dir / "blocker"), 4u);
}

TEST(OpenPosDatabase, FileThatIsNotADatabaseIsRefused) {
  TempDir dir;
  const auto path = dir / "brasvel.db";
  {
    std::ofstream out(path);
    // A text file of 64 lines. Its unchanged size after the refused opening shows nothing was
    // written to it.
    for (int i = 0; i < 64; ++i) out << "This is a plain text file, not a database.\n";
  }
  const auto size = fs::file_size(path);
  auto opened = open_pos_database(path);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message, "file is not a database");
  EXPECT_EQ(fs::file_size(path), size);
}

}  // namespace
}  // namespace brasvel::store
