// Backup export and import, and the factory reset.
#include "backoffice/backup_routes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "backoffice/backoffice_host.h"
#include "store/sale_instants.h"
#include "store/seed.h"
#include "support/gzip_decompress.h"

namespace brasvel::backoffice {
namespace {

using testing::Row;

// Helpers that export, import, upload floor photos and build a shop covering every table a backup
// carries.
class BackupTest : public BackofficeTest {
 protected:
  // Parses the export reply even when the status check fails, so a failed export surfaces as a
  // parse error or a mismatch later.
  Json export_document() {
    const auto reply = get("/api/backup/export", admin);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("content-type"), "application/json");
    return Json::parse(reply.body);
  }
  testing::HttpReply import(const std::string& body, const std::string& token) {
    return post("/api/backup/import", body, token);
  }
  // Uploads raw bytes as a PNG for the area named in the x-area-id header and returns the
  // "imageId" from the reply.
  std::string upload_photo(const std::string& area, const std::string& bytes) {
    const auto reply = host.request(testing::HttpCall{
        "POST", "/api/floor/images", {testing::bearer(admin), {"x-area-id", area}, {"content-type", "image/png"}},
        bytes});
    EXPECT_EQ(reply.status, 200) << reply.body;
    return Json::parse(reply.body)["imageId"];
  }

  int put_payment_enabled() {
    return send("PUT", "/api/payment-settings",
                R"({"payment_enabled":true,"bank_name":"CIH","account_holder":"Ali","rib":"1234",)"
                R"("show_on_receipt":true,"show_qr":true})",
                admin)
        .status;
  }

  // A shop with something in every table that a backup carries.
  void fill_shop() {
    ASSERT_EQ(post("/api/products/full",
                   R"({"product":{"id":"tea","name":"Tea","price":9.5,"category":"Drinks","image":"",)"
                   R"("trackStock":true,"stockQty":3},"modifier_groups":[{"id":"g1","name":"Sugar","type":"multi",)"
                   R"("required":false,"options":[{"id":"o1","name":"Extra","price_delta":0.5}]}]})",
                   admin)
                  .status,
              200);
    // A 6-byte std::string; the explicit length keeps the embedded zero byte.
    const std::string photo = upload_photo("hall", std::string("\x89PNG\0\xff", 6));
    ASSERT_EQ(send("PUT", "/api/floor/areas/hall",
                   R"({"id":"hall","name":"Hall","imageId":")" + photo +
                       R"(","pins":[{"id":"t1","areaId":"hall","tableNumber":1,"x":0.1,"y":0.2,"seatCapacity":6,)"
                       R"("zone":"in","notes":"round","smoking":false,"vip":true,"wheelchair":true,"reserved":false}]})",
                   admin)
                  .status,
              200);
    ASSERT_EQ(send("PATCH", "/api/settings", R"({"telegram":{"botToken":"bot","chatId":"1"},"taxRate":10})", admin)
                  .status,
              200);
    ASSERT_EQ(post("/api/stock/adjust", R"({"product_id":"tea","delta":2,"reason":"delivery"})", admin).status, 200);
    sql("UPDATE products SET selection_count = 4 WHERE id = 'p3'");
    sql("INSERT INTO users (id, name, pin, role) VALUES ('u3', 'Nora', '246810', 'cashier')");
    // po2 is inserted before po1, yet the export lists po1 first, so the exported open orders do
    // not follow insertion order.
    sql("INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, source) "
        "VALUES ('po2', 4, '[]', 1, 0, 1, '2026-01-02T00:00:00+00:00', 'paid', 'staff'), "
        "('po1', 3, '[{\"name\":\"Tea\",\"qty\":1,\"price\":9.5}]', 9.5, 0.5, 10, '2026-01-01T00:00:00+00:00', "
        "'new', 'table')");
    // More sales than any screen shows: a backup must hold every one.
    sql("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 520) "
        "INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, "
        "paid_at) SELECT 'ord-' || x, printf('2025-01-01T00:00:%02d+00:00', x % 60), 'u1', NULL, '[]', x, 0, x, "
        "'cash', CASE WHEN x % 2 = 0 THEN NULL ELSE printf('2025-02-01T00:%02d:00+00:00', x % 60) END FROM n");
  }
};

// Exports a filled shop, changes it, then imports the export. The second export must equal the
// first except for the fields the import does not carry.
TEST_F(BackupTest, AnExportedShopImportsBack) {
  fill_shop();
  const Json first = export_document();
  std::vector<std::string> keys;
  // The iteration order of the parsed document is compared as-is; the expected keys are in
  // alphabetical order.
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"active_orders", "floor_areas", "floor_images", "modifier_groups", "orders",
                                            "products", "revision", "settings", "users", "version"}));
  EXPECT_EQ(first["version"], 2);
  EXPECT_EQ(first["revision"], revision());
  EXPECT_EQ(first["orders"].size(), 520u);
  // Floor photo data is exported as a JSON array of byte numbers, one per byte.
  EXPECT_EQ(write_json(first["floor_images"][0]["data"]), "[137,80,78,71,0,255]");
  EXPECT_EQ(first["settings"]["telegram"]["botToken"], "bot");
  EXPECT_EQ(first["active_orders"].size(), 2u);
  EXPECT_EQ(first["active_orders"][0]["id"], "po1");
  EXPECT_EQ(first["users"][2], (Json{{"id", "u3"}, {"name", "Nora"}, {"pin", "246810"}, {"role", "cashier"}}));

  // Change things, then restore.
  ASSERT_EQ(remove("/api/products/tea", admin).status, 200);
  ASSERT_EQ(remove("/api/floor/areas/hall", admin).status, 200);
  ASSERT_EQ(send("PATCH", "/api/settings", R"({"taxRate":0})", admin).status, 200);
  const std::int64_t before = revision();
  const auto reply = import(write_json(first), admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  // An import adds exactly one to the revision.
  EXPECT_EQ(reply.body, success(before + 1));
  // Stock movements are not part of a backup, so the import leaves that table empty.
  EXPECT_TRUE(rows("SELECT id FROM stock_movements").empty());

  // Equal but for the revision, the selection counts, and the payment time of
  // sales stored without one, which is read back as their sale time.
  Json expected = first;
  expected["revision"] = before + 1;
  // The import starts every selection count at 0.
  for (auto& product : expected["products"]) product["selectionCount"] = 0;
  for (auto& order : expected["orders"]) {
    if (order["paid_at"].is_null()) order["paid_at"] = order["datetime"];
  }
  const Json second = export_document();
  // Each section is compared as serialized text, and then the section counts are compared, so an
  // extra section in the second export also fails.
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(write_json(second[it.key()]), write_json(it.value())) << it.key();
  }
  EXPECT_EQ(second.size(), expected.size());
}

