/*
 * Walks a JSON text with one cursor and records at most one failure per read. Callers skip
 * whitespace, look at the byte in view, eat any opening quote or bracket, and then call the
 * matching parser. Strings are decoded with their escapes and checked as UTF-8. Numbers are sorted
 * into unsigned, negative, too-big integer or float, and they keep their literal text. Separators
 * between members and elements are checked in one shared routine. Skipping keeps a byte stack
 * instead of recursing, and the describe functions build the value texts used in type and value
 * failure messages.
 */
#include "common/json_read_scanner.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "common/json_write.h"
#include "common/utf8.h"

namespace brasvel::json {
namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Gives -1 for any byte that is not a hex digit; decode_hex_escape turns that into "invalid
// escape".
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes that end the plain run of a string.
bool ends_run(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Encodes one code point in one to four bytes; for example U+00E9 gives 0xC3 0xA9. Surrogates
// never reach here: parse_unicode_escape refuses a lone trailing one and combines a leading one
// with its pair, so the largest input is 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Whether a literal that does not fit a double lies above its range rather
// than below it: the decimal exponent of its first significant digit.
bool literal_overflows(std::string_view text) {
  // Only called once from_chars has reported out of range. For "1e400", digits_before_point 1,
  // first_significant 0 and exponent 400 give 1-1-0+400 = 400 ≥ 0, so it overflows. For
  // "0.001e-400", the first significant digit is at position 3, giving 1-1-3-400 < 0, so it
  // underflows.
  std::size_t i = text.front() == '-' ? 1 : 0;
  long long digits_before_point = -1;
  long long first_significant = -1;  // position among the mantissa digits
  long long position = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      digits_before_point = position;
      continue;
    }
    if (first_significant < 0 && text[i] != '0') first_significant = position;
    ++position;
  }
  if (digits_before_point < 0) digits_before_point = position;
  // A mantissa of zeros only, such as "0e999999", is zero whatever its exponent, so it never
  // overflows.
  if (first_significant < 0) return false;
  long long exponent = 0;
  if (i < text.size()) {
    ++i;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    // The exponent is capped at one billion so that a very long run of exponent digits cannot
    // overflow long long; only the sign of the final sum matters.
    for (; i < text.size(); ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  return digits_before_point - 1 - first_significant + exponent >= 0;
}

}  // namespace

// Returns peek() for the byte now in view; every caller treats a negative result as the end of the
// text.
int PullReader::skip_whitespace() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++index_;
  }
  return peek();
}

// Copies the path as it stands when the failure is raised, and always returns false so that
// callers can `return` it. For "ab\ncd" with at = 4, the last newline before `at` is at 2, so
// line_start is 3, line is 1 + 1 = 2 and column is 4 - 3 = 1. The column counts the bytes of that
// line before `at`.
bool PullReader::fail(ReadFailure::Class kind, std::string message, std::size_t at) {
  failed_ = true;
  failure_.kind = kind;
  failure_.message = std::move(message);
  failure_.path = path_;
  const std::string_view before = text_.substr(0, at);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  failure_.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  failure_.column = at - line_start;
  return false;
}

// Positions the failure at the cursor, which is just past any byte already taken with next_byte or
// eat.
bool PullReader::syntax_here(std::string_view message) {
  return fail(ReadFailure::Class::Syntax, std::string(message), index_);
}

// Positions the failure one past the byte in view, clamped to the text's end, so that the column
// counts the offending byte itself.
bool PullReader::syntax_peek(std::string_view message) {
  return fail(ReadFailure::Class::Syntax, std::string(message), std::min(index_ + 1, text_.size()));
}

// Data failures come after the value has been read, so they point just past its last byte.
bool PullReader::data_here(std::string message) {
  return fail(ReadFailure::Class::Data, std::move(message), index_);
}

// Counts nesting down and fails as soon as the count reaches zero; the failure is positioned past
// the bracket in view.
bool PullReader::enter() {
  if (--remaining_depth_ == 0) return syntax_peek("recursion limit exceeded");
  return true;
}

