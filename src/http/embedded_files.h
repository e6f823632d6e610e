// Answers from the front end built into the program: the desktop window's
// every request, and the host's file service when no front-end folder was
// found. One lookup (http/embedded_assets.h), the content type, and the page
// policy on HTML answers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/embedded_assets.h"
#include "server/http_message.h"

namespace brasvel::http {

// The answer for `target` (a request path, query allowed). A path that names
// no file gets the entry page with `missing_status`: the window answers it as
// the page itself (200), the host as its folder service does (404). Not even
// an entry page: 404; data that does not decompress: 500.
server::Response embedded_answer(const EmbeddedSet& set, std::string_view target, int missing_status);

// The host's file service from the set: GET and HEAD (others get 405 with
// allow "GET,HEAD"), a path that names no file the entry page with 404. The
// caching rules of the folder's files: a name with the build's hash is kept
// for a year, other files (HTML aside) carry their tag and get 304 while
// unchanged; the set's gzip form goes to requests that take gzip.
server::Response serve_embedded(const server::Request& request, const EmbeddedSet& set);

// The host state's reader of the set's files by exact path
// (server::ApiState::built_in_file).
std::function<std::optional<std::string>(std::string_view path)> built_in_file_reader(const EmbeddedSet& set);

}  // namespace brasvel::http