// Two years of a café: 306 products (100 with pictures of about 45 KB as
// data URLs), modifier groups, 8 staff, 30 tables on 3 areas with their
// photos, open orders and 80,000 paid sales.
void fill_two_year_shop(testing::TestHost& host) {
  // Replaces the seeded products and users. It adds 306 products, the first 100 with a data URL of
  // 22500 random bytes in hex, which is 45000 characters. It adds 8 users with u1 as
  // administrator, 40 modifier groups with 3 options each, 3 areas with one photo each, and 30
  // pins. It also adds two open orders, one stock movement, and 80000 sales spaced 788 seconds
  // apart, each paid 600 seconds after its sale time.
  testing::run_sql(host, R"sql(
    DELETE FROM products; DELETE FROM users;
    WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 306)
    INSERT INTO products (id, name, price, category, image, track_stock, stock_qty, low_stock_at, selection_count)
    SELECT 'p' || x, 'Café crème ' || x, 5 + x % 40 + 0.5 * (x % 2), 'Cat' || (x % 12),
           CASE WHEN x <= 100 THEN 'data:image/jpeg;base64,' || hex(randomblob(22500)) ELSE '' END,
           x % 3 = 0, 50 + x % 20, 5, x * 7 % 900 FROM n;
    WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 8)
    INSERT INTO users (id, name, pin, role)
    SELECT 'u' || x, 'Staff ' || x, printf('%04d', 1233 + x), CASE x WHEN 1 THEN 'admin' ELSE 'cashier' END FROM n;
    WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 40)
    INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order)
    SELECT 'g' || x, 'p' || (x % 20 + 1), 'Choix ' || x, CASE x % 2 WHEN 0 THEN 'single' ELSE 'multi' END, x % 2,
           x / 20 FROM n;
    WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 119)
    INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order)
    SELECT 'o' || x, 'g' || (x / 3 + 1), 'Option ' || x, (x % 4) * 0.5, x % 3 FROM n;
    WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 2)
    INSERT INTO floor_areas (id, name, image_id) SELECT 'area' || x, 'Salle ' || x, 'img' || x FROM n;
    WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 2)
    INSERT INTO floor_images (id, area_id, content_type, data, created_at)
    SELECT 'img' || x, 'area' || x, 'image/jpeg', randomblob(200000), '2025-01-01T00:00:00+00:00' FROM n;
    WITH RECURSIVE n(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM n WHERE x < 29)
    INSERT INTO floor_pins (id, area_id, table_number, x, y, seat_capacity, zone, notes, smoking, vip, wheelchair,
                            reserved)
    SELECT 'pin' || x, 'area' || (x % 3), x + 1, (x % 6) / 6.0 + 0.05, (x / 6) / 5.0 + 0.1, 2 + x % 5, 'in', '',
           x % 7 = 0, x % 5 = 0, x % 4 = 0, 0 FROM n;
    INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, source,
                                created_by, client_order_id)
    VALUES ('po1', 3, '[{"name":"Atay","qty":2,"price":8.0}]', 16.0, 1.6, 17.6, '2026-12-30T10:00:00+00:00', 'new',
            'table', NULL, 'c-1'),
           ('po2', 5, '[]', 0, 0, 0, '2026-12-30T10:05:00+00:00', 'preparing', 'staff', 'u2', NULL);
    INSERT INTO stock_movements (id, product_id, delta, reason, created_at)
    VALUES ('sm1', 'p3', 5, 'delivery', '2026-01-01 00:00:00');
    WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 80000)
    INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method,
                        paid_at)
    SELECT 'ord-' || x, strftime('%Y-%m-%dT%H:%M:%S+00:00', 1704067200 + x * 788, 'unixepoch'), 'u' || (1 + x % 8),
           CASE WHEN x % 3 = 0 THEN NULL ELSE 1 + x % 30 END,
           '[' || json_object('name', 'Café crème ' || (x % 306), 'qty', 1 + x % 3, 'price', 12.5 + x % 9,
                              'modifiers', json_array(json_object('choice', 'Sucre', 'price', 0.0),
                                                      json_object('choice', 'Lait d''avoine', 'price', 2.0)),
                              'product_id', 'p' || (x % 306 + 1)) ||
           ',' || json_object('name', 'Msemen ' || (x % 17), 'qty', 1, 'price', 6.0 + x % 4,
                              'modifiers', json_array(json_object('choice', 'Miel', 'price', 1.5)),
                              'product_id', 'p' || (x % 17 + 1)) ||
           ',' || json_object('name', 'Thé à la menthe ' || (x % 11), 'qty', 1 + x % 4, 'price', 9.0,
                              'modifiers', json_array(json_object('choice', 'Sans sucre', 'price', 0.0),
                                                      json_object('choice', 'Grand verre', 'price', 3.0)),
                              'product_id', 'p' || (x % 11 + 60)) ||
           ',' || json_object('name', 'Jus d''orange', 'qty', 1 + x % 2, 'price', 15.0, 'product_id', 'p42') || ']',
           x % 200 + 0.5, (x % 200 + 0.5) * 0.1, (x % 200 + 0.5) * 1.1, CASE WHEN x % 4 = 0 THEN 'card' ELSE 'cash' END,
           strftime('%Y-%m-%dT%H:%M:%S+00:00', 1704067200 + x * 788 + 600, 'unixepoch')
    FROM n;
  )sql");
}

