// The window's own origin, brasvel://localhost (http/desktop_origin.h): every
// request to it is answered from the front end built into the program, a
// path that names no file with the entry page, HTML under the page policy.
#pragma once

#include <string_view>

#include "http/embedded_assets.h"
#include "server/http_message.h"

namespace brasvel::app {

// The URI scheme of the window's origin.
inline constexpr std::string_view kDesktopScheme = "brasvel";

// True for the origin itself and every address on it.
bool on_desktop_origin(std::string_view uri);

// The answer to the window's request for `uri`; 404 for another origin.
server::Response desktop_scheme_answer(const http::EmbeddedSet& set, std::string_view uri);

}  // namespace brasvel::app