// Called after the first letter has been eaten; it takes the remaining bytes one at a time. A
// mismatch such as "tru e" fails with "expected ident" just past the wrong byte.
bool PullReader::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    const int c = next_byte();
    if (c < 0) return syntax_here("EOF while parsing a value");
    if (c != static_cast<unsigned char>(expected)) return syntax_here("expected ident");
  }
  return true;
}

// When fewer than four bytes remain, the cursor jumps to the end so that the EOF failure points at
// the end of the text. A bad digit fails just past itself.
bool PullReader::decode_hex_escape(std::uint16_t& out) {
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return syntax_here("EOF while parsing a string");
  }
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(static_cast<unsigned char>(text_[index_++]));
    if (digit < 0) return syntax_here("invalid escape");
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  out = static_cast<std::uint16_t>(value);
  return true;
}

// D83D followed by DE00 combines to 0x10000 + ((0x3D << 10) | 0x200) = U+1F600. A code unit
// outside D800–DFFF is appended as it is.
bool PullReader::parse_unicode_escape(std::string& out) {
  std::uint16_t first = 0;
  if (!decode_hex_escape(first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return syntax_here("lone leading surrogate in hex escape");
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  // A leading surrogate: "\u" and a trailing surrogate must follow.
  for (const char expected : {'\\', 'u'}) {
    const int c = peek();
    if (c < 0) return syntax_here("EOF while parsing a string");
    eat();
    if (c != expected) return syntax_here("unexpected end of hex escape");
  }
  std::uint16_t second = 0;
  if (!decode_hex_escape(second)) return false;
  // A second unit that is not a trailing surrogate gets the same message as a lone trailing first
  // unit.
  if (second < 0xDC00 || second > 0xDFFF) return syntax_here("lone leading surrogate in hex escape");
  append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(first - 0xD800) << 10) | (second - 0xDC00u)));
  return true;
}

// Called with the backslash already consumed; next_byte takes the escape letter.
bool PullReader::parse_escape(std::string& out) {
  const int c = next_byte();
  switch (c) {
    case -1: return syntax_here("EOF while parsing a string");
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': return parse_unicode_escape(out);
    default: return syntax_here("invalid escape");
  }
}

// Called after the opening quote has been eaten. Each plain run between escapes is appended in one
// step, and `out` is cleared first, so a reused buffer holds only this string.
bool PullReader::parse_string(std::string& out) {
  out.clear();
  std::size_t run_start = index_;
  for (;;) {
    while (index_ < text_.size() && !ends_run(static_cast<unsigned char>(text_[index_]))) ++index_;
    if (index_ == text_.size()) return syntax_here("EOF while parsing a string");
    const char c = text_[index_];
    out.append(text_.substr(run_start, index_ - run_start));
    ++index_;
    if (c == '"') {
      // Escapes always give whole characters, so checking the result checks
      // the raw bytes as well.
      if (!is_valid_utf8(out)) return syntax_here("invalid unicode code point");
      return true;
    }
    // ends_run stops only at a quote, a backslash or a byte below 0x20, so anything else here is a
    // raw control byte.
    if (c != '\\') return syntax_here("control character (\\u0000-\\u001F) found while parsing a string");
    if (!parse_escape(out)) return false;
    run_start = index_;
  }
}

// Skipped strings are checked for their escapes only, not for UTF-8 or
// surrogate pairs: nothing of them is kept.
bool PullReader::skip_string() {
  for (;;) {
    while (index_ < text_.size() && !ends_run(static_cast<unsigned char>(text_[index_]))) ++index_;
    if (index_ == text_.size()) return syntax_here("EOF while parsing a string");
    const char c = text_[index_];
    if (c == '"') {
      ++index_;
      return true;
    }
    if (c != '\\') return syntax_here("control character (\\u0000-\\u001F) found while parsing a string");
    ++index_;
    const int escaped = next_byte();
    switch (escaped) {
      case -1: return syntax_here("EOF while parsing a string");
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': break;
      case 'u': {
        std::uint16_t ignored = 0;
        if (!decode_hex_escape(ignored)) return false;
        break;
      }
      default: return syntax_here("invalid escape");
    }
  }
}

