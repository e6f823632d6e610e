// Floor plan rows: the areas of the shop with their table pins, read from
// `floor_areas` and `floor_pins` and written as JSON; the rows of
// `floor_images` as backup objects, and a backup's byte list back to bytes.
//
// Functions that touch the database expect their caller to hold the
// connection for the whole call; none opens a transaction.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "store/database.h"
#include "store/floor_records.h"

namespace brasvel::store {

// Every area in rowid order, each with its pins in rowid order; pins of no
// loaded area are left out, as are rows that break a column rule. Fails only
// when one of its two queries cannot be prepared.
DbResult<std::vector<FloorArea>> load_floor_plan(sqlite3* db);

// Maps a row of "SELECT id, name, image_id FROM floor_areas"; `pins` stays
// empty.
DbResult<FloorArea> floor_area_from_row(const Statement& stmt);

// Maps a row of the twelve `floor_pins` columns (id, area_id, table_number,
// x, y, seat_capacity, zone, notes, smoking, vip, wheelchair, reserved); a
// flag is a 32-bit integer, true when not 0.
DbResult<FloorTablePin> floor_pin_from_row(const Statement& stmt);

// Writes the area (name and photo link replaced when it exists) and replaces
// its pins with `area.pins` in list order, each under `area.id` whatever its
// own `areaId`. Runs in the caller's transaction.
DbResult<void> save_floor_area(sqlite3* db, const FloorArea& area);

// Removes the area with its pins and photos; an unknown id is no error. Runs
// in the caller's transaction.
DbResult<void> delete_floor_area(sqlite3* db, std::string_view id);

struct FloorImage {
  std::string content_type;
  std::vector<std::uint8_t> data;
};

// Stores one uploaded photo as a single statement.
DbResult<void> insert_floor_image(sqlite3* db, std::string_view id, std::string_view area_id,
                                  std::string_view content_type, Blob data, std::string_view created_at);

// The stored photo `id`; no row is DbError::no_rows().
DbResult<FloorImage> load_floor_image(sqlite3* db, std::string_view id);

// The areas as a JSON array of {id, imageId, name, pins}, each pin an object
// of its twelve keys.
Json floor_areas_to_json(const std::vector<FloorArea>& areas);

// Appends a row of "SELECT id, area_id, content_type, data, created_at FROM
// floor_images" to `out` as the JSON object {area_id, content_type,
// created_at, data, id}, `data` holding one integer per byte. A row that
// breaks a column rule (`data` must be a BLOB) appends nothing and gives
// that column's error.
DbResult<void> append_floor_image_export(std::string& out, const Statement& stmt);

// One byte (the low eight bits) per element that is a JSON integer of 0 or
// more; every other element is skipped.
std::vector<std::uint8_t> bytes_from_json_array(std::span<const Json> elements);

}  // namespace brasvel::store
