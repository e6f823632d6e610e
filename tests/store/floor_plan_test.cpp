/*
 * Tests loading the floor plan from the store database and writing it as JSON. Fixture tests fill
 * floor_areas and floor_pins with run_sql and read them back through plan(). They check that areas
 * and pins come in rowid order, that rows breaking a column rule are left out, and the key order
 * and number form of the written JSON. Other tests call floor_pin_from_row and
 * append_floor_image_export directly on one-row or prepared statements, and bytes_from_json_array
 * on parsed and built JSON arrays.
 */
#include "store/floor_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/open.h"
#include "store/store_test.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::TempDir;
using ::testing::ElementsAre;

class FloorPlanTest : public brasvel::testing::StoreTest {
 protected:

  // Records a non-fatal failure with the load error and then returns an empty vector, so a failed
  // load shows up at the test's next size assertion instead of ending the test early.
  std::vector<FloorArea> plan() {
    auto loaded = load_floor_plan(db());
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().message);
    return loaded.ok() ? std::move(loaded).value() : std::vector<FloorArea>{};
  }

};

// Keeps the pins' stored order so ElementsAre can check ordering as well as membership.
std::vector<std::string> pin_ids(const FloorArea& area) {
  std::vector<std::string> ids;
  for (const auto& pin : area.pins) ids.push_back(pin.id);
  return ids;
}

TEST_F(FloorPlanTest, NoAreasGiveAnEmptyPlanWhateverThePins) {
  // The pin points at area 'a1', which has no row, so the plan is still empty: pins on their own
  // never produce an area.
  run_sql("INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('p1', 'a1', 1, 0, 0)");
  EXPECT_TRUE(plan().empty());
  EXPECT_EQ(write_json(floor_areas_to_json({})), "[]");
}

TEST_F(FloorPlanTest, AreasInRowidOrderEachWithItsPinsInRowidOrder) {
  run_sql(R"(
    INSERT INTO floor_areas (id, name, image_id) VALUES ('zeta', 'Terrace', 'img-1');
    INSERT INTO floor_areas (id, name, image_id) VALUES ('alpha', 'Hall', NULL);
    INSERT INTO floor_areas (id, name, image_id) VALUES ('empty', 'Back room', NULL);
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('t9', 'alpha', 9, 0, 0);
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('t1', 'zeta', 1, 0, 0);
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('orphan', 'gone', 5, 0, 0);
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('t3', 'alpha', 3, 0, 0);
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('bad', 'alpha', 'seven', 0, 0);
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('t2', 'zeta', 2, 0, 0);
    INSERT INTO floor_pins (id, area_id, table_number, x, y) VALUES ('case', 'ALPHA', 4, 0, 0);
  )");
  // Areas were inserted as zeta, alpha, empty, so this order is rowid order and not id order.
  const auto areas = plan();
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].id, "zeta");
  EXPECT_EQ(areas[0].imageId, "img-1");
  EXPECT_THAT(pin_ids(areas[0]), ElementsAre("t1", "t2"));
  EXPECT_EQ(areas[1].id, "alpha");
  EXPECT_EQ(areas[1].imageId, std::nullopt);
  // Pins come in rowid order within their area (t9 before t3). Three pins are absent: 'orphan'
  // names a missing area, 'bad' has a text table number, and 'case' uses 'ALPHA', which does not
  // match 'alpha' because the id match is case-sensitive.
  EXPECT_THAT(pin_ids(areas[1]), ElementsAre("t9", "t3"));
  EXPECT_EQ(areas[2].id, "empty");
  EXPECT_TRUE(areas[2].pins.empty());
}

TEST_F(FloorPlanTest, RowsThatBreakAColumnRuleAreLeftOut) {
  // Recreates floor_areas with untyped columns so each value keeps its own SQLite type, letting
  // rows hold an integer id, a NULL name or a blob image id.
  run_sql(R"(
    DROP TABLE floor_areas;
    CREATE TABLE floor_areas (id, name, image_id);
    INSERT INTO floor_areas VALUES ('a1', 'Hall', NULL), (2, 'Numbered', NULL), ('a3', NULL, NULL),
                                   ('a4', 'Photo', x'00'), ('a5', 'Patio', 'img');
  )");
  const auto areas = plan();
  // Three rows are dropped: integer id 2, NULL name on a3, and blob image_id on a4. A NULL or text
  // image_id is accepted.
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].id, "a1");
  EXPECT_EQ(areas[1].id, "a5");
}

