// The JSON pull reader behind every request body and stored order line:
// typed records read straight from the bytes (object or array form, exact
// keys, unknown keys skipped, repeated keys refused), free-form values, and
// reading failures with their exact messages, path and position.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json_write.h"
#include "common/result.h"

namespace brasvel::json {

// One step from the top-level value to the failing one.
using PathStep = std::variant<std::string, std::size_t>;  // member key, or array index

struct ReadFailure {
  enum class Class { Syntax, Data };
  Class kind = Class::Syntax;
  std::string message;  // e.g. "missing field `pin`"
  std::vector<PathStep> path;
  std::size_t line = 1;
  std::size_t column = 0;

  // "items[1].qty: invalid type: ..., expected i32 at line 1 column 30"
  std::string detail() const;
};

// Reads a record of type T from the start of `text`; what follows the first
// complete value is not examined. Defined in common/json_read_record.h and
// instantiated next to each record's declaration (src/store/).
template <class T>
Result<T, ReadFailure> read_record(std::string_view text);

// Reads any JSON value from the start of `text` (what follows is ignored),
// within the nesting allowance of 128 levels.
Result<Json, ReadFailure> read_json_value(std::string_view text);

// A JSON value read through without being built: whether it is an object
// and, for an object, the text of each member's value (of a repeated key, the
// last one, as read_json_value keeps it). The texts point into the text read.
struct Outline {
  bool is_object = false;
  std::map<std::string, std::string_view, std::less<>> members;

  // The text of member `key`'s value, or nothing.
  const std::string_view* find(std::string_view key) const;
};

// Reads `text` as read_json_value does, with the same failures, keeping only
// its outline: a value of any size costs the memory of its largest string.
Result<Outline, ReadFailure> read_json_outline(std::string_view text);

// Reads the JSON array that `text` holds (e.g. a member of an outline) one
// element at a time: each is built on its own and handed to `on_element` with
// its index, until `on_element` returns false. A value other than an array
// hands nothing. Gives the reading failure, if any, positioned within `text`.
Result<void, ReadFailure> for_each_json_element(
    std::string_view text, const std::function<bool(Json& element, std::size_t index)>& on_element);

// Reads `text` as exactly one JSON value: only blanks, tabs, line feeds and
// carriage returns may follow it.
Result<Json, ReadFailure> parse_json_document(std::string_view text);

}  // namespace brasvel::json
