/*
 * Turns the shop's tables into the backup document and turns a parsed document back into rows. On
 * export, export_backup or export_backup_snapshot calls write_backup, which writes each top-level
 * key by hand in sorted order. Array rows go through write_rows and DocumentWriter, so the text
 * leaves in pieces cut at element boundaries instead of as one string. On import,
 * insert_backup_rows hands a json::Outline to one inserter per section; each pulls elements one at
 * a time through for_each_element and reads fields with lenient readers that turn a wrong type
 * into a default. user_row decides which users count, and both insert_users and
 * backup_users_lack_admin use it, so the two agree.
 */
#include "store/backup.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_write.h"
#include "common/pin_format.h"
#include "store/floor_plan.h"
#include "store/modifier_groups.h"
#include "store/order_rows.h"
#include "store/products.h"
#include "store/revision.h"
#include "store/sale_instants.h"
#include "store/row_walk.h"
#include "store/settings.h"
#include "store/users.h"

namespace brasvel::store {

namespace {

// The export's text, handed on in pieces of about kPiece bytes (an element
// larger than that goes as one piece).
class DocumentWriter {
 public:
  // A piece is cut only after a whole element, so most pieces run a little past this size; text
  // added with append between arrays never causes a cut by itself.
  static constexpr std::size_t kPiece = 64 * 1024;

  // The writer holds `output` by reference, so the callable must outlive it. Twice the piece size
  // is reserved so an element that crosses kPiece rarely reallocates before the flush that follows
  // it.
  explicit DocumentWriter(const BackupOutput& output) : output_(output) { text_.reserve(2 * kPiece); }

  void append(std::string_view text) { text_.append(text); }

  void open_array() {
    text_.push_back('[');
    // Resetting first_ means the next element of the new array gets no leading comma.
    first_ = true;
  }
  void close_array() { text_.push_back(']'); }

  // One element of the open array, appended by `write(text)`; an element it
  // does not write (it returns false) leaves nothing, not even a separator.
  template <class Write>
  void element(Write&& write) {
    // mark is taken before the comma, so a rejected element also rolls back its separator: A, a
    // rejected B, then C gives [A,C], not [A,,C].
    const std::size_t mark = text_.size();
    if (!first_) text_.push_back(',');
    if (!write(text_)) {
      text_.resize(mark);
      return;
    }
    // first_ changes only after a kept element, so when the first row is rejected the next kept
    // row still goes in without a comma.
    first_ = false;
    // This is the only place a piece is cut, and it comes after a complete element, so no piece
    // ends inside an array element.
    if (text_.size() >= kPiece) flush();
  }
  void element_json(const Json& value) {
    element([&](std::string& text) {
      append_json(text, value);
      return true;
    });
  }

  void flush() {
    // Skipping an empty buffer means `output` never receives an empty piece.
    if (text_.empty()) return;
    output_(text_);
    text_.clear();
  }