TEST_F(FloorPlanTest, PinColumnsFollowTheReadingRules) {
  // Base row in the column order floor_pin_from_row reads: id, area_id, table_number, x, y,
  // seat_capacity, zone, notes, smoking, vip, wheelchair, reserved.
  const std::vector<std::string> base = {"'p'", "'a'", "4", "120", "45.5", "6", "'window'", "''",
                                         "0",   "1",   "2", "-1"};
  // Builds a table-free "SELECT 'p', 'a', 4, ..." with one column replaced by a SQL literal.
  // Column -1 keeps the base row unchanged.
  auto row_with = [&](int column, const std::string& literal) {
    auto values = base;
    if (column >= 0) values[static_cast<std::size_t>(column)] = literal;
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < values.size(); ++i) sql += (i ? ", " : "") + values[i];
    return sql;
  };
  struct Case {
    int column;
    std::string literal;
    bool ok;
  };
  // Each case turns one column into a type or range the reader rejects. The table number must be
  // an integer within 32 bits (not text, a real or 2147483648). x must not be NULL or text, and y
  // must not be a blob. Notes must be text, flags must be integers (0.0 fails), and 4294967296 in
  // a flag is out of range.
  const Case cases[] = {
      {-1, "", true},        {2, "'4'", false},      {2, "4.0", false}, {2, "2147483648", false},
      {3, "NULL", false},    {3, "'120'", false},    {4, "x'01'", false}, {5, "NULL", false},
      {6, "NULL", false},    {7, "3", false},        {8, "0.0", false},  {9, "NULL", false},
      {11, "4294967296", false}, {1, "NULL", false},
  };
  for (const auto& c : cases) {
    auto stmt = Statement::prepare(db(), row_with(c.column, c.literal));
    ASSERT_TRUE(stmt.ok());
    ASSERT_EQ(*stmt->step(), Statement::Step::Row);
    auto pin = floor_pin_from_row(*stmt);
    EXPECT_EQ(pin.ok(), c.ok) << "column " << c.column << " = " << c.literal;
    // On the base row, integer 120 reads as x 120.0. The flags 0, 1, 2 and -1 read as false, true,
    // true, true, so any nonzero integer counts as true.
    if (c.column == -1 && pin.ok()) {
      EXPECT_EQ(pin->x, 120.0);
      EXPECT_FALSE(pin->smoking);
      EXPECT_TRUE(pin->vip);
      EXPECT_TRUE(pin->wheelchair);
      EXPECT_TRUE(pin->reserved);
    }
  }
}

TEST_F(FloorPlanTest, PlanIsWrittenWithSortedKeysAndTheNumberForm) {
  run_sql(R"(
    INSERT INTO floor_areas (id, name, image_id) VALUES ('a1', 'Hall', NULL);
    INSERT INTO floor_areas (id, name, image_id) VALUES ('a2', 'Terrace', 'img-7');
    INSERT INTO floor_pins (id, area_id, table_number, x, y, seat_capacity, zone, notes, smoking, vip, wheelchair, reserved)
      VALUES ('p1', 'a1', 12, 120, 45.5, 6, 'window', 'by the "door"', 2, 0, 1, 0);
  )");
  // Keys are written in byte order with camelCase names. Integer x is written as 120.0, smoking 2
  // becomes true, a NULL imageId becomes null, and inner quotes are escaped. An area without pins
  // still gets "pins":[].
  EXPECT_EQ(write_json(floor_areas_to_json(plan())),
            R"([{"id":"a1","imageId":null,"name":"Hall","pins":[{"areaId":"a1","id":"p1",)"
            R"("notes":"by the \"door\"","reserved":false,"seatCapacity":6,"smoking":true,"tableNumber":12,)"
            R"("vip":false,"wheelchair":true,"x":120.0,"y":45.5,"zone":"window"}]},)"
            R"({"id":"a2","imageId":"img-7","name":"Terrace","pins":[]}])");
}

TEST_F(FloorPlanTest, FailsWhenAQueryCannotBePrepared) {
  // Only floor_pins is missing here, so the areas query succeeds and the pin query's prepare error
  // is returned.
  run_sql("INSERT INTO floor_areas (id, name) VALUES ('a1', 'Hall'); DROP TABLE floor_pins;");
  auto without_pins = load_floor_plan(db());
  ASSERT_FALSE(without_pins.ok());
  EXPECT_THAT(without_pins.error().message, ::testing::HasSubstr("no such table: floor_pins"));
  // With both tables gone, the reported error names floor_areas, so the areas query is prepared
  // first.
  run_sql("DROP TABLE floor_areas");
  auto without_areas = load_floor_plan(db());
  ASSERT_FALSE(without_areas.ok());
  EXPECT_THAT(without_areas.error().message, ::testing::HasSubstr("no such table: floor_areas"));
}