// The caller has '-' or a digit in view. The magnitude accumulates while it fits in 64 bits: the
// test magnitude > (UINT64_MAX - digit) / 10 catches the digit that would wrap. For example,
// "18446744073709551616" stops fitting at its last digit and becomes BigInteger.
bool PullReader::parse_number(Number& out) {
  const std::size_t start = index_;
  const bool negative = peek() == '-';
  if (negative) eat();
  // Integer part: one '0', or a non-zero digit and more digits.
  const int lead = next_byte();
  if (lead < 0) return syntax_here("EOF while parsing a value");
  std::uint64_t magnitude = 0;
  bool fits = true;
  if (lead == '0') {
    // A leading zero followed by a digit, as in "01", is refused.
    if (is_digit(peek())) return syntax_peek("invalid number");
  } else if (is_digit(lead)) {
    magnitude = static_cast<std::uint64_t>(lead - '0');
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      if (fits && magnitude > (UINT64_MAX - digit) / 10) fits = false;
      if (fits) magnitude = magnitude * 10 + digit;
      eat();
    }
  } else {
    return syntax_here("invalid number");
  }
  bool integral = true;
  if (peek() == '.') {
    integral = false;
    eat();
    // A point must be followed by a digit: "1." fails with EOF at the end of the text and with
    // "invalid number" otherwise.
    if (!is_digit(peek())) return syntax_peek(peek() < 0 ? "EOF while parsing a value" : "invalid number");
    while (is_digit(peek())) eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    integral = false;
    eat();
    if (peek() == '+' || peek() == '-') eat();
    const int first = next_byte();
    if (first < 0) return syntax_here("EOF while parsing a value");
    if (!is_digit(first)) return syntax_here("invalid number");
    while (is_digit(peek())) eat();
  }
  out = Number{};
  out.text = text_.substr(start, index_ - start);
  if (!integral) {
    out.kind = Number::Kind::Float;
    // A float is converted at once, so an overflowing literal fails here with "number out of
    // range" even if the caller only wanted to describe it.
    return literal_to_double(out.text, out.value);
  }
  // A negative integer may reach 2^63, so "-9223372036854775808" is Negative, while one more in
  // magnitude is BigInteger.
  constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
  if (fits && (!negative || magnitude <= kNegativeLimit)) {
    out.kind = negative ? Number::Kind::Negative : Number::Kind::Unsigned;
    out.magnitude = magnitude;
  } else {
    out.kind = Number::Kind::BigInteger;
  }
  return true;
}

// Only BigInteger needs its text; "18446744073709551616" is converted from the literal to about
// 1.8446744073709552e19.
bool PullReader::number_value(const Number& number, double& out) {
  switch (number.kind) {
    case Number::Kind::Unsigned: out = static_cast<double>(number.magnitude); return true;
    case Number::Kind::Negative: out = -static_cast<double>(number.magnitude); return true;  // "-0": -0.0
    case Number::Kind::Float: out = number.value; return true;
    case Number::Kind::BigInteger: break;
  }
  return literal_to_double(number.text, out);
}

// from_chars leaves `value` unchanged on out of range, so the result is chosen explicitly. "1e400"
// fails, "1e-400" gives 0.0 and "-1e-400" gives -0.0.
bool PullReader::literal_to_double(std::string_view literal, double& out) {
  double value = 0;
  const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    if (literal_overflows(literal)) return syntax_here("number out of range");
    value = literal.front() == '-' ? -0.0 : 0.0;
  }
  out = value;
  return true;
}

// Classifies out-of-range literals the same way as literal_to_double but never fails: an overflow
// gives infinity with the literal's sign.
double literal_value(std::string_view literal) {
  double value = 0;
  const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    const bool negative = literal.front() == '-';
    if (literal_overflows(literal)) return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
  }
  return value;
}

