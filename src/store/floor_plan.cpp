/*
 * Reads and writes floor areas, their table pins and their images in SQLite, and turns them into
 * JSON. The row readers fill one struct per row through `take` and `take_flag`; the first failed
 * read ends the && chain, and its error is returned. load_floor_plan reads all areas and all pins
 * in two queries, then attaches each pin to its area in memory. save_floor_area upserts an area
 * and replaces all of its pins, while delete_floor_area removes pins, images and the area in that
 * order. Image export writes JSON text by hand rather than building a Json value.
 */
#include "store/floor_plan.h"

#include "store/row_walk.h"

#include <charconv>
#include <string>
#include <utility>

namespace brasvel::store {
namespace {

// Writes every pin field under a camelCase key, empty zone and notes included.
Json pin_to_json(const FloorTablePin& pin) {
  Json out = Json::object();
  out["id"] = pin.id;
  out["areaId"] = pin.areaId;
  out["tableNumber"] = pin.tableNumber;
  out["x"] = pin.x;
  out["y"] = pin.y;
  out["seatCapacity"] = pin.seatCapacity;
  out["zone"] = pin.zone;
  out["notes"] = pin.notes;
  out["smoking"] = pin.smoking;
  out["vip"] = pin.vip;
  out["wheelchair"] = pin.wheelchair;
  out["reserved"] = pin.reserved;
  return out;
}

}  // namespace

// Columns must come as id, name, image_id; a NULL image_id leaves imageId empty. pins stays empty
// here and is filled by load_floor_plan.
DbResult<FloorArea> floor_area_from_row(const Statement& stmt) {
  FloorArea area;
  DbError error;
  const bool read = take(column_text(stmt, 0), area.id, error) && take(column_text(stmt, 1), area.name, error) &&
                    take(column_opt_text(stmt, 2), area.imageId, error);
  if (!read) return fail(std::move(error));
  return area;
}

// Column positions must match the SELECT in load_floor_plan. tableNumber and seatCapacity must be
// INTEGERs within 32-bit range, and x and y may be REAL or INTEGER.
DbResult<FloorTablePin> floor_pin_from_row(const Statement& stmt) {
  FloorTablePin pin;
  DbError error;
  const bool read = take(column_text(stmt, 0), pin.id, error) && take(column_text(stmt, 1), pin.areaId, error) &&
                    take(column_i32(stmt, 2), pin.tableNumber, error) && take(column_double(stmt, 3), pin.x, error) &&
                    take(column_double(stmt, 4), pin.y, error) &&
                    take(column_i32(stmt, 5), pin.seatCapacity, error) &&
                    take(column_text(stmt, 6), pin.zone, error) && take(column_text(stmt, 7), pin.notes, error) &&
                    take_flag(stmt, 8, pin.smoking, error) && take_flag(stmt, 9, pin.vip, error) &&
                    take_flag(stmt, 10, pin.wheelchair, error) && take_flag(stmt, 11, pin.reserved, error);
  if (!read) return fail(std::move(error));
  return pin;
}

DbResult<std::vector<FloorArea>> load_floor_plan(sqlite3* db) {
  auto areas = load_rows<FloorArea>(db, "SELECT id, name, image_id FROM floor_areas ORDER BY rowid",
                                       floor_area_from_row);
  if (!areas) return fail(std::move(areas).error());
  // Pins come sorted by area_id and then rowid, so each area's pins keep their insertion order.
  auto pins = load_rows<FloorTablePin>(db,
                                          "SELECT id, area_id, table_number, x, y, seat_capacity, zone, notes, "
                                          "smoking, vip, wheelchair, reserved FROM floor_pins ORDER BY area_id, rowid",
                                          floor_pin_from_row);
  if (!pins) return fail(std::move(pins).error());
  // Checks every pin against every area, so 3 areas and 40 pins make 120 comparisons. A pin whose
  // area_id matches no area is left out of the result.
  for (auto& area : *areas) {
    for (const auto& pin : *pins) {
      if (pin.areaId == area.id) area.pins.push_back(pin);
    }
  }
  return std::move(areas).value();
}

Json floor_areas_to_json(const std::vector<FloorArea>& areas) {
  Json out = Json::array();
  for (const auto& area : areas) {
    Json item = Json::object();
    item["id"] = area.id;
    item["name"] = area.name;
    item["imageId"] = area.imageId ? Json(*area.imageId) : Json(nullptr);
    Json pins = Json::array();
    for (const auto& pin : area.pins) pins.push_back(pin_to_json(pin));
    item["pins"] = std::move(pins);
    out.push_back(std::move(item));
  }
  return out;
}

// Reads every column before appending anything, so a failed read leaves `out` unchanged. Keys are
// written in alphabetical order.
DbResult<void> append_floor_image_export(std::string& out, const Statement& stmt) {
  std::string id;
  std::string area_id;
  std::string content_type;
  std::vector<std::uint8_t> data;
  std::string created_at;
  DbError error;
  const bool read = take(column_text(stmt, 0), id, error) && take(column_text(stmt, 1), area_id, error) &&
                    take(column_text(stmt, 2), content_type, error) && take(column_blob(stmt, 3), data, error) &&
                    take(column_text(stmt, 4), created_at, error);
  if (!read) return fail(std::move(error));
  // Written directly: a photo as a JSON value would take one node per byte.
  out.append(R"({"area_id":)");
  append_json_string(out, area_id);
  out.append(R"(,"content_type":)");
  append_json_string(out, content_type);
  out.append(R"(,"created_at":)");
  append_json_string(out, created_at);
  out.append(R"(,"data":[)");
  // Four chars are enough for a byte's decimal form. For example, the bytes {7, 255} give
  // "data":[7,255], and an empty blob gives "data":[].
  char digits[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out.push_back(',');
    const auto end = std::to_chars(digits, digits + sizeof digits, unsigned{data[i]}).ptr;
    out.append(digits, end);
  }
  out.append(R"(],"id":)");
  append_json_string(out, id);
  out.push_back('}');
  return {};
}

// Keeps only the low 8 bits of each non-negative integer, so 300 becomes 44 and 256 becomes 0.
// Negatives, fractions and non-numbers are skipped silently, which can make the result shorter
// than `elements`.
std::vector<std::uint8_t> bytes_from_json_array(std::span<const Json> elements) {
  std::vector<std::uint8_t> bytes;
  for (const auto& element : elements) {
    if (element.is_number_unsigned()) {
      bytes.push_back(static_cast<std::uint8_t>(element.get<std::uint64_t>() & 0xFF));
    } else if (element.is_number_integer() && element.get<std::int64_t>() >= 0) {
      // A value built in code (not parsed) is held as signed even when >= 0.
      bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>() & 0xFF));
    }
  }
  return bytes;
}

