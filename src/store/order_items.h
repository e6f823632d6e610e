// Stored order lines: the `items_json` text of pending orders and sales.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace brasvel::store {

struct ItemModifier {
  std::string choice;
  double price = 0;
};

struct OrderItem {
  std::string name;
  std::int32_t qty = 0;
  double price = 0;  // unit price including the modifiers
  std::vector<ItemModifier> modifiers;
  std::optional<std::string> product_id;
};

// The stored text: compact, keys in the order name, qty, price, modifiers
// (only when not empty), product_id (only when present).
std::string encode_items_json(const std::vector<OrderItem>& items);

// Reads a stored text; any flaw rejects the whole text (callers treat a
// rejected text as no lines).
Result<std::vector<OrderItem>> decode_items_json(std::string_view text);

}  // namespace brasvel::store