// The path of the database file a host opens.
testing::TestHostOptions recording_database_path(std::filesystem::path& path) {
  // Opens the test database as usual but records the file path in the caller's variable. That
  // variable is captured by reference, so it must outlive the host that uses these options.
  auto options = testing::pos_database_options();
  options.open_database = [&path](const std::filesystem::path& file) {
    path = file;
    return testing::open_pos_test_database(file);
  };
  return options;
}

// Minutes under the sanitizers: a suite of its own, with a longer time limit.
using LongBackupTest = BackupTest;

// Exports a large shop compressed, imports it into a second host, then compares the two databases
// table by table by attaching the second file to the first host's connection.
TEST_F(LongBackupTest, ATwoYearShopMovesToASecondHost) {
  fill_two_year_shop(host);
  {
    // Each sale's instants, as the host stores them: the import stores the same.
    auto lock = host.state().db.lock();
    // Fills each sale's stored instants on the first host so that its rows match what the import
    // writes on the second.
    ASSERT_TRUE(store::fill_sale_instants(lock.db()).ok());
  }
  // Moving this much through the sanitizers takes longer than a common call.
  const std::chrono::seconds patience{600};
  // Both the export and the import get a 600-second timeout instead of the default.
  const auto exported = host.request(testing::HttpCall{
      "GET", "/api/backup/export", {testing::bearer(admin), {"accept-encoding", "gzip"}}, {}, patience});
  ASSERT_EQ(exported.status, 200) << exported.body;
  ASSERT_EQ(exported.header("content-encoding"), "gzip");
  const auto document = gzip_decompress(exported.body);
  ASSERT_TRUE(document);
  // 64 << 20 is 64 MiB.
  EXPECT_GT(document->size(), std::size_t{64} << 20);  // beyond what the import used to take

  std::filesystem::path second_file;
  // second_file is declared before the host so that the captured reference stays valid while the
  // host opens its file.
  testing::TestHost second(recording_database_path(second_file));
  const std::string second_admin = second.add_session("u1", "admin");
  const auto imported = second.request(testing::HttpCall{
      "POST", "/api/backup/import", {testing::bearer(second_admin), {"content-type", "application/json"}}, *document,
      patience});
  ASSERT_EQ(imported.status, 200) << imported.body;

  // Table by table: as many rows, and none of the first host's missing from
  // the second (rows are told apart by their key, so the tables are equal).
  // Not carried: selection counts (the import starts them at 0), stock
  // movements, the revision (the import bumps its own), and a modifier
  // group's sort order, which becomes its position in the document: the
  // order of each product's groups is compared instead.
  const std::pair<std::string, std::string> tables[] = {
      {"settings", "*"},
      {"users", "*"},
      {"products", "id, name, price, category, image, track_stock, stock_qty, low_stock_at"},
      {"modifier_groups",
       "id, product_id, name, type, required, row_number() OVER (PARTITION BY product_id ORDER BY sort_order)"},
      {"modifier_options", "*"},
      {"orders", "*"},
      {"pending_orders", "*"},
      {"floor_areas", "*"},
      {"floor_pins", "*"},
      {"floor_images", "*"},
  };
  sql("ATTACH DATABASE '" + second_file.string() + "' AS second");
  for (const auto& [table, columns] : tables) {
    // Each query gives one row: the row count in the first host, the row count in the second, and
    // the number of first-host rows absent from the second under the chosen columns.
    const auto compared = rows("SELECT (SELECT COUNT(*) FROM main." + table + "), (SELECT COUNT(*) FROM second." +
                               table + "), (SELECT COUNT(*) FROM (SELECT " + columns + " FROM main." + table +
                               " EXCEPT SELECT " + columns + " FROM second." + table + "))");
    // The expected row repeats the first count, so the two counts must match and the difference
    // must be 0.
    EXPECT_EQ(compared, (std::vector<Row>{{compared[0][0], compared[0][0], "0"}})) << table;
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM second.orders"), (std::vector<Row>{{"80000"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM second.products WHERE image LIKE 'data:%'"), (std::vector<Row>{{"100"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM second.stock_movements"), (std::vector<Row>{{"0"}}));
  sql("DETACH DATABASE second");
}

// With the sales table renamed away, the export answers 500 with the database's own message
// instead of a partial document.
TEST_F(BackupTest, AnExportThatCannotReadTheSalesFails) {
  sql("ALTER TABLE orders RENAME TO orders_gone");
  const auto reply = get("/api/backup/export", admin);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"no such table: orders"})");
}

TEST_F(BackupTest, ALargeShopWithPhotosImportsBack) {
  // The fixed seed makes the 900 KiB of photo bytes the same on every run.
  std::mt19937 random(7);
  std::string photo(900 * 1024, '\0');
  for (auto& byte : photo) byte = static_cast<char>(random() & 0xFF);
  upload_photo("hall", photo);
  const std::string document = get("/api/backup/export", admin).body;
  // Each byte becomes a decimal number and a comma in the exported array, so 900 KiB of bytes
  // exceeds 2 MiB of JSON.
  ASSERT_GT(document.size(), 2u * 1024 * 1024);
  sql("DELETE FROM floor_images");

  const auto reply = import(document, admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The photo is rebuilt byte for byte, so its stored length equals the original size.
  const auto stored = rows("SELECT length(data) FROM floor_images");
  EXPECT_EQ(stored, (std::vector<Row>{{std::to_string(photo.size())}}));
}

// A request to import without an administrator session is refused from its headers alone. The
// connection is then closed, whether the declared length is 50,000,000 bytes or one past the
// import limit. The users and the revision must be unchanged afterwards.
TEST_F(BackupTest, OnlyAnAdministratorMayMakeTheHostBufferAnImport) {
  const auto users = rows("SELECT * FROM users");
  const std::int64_t revision_before = revision();
  // The header alone is answered, whatever the size: the announced body is
  // never sent.
  for (const std::string& token : {std::string(), cashier}) {
    for (const std::uint64_t length : {std::uint64_t{50'000'000}, std::uint64_t{kBackupImportLimit} + 1}) {
      testing::HttpConnection connection(host.port());
      std::string head = "POST /api/backup/import HTTP/1.1\r\nHost: x\r\ncontent-type: application/json\r\n"
                         "content-length: " + std::to_string(length) + "\r\n";
      if (!token.empty()) head += "authorization: Bearer " + token + "\r\n";
      // Only the header block is sent; the body it announces never follows.
      connection.send_raw(head + "\r\n");
      const auto reply = connection.read_reply();
      EXPECT_EQ(reply.status, 403) << length;
      EXPECT_EQ(reply.body, R"({"error":"Admin required"})");
      EXPECT_TRUE(connection.server_closed());
    }
  }
  // An administrator's body over the limit is refused from its declared
  // length, naming both.
  testing::HttpConnection connection(host.port());
  // 536870913 is one byte over the limit. Only a few body bytes follow the headers, yet the reply
  // comes at once from the declared length.
  connection.send_raw("POST /api/backup/import HTTP/1.1\r\nHost: x\r\ncontent-type: application/json\r\n"
                      "authorization: Bearer " + admin + "\r\ncontent-length: 536870913\r\n\r\n{\"version\":2");
  const auto reply = connection.read_reply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.body,
            R"json({"error":"Backup too large: 536870913 bytes; the limit is 536870912 bytes (512 MiB)"})json");
  EXPECT_EQ(rows("SELECT * FROM users"), users);
  EXPECT_EQ(revision(), revision_before);
}

// A page's upload may send its whole body before it reads the answer (the
// window's engine does): past its 413 the host still takes tens of MiB, so
// the answer is read rather than lost to a reset connection.
TEST_F(BackupTest, ABodyOverTheLimitSentAtFullSpeedStillGetsItsAnswerRead) {
  testing::HttpConnection connection(host.port());
  ASSERT_TRUE(connection.send_raw("POST /api/backup/import HTTP/1.1\r\nHost: x\r\ncontent-type: application/json\r\n"
                                  "authorization: Bearer " + admin + "\r\ncontent-length: 536870913\r\n\r\n"));
  // Far more than the sockets' buffers hold, sent as fast as they take it.
  const std::string piece(1 << 20, ' ');
  for (int mib = 0; mib < 24; ++mib) ASSERT_TRUE(connection.send_raw(piece)) << "reset after " << mib << " MiB";
  const auto reply = connection.read_reply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body,
            R"json({"error":"Backup too large: 536870913 bytes; the limit is 536870912 bytes (512 MiB)"})json");
}