// Runs no transaction of its own: each execute commits or fails alone, and a failure returns at
// once while the earlier statements keep their effect.
DbResult<void> save_floor_area(sqlite3* db, const FloorArea& area) {
  auto upserted = execute(db,
                          "INSERT INTO floor_areas (id, name, image_id) VALUES (?1, ?2, ?3) "
                          "ON CONFLICT(id) DO UPDATE SET name = excluded.name, image_id = excluded.image_id",
                          area.id, area.name, area.imageId);
  if (!upserted) return fail(std::move(upserted).error());
  // Every pin of the area is deleted and then the ones in area.pins are inserted again, so a pin
  // missing from area.pins is gone from the table.
  if (auto cleared = execute(db, "DELETE FROM floor_pins WHERE area_id = ?1", area.id); !cleared) {
    return fail(std::move(cleared).error());
  }
  // Statement refuses to bind bool, so each flag is bound as a 32-bit 1 or 0.
  auto flag = [](bool value) { return std::int32_t{value ? 1 : 0}; };
  for (const auto& pin : area.pins) {
    auto inserted = execute(db,
                            "INSERT INTO floor_pins (id, area_id, table_number, x, y, seat_capacity, zone, notes, "
                            "smoking, vip, wheelchair, reserved) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                            pin.id, area.id, pin.tableNumber, pin.x, pin.y, pin.seatCapacity, pin.zone, pin.notes,
                            flag(pin.smoking), flag(pin.vip), flag(pin.wheelchair), flag(pin.reserved));
    if (!inserted) return fail(std::move(inserted).error());
  }
  return {};
}

// The first failing delete ends the loop, and the earlier deletes keep their effect. An unknown id
// deletes nothing and still succeeds.
DbResult<void> delete_floor_area(sqlite3* db, std::string_view id) {
  for (const std::string_view sql : {std::string_view("DELETE FROM floor_pins WHERE area_id = ?1"),
                                     std::string_view("DELETE FROM floor_images WHERE area_id = ?1"),
                                     std::string_view("DELETE FROM floor_areas WHERE id = ?1")}) {
    if (auto done = execute(db, sql, id); !done) return fail(std::move(done).error());
  }
  return {};
}

DbResult<void> insert_floor_image(sqlite3* db, std::string_view id, std::string_view area_id,
                                  std::string_view content_type, Blob data, std::string_view created_at) {
  auto done = execute(db,
                      "INSERT INTO floor_images (id, area_id, content_type, data, created_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)",
                      id, area_id, content_type, data, created_at);
  if (!done) return fail(std::move(done).error());
  return {};
}

// An unknown id comes back as DbError::no_rows() from query_row, which is_no_rows() tells apart
// from SQLite failures.
DbResult<FloorImage> load_floor_image(sqlite3* db, std::string_view id) {
  auto read = [](const Statement& row) -> DbResult<FloorImage> {
    FloorImage image;
    DbError error;
    if (!take(column_text(row, 0), image.content_type, error) || !take(column_blob(row, 1), image.data, error)) {
      return fail(std::move(error));
    }
    return image;
  };
  return query_row<FloorImage>(db, "SELECT content_type, data FROM floor_images WHERE id = ?1", read, id);
}

}  // namespace brasvel::store
