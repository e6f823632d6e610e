// The backup document's text, written from the rows of a small shop that
// holds something of every kind the document carries.
#include "store/backup.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "common/json_write.h"
#include "store/read_connections.h"
#include "store/sql_probe.h"
#include "store_test.h"

namespace brasvel::store {
namespace {

// Fixture over the shop store: fill_shop puts in the rows, and the two helpers gather the document
// the export streams piece by piece, exported() on the writer's connection db() and exported_on()
// on a connection leased from reads.
class BackupTextTest : public testing::StoreTest {
 protected:
  // Clears products, users and settings, then writes rows chosen for their edge cases: extreme and
  // negative numbers, quotes, tabs, backslashes, control and non-ASCII characters, NULLs, empty
  // strings, blobs, and rows given out of the order the document lists them in; the revision is
  // set to the text '41'.
  void fill_shop() {
    run_sql(R"sql(
      DELETE FROM products; DELETE FROM users; DELETE FROM settings;
      INSERT INTO settings (key, value) VALUES ('main',
        '{"zeta":[1,-2,18446744073709551615,0.1,1e16,1.5e-7,10.0,-0.0],"alpha":{"b":"Caf\u00e9 \"x\"\\\n\u0001","a":null,"c":true}}');
      INSERT INTO users (id, name, pin, role) VALUES ('u1', 'Admin', '1234', 'admin'), ('u9', 'Nür "N"', '246810', 'cashier'),
                                                   ('u2', 'Tamsel', '5678', 'cashier');
      INSERT INTO products (id, name, price, category, image, track_stock, stock_qty, low_stock_at, selection_count)
        VALUES ('tea', 'Thé à la menthe', 9.5, 'Boissons', 'data:image/png;base64,iVBORw0KGgo=', 1, -3, 2, 1099511627776),
               ('cake', 'Cake "x"' || char(9) || '\', 12.0, 'Desserts', '/product-images/cake.png', 0, 0, 0, 0),
               ('tiny', 'Tiny', 1.5e-7, 'Misc', '', 0, 2147483647, -2147483648, 7);
      INSERT INTO modifier_groups (id, product_id, name, type, required, sort_order)
        VALUES ('g2', 'tea', 'Size', 'single', 1, 1), ('g1', 'tea', 'Sugar', 'multi', 0, 0);
      INSERT INTO modifier_options (id, group_id, name, price_delta, sort_order)
        VALUES ('o2', 'g1', 'Extra', 0.25, 1), ('o1', 'g1', 'None', -1.0, 0), ('o3', 'g2', 'Large', 0.3333333333333333, 0);
      INSERT INTO orders (id, datetime, user_id, table_number, items_json, subtotal, tax, total, payment_method, paid_at)
        VALUES ('s1', '2025-01-01T10:00:00+00:00', 'u1', 4, '[{"name":"Thé","qty":2,"price":9.5}]', 19.0, 0.95, 19.95,
                'cash', '2025-01-01T10:05:00.123+00:00'),
               ('s2', '2025-01-02T10:00:00+00:00', NULL, NULL, '[]', 0.1, 0.0, 1e16, 'card', NULL),
               ('s3', '2024-12-31T23:59:59Z', 'u9', 0, 'not json', -5.5, 0, -5.5, 'cash', '');
      INSERT INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, source,
                                  created_by, client_order_id, updated_at, ready_at, served_at, paid_at, payment_method)
        VALUES ('po2', 7, '[{"name":"Cake","qty":1,"price":12.0}]', 12.0, 1.2, 13.2, '2025-01-03T09:00:00+00:00',
                'served', 'staff', 'u1', 'c-1', '2025-01-03T09:05:00+00:00', '2025-01-03T09:03:00+00:00',
                '2025-01-03T09:04:00+00:00', NULL, NULL),
               ('po1', 2, '[]', 0, 0, 0, '2025-01-02T09:00:00+00:00', 'new', NULL, NULL, NULL, NULL, NULL, NULL,
                '2025-01-02T09:30:00+00:00', 'cash');
      INSERT INTO floor_areas (id, name, image_id) VALUES ('hall', 'Hall', 'img1'), ('roof', 'Toit', NULL);
      INSERT INTO floor_pins (id, area_id, table_number, x, y, seat_capacity, zone, notes, smoking, vip, wheelchair, reserved)
        VALUES ('t1', 'hall', 1, 0.1, 1.0, 6, 'in', 'round', 0, 1, 1, 0),
               ('t2', 'roof', 12, 0.55, 0.3333333333333333, 2, '', '', 1, 0, 0, 1);
      INSERT INTO floor_images (id, area_id, content_type, data, created_at)
        VALUES ('img1', 'hall', 'image/png', X'89504E4700FF', '2025-01-01T00:00:00+00:00'),
               ('img2', 'roof', 'image/jpeg', X'00', '2025-01-01T00:00:01+00:00');
      UPDATE app_meta SET value = '41' WHERE key = 'revision';
    )sql");
  }