 private:
  const BackupOutput& output_;
  std::string text_;
  bool first_ = true;
};

// The rows of one export query as a JSON array, each written by
// `write(text, row)`: a row it cannot read is left out, a failing step fails
// the whole query.
template <class Write>
DbResult<void> write_rows(sqlite3* db, std::string_view sql, DocumentWriter& out, Write&& write) {
  auto stmt = Statement::prepare(db, sql);
  if (!stmt) return fail(std::move(stmt).error());
  out.open_array();
  auto walked = for_each_row_checked(*stmt, [&](const Statement& row) {
    out.element([&](std::string& text) { return write(text, row); });
  });
  // On a failed walk the array is never closed and the function returns at once; any text already
  // flushed stays with the output.
  if (!walked) return fail(std::move(walked).error());
  out.close_array();
  return {};
}

// Field readers of the lenient import: a value of another JSON type counts as
// missing.
const Json* member(const Json& element, const char* key) {
  // A section element that is not an object, such as a bare number or string, has no fields, so
  // every reader sees each of its fields as missing.
  if (!element.is_object()) return nullptr;
  const auto found = element.find(key);
  return found == element.end() ? nullptr : &*found;
}

std::optional<std::string> text(const Json& element, const char* key) {
  const Json* value = member(element, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A missing key and a non-string value both give the fallback, but an empty string is kept, so
// callers that need a value still test for empty.
std::string text_or(const Json& element, const char* key, std::string_view fallback) {
  return text(element, key).value_or(std::string(fallback));
}

// Any JSON number, integer or not, is read as a double.
std::optional<double> number(const Json& element, const char* key) {
  const Json* value = member(element, key);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// A JSON integer within the signed 64-bit range, kept as its low 32 bits.
std::optional<std::int32_t> integer(const Json& element, const char* key) {
  const Json* value = member(element, key);
  if (!value) return std::nullopt;
  std::int64_t wide = 0;
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    // Unsigned values above the int64 maximum are refused rather than wrapped.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    wide = static_cast<std::int64_t>(u);
  } else if (value->is_number_integer()) {
    wide = value->get<std::int64_t>();
  } else {
    // A floating-point value, a string or a boolean counts as missing here.
    return std::nullopt;
  }
  // The casts go through unsigned types so the wrap is well defined: 4294967297 gives 1,
  // 2147483648 gives -2147483648, and -5 stays -5.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(wide)));
}

std::int32_t flag(const Json& element, const char* key) {
  const Json* value = member(element, key);
  // Only JSON true gives 1; false, a missing key and even the number 1 give 0.
  return value && value->is_boolean() && value->get<bool>() ? 1 : 0;
}

// The elements of a section that holds a non-empty array; nothing otherwise.
const Json::array_t* section(const Json& holder, const char* key) {
  const Json* value = member(holder, key);
  // An empty array is treated like a missing section, so callers never walk a zero-length list.
  if (!value || !value->is_array() || value->empty()) return nullptr;
  return value->get_ptr<const Json::array_t*>();
}

// Used where an id must be both a string and non-empty.
bool non_empty(const std::optional<std::string>& value) { return value && !value->empty(); }

struct UserRow {
  std::string id;
  std::string name;
  std::string pin;
  std::string role;
};

// A backup user as it will be stored, or nothing when it is skipped.
std::optional<UserRow> user_row(const Json& element) {
  // Missing or non-string fields become empty, except role, which defaults to cashier.
  UserRow user{text_or(element, "id", ""), text_or(element, "name", ""), text_or(element, "pin", ""),
               text_or(element, "role", "cashier")};
  // A user without an id or name, or whose pin fails the shared pin format check, is skipped
  // rather than stored with a placeholder.
  if (user.id.empty() || user.name.empty() || !is_valid_pin_format(user.pin)) return std::nullopt;
  // An explicit role other than these two skips the user, whereas a missing role became cashier
  // above.
  if (user.role != "admin" && user.role != "cashier") return std::nullopt;
  return user;
}

// Drops the changed-row count that execute returns and keeps only success or the error.
DbResult<void> done(DbResult<int> result) {
  if (!result) return fail(std::move(result).error());
  return {};
}

// Runs `insert(element, position)` on each element of the section `key` of
// `holder`, in order, up to the first failure; a section that is missing or
// empty runs nothing. An element `insert` skips gives success.
template <class Insert>
DbResult<void> for_each_element(const Json& holder, const char* key, Insert&& insert) {
  const auto* elements = section(holder, key);
  if (!elements) return {};
  for (std::size_t position = 0; position < elements->size(); ++position) {
    // A skipped element returns success, so only a database error ends the loop early.
    if (auto inserted = insert((*elements)[position], position); !inserted) return inserted;
  }
  return {};
}

// The same for a section of the document, its elements built one at a time
// from the text.
template <class Insert>
DbResult<void> for_each_element(const json::Outline& document, const char* key, Insert&& insert) {
  const std::string_view* text = document.find(key);
  if (!text) return {};
  // outcome starts as success, so a section with no elements succeeds; after that it holds the
  // latest insert's result, which is the failure when the walk stopped early.
  DbResult<void> outcome;
  auto read = json::for_each_json_element(*text, [&](Json& element, std::size_t position) {
    outcome = insert(std::as_const(element), position);
    // Returning false stops the element reader at the first failed insert.
    return outcome.ok();
  });
  if (!read) {
    // The outline was read from this very text, so this does not happen.
    return fail(
        DbError{DbError::Kind::Conversion, SQLITE_ERROR, "Backup section unreadable: " + read.error().detail()});
  }
  return outcome;
}

DbResult<void> insert_users(sqlite3* db, const json::Outline& document) {
  return for_each_element(document, "users", [db](const Json& element, std::size_t) -> DbResult<void> {
    const auto user = user_row(element);
    if (!user) return {};
    // INSERT OR REPLACE lets a later user with the same id overwrite an earlier one, and
    // backup_users_lack_admin follows the same rule.
    return done(execute(db, "INSERT OR REPLACE INTO users (id, name, pin, role) VALUES (?1, ?2, ?3, ?4)", user->id,
                        user->name, user->pin, user->role));
  });
}

DbResult<void> insert_products(sqlite3* db, const json::Outline& document) {
  return for_each_element(document, "products", [db](const Json& element, std::size_t) -> DbResult<void> {
    const std::string id = text_or(element, "id", "");
    const std::string name = text_or(element, "name", "");
    const std::string category = text_or(element, "category", "");
    // A product needs an id, a name and a category. Price, stockQty and lowStockAt fall back to 0,
    // image to empty text, and trackStock to off unless it is true.
    if (id.empty() || name.empty() || category.empty()) return {};
    return done(execute(db,
                        "INSERT OR REPLACE INTO products (id, name, price, category, image, track_stock, "
                        "stock_qty, low_stock_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                        id, name, number(element, "price").value_or(0), category, text_or(element, "image", ""),
                        flag(element, "trackStock"), integer(element, "stockQty").value_or(0),
                        integer(element, "lowStockAt").value_or(0)));
  });
}

DbResult<void> insert_modifier_groups(sqlite3* db, const json::Outline& document) {
  return for_each_element(document, "modifier_groups",
                          [db](const Json& element, std::size_t position) -> DbResult<void> {
    const auto id = text(element, "id");
    const auto product_id = text(element, "product_id");
    // Using text with non_empty means a non-string id and an empty id both skip the group.
    if (!non_empty(id) || !non_empty(product_id)) return {};
    // sort_order is the element's place in the array, skipped elements included: with the second
    // of three groups skipped, the stored orders are 0 and 2.
    auto inserted = done(execute(db,
                                 "INSERT OR REPLACE INTO modifier_groups (id, product_id, name, type, required, "
                                 "sort_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                 *id, *product_id, text_or(element, "name", ""), text_or(element, "type", "single"),
                                 flag(element, "required"), static_cast<std::int64_t>(position)));
    // Options are inserted only after their group row is in.
    if (!inserted) return inserted;
    // id is captured by reference; it lives as long as the group callback, which outlasts this
    // nested walk. Each option's sort_order is likewise its index within options, gaps included.
    return for_each_element(element, "options", [db, &id](const Json& option, std::size_t index) -> DbResult<void> {
      const auto option_id = text(option, "id");
      if (!non_empty(option_id)) return {};
      return done(execute(db,
                          "INSERT OR REPLACE INTO modifier_options (id, group_id, name, price_delta, sort_order) "
                          "VALUES (?1, ?2, ?3, ?4, ?5)",
                          *option_id, *id, text_or(option, "name", ""), number(option, "price_delta").value_or(0),
                          static_cast<std::int64_t>(index)));
    });
  });
}

DbResult<void> insert_orders(sqlite3* db, const json::Outline& document) {
  return for_each_element(document, "orders", [db](const Json& element, std::size_t) -> DbResult<void> {
    const auto id = text(element, "id");
    if (!non_empty(id)) return {};
    const auto datetime = text(element, "datetime");
    auto paid_at = text(element, "paid_at");
    // When paid_at is absent or not a string, the order counts as paid at its datetime. That copy
    // is what both the paid_at column and order_time_instant receive, and it stays empty when
    // datetime is missing too.
    if (!paid_at) paid_at = datetime;
    // A missing datetime is stored as empty text, and that empty text is also what created_instant
    // receives.
    const std::string created = datetime.value_or("");
    return done(execute(db,
                        "INSERT OR REPLACE INTO orders (id, datetime, user_id, table_number, items_json, "
                        "subtotal, tax, total, payment_method, paid_at, created_ms, order_time_ms) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                        *id, created, text(element, "user_id"), integer(element, "table_number"),
                        text_or(element, "items_json", "[]"), number(element, "subtotal").value_or(0),
                        number(element, "tax").value_or(0), number(element, "total").value_or(0),
                        text_or(element, "payment_method", "cash"), paid_at, created_instant(created),
                        order_time_instant(created, paid_at)));
  });
}

DbResult<void> insert_active_orders(sqlite3* db, const json::Outline& document) {
  return for_each_element(document, "active_orders", [db](const Json& element, std::size_t) -> DbResult<void> {
    const auto id = text(element, "id");
    if (!non_empty(id)) return {};
    // Defaults for an open order are table 0, the empty item list "[]", amounts 0, status new and
    // source table; the remaining fields are passed as optionals.
    return done(execute(
        db,
        "INSERT OR REPLACE INTO pending_orders (id, table_number, items_json, subtotal, tax, total, datetime, status, "
        "source, created_by, client_order_id, updated_at, ready_at, served_at, paid_at, payment_method) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
        *id, integer(element, "table_number").value_or(0), text_or(element, "items_json", "[]"),
        number(element, "subtotal").value_or(0), number(element, "tax").value_or(0),
        number(element, "total").value_or(0), text_or(element, "datetime", ""), text_or(element, "status", "new"),
        text_or(element, "source", "table"), text(element, "created_by"), text(element, "client_order_id"),
        text(element, "updated_at"), text(element, "ready_at"), text(element, "served_at"), text(element, "paid_at"),
        text(element, "payment_method")));
  });
}

DbResult<void> insert_floor_areas(sqlite3* db, const json::Outline& document) {
  return for_each_element(document, "floor_areas", [db](const Json& element, std::size_t) -> DbResult<void> {
    const auto id = text(element, "id");
    if (!non_empty(id)) return {};
    // An area without a string name is stored as Area; imageId is passed as an optional.
    auto inserted = done(execute(db, "INSERT OR REPLACE INTO floor_areas (id, name, image_id) VALUES (?1, ?2, ?3)",
                                 *id, text_or(element, "name", "Area"), text(element, "imageId")));
    if (!inserted) return inserted;
    // Each pin is tied to the area just stored through its id.
    return for_each_element(element, "pins", [db, &id](const Json& pin, std::size_t) -> DbResult<void> {
      const auto pin_id = text(pin, "id");
      if (!non_empty(pin_id)) return {};
      // Pin defaults are table 1, position 0.5, 0.5, four seats, empty zone and notes, and all
      // four markers off.
      return done(execute(db,
                          "INSERT OR REPLACE INTO floor_pins (id, area_id, table_number, x, y, seat_capacity, "
                          "zone, notes, smoking, vip, wheelchair, reserved) "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
                          *pin_id, *id, integer(pin, "tableNumber").value_or(1), number(pin, "x").value_or(0.5),
                          number(pin, "y").value_or(0.5), integer(pin, "seatCapacity").value_or(4),
                          text_or(pin, "zone", ""), text_or(pin, "notes", ""), flag(pin, "smoking"), flag(pin, "vip"),
                          flag(pin, "wheelchair"), flag(pin, "reserved")));
    });
  });
}

DbResult<void> insert_floor_images(sqlite3* db, const json::Outline& document) {
  return for_each_element(document, "floor_images", [db](const Json& element, std::size_t) -> DbResult<void> {
    const std::string id = text_or(element, "id", "");
    const std::string area_id = text_or(element, "area_id", "");
    std::vector<std::uint8_t> data;
    // data must be a JSON array to be read; any other value leaves data empty, and the check below
    // then skips the image.
    if (const Json* bytes = member(element, "data"); bytes && bytes->is_array()) {
      const auto& list = bytes->get_ref<const Json::array_t&>();
      data = bytes_from_json_array(list);
    }
    // An image needs an id, an area_id and at least one byte; content_type falls back to
    // image/jpeg.
    if (id.empty() || area_id.empty() || data.empty()) return {};
    return done(execute(db,
                        "INSERT OR REPLACE INTO floor_images (id, area_id, content_type, data, created_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)",
                        id, area_id, text_or(element, "content_type", "image/jpeg"), Blob(data),
                        text_or(element, "created_at", "")));
  });
}

}  // namespace

namespace {

// The document, with the catalogue already read.
DbResult<void> write_backup(sqlite3* db, const std::vector<Product>& products, const BackupOutput& output) {
  DocumentWriter out(output);
  // Keys in ascending byte order, as the JSON writer orders them.
  out.append(R"({"active_orders":)");
  // The SQL string is built once per process; the ordering puts open orders in datetime order in
  // the file.
  static const std::string pending_sql = std::string(PENDING_ORDER_SELECT) + " ORDER BY datetime ASC";
  auto written = write_rows(db, pending_sql, out, [](std::string& text, const Statement& row) {
    auto order = pending_order_from_row(row);
    // A pending order row that cannot be read returns false, which drops both the row and its
    // comma.
    if (!order) return false;
    append_json(text, pending_order_to_json(*order));
    return true;
  });
  if (!written) return written;

  out.append(R"(,"floor_areas":)");
  auto floor = load_floor_plan(db);
  if (!floor) return fail(std::move(floor).error());
  // The floor plan and the modifier groups are each written in one append, so they never trigger a
  // flush themselves; they go out with the next piece cut inside a later array.
  out.append(write_json(floor_areas_to_json(*floor)));

  out.append(R"(,"floor_images":)");
  written = write_rows(db, "SELECT id, area_id, content_type, data, created_at FROM floor_images ORDER BY rowid", out,
                       [](std::string& text, const Statement& row) {
                         // append_floor_image_export writes the row itself, and a row it reports
                         // as failed is dropped.
                         return append_floor_image_export(text, row).ok();
                       });
  if (!written) return written;

  out.append(R"(,"modifier_groups":)");
  out.append(write_json(modifier_groups_to_json(load_modifier_groups(db))));

  out.append(R"(,"orders":)");
  out.open_array();
  // Completed sales are streamed one element at a time; a failed walk returns before close_array.
  written = walk_full_order_history(db, [&](const CompletedOrder& order) {
    out.element_json(completed_order_to_json(order));
  });
  if (!written) return written;
  out.close_array();

  out.append(R"(,"products":)");
  out.open_array();
  // Products come from the caller, so both the seeded list of export_backup and the snapshot's
  // read end up here.
  for (const auto& product : products) out.element_json(product_to_json(product));
  out.close_array();

  out.append(R"(,"revision":)");
  out.append(std::to_string(read_revision(db)));
  out.append(R"(,"settings":)");
  out.append(write_json(load_main_settings(db)));

  out.append(R"(,"users":)");
  written = write_rows(db, kSelectUserExportRows, out, [](std::string& text, const Statement& row) {
    auto user = user_export_row(row);
    if (!user) return false;
    append_json(text, *user);
    return true;
  });
  if (!written) return written;

  out.append(R"(,"version":)");
  out.append(std::to_string(kBackupVersion));
  out.append("}");
  // The final flush hands on whatever is still buffered, which includes the closing brace.
  out.flush();
  return {};
}

}  // namespace

DbResult<void> export_backup(sqlite3* db, const BackupOutput& output) {
  // load_products_or_seed may write the sample catalogue before exporting, so this path needs a
  // connection that can write.
  auto products = load_products_or_seed(db);
  if (!products) return fail(std::move(products).error());
  return write_backup(db, *products, output);
}

DbResult<bool> export_backup_snapshot(sqlite3* db, const BackupOutput& output) {
  // BEGIN DEFERRED takes no lock until the first read.
  auto transaction = Transaction::begin_read(db);
  if (!transaction) return fail(std::move(transaction).error());
  // The first read: the transaction's snapshot begins with it.
  auto products = load_products(db);
  if (!products) return fail(std::move(products).error());
  // An empty catalogue returns false before any text is written, and the Transaction destructor
  // then rolls the read back.
  if (products->empty()) return false;
  if (auto written = write_backup(db, *products, output); !written) return fail(std::move(written).error());
  // A failed commit fails the call even though every piece has already gone to `output`.
  if (auto ended = transaction->commit(); !ended) return fail(std::move(ended).error());
  return true;
}

DbResult<void> wipe_shop_tables(sqlite3* db) {
  // Modifier options are deleted before groups and products, and floor pins and images before
  // areas.
  static constexpr std::string_view kWipe[] = {
      "DELETE FROM modifier_options", "DELETE FROM modifier_groups", "DELETE FROM products",
      "DELETE FROM users",            "DELETE FROM orders",          "DELETE FROM pending_orders",
      "DELETE FROM stock_movements",  "DELETE FROM floor_pins",      "DELETE FROM floor_images",
      "DELETE FROM floor_areas",      "DELETE FROM settings",
  };
  for (const auto sql : kWipe) {
    // Stops at the first failed delete; tables already emptied stay empty unless the caller's
    // transaction rolls back.
    if (auto deleted = execute(db, sql); !deleted) return fail(std::move(deleted).error());
  }
  return {};
}

DbResult<void> insert_backup_rows(sqlite3* db, const json::Outline& document) {
  // A settings value that is not an object is left out, so that the default
  // document is seeded and settings keep working.
  if (const std::string_view* text = document.find("settings")) {
    // Settings text that does not parse is ignored, just like a value that is not an object.
    auto settings = json::read_json_value(*text);
    if (settings && settings->is_object()) {
      if (auto stored = store_main_settings(db, *settings); !stored) return stored;
    }
  }
  // Every inserter reads the same outline, in this fixed order, and the first database error
  // returns at once.
  for (auto insert : {insert_users, insert_products, insert_modifier_groups, insert_orders, insert_active_orders,
                      insert_floor_areas, insert_floor_images}) {
    if (auto inserted = insert(db, document); !inserted) return inserted;
  }
  return {};
}

bool backup_users_lack_admin(const json::Outline& document) {
  // The last entry of an id is the one stored.
  std::vector<std::pair<std::string, bool>> stored;
  auto walked = for_each_element(document, "users", [&](const Json& element, std::size_t) -> DbResult<void> {
    const auto user = user_row(element);
    if (!user) return {};
    // Removing any earlier entry with the same id before appending copies INSERT OR REPLACE: for a
    // as admin followed by a as cashier, only (a, cashier) remains and the answer is true.
    std::erase_if(stored, [&](const auto& entry) { return entry.first == user->id; });
    stored.emplace_back(user->id, user->role == "admin");
    return {};
  });
  // A walk that cannot be completed answers false, the same as a backup that has an admin.
  if (!walked) return false;
  if (stored.empty()) return false;  // the built-in accounts are seeded
  for (const auto& entry : stored) {
    // One stored admin is enough to answer false.
    if (entry.second) return false;
  }
  return true;
}

}  // namespace brasvel::store