// The separators before the next member of an object or element of a list.
struct PullReader::Members {
  // The closing byte; on end it is left in view for end_object or end_list to eat.
  char closer;
  bool keyed;  // an object: the member must start with its key's quote
  std::string_view missing_separator;
  std::string_view ended;
};

// Before the first member no comma is accepted; after it one is required. "[1 2]" fails with
// "expected `,` or `]`" and "[1,]" with "trailing comma". On success the first byte of the next
// member is left in view, and for an object that byte is its key's quote.
bool PullReader::next_member(const Members& members, bool& first, bool& end) {
  int c = skip_whitespace();
  end = false;
  if (c == members.closer) {
    end = true;
    return true;
  }
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c >= 0) {
    if (!first) return syntax_peek(members.missing_separator);
    first = false;
  } else {
    return syntax_peek(members.ended);
  }
  if (c == members.closer) return syntax_peek("trailing comma");
  if (c < 0) return syntax_peek("EOF while parsing a value");
  if (members.keyed && c != '"') return syntax_peek("key must be a string");
  return true;
}

bool PullReader::next_key(bool& first, bool& end) {
  static constexpr Members kObject{'}', true, "expected `,` or `}`", "EOF while parsing an object"};
  return next_member(kObject, first, end);
}

bool PullReader::next_element(bool& first, bool& end) {
  static constexpr Members kList{']', false, "expected `,` or `]`", "EOF while parsing a list"};
  return next_member(kList, first, end);
}

bool PullReader::object_colon() {
  const int c = skip_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  return syntax_peek(c >= 0 ? "expected `:`" : "EOF while parsing an object");
}

// Eats the '}' when it is in view. Otherwise it names what stands there: a comma, other bytes, or
// the end of the text.
bool PullReader::end_object() {
  const int c = skip_whitespace();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return syntax_peek("trailing comma");
  if (c >= 0) return syntax_peek("trailing characters");
  return syntax_peek("EOF while parsing an object");
}

// After the array form of a record has read all its fields, a further element shows up here. For a
// record of 2 fields, "[1,2,3]" gives "trailing characters" and "[1,2,]" gives "trailing comma".
bool PullReader::end_list() {
  int c = skip_whitespace();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    c = skip_whitespace();
    return syntax_peek(c == ']' ? "trailing comma" : "trailing characters");
  }
  if (c >= 0) return syntax_peek("trailing characters");
  return syntax_peek("EOF while parsing a list");
}

// Moves past the record's closer only when it is next in view, so a failure raised right after
// points past it; otherwise the cursor stays where it is.
void PullReader::settle_record_end(char closer) {
  if (skip_whitespace() == static_cast<unsigned char>(closer)) eat();
}

// Follows the same grammar as parse_number but builds nothing, so neither size nor range is ever
// reported.
bool PullReader::skip_number() {
  if (peek() == '-') eat();
  const int lead = next_byte();
  if (lead == '0') {
    if (is_digit(peek())) return syntax_peek("invalid number");
  } else if (is_digit(lead)) {
    while (is_digit(peek())) eat();
  } else {
    return syntax_here("invalid number");
  }
  if (peek() == '.') {
    eat();
    if (!is_digit(peek())) return syntax_peek("invalid number");
    while (is_digit(peek())) eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    if (!is_digit(next_byte())) return syntax_here("invalid number");
    while (is_digit(peek())) eat();
  }
  return true;
}

