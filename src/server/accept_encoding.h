// What a request's accept-encoding takes: for the transport's compressed
// answers, and for handlers that write a large reply compressed as they go.
#pragma once

#include <optional>
#include <string_view>

namespace brasvel::server {

// Whether an accept-encoding value takes gzip: "gzip" (or "x-gzip") with a
// weight above 0, or "*" above 0 when gzip is not named. Nothing: false.
bool accepts_gzip(std::optional<std::string_view> accept_encoding);

}  // namespace brasvel::server