TEST_F(FloorPlanTest, ImagesExportAsByteArraysLeavingOutUnreadableRows) {
  run_sql(R"(
    DROP TABLE floor_images;
    CREATE TABLE floor_images (id, area_id, content_type, data, created_at);
    INSERT INTO floor_images VALUES ('i1', 'a1', 'image/png', x'FF007F', '2024-05-01T10:00:00+00:00');
    INSERT INTO floor_images VALUES ('i2', 'a1', 'image/png', 'FF007F', '2024-05-01T10:00:00+00:00');
    INSERT INTO floor_images VALUES ('i3', 'a1', 'image/png', x'', '2024-05-01T10:00:00+00:00');
    INSERT INTO floor_images VALUES ('i4', 'a1', NULL, x'01', '2024-05-01T10:00:00+00:00');
    INSERT INTO floor_images VALUES ('i5', 'a2', 'image/jpeg', x'0A', 7);
    INSERT INTO floor_images VALUES ('i6', 'a2', 'image/jpeg', x'0B', '2024-05-02T10:00:00+00:00');
  )");
  auto stmt = Statement::prepare(db(), "SELECT id, area_id, content_type, data, created_at FROM floor_images ORDER BY rowid");
  ASSERT_TRUE(stmt.ok());
  std::string written = "[";
  // mark is taken before the separator. A comma is added only once something follows "[", and on
  // failure resize(mark) removes both the comma and anything appended for the row, so the array
  // stays well formed.
  for_each_row(*stmt, [&](const Statement& row) {
    const std::size_t mark = written.size();
    if (written.size() > 1) written.push_back(',');
    if (!append_floor_image_export(written, row).ok()) written.resize(mark);
  });
  written.push_back(']');
  // Blob bytes are written as decimal integers, so x'FF007F' becomes [255,0,127] and the empty
  // blob of i3 becomes [].
  EXPECT_EQ(written,
            R"([{"area_id":"a1","content_type":"image/png","created_at":"2024-05-01T10:00:00+00:00",)"
            R"("data":[255,0,127],"id":"i1"},)"
            R"({"area_id":"a1","content_type":"image/png","created_at":"2024-05-01T10:00:00+00:00","data":[],"id":"i3"},)"
            R"({"area_id":"a2","content_type":"image/jpeg","created_at":"2024-05-02T10:00:00+00:00","data":[11],)"
            R"("id":"i6"}])");
}

TEST(BytesFromJsonArray, KeepsTheLowBitsOfNonNegativeIntegers) {
  struct Case {
    std::string array;
    std::vector<std::uint8_t> bytes;
  };
  // Only non-negative integers are kept, reduced to their low 8 bits: 256 gives 0 and 511 gives
  // 255. Negatives, reals, strings, null, booleans and nested values are skipped. -0 gives 0,
  // unsigned 18446744073709551615 gives 255, and 18446744073709551616 is too large for an integer,
  // so it is skipped as a real.
  const Case cases[] = {
      {"[255, 0, 127]", {0xFF, 0x00, 0x7F}},
      {R"([256, -1, 1.5, "7", null, 3])", {0x00, 0x03}},
      {"[]", {}},
      {"[3.0, 1e2, -0, true, [1], {\"a\":1}]", {0x00}},
      {"[18446744073709551615, 18446744073709551616, 511]", {0xFF, 0xFF}},
      {"[-9223372036854775808, 65]", {0x41}},
  };
  for (const auto& c : cases) {
    const Json parsed = Json::parse(c.array);
    EXPECT_EQ(bytes_from_json_array(parsed.get_ref<const Json::array_t&>()), c.bytes) << c.array;
  }
  // Values built in code are held as signed integers.
  const Json built = Json::array({Json(258), Json(-2), Json(2.0)});
  // 258 keeps its low byte 2. The signed -2 and the real 2.0 are skipped.
  EXPECT_EQ(bytes_from_json_array(built.get_ref<const Json::array_t&>()), std::vector<std::uint8_t>{0x02});
}

}  // namespace
}  // namespace brasvel::store
