/*
 * Checks the conversion of order lines to and from their JSON text with `encode_items_json` and
 * `decode_items_json`. Encoding is compared against exact strings, covering escapes, number
 * spelling, NaN, and the omission of empty modifiers or a missing product id. A round trip of 400
 * lines must give the same values bit for bit and the same text again. Decoding accepts object and
 * positional forms, and any flaw rejects the whole text with a message that names the item, line
 * and column.
 */
#include "store/order_items.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace brasvel::store {
namespace {

// Modifiers default to none and the product id to absent, which the encoder leaves out of the
// text.
OrderItem line(std::string name, std::int32_t qty, double price, std::vector<ItemModifier> modifiers = {},
               std::optional<std::string> product_id = std::nullopt) {
  return OrderItem{std::move(name), qty, price, std::move(modifiers), std::move(product_id)};
}

void expect_same_bits(double a, double b) {
  // Compares raw bits so that -0.0 and 0.0 count as different and a round trip cannot lose the
  // sign or the last bit.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << a << " vs " << b;
}

void expect_same_lines(const std::vector<OrderItem>& a, const std::vector<OrderItem>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].name, b[i].name);
    EXPECT_EQ(a[i].qty, b[i].qty);
    expect_same_bits(a[i].price, b[i].price);
    EXPECT_EQ(a[i].product_id, b[i].product_id);
    ASSERT_EQ(a[i].modifiers.size(), b[i].modifiers.size());
    for (std::size_t m = 0; m < a[i].modifiers.size(); ++m) {
      EXPECT_EQ(a[i].modifiers[m].choice, b[i].modifiers[m].choice);
      expect_same_bits(a[i].modifiers[m].price, b[i].modifiers[m].price);
    }
  }
}

TEST(OrderItemsEncode, ExactText) {
  EXPECT_EQ(encode_items_json({}), "[]");
  // Whole-number prices are written with ".0", and the product id follows the price.
  EXPECT_EQ(encode_items_json({line("Coca-Cola", 2, 8, {}, "p2")}),
            R"([{"name":"Coca-Cola","qty":2,"price":8.0,"product_id":"p2"}])");
  EXPECT_EQ(encode_items_json({line("Tea", -3, 0.15)}), R"([{"name":"Tea","qty":-3,"price":0.15}])");
  EXPECT_EQ(encode_items_json({line("Burger", 1, 17.5, {{"Cheese", 1.5}, {"No onion", 0}}, "p1"), line("Water", 2, 3)}),
            R"([{"name":"Burger","qty":1,"price":17.5,"modifiers":[{"choice":"Cheese","price":1.5},)"
            R"({"choice":"No onion","price":0.0}],"product_id":"p1"},{"name":"Water","qty":2,"price":3.0}])");
}

TEST(OrderItemsEncode, TextsAndNumbers) {
  // Quote, backslash, newline and byte 0x01 are escaped, while '/' and byte 0x7F are written as
  // they are.
  EXPECT_EQ(encode_items_json({line(std::string("a\"b\\c\nd\x01/\x7F", 10), 1, 15)}),
            "[{\"name\":\"a\\\"b\\\\c\\nd\\u0001/\x7F\",\"qty\":1,\"price\":15.0}]");
  EXPECT_EQ(encode_items_json({line("Caf\xC3\xA9 \xD8\xB4\xD8\xA7\xD9\x8A", 1, 1e16)}),
            "[{\"name\":\"Caf\xC3\xA9 \xD8\xB4\xD8\xA7\xD9\x8A\",\"qty\":1,\"price\":1e+16}]");
  // A small or large magnitude uses an exponent. NaN has no JSON number, so it is written as null.
  EXPECT_EQ(encode_items_json({line("x", 1, 1e-6)}), R"([{"name":"x","qty":1,"price":1e-6}])");
  EXPECT_EQ(encode_items_json({line("x", 1, -0.0)}), R"([{"name":"x","qty":1,"price":-0.0}])");
  EXPECT_EQ(encode_items_json({line("x", 1, std::nan(""))}), R"([{"name":"x","qty":1,"price":null}])");
}

