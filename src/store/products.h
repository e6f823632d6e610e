// The catalogue: `Product` rows listed most-ordered first (with re-seeding of
// an empty table), their JSON form, and the single-product lookup that prices
// an order line.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "store/database.h"
#include "store/request_records.h"

namespace brasvel::store {

struct Product {
  std::string id;
  std::string name;
  double price = 0;
  std::string category;
  std::string image;  // a data: URL or a path under /product-images/
  bool trackStock = false;
  std::int32_t stockQty = 0;
  std::int32_t lowStockAt = 0;
  std::int64_t selectionCount = 0;  // stored as a 64-bit INTEGER

  bool operator==(const Product&) const = default;
};

inline constexpr std::string_view kSelectProducts =
    "SELECT id, name, price, category, image, track_stock, stock_qty, low_stock_at, selection_count FROM products "
    "ORDER BY selection_count DESC, rowid ASC";

// Every product, the highest selection count first, then in insertion order.
// A row whose column breaks its reading rule is left out (an unreadable
// selection count reads as 0 instead); a failing step ends the list. Fails
// only when the query cannot be prepared.
DbResult<std::vector<Product>> load_products(sqlite3* db);

// load_products; an empty catalogue is first refilled with the sample
// products (no revision bump) and loaded again.
DbResult<std::vector<Product>> load_products_or_seed(sqlite3* db);

// A product object with the nine fields under their names, and an array of
// them.
Json product_to_json(const Product& product);
Json products_to_json(const std::vector<Product>& products);

// The stored `image` text of product `id`; nothing when no product has that
// id or its image is not text.
DbResult<std::optional<std::string>> load_product_image(sqlite3* db, std::string_view id);

// Inserts the product, or replaces every column of the stored one but its
// selection count (the row stays in place). Runs in the caller's transaction.
DbResult<void> upsert_product(sqlite3* db, const ProductUpsertRequest& product);

// Removes the product with its modifier groups and their options; an unknown
// id removes nothing and is no error. Runs in the caller's transaction.
DbResult<void> delete_product(sqlite3* db, std::string_view id);

struct OrderLineProduct {
  std::string name;
  double price = 0;
  std::int32_t track_stock = 0;  // as stored
  std::int32_t stock_qty = 0;
  std::string category;

  bool operator==(const OrderLineProduct&) const = default;
};

// The statement text that query_order_product expects its caller to prepare.
inline constexpr std::string_view kOrderProductLookup =
    "SELECT name, price, track_stock, stock_qty, category FROM products WHERE id = ?1";

// Runs a statement prepared from kOrderProductLookup for `product_id` and
// reads its first row. No row gives DbError::no_rows(); a statement without
// exactly one parameter, a failing step or a column breaking its rule gives a
// database error. The statement is reset before returning.
DbResult<OrderLineProduct> query_order_product(Statement& stmt, std::string_view product_id);

// query_order_product on the kOrderProductLookup statement of `db`.
DbResult<OrderLineProduct> find_order_product(sqlite3* db, std::string_view product_id);

// Adds `qty` to the product's selection count (a missing product changes
// nothing). Runs in the caller's transaction.
DbResult<void> add_selection_count(sqlite3* db, std::string_view product_id, std::int32_t qty);

// What the low-stock test reads of one product.
struct ProductStockLevel {
  std::int32_t track_stock = 0;
  std::int32_t stock_qty = 0;
  std::int32_t low_stock_at = 0;
  std::string name;
};

// No row gives DbError::no_rows(); a column breaking its rule its error.
DbResult<ProductStockLevel> read_product_stock_level(sqlite3* db, std::string_view product_id);

}  // namespace brasvel::store
