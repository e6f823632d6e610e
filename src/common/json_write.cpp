/*
 * Writes JSON values as compact text. append_json walks a value recursively, sends strings through
 * append_json_string and floats through append_json_double, and write_json starts it on a fresh
 * buffer. Every double begins in shortest_digits, which splits the shortest round-trip scientific
 * text of std::to_chars into a sign, a digit string and a decimal exponent. append_plain,
 * append_json_double and javascript_number_text then place the point or an exponent from those
 * parts, each by its own rule.
 */
#include "common/json_write.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace brasvel {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_integer(std::string& out, auto value) {
  // 32 bytes hold any 64-bit integer in decimal (at most 20 digits and a sign), so the
  // conversion's result code is not inspected.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  // Bytes that need no escape are not copied one at a time: run_start marks the first byte not yet
  // written, and each escaped byte first flushes the run before it.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default:
        // Any byte from 0x20 up stays in the pending run, including DEL and every byte of a UTF-8
        // sequence; only the remaining control bytes fall through with no short escape.
        if (c >= 0x20) continue;
    }
    out.append(text.substr(run_start, i - run_start));
    run_start = i + 1;
    if (escape != nullptr) {
      out.append(escape);
    } else {
      out.append("\\u00");
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run_start));
  out.push_back('"');
}

namespace {

// A double's shortest round-trip digits d.ddd and its power of ten.
struct ShortestDigits {
  bool negative = false;
  std::string digits;  // without the point
  int exponent = 0;
};

ShortestDigits shortest_digits(double value) {
  // Scientific form first: "-d.ddde+XX".
  char buf[64];
  // Scientific format with no precision gives the shortest digits that read back as the same
  // double, e.g. 123.45 as 1.2345e+02 and 1.0 as 1e+00 with no point.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  ShortestDigits out;
  if (sci.front() == '-') {
    out.negative = true;
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  out.digits.push_back(sci[0]);
  // When 'e' sits at index 1 there is a single digit and no point to skip, as in 1e+00.
  if (e_pos > 1) out.digits.append(sci.substr(2, e_pos - 2));  // skip "d."
  out.exponent = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  return out;
}

// The digits with the point where the exponent puts it (the sign aside).
void append_plain(std::string& out, const ShortestDigits& d) {
  if (d.exponent >= 0) {
    // int_len counts the digits before the point. For 123.45 (digits 12345, exponent 2) it is 3,
    // giving 123.45. For 100 (digits 1, exponent 2) the missing places are filled with zeros,
    // giving 100.0.
    const auto int_len = static_cast<std::size_t>(d.exponent) + 1;
    if (d.digits.size() <= int_len) {
      out.append(d.digits);
      out.append(int_len - d.digits.size(), '0');
      out.append(".0");
    } else {
      out.append(d.digits, 0, int_len);
      out.push_back('.');
      out.append(d.digits, int_len);
    }
    return;
  }
  // A negative exponent puts -exponent-1 zeros after the point: 0.00015 has digits 15 and exponent
  // -4, giving 0.00015.
  out.append("0.");
  out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
  out.append(d.digits);
}

}  // namespace

void append_plain_decimal(std::string& out, double value) {
  const ShortestDigits d = shortest_digits(value);
  if (d.negative) out.push_back('-');
  append_plain(out, d);
}

void append_json_double(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  // Zero is answered here so that negative zero keeps its sign as -0.0.
  if (value == 0.0) {
    out.append(std::signbit(value) ? "-0.0" : "0.0");
    return;
  }
  const ShortestDigits d = shortest_digits(value);
  if (d.negative) out.push_back('-');
  // Exponent form starts at 1e16 and at 1e-6 and below: 1e16 gives 1e+16 and 1.5e-7 gives 1.5e-7,
  // while 123.45 stays plain.
  if (d.exponent >= 16 || d.exponent <= -6) {
    out.push_back(d.digits[0]);
    if (d.digits.size() > 1) {
      out.push_back('.');
      out.append(d.digits, 1);
    }
    out.push_back('e');
    out.push_back(d.exponent < 0 ? '-' : '+');
    append_integer(out, std::abs(d.exponent));
    return;
  }
  append_plain(out, d);
}

std::string javascript_number_text(double value) {
  // Both zeros give 0, as JavaScript writes them.
  if (value == 0) return "0";
  const ShortestDigits d = shortest_digits(value);
  const int k = static_cast<int>(d.digits.size());
  const int n = d.exponent + 1;  // the value is 0.digits times 10^n
  std::string out = d.negative ? "-" : "";
  // The branches follow Number#toString. 123 (k 3, n 3) is whole, 123.45 (n 3) gets a point and
  // 0.00015 (n -3) gets leading zeros. 1.5e-7 (n -6) and 1e21 (n 22) take exponent form.
  if (k <= n && n <= 21) {
    out += d.digits + std::string(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    out += d.digits.substr(0, static_cast<std::size_t>(n)) + "." + d.digits.substr(static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    out += "0." + std::string(static_cast<std::size_t>(-n), '0') + d.digits;
  } else {
    out += d.digits.substr(0, 1);
    if (k > 1) out += "." + d.digits.substr(1);
    out += (n - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string format_json_double(double value) {
  std::string out;
  append_json_double(out, value);
  return out;
}

void append_json(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      out.append("null");
      return;
    case Json::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case Json::value_t::number_integer:
      append_integer(out, value.get<std::int64_t>());
      return;
    case Json::value_t::number_unsigned:
      append_integer(out, value.get<std::uint64_t>());
      return;
    case Json::value_t::number_float:
      append_json_double(out, value.get<double>());
      return;
    case Json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_json(out, element);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // Members come out in the object's own iteration order, and keys go through the same string
      // escaping as values.
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, key);
        out.push_back(':');
        append_json(out, member);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::binary: {
      // Not produced by this system; written as an array of byte values.
      out.push_back('[');
      bool first = true;
      for (auto byte : value.get_binary()) {
        if (!first) out.push_back(',');
        first = false;
        append_integer(out, static_cast<unsigned>(byte));
      }
      out.push_back(']');
      return;
    }
  }
}

std::string write_json(const Json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace brasvel