// Without a declared length, as for a chunked body, the message says "more than" the limit. With a
// length, it names that length; for example, 1 << 40 is 1099511627776.
TEST(BackupTooLarge, NamesTheSizeOrThatItWasMoreForAChunkedBody) {
  EXPECT_EQ(kBackupImportLimit, 512u * 1024 * 1024);
  const auto chunked = backup_too_large(std::nullopt);
  EXPECT_EQ(chunked.status, 413);
  EXPECT_EQ(chunked.body, R"json({"error":"Backup too large: more than 536870912 bytes; the limit is )json"
                          R"json(536870912 bytes (512 MiB)"})json");
  EXPECT_EQ(backup_too_large(std::uint64_t{1} << 40).body,
            R"json({"error":"Backup too large: 1099511627776 bytes; the limit is 536870912 bytes (512 MiB)"})json");
}

TEST_F(BackupTest, ImportRefusals) {
  const auto before = rows("SELECT * FROM users");
  const std::int64_t revision_before = revision();
  const std::string version_text = "Unrecognized backup version. Please use a backup created by this application.";
  // The version must be one the reader knows, given as a whole JSON number. The string "2", 2.0,
  // -1, 4 and a non-object are all refused as unrecognized. Version 3 passes that check and fails
  // only because settings is missing. An administrator whose PIN is two digits long does not
  // count. A cashier entry reusing the administrator's id also leaves the backup with no
  // administrator.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"version":4,"settings":{}})", version_text},
      {R"({"version":"2","settings":{}})", version_text},
      {R"({"version":2.0,"settings":{}})", version_text},
      {R"({"version":-1,"settings":{}})", version_text},
      {R"([1,2])", version_text},
      {R"({"version":3})", "Invalid backup file: missing required fields."},
      {R"({"version":2,"settings":{},"users":[{"id":"c1","name":"C","pin":"1234","role":"cashier"},)"
       R"({"id":"a1","name":"A","pin":"12","role":"admin"}]})",
       "Backup has no admin user"},
      {R"({"version":2,"settings":{},"users":[{"id":"a1","name":"A","pin":"1234","role":"admin"},)"
       R"({"id":"a1","name":"A","pin":"1234","role":"cashier"}]})",
       "Backup has no admin user"},
  };
  for (const auto& [body, message] : cases) {
    const auto reply = import(body, admin);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.body, write_json(Json{{"error", message}})) << body;
  }
  // Every refusal leaves the users and the revision as they were.
  EXPECT_EQ(rows("SELECT * FROM users"), before);
  EXPECT_EQ(revision(), revision_before);
}