  // Streams the export from the writer's connection into one string; a failed export is reported
  // by the expectation, and whatever pieces came before the failure are still returned.
  std::string exported() {
    std::string text;
    auto written = export_backup(db(), [&](std::string_view piece) { text.append(piece); });
    EXPECT_TRUE(written.ok()) << written.error().message;
    return text;
  }
  // The same read in one transaction on a read-only connection.
  std::string exported_on(ReadConnections& reads, const std::function<void()>& on_first_piece = {}) {
    // A failed lease is reported and yields an empty string, which no expected document equals.
    auto lease = reads.lease();
    EXPECT_TRUE(lease.ok());
    if (!lease) return {};
    std::string text;
    auto written = export_backup_snapshot(lease->db(), [&](std::string_view piece) {
      // The hook runs only while text is still empty, that is just before the first piece is kept;
      // the second test commits its writes there, after the snapshot's read has begun.
      if (text.empty() && on_first_piece) on_first_piece();
      text.append(piece);
    });
    EXPECT_TRUE(written.ok()) << written.error().message;
    // The value a successful export carries is true only when a document was written; the second
    // test sees false for an empty catalogue.
    EXPECT_TRUE(written.ok() && *written);
    // Autocommit being back on means the snapshot's read transaction was ended before
    // export_backup_snapshot returned, whether it wrote a document or not.
    EXPECT_NE(sqlite3_get_autocommit(lease->db()), 0);  // no transaction left open
    return text;
  }
  // Read-only connections on the pos.db file that open_store reopens, so their reads see what the
  // writer has committed.
  std::shared_ptr<ReadConnections> reads = std::make_shared<ReadConnections>(dir_ / "pos.db");
};

// The text written before the export was streamed, kept byte for byte: key
// order, number forms, escapes, nulls, byte lists and every section.
TEST_F(BackupTextTest, TheDocumentIsWrittenAsBefore) {
  fill_shop();
  open_store("pos.db");  // opened again, as the program opens it at its next start
  // Each object's keys come out sorted, so settings' alpha precedes zeta although zeta was stored
  // first; integers keep their form up to 18446744073709551615, whole doubles keep a .0 (12.0,
  // 10.0, -0.0) and 1e16 is written 1e+16; products follow falling selectionCount (tea, tiny,
  // cake), sales falling datetime (s2, s1, s3), modifier groups and options their sort_order; s2's
  // NULL paid_at comes out as its datetime and po1's NULL source as table.
  const std::string expected =
      R"json({"active_orders":[{"client_order_id":null,"created_by":null,"datetime":"2025-01-02T09:00:00+00:00",)json"
      R"json("id":"po1","items_json":"[]","paid_at":"2025-01-02T09:30:00+00:00","payment_method":"cash",)json"
      R"json("ready_at":null,"served_at":null,"source":"table","status":"new","subtotal":0.0,"table_number":2,)json"
      R"json("tax":0.0,"total":0.0,"updated_at":null},)json"
      R"json({"client_order_id":"c-1","created_by":"u1","datetime":"2025-01-03T09:00:00+00:00","id":"po2",)json"
      R"json("items_json":"[{\"name\":\"Cake\",\"qty\":1,\"price\":12.0}]","paid_at":null,"payment_method":null,)json"
      R"json("ready_at":"2025-01-03T09:03:00+00:00","served_at":"2025-01-03T09:04:00+00:00","source":"staff",)json"
      R"json("status":"served","subtotal":12.0,"table_number":7,"tax":1.2,"total":13.2,)json"
      R"json("updated_at":"2025-01-03T09:05:00+00:00"}],)json"
      R"json("floor_areas":[{"id":"hall","imageId":"img1","name":"Hall","pins":[{"areaId":"hall","id":"t1",)json"
      R"json("notes":"round","reserved":false,"seatCapacity":6,"smoking":false,"tableNumber":1,"vip":true,)json"
      R"json("wheelchair":true,"x":0.1,"y":1.0,"zone":"in"}]},)json"
      R"json({"id":"roof","imageId":null,"name":"Toit","pins":[{"areaId":"roof","id":"t2","notes":"",)json"
      R"json("reserved":true,"seatCapacity":2,"smoking":true,"tableNumber":12,"vip":false,"wheelchair":false,)json"
      R"json("x":0.55,"y":0.3333333333333333,"zone":""}]}],)json"
      R"json("floor_images":[{"area_id":"hall","content_type":"image/png",)json"
      R"json("created_at":"2025-01-01T00:00:00+00:00","data":[137,80,78,71,0,255],)json"
      R"json("id":"img1"},)json"
      R"json({"area_id":"roof","content_type":"image/jpeg","created_at":"2025-01-01T00:00:01+00:00","data":[0],)json"
      R"json("id":"img2"}],)json"
      R"json("modifier_groups":[{"id":"g1","name":"Sugar","options":[{"id":"o1","name":"None",)json"
      R"json("price_delta":-1.0},)json"
      R"json({"id":"o2","name":"Extra","price_delta":0.25}],)json"
      R"json("product_id":"tea","required":false,"type":"multi"},)json"
      R"json({"id":"g2","name":"Size","options":[{"id":"o3","name":"Large","price_delta":0.3333333333333333}],)json"
      R"json("product_id":"tea","required":true,"type":"single"}],)json"
      R"json("orders":[{"datetime":"2025-01-02T10:00:00+00:00","id":"s2","items_json":"[]",)json"
      R"json("paid_at":"2025-01-02T10:00:00+00:00","payment_method":"card","subtotal":0.1,"table_number":null,)json"
      R"json("tax":0.0,"total":1e+16,"user_id":null},)json"
      R"json({"datetime":"2025-01-01T10:00:00+00:00","id":"s1","items_json":"[{\"name\":\"Thé\",\"qty\":2,)json"
      R"json(\"price\":9.5}]","paid_at":"2025-01-01T10:05:00.123+00:00","payment_method":"cash","subtotal":19.0,)json"
      R"json("table_number":4,"tax":0.95,"total":19.95,"user_id":"u1"},)json"
      R"json({"datetime":"2024-12-31T23:59:59Z","id":"s3","items_json":"not json","paid_at":"",)json"
      R"json("payment_method":"cash","subtotal":-5.5,"table_number":0,"tax":0.0,"total":-5.5,"user_id":"u9"}],)json"
      R"json("products":[{"category":"Boissons","id":"tea","image":"data:image/png;base64,iVBORw0KGgo=",)json"
      R"json("lowStockAt":2,"name":"Thé à la menthe","price":9.5,"selectionCount":1099511627776,"stockQty":-3,)json"
      R"json("trackStock":true},)json"
      R"json({"category":"Misc","id":"tiny","image":"","lowStockAt":-2147483648,"name":"Tiny","price":1.5e-7,)json"
      R"json("selectionCount":7,"stockQty":2147483647,"trackStock":false},)json"
      R"json({"category":"Desserts","id":"cake","image":"/product-images/cake.png","lowStockAt":0,)json"
      R"json("name":"Cake \"x\"\t\\","price":12.0,"selectionCount":0,"stockQty":0,"trackStock":false}],)json"
      R"json("revision":41,"settings":{"alpha":{"a":null,"b":"Café \"x\"\\\n\u0001","c":true},"zeta":[1,-2,)json"
      R"json(18446744073709551615,0.1,1e+16,1.5e-7,10.0,-0.0]},"users":[{"id":"u1","name":"Admin","pin":"1234",)json"
      R"json("role":"admin"},)json"
      R"json({"id":"u9","name":"Nür \"N\"","pin":"246810","role":"cashier"},)json"
      R"json({"id":"u2","name":"Tamsel","pin":"5678","role":"cashier"}],)json"
      R"json("version":2})json";
  // Floor and product columns are renamed to camelCase (seat_capacity as seatCapacity, track_stock
  // as trackStock) and their 0/1 flags become false/true, while sales keep their column names; the
  // revision text '41' comes out as the number 41.
  EXPECT_EQ(exported(), expected);
  // The snapshot export from a leased read connection must give exactly the same bytes as the
  // writer's export of the same rows.
  EXPECT_EQ(exported_on(*reads), expected);
}

