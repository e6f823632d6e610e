// Reading a sale's lines as the best sellers count them.
#include "orders/order_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brasvel::orders {
namespace {

std::string shown(const std::vector<CountedLine>& lines) {
  std::string out;
  for (const auto& line : lines) out += "[" + line.name + "|" + format_json_double(line.qty) + "]";
  return out;
}

TEST(CountedLines, ReadTheStoredTextAsThePageReadsIt) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  struct Case {
    std::string items_json;
    std::string lines;
  };
  const Case cases[] = {
      // Not JSON, or not a list: no lines.
      {"", ""},
      {"not json", ""},
      {R"({"name":"Atay","qty":1})", ""},
      {R"([{"name":"Atay","qty":1}] x)", ""},
      {R"([{"name":"Atay","qty":1},])", ""},
      {R"([{"name":"Atay","qty":01}])", ""},
      {R"([{"name":"Atay","qty":1})", ""},
      // Elements that are not objects are dropped.
      {R"([1,"x",null,[{"name":"Atay","qty":1}],{"name":"Atay","qty":2}])", "[Atay|2.0]"},
      {" \t[ {\"name\" : \"Atay\" , \"qty\" : 1.5 } ]\r\n", "[Atay|1.5]"},
      {R"([{"n\u0061me":"\u0041tay","qty":1}])", "[Atay|1.0]"},
      // Names: missing or null as "", other values as JSON text.
      {R"([{"qty":2},{"name":null,"qty":1}])", "[|2.0][|1.0]"},
      {R"([{"name":7,"qty":1},{"name":7.0,"qty":1},{"name":-0.5,"qty":1}])", "[7|1.0][7|1.0][-0.5|1.0]"},
      {R"([{"name":1e21,"qty":1},{"name":1.5e-7,"qty":1},{"name":123456789012,"qty":1}])",
       "[1e+21|1.0][1.5e-7|1.0][123456789012|1.0]"},
      {R"([{"name":true,"qty":1},{"name":["a", 1],"qty":1},{"name":{"b":1,"a":"x"},"qty":1}])",
       R"([true|1.0][["a",1]|1.0][{"a":"x","b":1}|1.0])"},
      // Quantities: a finite number, else 0.
      {R"([{"name":"A","qty":"3"},{"name":"B","qty":null},{"name":"C"},{"name":"D","qty":true}])",
       "[A|0.0][B|0.0][C|0.0][D|0.0]"},
      {R"([{"name":"A","qty":1e400},{"name":"B","qty":-1e400},{"name":"C","qty":1e-400},{"name":"D","qty":-2}])",
       "[A|0.0][B|0.0][C|0.0][D|-2.0]"},
      // A repeated key: the last one counts; other keys of any depth are skipped.
      {R"([{"name":"A","qty":1,"name":"B","qty":2}])", "[B|2.0]"},
      {R"([{"modifiers":)" + deep + R"(,"name":"A","qty":1,"price":"x"}])", "[A|1.0]"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(counted_lines(c.items_json)), c.lines) << c.items_json;
}

}  // namespace
}  // namespace brasvel::orders