// The body is read through without being built: its failures, what follows
// the value and repeated keys are answered as the whole reading answers them.
TEST_F(BackupTest, BodiesAreReadAsAWholeValueIsRead) {
  const std::string parse = "Failed to parse the request body as JSON: ";
  const std::string version =
      R"({"error":"Unrecognized backup version. Please use a backup created by this application."})";
  const struct {
    std::string body;
    int status;
    std::string reply;
  } cases[] = {
      {R"({"version":2,"settings":{},"orders":[{"id":"a"},{"id":}]})", 400,
       parse + "orders[1].id: expected value at line 1 column 55"},
      {R"({"version":2,"settings":{},"users":[{"id":"u","name":"N","pin":"1234","role":"admin"}],)"
       R"("floor_images":[{"data":[1,2,-]}]})",
       400, parse + "floor_images[0].data[2]: invalid number at line 1 column 118"},
      {R"({"version":2,"settings":{"a":"\ud800"}})", 400,
       parse + "settings.a: unexpected end of hex escape at line 1 column 37"},
      {R"({"version":2,"settings":{},"version":"2"})", 400, version},
      {R"({"version":2,"settings":{}} and then anything)", 200, success(revision() + 1)},
      {R"({"version":2,"products":[{"id":"k","name":"K","category":"C"}],"products":7})", 200,
       success(revision() + 2)},
  };
  for (const auto& c : cases) {
    const auto reply = import(c.body, admin);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.body;
  }
  // The last "products" stands: not an array, so the samples are seeded.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products WHERE id = 'k'"), (std::vector<Row>{{"0"}}));
  // Six products are the seeded samples, since the replaced "products" is not an array.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products"), (std::vector<Row>{{"6"}}));
}

