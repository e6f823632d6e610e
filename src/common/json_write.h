// The JSON writer used for every reply, message and stored document.
//
// Rules: compact output; object keys in ascending byte order (nlohmann's
// std::map objects already hold them so); integers in plain decimal; doubles
// as the shortest text that reads back as the same double, a whole value with
// ".0", exponent form with an explicit sign at decimal exponents >= 16 or
// <= -6, and null when not finite; strings escape only '"', '\' and the
// characters below U+0020, every other byte is copied unchanged.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brasvel {

using Json = nlohmann::json;

// Writes a JSON value as compact text.
std::string write_json(const Json& value);

// Appends one value to `out`.
void append_json(std::string& out, const Json& value);

// Appends a JSON string literal (with quotes) for `text`.
void append_json_string(std::string& out, std::string_view text);

// Appends a double in the system's number form (or "null").
void append_json_double(std::string& out, double value);

// A double in the system's number form, for messages ("2.0", "1e+16").
std::string format_json_double(double value);

// A finite double as JavaScript's Number#toString writes it: "3", "0.5",
// "1e+21", "1.5e-7".
std::string javascript_number_text(double value);

// A double other than zero in its shortest round-trip digits in plain
// decimal notation, whole values with ".0": 100 as "100.0", 1e16 as
// "10000000000000000.0", 1.5e-7 as "0.00000015".
void append_plain_decimal(std::string& out, double value);

}  // namespace brasvel
