// Which page origins may call the host across origins and open its
// WebSocket: the host's own origin, loopback pages and the desktop window.
#pragma once

#include <optional>
#include <string_view>

namespace brasvel::http {

// True for `origin` equal to "http://" + `host` (the request's Host header;
// letter case ignored), "http://127.0.0.1" or "http://localhost" with any
// port or none, and kDesktopOrigin.
bool is_allowed_origin(std::string_view origin, std::optional<std::string_view> host);

}  // namespace brasvel::http