// A trigger makes the floor image section fail. Every table, listed from sqlite_master, must then
// equal its prior rows in rowid order, so the earlier sections' writes were rolled back with it.
TEST_F(BackupTest, AnImportThatFailsInItsLastSectionChangesNothing) {
  fill_shop();
  sql("CREATE TRIGGER no_photos BEFORE INSERT ON floor_images BEGIN SELECT RAISE(ABORT, 'no photos'); END");
  const auto before = rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  std::vector<std::vector<Row>> tables;
  for (const auto& table : before) tables.push_back(rows("SELECT * FROM " + table[0] + " ORDER BY rowid"));

  const auto reply = import(
      R"({"version":2,"settings":{},"users":[{"id":"a","name":"A","pin":"1111","role":"admin"}],)"
      R"("orders":[{"id":"s9","datetime":"2025-01-01T00:00:00+00:00"}],)"
      R"("floor_images":[{"id":"i","area_id":"a","data":[1]}]})",
      admin);
  EXPECT_EQ(reply.status, 500);
  // The trigger's own message is the error text, with status 500.
  EXPECT_EQ(reply.body, R"({"error":"no photos"})");
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(rows("SELECT * FROM " + before[i][0] + " ORDER BY rowid"), tables[i]) << before[i][0];
  }
}

