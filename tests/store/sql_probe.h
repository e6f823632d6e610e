// Test helpers that read a database back as text: single values, rows, and a
// dump of every table for before/after comparisons.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/json_write.h"

namespace brasvel::testing {

using Row = std::vector<std::string>;

// One column as text: NULL as "NULL", an integer in decimal, a real in JSON
// number form ("60.0"), text as is, a blob as "x'..'" in hexadecimal.
inline std::string cell_text(sqlite3_stmt* stmt, int index) {
  switch (sqlite3_column_type(stmt, index)) {
    case SQLITE_NULL: return "NULL";
    case SQLITE_INTEGER: return std::to_string(sqlite3_column_int64(stmt, index));
    case SQLITE_FLOAT: return format_json_double(sqlite3_column_double(stmt, index));
    case SQLITE_BLOB: {
      const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, index));
      const int size = sqlite3_column_bytes(stmt, index);
      static const char* kHex = "0123456789abcdef";
      std::string out = "x'";
      for (int i = 0; i < size; ++i) {
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
      }
      return out + "'";
    }
    default: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, index));
      return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, index)));
    }
  }
}

// Every row of `sql`; a statement that cannot be prepared gives one row
// holding "ERROR: " and SQLite's message.
inline std::vector<Row> query_rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    return {{"ERROR: " + std::string(sqlite3_errmsg(db))}};
  }
  std::vector<Row> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    Row row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) row.push_back(cell_text(stmt, i));
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

// The first column of every row.
inline std::vector<std::string> query_column(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  for (auto& row : query_rows(db, sql)) out.push_back(row.empty() ? "" : row[0]);
  return out;
}

// The first column of the first row, or "<no row>".
inline std::string query_value(sqlite3* db, const std::string& sql) {
  auto column = query_column(db, sql);
  return column.empty() ? "<no row>" : column[0];
}

// The schema and every row of every table, in rowid order.
inline std::vector<Row> dump_database(sqlite3* db) {
  auto dump = query_rows(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name");
  for (const auto& table : query_column(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    dump.push_back({"table", table});
    for (auto& row : query_rows(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid")) dump.push_back(std::move(row));
  }
  return dump;
}

// Column names of a table in order.
inline std::vector<std::string> table_columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> names;
  for (auto& row : query_rows(db, "PRAGMA table_info(\"" + table + "\")")) names.push_back(row.at(1));
  return names;
}

}  // namespace brasvel::testing
