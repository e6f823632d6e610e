// Stock movements: each stock change is recorded once under the caller's
// movement id and applied to a tracked product's stock, which stays within
// [0, 2147483647]. Also the per-product quantity sums that orders turn into
// movements.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.h"
#include "store/order_items.h"

namespace brasvel::store {

// Records the movement and, unless `movement_id` was recorded before, adds
// `delta` to the stock of `product_id` when its `track_stock` is exactly 1.
// The movement is recorded for untracked and unknown products too. Runs in
// the caller's transaction (a failure leaves the movement row for the
// caller's rollback); bumps no revision.
DbResult<void> record_stock_movement(sqlite3* db, std::string_view movement_id, std::string_view product_id,
                                     std::int32_t delta, std::string_view reason);

// The summed quantities of the lines that carry a product id, per product id.
std::map<std::string, std::int64_t> sum_quantities_by_product(const std::vector<OrderItem>& items);

// `value` limited to the 32-bit signed range. Apply a sign before saturating,
// so that negating the result cannot overflow.
std::int32_t saturate_to_i32(std::int64_t value);

}  // namespace brasvel::store
