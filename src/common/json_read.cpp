// Free-form values and the failure detail text.
#include "common/json_read.h"

#include <cstdint>
#include <utility>

#include "common/json_read_scanner.h"

namespace brasvel::json {
namespace {

// Recursion is bounded by the nesting allowance (128 levels).
bool read_any(PullReader& reader, Json& out) {
  const int c = reader.skip_whitespace();
  switch (c) {
    case -1: return reader.syntax_peek("EOF while parsing a value");
    case 'n':
      reader.eat();
      out = nullptr;
      return reader.parse_ident("ull");
    case 't':
      reader.eat();
      out = true;
      return reader.parse_ident("rue");
    case 'f':
      reader.eat();
      out = false;
      return reader.parse_ident("alse");
    case '"': {
      reader.eat();
      std::string text;
      if (!reader.parse_string(text)) return false;
      out = std::move(text);
      return true;
    }
    case '[': {
      if (!reader.enter()) return false;
      reader.eat();
      out = Json::array();
      bool first = true;
      for (std::size_t index = 0;; ++index) {
        bool end = false;
        if (!reader.next_element(first, end)) return false;
        if (end) break;
        Json element;
        reader.push_index(index);
        if (!read_any(reader, element)) return false;
        reader.pop_step();
        out.push_back(std::move(element));
      }
      reader.leave();
      return reader.end_list();
    }
    case '{': {
      if (!reader.enter()) return false;
      reader.eat();
      out = Json::object();
      bool first = true;
      for (;;) {
        bool end = false;
        if (!reader.next_key(first, end)) return false;
        if (end) break;
        reader.eat();
        std::string key;
        if (!reader.parse_string(key)) return false;
        if (!reader.object_colon()) return false;
        Json member;
        reader.push_key(key);
        if (!read_any(reader, member)) return false;
        reader.pop_step();
        out[std::move(key)] = std::move(member);  // a repeated key: the last value stands
      }
      reader.leave();
      return reader.end_object();
    }
    default: {
      if (c != '-' && (c < '0' || c > '9')) return reader.syntax_peek("expected value");
      Number number;
      if (!reader.parse_number(number)) return false;
      if (number.kind == Number::Kind::Unsigned) {
        out = number.magnitude;
      } else if (number.kind == Number::Kind::Negative && number.magnitude != 0) {
        out = static_cast<std::int64_t>(0 - number.magnitude);  // two's complement: -2^63 included
      } else {
        double value = 0;
        if (!reader.number_value(number, value)) return false;
        out = value;
      }
      return true;
    }
  }
}

Result<Json, ReadFailure> read_value_text(std::string_view text, bool whole) {
  PullReader reader(text);
  Json value;
  if (!read_any(reader, value) || (whole && !reader.expect_end())) return fail(reader.take_failure());
  return value;
}

}  // namespace

std::string ReadFailure::detail() const {
  std::string out;
  bool first = true;
  for (const auto& step : path) {
    if (const auto* key = std::get_if<std::string>(&step)) {
      if (!first) out.push_back('.');
      out.append(*key);
    } else {
      out.push_back('[');
      out.append(std::to_string(std::get<std::size_t>(step)));
      out.push_back(']');
    }
    first = false;
  }
  if (!path.empty()) out.append(": ");
  out.append(message);
  out.append(" at line ");
  out.append(std::to_string(line));
  out.append(" column ");
  out.append(std::to_string(column));
  return out;
}

Result<Json, ReadFailure> read_json_value(std::string_view text) { return read_value_text(text, false); }

Result<Json, ReadFailure> parse_json_document(std::string_view text) { return read_value_text(text, true); }

}  // namespace brasvel::json
