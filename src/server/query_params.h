// The query of a request target ("/api/x?a=1&b=2"): read strictly for the
// routes that take parameters, or one parameter looked up leniently.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace brasvel::server {

// The parameters after the first '?' of `target`, by name: each part between
// '&' is name=value (without '=' the value is empty; empty parts are
// skipped), '+' reads as a blank and "%XY" as its byte. Fails, with a text
// that names the fault, on a '%' without two hex digits after it, a name not
// in `known`, or a name given twice.
Result<std::map<std::string, std::string>> read_query(std::string_view target,
                                                      std::initializer_list<std::string_view> known);

// The value of the first `name` parameter of the target's query, decoded the
// same way, for routes that take one optional parameter and ignore the rest;
// a part with malformed percent-encoding is passed over. Nothing when there
// is no such parameter.
std::optional<std::string> query_parameter(std::string_view target, std::string_view name);

}  // namespace brasvel::server
