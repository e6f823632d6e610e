// The stored order lines (`items_json`): any text read, and lines made from
// the input written and read back.
//
// Properties: a text that reads is written again in a form that reads back
// to the same lines and is written the same; lines whose prices are finite
// and texts are UTF-8 read back exactly as written (doubles to the last bit);
// other lines are written in a form the reader refuses. The best sellers'
// reading of any text never fails; of a text that is one JSON list it keeps
// every object element, with its name when that is a string and its finite
// quantity.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/json_read.h"
#include "common/utf8.h"
#include "fuzz_check.h"
#include "orders/order_figures.h"
#include "store/order_items.h"

using namespace brasvel;
using store::ItemModifier;
using store::OrderItem;

namespace {

bool same_lines(const std::vector<OrderItem>& a, const std::vector<OrderItem>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const OrderItem& x = a[i];
    const OrderItem& y = b[i];
    if (x.name != y.name || x.qty != y.qty || !fuzz::same_double(x.price, y.price) || x.product_id != y.product_id ||
        x.modifiers.size() != y.modifiers.size()) {
      return false;
    }
    for (std::size_t m = 0; m < x.modifiers.size(); ++m) {
      if (x.modifiers[m].choice != y.modifiers[m].choice ||
          !fuzz::same_double(x.modifiers[m].price, y.modifiers[m].price)) {
        return false;
      }
    }
  }
  return true;
}

void check_counted_lines(std::string_view text) {
  const auto lines = orders::counted_lines(text);
  const auto document = json::parse_json_document(text);
  if (!document || !document->is_array()) return;
  std::size_t at = 0;
  for (const auto& element : *document) {
    if (!element.is_object()) continue;
    FUZZ_CHECK(at < lines.size(), std::string(text));
    const auto name = element.find("name");
    if (name != element.end() && name->is_string()) FUZZ_CHECK(lines[at].name == *name, std::string(text));
    const auto qty = element.find("qty");
    if (qty != element.end() && qty->is_number()) {
      FUZZ_CHECK(fuzz::same_double(lines[at].qty, qty->get<double>()), std::string(text));
    }
    ++at;
  }
  FUZZ_CHECK(at == lines.size(), std::string(text));
}

void check_stored_text(std::string_view text) {
  check_counted_lines(text);
  const auto lines = store::decode_items_json(text);
  if (!lines) return;
  const std::string written = store::encode_items_json(*lines);
  const auto again = store::decode_items_json(written);
  FUZZ_CHECK(again.ok(), written);
  FUZZ_CHECK(same_lines(*lines, *again), written);
  FUZZ_CHECK(store::encode_items_json(*again) == written, written);
  // The stored text is one JSON document for every other reader too.
  FUZZ_CHECK(json::parse_json_document(written).ok(), written);
}

double any_double(FuzzedDataProvider& input) {
  // Raw bits: every double can turn up, -0.0, subnormals, NaN and the
  // infinities included.
  const auto bits = input.ConsumeIntegral<std::uint64_t>();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void check_made_lines(FuzzedDataProvider& input) {
  std::vector<OrderItem> lines;
  // Texts that are not UTF-8 or prices that are not numbers make a text that
  // the reader refuses.
  bool readable = true;
  const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < count && input.remaining_bytes() > 0; ++i) {
    OrderItem line;
    line.name = input.ConsumeRandomLengthString(64);
    readable = readable && is_valid_utf8(line.name);
    line.qty = input.ConsumeIntegral<std::int32_t>();
    line.price = any_double(input);
    readable = readable && std::isfinite(line.price);
    const std::size_t modifiers = input.ConsumeIntegralInRange<std::size_t>(0, 3);
    for (std::size_t m = 0; m < modifiers; ++m) {
      ItemModifier modifier{input.ConsumeRandomLengthString(32), any_double(input)};
      readable = readable && std::isfinite(modifier.price) && is_valid_utf8(modifier.choice);
      line.modifiers.push_back(std::move(modifier));
    }
    if (input.ConsumeBool()) {
      line.product_id = input.ConsumeRandomLengthString(32);
      readable = readable && is_valid_utf8(*line.product_id);
    }
    lines.push_back(std::move(line));
  }

  const std::string written = store::encode_items_json(lines);
  const auto read = store::decode_items_json(written);
  if (!readable) {
    FUZZ_CHECK(!read.ok(), written);
    return;
  }
  FUZZ_CHECK(read.ok(), written);
  FUZZ_CHECK(same_lines(lines, *read), written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses: a stored text as it is, or lines made from the
  // rest of the input.
  if (data[0] & 1) {
    check_stored_text(fuzz::text_of(data + 1, size - 1));
  } else {
    FuzzedDataProvider input(data + 1, size - 1);
    check_made_lines(input);
  }
  return 0;
}
