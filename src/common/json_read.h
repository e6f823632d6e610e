// The JSON pull reader behind every request body and stored order line:
// typed records read straight from the bytes (object or array form, exact
// keys, unknown keys skipped, repeated keys refused), free-form values, and
// reading failures with their exact messages, path and position.
#pragma once

#include <cstddef>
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

// Reads `text` as exactly one JSON value: only blanks, tabs, line feeds and
// carriage returns may follow it.
Result<Json, ReadFailure> parse_json_document(std::string_view text);

}  // namespace brasvel::json
