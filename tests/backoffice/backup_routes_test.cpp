// Backup export and import, and the factory reset.
#include "backoffice/backup_routes.h"

#include <gtest/gtest.h>

#include <random>

#include "backoffice/backoffice_host.h"
#include "store/seed.h"

namespace brasvel::backoffice {
namespace {

using testing::Row;

class BackupTest : public BackofficeTest {
 protected:
  Json export_document() {
    const auto reply = get("/api/backup/export", admin);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("content-type"), "application/json");
    return Json::parse(reply.body);
  }
  testing::HttpReply import(const std::string& body, const std::string& token) {
    return post("/api/backup/import", body, token);
  }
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

TEST_F(BackupTest, AnExportedShopImportsBack) {
  fill_shop();
  const Json first = export_document();
  std::vector<std::string> keys;
  for (auto it = first.begin(); it != first.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"active_orders", "floor_areas", "floor_images", "modifier_groups", "orders",
                                            "products", "revision", "settings", "users", "version"}));
  EXPECT_EQ(first["version"], 2);
  EXPECT_EQ(first["revision"], revision());
  EXPECT_EQ(first["orders"].size(), 520u);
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
  EXPECT_EQ(reply.body, success(before + 1));
  EXPECT_TRUE(rows("SELECT id FROM stock_movements").empty());

  // Equal but for the revision, the selection counts, and the payment time of
  // sales stored without one, which is read back as their sale time.
  Json expected = first;
  expected["revision"] = before + 1;
  for (auto& product : expected["products"]) product["selectionCount"] = 0;
  for (auto& order : expected["orders"]) {
    if (order["paid_at"].is_null()) order["paid_at"] = order["datetime"];
  }
  const Json second = export_document();
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(write_json(second[it.key()]), write_json(it.value())) << it.key();
  }
  EXPECT_EQ(second.size(), expected.size());
}

TEST_F(BackupTest, AnExportThatCannotReadTheSalesFails) {
  sql("ALTER TABLE orders RENAME TO orders_gone");
  const auto reply = get("/api/backup/export", admin);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, R"({"error":"no such table: orders"})");
}

TEST_F(BackupTest, ALargeShopWithPhotosImportsBack) {
  std::mt19937 random(7);
  std::string photo(900 * 1024, '\0');
  for (auto& byte : photo) byte = static_cast<char>(random() & 0xFF);
  upload_photo("hall", photo);
  const std::string document = get("/api/backup/export", admin).body;
  ASSERT_GT(document.size(), 2u * 1024 * 1024);
  sql("DELETE FROM floor_images");

  const auto reply = import(document, admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const auto stored = rows("SELECT length(data) FROM floor_images");
  EXPECT_EQ(stored, (std::vector<Row>{{std::to_string(photo.size())}}));
}

TEST_F(BackupTest, OnlyAnAdministratorMayMakeTheHostBufferAnImport) {
  // The header alone is answered: the announced body is never sent.
  for (const std::string& token : {std::string(), cashier}) {
    testing::HttpConnection connection(host.port());
    std::string head = "POST /api/backup/import HTTP/1.1\r\nHost: x\r\ncontent-type: application/json\r\n"
                       "content-length: 50000000\r\n";
    if (!token.empty()) head += "authorization: Bearer " + token + "\r\n";
    connection.send_raw(head + "\r\n");
    const auto reply = connection.read_reply();
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body, R"({"error":"Admin required"})");
  }
  testing::HttpConnection connection(host.port());
  connection.send_raw("POST /api/backup/import HTTP/1.1\r\nHost: x\r\ncontent-type: application/json\r\n"
                      "authorization: Bearer " + admin + "\r\ncontent-length: " +
                      std::to_string(kBackupImportLimit + 1) + "\r\n\r\n");
  const auto reply = connection.read_reply();
  EXPECT_EQ(reply.status, 413);
  EXPECT_EQ(reply.body, "Failed to buffer the request body: length limit exceeded");
}

TEST_F(BackupTest, ImportRefusals) {
  const auto before = rows("SELECT * FROM users");
  const std::int64_t revision_before = revision();
  const std::string version_text = "Unrecognized backup version. Please use a backup created by this application.";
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
  EXPECT_EQ(rows("SELECT * FROM users"), before);
  EXPECT_EQ(revision(), revision_before);
}

TEST_F(BackupTest, AMinimalDocumentEmptiesTheShop) {
  fill_shop();
  ASSERT_EQ(import(R"({"version":2,"settings":{}})", admin).status, 200);
  EXPECT_EQ(rows("SELECT value FROM settings"), (std::vector<Row>{{"{}"}}));
  EXPECT_EQ(rows("SELECT id FROM users ORDER BY rowid"), (std::vector<Row>{{"u1"}, {"u2"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products"), (std::vector<Row>{{"6"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM orders"), (std::vector<Row>{{"0"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM floor_images"), (std::vector<Row>{{"0"}}));
}

TEST_F(BackupTest, ImportReadsLenientlyAndSeedsWhatIsLeftEmpty) {
  const auto reply = import(
      R"({"version":1,"settings":"broken","users":[{"id":"x","name":"X","pin":"1234567"},{"id":"b","name":" ","pin":"4321"},)"
      R"({"id":"a","name":"A","pin":"1111","role":"admin"}],)"
      R"("products":[{"id":"k","name":"K","category":"C","stockQty":5.0,"trackStock":1},{"id":"n","name":"N"}],)"
      R"("orders":[{"id":"s1","datetime":"2025-01-01T00:00:00+00:00","table_number":2}],)"
      R"("floor_areas":[{"id":"a","pins":[{"id":"p","areaId":"other"}]}],)"
      R"("floor_images":[{"id":"i","area_id":"a","data":[137,-1,80.5,"x",256,300]},{"id":"j","area_id":"a","data":[]}]})",
      admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(rows("SELECT id, name, pin, role FROM users ORDER BY rowid"),
            (std::vector<Row>{{"b", " ", "4321", "cashier"}, {"a", "A", "1111", "admin"}}));
  EXPECT_EQ(rows("SELECT id, track_stock, stock_qty FROM products"), (std::vector<Row>{{"k", "0", "0"}}));
  EXPECT_EQ(rows("SELECT paid_at, table_number, payment_method, items_json FROM orders"),
            (std::vector<Row>{{"2025-01-01T00:00:00+00:00", "2", "cash", "[]"}}));
  EXPECT_EQ(rows("SELECT area_id, table_number, x, y, seat_capacity FROM floor_pins"),
            (std::vector<Row>{{"a", "1", "0.5", "0.5", "4"}}));
  EXPECT_EQ(rows("SELECT name FROM floor_areas"), (std::vector<Row>{{"Area"}}));
  EXPECT_EQ(rows("SELECT id, content_type, hex(data) FROM floor_images"), (std::vector<Row>{{"i", "image/jpeg", "89002C"}}));
  // A settings value that is not an object leaves the default document.
  EXPECT_EQ(rows("SELECT value FROM settings"), (std::vector<Row>{{write_json(store::default_settings_document())}}));
  EXPECT_EQ(send("PATCH", "/api/settings", R"({"theme":"dark"})", admin).status, 401);  // u1 is gone
}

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
  EXPECT_EQ(post("/api/onboarding/complete", R"({"settings":{}})").status, 200);
}

}  // namespace
}  // namespace brasvel::backoffice