TEST(OrderItemsRoundTrip, SameLinesBitForBit) {
  std::vector<OrderItem> items = {
      line("", 0, 0.0),
      line("neg zero", -1, -0.0, {{"m", -0.0}}),
      line("tiny", 2147483647, std::numeric_limits<double>::denorm_min(), {}, ""),
      line("huge", -2147483647 - 1, std::numeric_limits<double>::max(), {{"a\tb", 1e-300}}),
      line("sum", 3, 0.1 + 0.2, {{"x", 1.0 / 3.0}, {"y", 2.5e20}}, "p\xC3\xA9"),
  };
  // A fixed seed makes the random lines the same on every run. Random bit patterns cover
  // subnormal, extreme and negative doubles, and non-finite ones are skipped because NaN would
  // come back as null.
  std::mt19937_64 bits(20240501);
  while (items.size() < 400) {
    const double price = std::bit_cast<double>(bits());
    const double delta = std::bit_cast<double>(bits());
    if (!std::isfinite(price) || !std::isfinite(delta)) continue;
    // The 64-bit value is narrowed to `int32`, so quantities range over the whole signed range.
    items.push_back(line("r" + std::to_string(items.size()), static_cast<std::int32_t>(bits()), price, {{"d", delta}},
                         "id"));
  }
  const std::string text = encode_items_json(items);
  auto decoded = decode_items_json(text);
  ASSERT_TRUE(decoded) << decoded.error().message;
  expect_same_lines(*decoded, items);
  EXPECT_EQ(encode_items_json(*decoded), text);

  auto empty = decode_items_json("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(OrderItemsDecode, AcceptedForms) {
  auto plain = decode_items_json(R"([{"name":"Tea","qty":2,"price":3}])");
  ASSERT_TRUE(plain);
  expect_same_lines(*plain, {line("Tea", 2, 3.0)});

  // Unknown keys are ignored, a null product id counts as absent, and whitespace around the array
  // is allowed.
  auto extra = decode_items_json(R"( [{"note":"no ice","name":"Tea","qty":1,"price":3.5,"product_id":null}] )"
                                 "\r\n\t");
  ASSERT_TRUE(extra);
  expect_same_lines(*extra, {line("Tea", 1, 3.5)});

  // A positional line is name, quantity and price, optionally followed by modifiers as [choice,
  // price] pairs and then the product id.
  auto positional = decode_items_json(R"([["Soup",1,5],["Cake",2,4.5,[["Cream",0.5]],"p9"]])");
  ASSERT_TRUE(positional);
  expect_same_lines(*positional, {line("Soup", 1, 5.0), line("Cake", 2, 4.5, {{"Cream", 0.5}}, "p9")});
}

TEST(OrderItemsDecode, AnyFlawRejectsTheWholeText) {
  const std::string sound = R"({"name":"Tea","qty":1,"price":3})";
  const std::string texts[] = {
      "",
      "   ",
      R"({"name":"Tea","qty":1,"price":3})",
      "null",
      "[" + sound + "] x",
      "[" + sound + "][]",
      "[" + sound + R"(,{"name":"Tea","price":3}])",
      "[" + sound + R"(,{"name":"Tea","qty":2.0,"price":3}])",
      "[" + sound + R"(,{"name":"Tea","qty":1e2,"price":3}])",
      "[" + sound + R"(,{"name":"Tea","qty":"2","price":3}])",
      "[" + sound + R"(,{"name":"Tea","qty":2147483648,"price":3}])",
      "[" + sound + R"(,{"name":"Tea","qty":1,"price":3,"modifiers":null}])",
      "[" + sound + R"(,{"name":"Tea","qty":1,"price":3,"modifiers":[{"choice":"x"}]}])",
      "[" + sound + R"(,{"name":"Tea","qty":1,"price":3,"name":"Tea"}])",
      "[" + sound + R"(,{"name":"Tea","qty":1,"price":"3"}])",
      R"([["Soup",1]])",
      R"([["Soup",1,5,[],null,"extra"]])",
      R"([["Soup",1,5,[["x",1,2]]]])",
      "[" + sound,
      "[" + sound + ",]",
      std::string(2 * 1024 * 1024, '['),
  };
  for (const auto& text : texts) {
    EXPECT_FALSE(decode_items_json(text)) << text.substr(0, 80);
  }
  auto empty = decode_items_json("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, "EOF while parsing a value at line 1 column 0");
  auto missing = decode_items_json("[" + sound + R"(,{"name":"Tea","price":3}])");
  ASSERT_FALSE(missing);
  // The message starts with the failing item's index, [1] here, and ends with the position where
  // decoding stopped.
  EXPECT_EQ(missing.error().message, "[1]: missing field `qty` at line 1 column 58");
}

}  // namespace
}  // namespace brasvel::store
