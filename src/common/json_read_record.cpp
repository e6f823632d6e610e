// The record procedure and the readers of the value kinds.
#include "common/json_read_record.h"

#include <cassert>
#include <limits>

#include "common/json_read_scanner.h"

namespace brasvel::json::reading {
namespace {

// The bytes that may begin a JSON number; anything else in view is reported as a type failure and
// is not parsed as a number.
bool is_number_start(int c) { return c == '-' || (c >= '0' && c <= '9'); }

// Whether the array form may end before this field.
bool may_be_left_off(Presence presence) {
  return presence == Presence::OptionalMayBeLeftOff || presence == Presence::DefaultWhenAbsent;
}

// A record named "AuthRequest" with 2 fields gives "struct AuthRequest with 2 elements"; with one
// field it gives "1 element".
std::string length_text(const RecordDecl& decl) {
  return "struct " + std::string(decl.name) + " with " + std::to_string(decl.field_count) +
         (decl.field_count == 1 ? " element" : " elements");
}

// The member's value: a failure inside it gets the key as its next path step.
bool read_member_value(PullReader& reader, const FieldDecl& field, std::string_view key, void* record) {
  // The failure copies the path when it is raised, so the step is popped only after a successful
  // read.
  reader.push_key(key);
  if (!field.read(reader, record)) return false;
  reader.pop_step();
  return true;
}

// `given` holds one bit per field index, which is why read_record_value asserts at most 64 fields.
// Keys are matched by a linear search in declaration order.
bool read_object_form(PullReader& reader, const RecordDecl& decl, void* record) {
  std::uint64_t given = 0;
  bool first = true;
  std::string key;
  for (;;) {
    bool end = false;
    if (!reader.next_key(first, end)) return false;
    if (end) break;
    // next_key has checked that the key's opening quote is in view; parse_string starts after it.
    reader.eat();
    if (!reader.parse_string(key)) return false;
    std::size_t index = 0;
    while (index < decl.field_count && decl.fields[index].key != key) ++index;
    if (index == decl.field_count) {
      // Not a field of the record: its value is skipped, whatever it is.
      if (!reader.object_colon()) return false;
      reader.push_key(key);
      if (!reader.skip_value()) return false;
      reader.pop_step();
      continue;
    }
    // For the third field (index 2) the bit is 4.
    const std::uint64_t bit = std::uint64_t{1} << index;
    if ((given & bit) != 0) {
      // After a repeated key the colon is in view, so the cursor stays just past the key.
      reader.settle_record_end('}');
      return reader.data_here("duplicate field `" + key + "`");
    }
    given |= bit;
    if (!reader.object_colon()) return false;
    if (!read_member_value(reader, decl.fields[index], decl.fields[index].key, record)) return false;
  }
  // Runs only after the closing '}' has been seen, so a missing field is reported however the
  // members were ordered.
  for (std::size_t i = 0; i < decl.field_count; ++i) {
    // Optional fields stay none; fields with a default keep their initial value.
    if ((given & (std::uint64_t{1} << i)) == 0 && decl.fields[i].presence == Presence::Required) {
      reader.settle_record_end('}');
      return reader.data_here("missing field `" + std::string(decl.fields[i].key) + "`");
    }
  }
  return true;
}

// Binds elements to fields by position. With 3 fields and input "[1]", when the second field is
// neither OptionalMayBeLeftOff nor DefaultWhenAbsent, the read fails with "invalid length 1,
// expected struct X with 3 elements". Elements beyond the last field are left for end_list, which
// refuses them.
bool read_array_form(PullReader& reader, const RecordDecl& decl, void* record) {
  bool first = true;
  bool ended = false;
  for (std::size_t i = 0; i < decl.field_count; ++i) {
    const FieldDecl& field = decl.fields[i];
    // Once the end has been seen, next_element is not called again and the ']' stays in view.
    if (!ended && !reader.next_element(first, ended)) return false;
    if (!ended) {
      reader.push_index(i);
      if (!field.read(reader, record)) return false;
      reader.pop_step();
    } else if (!may_be_left_off(field.presence)) {
      reader.settle_record_end(']');
      return reader.data_here("invalid length " + std::to_string(i) + ", expected " + length_text(decl));
    }
  }
  return true;
}

}  // namespace

bool read_value(PullReader& reader, std::string& out) {
  const int c = reader.skip_whitespace();
  if (c < 0) return reader.syntax_peek("EOF while parsing a value");
  // invalid_type reads the value that is in view so that the failure can describe it.
  if (c != '"') return reader.invalid_type("a string");
  reader.eat();
  return reader.parse_string(out);
}

bool read_value(PullReader& reader, std::int32_t& out) {
  const int c = reader.skip_whitespace();
  if (c < 0) return reader.syntax_peek("EOF while parsing a value");
  // The range is checked after a full parse, so "3000000000" is "invalid value" and "1.0" is
  // "invalid type".
  if (!is_number_start(c)) return reader.invalid_type("i32");
  Number number;
  if (!reader.parse_number(number)) return false;
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  switch (number.kind) {
    case Number::Kind::Unsigned:
      if (number.magnitude > kMax) break;
      out = static_cast<std::int32_t>(number.magnitude);
      return true;
    case Number::Kind::Negative:
      if (number.magnitude > kMax + 1) break;
      // The negation is done in 64 bits because a magnitude of 2147483648 does not fit in int32
      // before it is negated; "-0" gives 0.
      out = static_cast<std::int32_t>(-static_cast<std::int64_t>(number.magnitude));
      return true;
    case Number::Kind::BigInteger:
      break;
    case Number::Kind::Float:
      return reader.data_here("invalid type: " + describe_number(number) + ", expected i32");
  }
  return reader.data_here("invalid value: " + describe_number(number) + ", expected i32");
}

namespace {

// An unsigned integer of at most `max`, named `kind` ("u32") in failures.
bool read_unsigned(PullReader& reader, std::uint64_t max, std::string_view kind, std::uint64_t& out) {
  // Of the negative numbers only "-0" passes; "-1" read as u8 gives "invalid value: integer `-1`,
  // expected u8".
  const int c = reader.skip_whitespace();
  if (c < 0) return reader.syntax_peek("EOF while parsing a value");
  if (!is_number_start(c)) return reader.invalid_type(kind);
  Number number;
  if (!reader.parse_number(number)) return false;
  const std::string expected = ", expected " + std::string(kind);
  switch (number.kind) {
    case Number::Kind::Unsigned:
      if (number.magnitude > max) break;
      out = number.magnitude;
      return true;
    case Number::Kind::Negative:
      if (number.magnitude != 0) break;
      out = 0;  // "-0"
      return true;
    case Number::Kind::BigInteger:
      break;
    case Number::Kind::Float:
      return reader.data_here("invalid type: " + describe_number(number) + expected);
  }
  return reader.data_here("invalid value: " + describe_number(number) + expected);
}

}  // namespace

bool read_value(PullReader& reader, std::uint32_t& out) {
  std::uint64_t value = 0;
  if (!read_unsigned(reader, std::numeric_limits<std::uint32_t>::max(), "u32", value)) return false;
  // `value` is at most the u32 maximum here, so the cast keeps it exactly.
  out = static_cast<std::uint32_t>(value);
  return true;
}

bool read_value(PullReader& reader, std::uint8_t& out) {
  std::uint64_t value = 0;
  if (!read_unsigned(reader, std::numeric_limits<std::uint8_t>::max(), "u8", value)) return false;
  out = static_cast<std::uint8_t>(value);
  return true;
}

bool read_value(PullReader& reader, double& out) {
  const int c = reader.skip_whitespace();
  if (c < 0) return reader.syntax_peek("EOF while parsing a value");
  if (!is_number_start(c)) return reader.invalid_type("f64");
  Number number;
  // Every number kind is accepted; a BigInteger is converted from its literal text by
  // number_value.
  return reader.parse_number(number) && reader.number_value(number, out);
}

bool read_value(PullReader& reader, bool& out) {
  const int c = reader.skip_whitespace();
  if (c < 0) return reader.syntax_peek("EOF while parsing a value");
  if (c == 't') {
    reader.eat();
    out = true;
    return reader.parse_ident("rue");
  }
  if (c == 'f') {
    reader.eat();
    out = false;
    return reader.parse_ident("alse");
  }
  return reader.invalid_type("a boolean");
}

// At the end of the text this gives Value, leaving the value reader to report EOF; nothing is
// consumed unless an 'n' is in view.
NullCheck read_null(PullReader& reader) {
  if (reader.skip_whitespace() != 'n') return NullCheck::Value;
  reader.eat();
  return reader.parse_ident("ull") ? NullCheck::Null : NullCheck::Failed;
}

bool read_list(PullReader& reader, void* list, bool (*append_element)(PullReader& reader, void* list)) {
  const int c = reader.skip_whitespace();
  if (c < 0) return reader.syntax_peek("EOF while parsing a value");
  if (c != '[') return reader.invalid_type("a sequence");
  // The depth is checked before the bracket is eaten, so the recursion failure points just past
  // the bracket.
  if (!reader.enter()) return false;
  reader.eat();
  bool first = true;
  for (std::size_t index = 0;; ++index) {
    bool end = false;
    if (!reader.next_element(first, end)) return false;
    if (end) break;
    reader.push_index(index);
    if (!append_element(reader, list)) return false;
    reader.pop_step();
  }
  // The depth is given back before end_list eats the ']' that next_element left in view.
  reader.leave();
  return reader.end_list();
}

bool read_record_value(PullReader& reader, const RecordDecl& decl, void* record) {
  assert(decl.field_count <= 64);
  const int c = reader.skip_whitespace();
  if (c < 0) return reader.syntax_peek("EOF while parsing a value");
  // For example, a string where a record is expected gives "invalid type: string \"x\", expected
  // struct AuthRequest".
  if (c != '{' && c != '[') return reader.invalid_type("struct " + std::string(decl.name));
  if (!reader.enter()) return false;
  reader.eat();
  if (c == '{') {
    if (!read_object_form(reader, decl, record)) return false;
    reader.leave();
    return reader.end_object();
  }
  if (!read_array_form(reader, decl, record)) return false;
  reader.leave();
  return reader.end_list();
}

// The reader holds at most one failure, which take_failure hands over. Without `whole`, bytes
// after the value are never looked at.
Result<void, ReadFailure> read_text(std::string_view text, bool (*read)(PullReader& reader, void* target),
                                    void* target, bool whole) {
  PullReader reader(text);
  if (!read(reader, target) || (whole && !reader.expect_end())) return fail(reader.take_failure());
  return {};
}

}  // namespace brasvel::json::reading