// On a read connection every table is read as of one commit: what the
// writer commits while the document is being written is in none of its
// sections. An empty catalogue, which the writer's export refills, is left
// to it: nothing is written, to the document or to the database.
TEST_F(BackupTextTest, AReadConnectionsExportIsOneCommitAndWritesNothing) {
  fill_shop();
  // Open orders of more than one piece, so that the first piece goes out
  // before the sales are read.
  run_sql("UPDATE pending_orders SET items_json = '[' || replace(hex(zeroblob(50000)), '0', ' ') || ']' "
          "WHERE id = 'po1'");
  // zeroblob(50000) gives 100000 hex zeros, turned into spaces, so po1's items_json is 100002
  // characters and still valid JSON; the hook then commits, through the writer, a fourth sale, the
  // loss of u9, revision 42, no floor images and a renamed tea.
  const std::string document = exported_on(*reads, [&] {
    run_sql("INSERT INTO orders (id, datetime, items_json, subtotal, total) VALUES "
            "('late', '2025-02-01T00:00:00Z', '[]', 1, 1);"
            "DELETE FROM users WHERE id = 'u9'; UPDATE app_meta SET value = '42' WHERE key = 'revision';"
            "DELETE FROM floor_images; UPDATE products SET name = 'Later' WHERE id = 'tea';");
  });
  // Every check below finds the value from before the hook's commit: three sales and three users,
  // revision 41, both floor images and tea's old name.
  const Json read = Json::parse(document);
  EXPECT_EQ(read["orders"].size(), 3u);
  EXPECT_EQ(read["users"].size(), 3u);
  EXPECT_EQ(read["revision"], 41);
  EXPECT_EQ(read["floor_images"].size(), 2u);
  EXPECT_EQ(read["products"][0]["name"], "Thé à la menthe");
  // The writer's own export sees the later commit.
  EXPECT_EQ(Json::parse(exported())["orders"].size(), 4u);

  // With no products left, the snapshot export writes nothing and reports false, leaving the
  // refill to the writer's export; the count read afterwards on the writer shows no product was
  // put back.
  run_sql("DELETE FROM products");
  auto lease = reads->lease();
  ASSERT_TRUE(lease.ok());
  std::string text;
  auto written = export_backup_snapshot(lease->db(), [&](std::string_view piece) { text.append(piece); });
  ASSERT_TRUE(written.ok()) << written.error().message;
  // False rather than an error: an empty catalogue is an expected outcome that simply produces no
  // document.
  EXPECT_FALSE(*written);
  EXPECT_EQ(text, "");
  EXPECT_NE(sqlite3_get_autocommit(lease->db()), 0);
  EXPECT_EQ(testing::query_value(db(), "SELECT COUNT(*) FROM products"), "0");
}

}  // namespace
}  // namespace brasvel::store