// Iterative: the enclosing brackets are kept in a byte stack, so no depth of
// nesting reaches the call stack.
bool PullReader::skip_value() {
  // One byte per open bracket, '[' or '{', innermost last.
  std::string enclosing;
  for (;;) {
    const int c = skip_whitespace();
    bool opened = false;
    switch (c) {
      case -1: return syntax_peek("EOF while parsing a value");
      case 'n': eat(); if (!parse_ident("ull")) return false; break;
      case 't': eat(); if (!parse_ident("rue")) return false; break;
      case 'f': eat(); if (!parse_ident("alse")) return false; break;
      case '"': eat(); if (!skip_string()) return false; break;
      case '[':
      case '{':
        eat();
        enclosing.push_back(static_cast<char>(c));
        opened = true;
        break;
      default:
        if (c != '-' && !is_digit(c)) return syntax_peek("expected value");
        if (!skip_number()) return false;
    }
    if (enclosing.empty()) return true;
    // Close what ends here; stop before the next element or member.
    bool accept_comma = !opened;
    for (;;) {
      const char frame = enclosing.back();
      const int d = skip_whitespace();
      if (d == ',' && accept_comma) {
        eat();
        break;
      }
      // A closer must match the innermost frame: in "[}" the '}' is not taken as a closer.
      if ((d == ']' && frame == '[') || (d == '}' && frame == '{')) {
        eat();
        enclosing.pop_back();
        if (enclosing.empty()) return true;
        accept_comma = true;
        continue;
      }
      if (d < 0) return syntax_peek(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (accept_comma) return syntax_peek(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
      break;
    }
    // Inside an object, each member's key and colon are read here before the loop reads its value.
    if (enclosing.back() == '{') {
      const int k = skip_whitespace();
      if (k != '"') return syntax_peek(k < 0 ? "EOF while parsing an object" : "key must be a string");
      eat();
      if (!skip_string()) return false;
      const int colon = skip_whitespace();
      if (colon != ':') return syntax_peek(colon < 0 ? "EOF while parsing an object" : "expected `:`");
      eat();
    }
  }
}

// Reads the whole offending scalar in order to name it: `"7"` where i32 is expected gives "invalid
// type: string \"7\", expected i32", positioned past the value. An array or object is not consumed
// and is named "sequence" or "map". A misspelt literal or a bad number fails as a syntax error
// instead.
bool PullReader::invalid_type(std::string_view expected) {
  std::string description;
  const int c = peek();
  switch (c) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      description = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      description = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      description = "boolean `false`";
      break;
    case '"': {
      eat();
      std::string text;
      if (!parse_string(text)) return false;
      description = describe_string(text);
      break;
    }
    case '[': description = "sequence"; break;
    case '{': description = "map"; break;
    default: {
      if (c != '-' && !is_digit(c)) return syntax_peek("expected value");
      Number number;
      if (!parse_number(number)) return false;
      description = describe_number(number);
    }
  }
  return data_here("invalid type: " + description + ", expected " + std::string(expected));
}

// Succeeds only when nothing but whitespace is left.
bool PullReader::expect_end() {
  if (skip_whitespace() < 0) return true;
  return syntax_peek("trailing characters");
}

// "-0" is described as integer `0`, and a BigInteger by its literal text as written.
std::string describe_number(const Number& number) {
  switch (number.kind) {
    case Number::Kind::Unsigned: return "integer `" + std::to_string(number.magnitude) + "`";
    case Number::Kind::Negative:
      if (number.magnitude == 0) return "integer `0`";
      return "integer `-" + std::to_string(number.magnitude) + "`";
    case Number::Kind::BigInteger: return "integer `" + std::string(number.text) + "`";
    case Number::Kind::Float: break;
  }
  return "floating point `" + describe_double(number.value) + "`";
}

std::string describe_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // 0x110000 lies above every code point, so it can mark that no escape is needed.
    std::uint32_t control = 0x110000;  // none
    switch (c) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '\t': out.append("\\t"); continue;
      case '\r': out.append("\\r"); continue;
      case '\n': out.append("\\n"); continue;
      case '\0': out.append("\\0"); continue;
      default:
        if (c < 0x20 || c == 0x7F) {
          control = c;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
          control = static_cast<unsigned char>(text[++i]);  // U+0080..U+009F
        }
    }
    if (control == 0x110000) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.append("\\u{");
    if (control >= 0x10) out.push_back(kHex[control >> 4]);
    out.push_back(kHex[control & 0xF]);
    out.push_back('}');
  }
  out.push_back('"');
  return out;
}

std::string describe_double(double value) {
  // Zero is written with its sign as "0.0" or "-0.0"; any other value is written by
  // append_plain_decimal.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  std::string out;
  append_plain_decimal(out, value);
  return out;
}

}  // namespace brasvel::json