// An export that may be compressed is sent gzipped with the same content type and a Vary header
// naming accept-encoding, and it decompresses to the plain export. A client giving gzip "q=0" gets
// the plain body without a content-encoding header.
TEST_F(BackupTest, AnExportGoesCompressedToAClientThatTakesGzip) {
  fill_shop();
  const std::string plain = get("/api/backup/export", admin).body;
  const auto reply = host.get("/api/backup/export", {testing::bearer(admin), {"accept-encoding", "gzip, br"}});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  EXPECT_EQ(reply.header("content-encoding"), "gzip");
  EXPECT_THAT(reply.header("vary").value_or(""), ::testing::HasSubstr("accept-encoding"));
  EXPECT_LT(reply.body.size(), plain.size());
  EXPECT_EQ(gzip_decompress(reply.body), plain);

  const auto refused = host.get("/api/backup/export", {testing::bearer(admin), {"accept-encoding", "gzip;q=0"}});
  EXPECT_EQ(refused.header("content-encoding"), std::nullopt);
  EXPECT_EQ(refused.body, plain);
}

// Only settings is given: it is stored as "{}". The missing users and products come back as the
// seeded u1, u2 and six samples, while sales and floor photos stay empty.
TEST_F(BackupTest, AMinimalDocumentEmptiesTheShop) {
  fill_shop();
  ASSERT_EQ(import(R"({"version":2,"settings":{}})", admin).status, 200);
  EXPECT_EQ(rows("SELECT value FROM settings"), (std::vector<Row>{{"{}"}}));
  EXPECT_EQ(rows("SELECT id FROM users ORDER BY rowid"), (std::vector<Row>{{"u1"}, {"u2"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products"), (std::vector<Row>{{"6"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM orders"), (std::vector<Row>{{"0"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM floor_images"), (std::vector<Row>{{"0"}}));
}

// Version 1 is accepted, and each entry is taken or defaulted field by field. The user with a
// seven-digit PIN is dropped, and one with no role becomes a cashier. The product without a
// category is dropped, and k keeps id, name and category while its stock fields come back as 0. A
// sale without paid_at takes its sale time. The pin's "other" area becomes its own area "a" with
// default place and seats. An image with empty data is dropped, and the other keeps only three
// bytes.
TEST_F(BackupTest, ImportReadsLenientlyAndSeedsWhatIsLeftEmpty) {
  const auto reply = import(
      R"({"version":1,"settings":"broken","users":[{"id":"x","name":"X","pin":"1234567"},{"id":"b","name":" ","pin":"4321"},)"
      R"({"id":"a","name":"A","pin":"1111","role":"admin"}],)"
      R"("products":[{"id":"k","name":"K","category":"C","stockQty":5.0,"trackStock":1},{"id":"n","name":"N"}],)"
      R"("orders":[{"id":"s1","datetime":"2025-01-01T00:00:00+00:00","table_number":2},)"
      R"({"id":"s2","datetime":"2025-01-01T00:00:00+00:00","paid_at":"2025-01-02T00:00:00Z"},{"id":"s3","paid_at":""}],)"
      R"("floor_areas":[{"id":"a","pins":[{"id":"p","areaId":"other"}]}],)"
      R"("floor_images":[{"id":"i","area_id":"a","data":[137,-1,80.5,"x",256,300]},{"id":"j","area_id":"a","data":[]}]})",
      admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(rows("SELECT id, name, pin, role FROM users ORDER BY rowid"),
            (std::vector<Row>{{"b", " ", "4321", "cashier"}, {"a", "A", "1111", "admin"}}));
  EXPECT_EQ(rows("SELECT id, track_stock, stock_qty FROM products"), (std::vector<Row>{{"k", "0", "0"}}));
  EXPECT_EQ(rows("SELECT paid_at, table_number, payment_method, items_json FROM orders WHERE id = 's1'"),
            (std::vector<Row>{{"2025-01-01T00:00:00+00:00", "2", "cash", "[]"}}));
  // Each sale is stored with its instants, for the period searches.
  EXPECT_EQ(rows("SELECT id, created_ms, order_time_ms FROM orders ORDER BY id"),
            (std::vector<Row>{{"s1", "1735689600000", "1735689600000"},
                              {"s2", "1735689600000", "1735776000000"},
                              {"s3", "NULL", "NULL"}}));
  EXPECT_EQ(rows("SELECT area_id, table_number, x, y, seat_capacity FROM floor_pins"),
            (std::vector<Row>{{"a", "1", "0.5", "0.5", "4"}}));
  EXPECT_EQ(rows("SELECT name FROM floor_areas"), (std::vector<Row>{{"Area"}}));
  EXPECT_EQ(rows("SELECT id, content_type, hex(data) FROM floor_images"), (std::vector<Row>{{"i", "image/jpeg", "89002C"}}));
  // A settings value that is not an object leaves the default document.
  EXPECT_EQ(rows("SELECT value FROM settings"), (std::vector<Row>{{write_json(store::default_settings_document())}}));
  // The imported users replace u1, so the administrator's session no longer authenticates.
  EXPECT_EQ(send("PATCH", "/api/settings", R"({"theme":"dark"})", admin).status, 401);  // u1 is gone
}

// A session's user and role are read from the restored users on each call. u3's session fails, u1
// now acts as a cashier and u2 as an administrator.
TEST_F(BackupTest, SessionsFollowTheRestoredUsers) {
  const std::string nora = host.add_session("u3", "cashier");
  const auto reply =
      import(R"({"version":2,"settings":{},"users":[{"id":"u2","name":"T","pin":"1234","role":"admin"},)"
             R"({"id":"u1","name":"A","pin":"1234","role":"cashier"}]})",
             admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(get("/api/state", nora).status, 401);               // no such user any more
  EXPECT_EQ(get("/api/backup/export", admin).status, 403);      // u1 is a cashier now
  EXPECT_EQ(get("/api/backup/export", cashier).status, 200);    // u2 is an administrator now
}

// A reset restores the seed users with their initial PINs, the six sample products and the default
// settings, and empties every table listed below. The merchant payment settings are left as they
// were, and each reset adds one to the revision.
TEST_F(BackupTest, ResetReturnsToTheSeedData) {
  fill_shop();
  ASSERT_EQ(put_payment_enabled(), 200);
  const auto payment = rows("SELECT * FROM merchant_payment_settings");
  const std::int64_t before = revision();
  const auto reply = post("/api/reset", "", admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, success(before + 1));

  const auto pins = store::initial_pins();
  EXPECT_EQ(rows("SELECT id, name, pin, role FROM users ORDER BY rowid"),
            (std::vector<Row>{{"u1", "Admin", pins.admin, "admin"}, {"u2", "Tamsel", pins.cashier, "cashier"}}));
  EXPECT_EQ(rows("SELECT id FROM products ORDER BY rowid"),
            (std::vector<Row>{{"p1"}, {"p2"}, {"p3"}, {"p4"}, {"p5"}, {"p6"}}));
  EXPECT_EQ(rows("SELECT value FROM settings"), (std::vector<Row>{{write_json(store::default_settings_document())}}));
  for (const std::string table : {"modifier_groups", "modifier_options", "orders", "pending_orders", "stock_movements",
                                  "floor_areas", "floor_pins", "floor_images"}) {
    EXPECT_EQ(rows("SELECT COUNT(*) FROM " + table), (std::vector<Row>{{"0"}})) << table;
  }
  EXPECT_EQ(rows("SELECT * FROM merchant_payment_settings"), payment);
  EXPECT_EQ(post("/api/reset", "", admin).body, success(before + 2));
  // After a reset, onboarding can be completed again without a session.
  EXPECT_EQ(post("/api/onboarding/complete", R"({"settings":{}})").status, 200);
}

}  // namespace
}  // namespace brasvel::backoffice
