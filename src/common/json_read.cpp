// Free-form values and the failure detail text.
#include "common/json_read.h"

#include <cstdint>
#include <utility>

#include "common/json_read_scanner.h"

namespace brasvel::json {
namespace {

// The members of the object in view ('{' next, within the nesting
// allowance): for each, its key is read and `read_member(key)` reads the
// value, with the key on the failure path.
template <class ReadMember>
bool read_members(PullReader& reader, ReadMember&& read_member) {
  // Entering counts one nesting level before the '{' is consumed, so a too-deep object fails at
  // its opening brace; the level is given back only after the last member.
  if (!reader.enter()) return false;
  reader.eat();
  bool first = true;
  for (;;) {
    bool end = false;
    if (!reader.next_key(first, end)) return false;
    if (end) break;
    reader.eat();
    std::string key;
    if (!reader.parse_string(key) || !reader.object_colon()) return false;
    // The key goes on the path before its value is read and comes off only on success, so a
    // failure inside the value reports that key.
    reader.push_key(key);
    if (!read_member(std::move(key))) return false;
    reader.pop_step();
  }
  reader.leave();
  return reader.end_object();
}

// Reads one value into `out`, or, without `out`, only reads it (with the
// same checks and failures): `scratch` then holds each string in turn.
// Recursion is bounded by the nesting allowance (128 levels).
bool read_any(PullReader& reader, Json* out, std::string& scratch) {
  // The first non-space character picks the kind of value; -1 means the text has ended.
  const int c = reader.skip_whitespace();
  switch (c) {
    case -1: return reader.syntax_peek("EOF while parsing a value");
    case 'n':
      reader.eat();
      // The literal is stored before the rest of its letters are checked; on failure the caller
      // gets false, and the stored value is not used by the callers here.
      if (out) *out = nullptr;
      return reader.parse_ident("ull");
    case 't':
      reader.eat();
      if (out) *out = true;
      return reader.parse_ident("rue");
    case 'f':
      reader.eat();
      if (out) *out = false;
      return reader.parse_ident("alse");
    case '"': {
      reader.eat();
      // With no output, the string still goes through the full parser, reusing the one `scratch`
      // buffer.
      if (!out) return reader.parse_string(scratch);
      std::string text;
      if (!reader.parse_string(text)) return false;
      *out = std::move(text);
      return true;
    }
    case '[': {
      if (!reader.enter()) return false;
      reader.eat();
      if (out) *out = Json::array();
      bool first = true;
      for (std::size_t index = 0;; ++index) {
        bool end = false;
        if (!reader.next_element(first, end)) return false;
        if (end) break;
        Json element;
        reader.push_index(index);
        // With no output, elements are only read, so checking a large array builds nothing.
        if (!read_any(reader, out ? &element : nullptr, scratch)) return false;
        reader.pop_step();
        if (out) out->push_back(std::move(element));
      }
      reader.leave();
      return reader.end_list();
    }
    case '{': {
      if (out) *out = Json::object();
      return read_members(reader, [&](std::string&& key) {
        Json member;
        if (!read_any(reader, out ? &member : nullptr, scratch)) return false;
        if (out) (*out)[std::move(key)] = std::move(member);  // a repeated key: the last value stands
        return true;
      });
    }
    default: {
      if (c != '-' && (c < '0' || c > '9')) return reader.syntax_peek("expected value");
      Number number;
      if (!reader.parse_number(number)) return false;
      // Example: "42" stays unsigned, "-7" becomes the signed -7, and "-0" and every other number
      // take the double path.
      if (number.kind == Number::Kind::Unsigned) {
        if (out) *out = number.magnitude;
      } else if (number.kind == Number::Kind::Negative && number.magnitude != 0) {
        if (out) *out = static_cast<std::int64_t>(0 - number.magnitude);  // two's complement: -2^63 included
      } else {
        double value = 0;
        if (!reader.number_value(number, value)) return false;
        if (out) *out = value;
      }
      return true;
    }
  }
}

// The members of a top-level object, each value only read and its text kept.
bool read_outline_members(PullReader& reader, Outline& outline) {
  outline.is_object = true;
  std::string scratch;
  return read_members(reader, [&](std::string&& key) {
    reader.skip_whitespace();
    // The start is taken after the whitespace and the end is the reader's position right after the
    // value, so in {"a": [1, 2] } the kept text is "[1, 2]".
    const std::size_t start = reader.position();
    if (!read_any(reader, nullptr, scratch)) return false;
    // A repeated key overwrites, so the last value's text stands; these views point into the input
    // text, which must outlive the outline.
    outline.members[std::move(key)] = reader.text().substr(start, reader.position() - start);
    return true;
  });
}

Result<Json, ReadFailure> read_value_text(std::string_view text, bool whole) {
  PullReader reader(text);
  Json value;
  std::string scratch;
  // With `whole`, the reader must also reach the end of the text after the value; without it,
  // anything after the first value is left unread.
  if (!read_any(reader, &value, scratch) || (whole && !reader.expect_end())) return fail(reader.take_failure());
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

// The pointer refers into `members` and stays valid only while the outline lives unchanged.
const std::string_view* Outline::find(std::string_view key) const {
  const auto found = members.find(key);
  return found == members.end() ? nullptr : &found->second;
}

Result<Outline, ReadFailure> read_json_outline(std::string_view text) {
  PullReader reader(text);
  Outline outline;
  std::string scratch;
  // A top-level object keeps each member's raw text; any other value is only read for its checks,
  // and the outline comes back without members.
  const bool read = reader.skip_whitespace() == '{' ? read_outline_members(reader, outline)
                                                    : read_any(reader, nullptr, scratch);
  if (!read) return fail(reader.take_failure());
  return outline;
}

Result<void, ReadFailure> for_each_json_element(std::string_view text,
                                                const std::function<bool(Json&, std::size_t)>& on_element) {
  PullReader reader(text);
  std::string scratch;
  // Text that does not start with '[' returns success with no callbacks at all.
  if (reader.skip_whitespace() != '[') return {};
  if (!reader.enter()) return fail(reader.take_failure());
  reader.eat();
  bool first = true;
  for (std::size_t index = 0;; ++index) {
    bool end = false;
    if (!reader.next_element(first, end)) return fail(reader.take_failure());
    if (end) break;
    Json element;
    reader.push_index(index);
    if (!read_any(reader, &element, scratch)) return fail(reader.take_failure());
    reader.pop_step();
    // A callback that returns false stops the walk at once with success, so the rest of the array
    // is never read or checked.
    if (!on_element(element, index)) return {};
  }
  reader.leave();
  if (!reader.end_list()) return fail(reader.take_failure());
  return {};
}

// Unlike read_json_value, this also requires the text to end after the value.
Result<Json, ReadFailure> parse_json_document(std::string_view text) { return read_value_text(text, true); }

}  // namespace brasvel::json
