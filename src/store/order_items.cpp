/*
 * Converts order lines to and from their stored JSON text: a hand-built compact encoder, and a
 * decoder driven by the field rules declared for the two record types.
 */
#include "store/order_items.h"

#include <charconv>

#include "common/json_read_record.h"
#include "common/json_write.h"

namespace brasvel::json {

// Both records' fields: a missing required field rejects the whole text, an absent `modifiers`
// reads as an empty list, and `product_id` may be absent.
BRASVEL_JSON_RECORD(store::ItemModifier, "ItemModifier",
                    BRASVEL_JSON_FIELD(choice, Required),
                    BRASVEL_JSON_FIELD(price, Required))

BRASVEL_JSON_RECORD(store::OrderItem, "OrderItem",
                    BRASVEL_JSON_FIELD(name, Required),
                    BRASVEL_JSON_FIELD(qty, Required),
                    BRASVEL_JSON_FIELD(price, Required),
                    BRASVEL_JSON_FIELD(modifiers, DefaultWhenAbsent),  // the empty list
                    BRASVEL_JSON_FIELD(product_id, OptionalMayBeLeftOff))

}  // namespace brasvel::json

namespace brasvel::store {

std::string encode_items_json(const std::vector<OrderItem>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const OrderItem& item = items[i];
    if (i > 0) out.push_back(',');
    out.append("{\"name\":");
    append_json_string(out, item.name);
    out.append(",\"qty\":");
    // Sixteen chars hold any 32-bit integer, the longest being -2147483648 at eleven.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, item.qty).ptr;
    out.append(digits, end);
    out.append(",\"price\":");
    append_json_double(out, item.price);
    // Left out when empty; the decoder reads an absent list as empty, so an empty list reads back
    // empty.
    if (!item.modifiers.empty()) {
      out.append(",\"modifiers\":[");
      for (std::size_t m = 0; m < item.modifiers.size(); ++m) {
        if (m > 0) out.push_back(',');
        out.append("{\"choice\":");
        append_json_string(out, item.modifiers[m].choice);
        out.append(",\"price\":");
        append_json_double(out, item.modifiers[m].price);
        out.push_back('}');
      }
      out.push_back(']');
    }
    if (item.product_id) {
      out.append(",\"product_id\":");
      append_json_string(out, *item.product_id);
    }
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

Result<std::vector<OrderItem>> decode_items_json(std::string_view text) {
  auto items = json::read_whole_text<std::vector<OrderItem>>(text);
  // Only the reader's detail text is kept in the returned error.
  if (!items) return fail(Error{items.error().detail()});
  return std::move(items).value();
}

}  // namespace brasvel::store
