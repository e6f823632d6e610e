/*
 * Reads and writes `products` rows. The list runs kSelectProducts through load_rows with
 * read_product_row. Order-line pricing runs a prepared kOrderProductLookup statement through
 * query_order_product, which resets it before and after use so one statement can serve many lines.
 * The writes are single statements, except deletion, which removes modifier options, then groups,
 * then the product, children before parents.
 */
#include "store/products.h"

#include "store/row_walk.h"

#include <optional>
#include <utility>

#include "store/modifier_groups.h"
#include "store/seed.h"

namespace brasvel::store {

namespace {

// One row of kSelectProducts; nothing when a column other than the selection
// count breaks its rule.
std::optional<Product> read_product_row(const Statement& row) {
  // Every column is read before any is checked. A failure in any of the first eight drops the
  // whole row.
  auto id = column_text(row, 0);
  auto name = column_text(row, 1);
  auto price = column_double(row, 2);
  auto category = column_text(row, 3);
  auto image = column_text(row, 4);
  auto track = column_i32(row, 5);
  auto stock = column_i32(row, 6);
  auto low = column_i32(row, 7);
  if (!id || !name || !price || !category || !image || !track || !stock || !low) return std::nullopt;
  Product p;
  p.id = std::move(id).value();
  p.name = std::move(name).value();
  p.price = *price;
  p.category = std::move(category).value();
  p.image = std::move(image).value();
  // Any nonzero value counts as tracked, so a stored 2 is true here.
  p.trackStock = *track != 0;
  p.stockQty = *stock;
  p.lowStockAt = *low;
  // An unreadable selection count becomes 0 instead of dropping the product.
  p.selectionCount = column_i64(row, 8).value_or(0);
  return p;
}

// Resets a statement when the scope ends.
struct ResetOnExit {
  // Holds a reference, so the statement must outlive this guard.
  Statement& stmt;
  ~ResetOnExit() { stmt.reset(); }
};

}  // namespace

DbResult<std::vector<Product>> load_products(sqlite3* db) {
  return load_rows<Product>(db, kSelectProducts, read_product_row);
}

DbResult<std::vector<Product>> load_products_or_seed(sqlite3* db) {
  auto products = load_products(db);
  // An error or a non-empty list is returned as is; only a successful empty load triggers seeding.
  // seed_products' outcome is not checked, and the second load reports whatever the table then
  // holds.
  if (!products || !products->empty()) return products;
  seed_products(db);
  return load_products(db);
}

Json product_to_json(const Product& p) {
  Json item = Json::object();
  item["id"] = p.id;
  item["name"] = p.name;
  item["price"] = p.price;
  item["category"] = p.category;
  item["image"] = p.image;
  item["trackStock"] = p.trackStock;
  item["stockQty"] = p.stockQty;
  item["lowStockAt"] = p.lowStockAt;
  item["selectionCount"] = p.selectionCount;
  return item;
}

Json products_to_json(const std::vector<Product>& products) {
  Json out = Json::array();
  for (const auto& p : products) out.push_back(product_to_json(p));
  return out;
}

DbResult<OrderLineProduct> query_order_product(Statement& stmt, std::string_view product_id) {
  // The reset first lets a statement left mid-step by an earlier use start over. The guard then
  // resets it on every return, errors included, so the binding and cursor are dropped before
  // reuse.
  stmt.reset();
  ResetOnExit reset{stmt};
  if (auto bound = stmt.bind_all(product_id); !bound) return fail(std::move(bound).error());
  if (auto row = stmt.step_row(); !row) return fail(std::move(row).error());

  // Columns are read in query order, and the first one that fails is the error returned.
  auto name = column_text(stmt, 0);
  if (!name) return fail(std::move(name).error());
  auto price = column_double(stmt, 1);
  if (!price) return fail(std::move(price).error());
  auto track = column_i32(stmt, 2);
  if (!track) return fail(std::move(track).error());
  auto stock = column_i32(stmt, 3);
  if (!stock) return fail(std::move(stock).error());
  auto category = column_text(stmt, 4);
  if (!category) return fail(std::move(category).error());
  return OrderLineProduct{std::move(name).value(), *price, *track, *stock, std::move(category).value()};
}

DbResult<OrderLineProduct> find_order_product(sqlite3* db, std::string_view product_id) {
  // The statement is prepared anew on each call; a caller pricing many lines can prepare
  // kOrderProductLookup once and call query_order_product directly.
  auto stmt = Statement::prepare(db, kOrderProductLookup);
  if (!stmt) return fail(std::move(stmt).error());
  return query_order_product(*stmt, product_id);
}

DbResult<void> add_selection_count(sqlite3* db, std::string_view product_id, std::int32_t qty) {
  // Placeholder numbers, not argument position, decide binding: qty is ?1 and the id is ?2. A
  // negative qty lowers the count.
  auto changed = execute(db, "UPDATE products SET selection_count = selection_count + ?1 WHERE id = ?2", qty, product_id);
  if (!changed) return fail(std::move(changed).error());
  return {};
}

DbResult<ProductStockLevel> read_product_stock_level(sqlite3* db, std::string_view product_id) {
  auto read = [](const Statement& row) -> DbResult<ProductStockLevel> {
    ProductStockLevel level;
    DbError error;
    const bool read = take(column_i32(row, 0), level.track_stock, error) &&
                      take(column_i32(row, 1), level.stock_qty, error) &&
                      take(column_i32(row, 2), level.low_stock_at, error) &&
                      take(column_text(row, 3), level.name, error);
    if (!read) return fail(std::move(error));
    return level;
  };
  return query_row<ProductStockLevel>(
      db, "SELECT track_stock, stock_qty, low_stock_at, name FROM products WHERE id = ?1", read, product_id);
}

DbResult<std::optional<std::string>> load_product_image(sqlite3* db, std::string_view id) {
  auto read = [](const Statement& row) -> DbResult<std::optional<std::string>> {
    auto image = column_text(row, 0);
    // An image that fails column_text's rule, such as a non-text value, gives an empty optional,
    // not an error.
    if (!image) return std::optional<std::string>();
    return std::optional<std::string>(std::move(image).value());
  };
  auto image = query_row<std::optional<std::string>>(db, "SELECT image FROM products WHERE id = ?1", read, id);
  // Turning no_rows into an empty optional makes a missing product and a non-text image look the
  // same; other errors pass through.
  if (!image && image.error().is_no_rows()) return std::optional<std::string>();
  return image;
}

DbResult<void> upsert_product(sqlite3* db, const ProductUpsertRequest& product) {
  // selection_count is absent from both the insert and the update, so a new row gets the column's
  // default and an existing row keeps its count. trackStock is stored as 1 or 0.
  auto written = execute(db,
                         "INSERT INTO products (id, name, price, category, image, track_stock, stock_qty, low_stock_at) "
                         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(id) DO UPDATE SET name = excluded.name, "
                         "price = excluded.price, category = excluded.category, image = excluded.image, "
                         "track_stock = excluded.track_stock, stock_qty = excluded.stock_qty, "
                         "low_stock_at = excluded.low_stock_at",
                         product.id, product.name, product.price, product.category, product.image,
                         std::int32_t{product.trackStock ? 1 : 0}, product.stockQty, product.lowStockAt);
  if (!written) return fail(std::move(written).error());
  return {};
}

DbResult<void> delete_product(sqlite3* db, std::string_view id) {
  auto groups = Statement::prepare(db, "SELECT id FROM modifier_groups WHERE product_id = ?1");
  if (!groups) return fail(std::move(groups).error());
  if (auto bound = groups->bind_all(id); !bound) return fail(std::move(bound).error());
  // The range-for evaluates collect_first_column once, so all group ids are gathered before any
  // option is deleted. A failure partway leaves the earlier deletes to the caller's transaction.
  for (const auto& group_id : collect_first_column(*groups)) {
    if (auto done = execute(db, "DELETE FROM modifier_options WHERE group_id = ?1", group_id); !done) {
      return fail(std::move(done).error());
    }
  }
  // Groups are deleted only after their options, and the product only after its groups.
  if (auto done = execute(db, "DELETE FROM modifier_groups WHERE product_id = ?1", id); !done) {
    return fail(std::move(done).error());
  }
  if (auto done = execute(db, "DELETE FROM products WHERE id = ?1", id); !done) return fail(std::move(done).error());
  return {};
}

}  // namespace brasvel::store
