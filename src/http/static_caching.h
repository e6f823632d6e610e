// How browsers may keep the front end's files: a file whose name carries the
// build's hash never changes under that name and is kept for a year without
// asking again; any other file (HTML aside, which is never stored) carries
// validators, and a request that names the version it holds is answered 304
// while the file is unchanged.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "server/http_message.h"

namespace brasvel::http {

// Whether `path` ("/"-separated, inside the front-end folder) is a build
// output named after its content: a file of the top "assets" folder whose
// name ends in "-" and eight hash characters (letters, digits, '_' or '-')
// before its extension, e.g. "assets/index-D2x_9kQa.js".
bool is_hashed_asset(std::string_view path);

// A weak entity tag from a file's size and modification time (nanoseconds).
std::string file_etag(std::uint64_t size, std::int64_t modified_ns);

// The IMF-fixdate form of a time ("Sun, 06 Nov 1994 08:49:37 GMT"), and its
// reading back (nothing when it is not in that form).
std::string http_date(std::time_t time);
std::optional<std::time_t> parse_http_date(std::string_view text);

// Whether the request's conditions say it holds this version: If-None-Match
// names `etag` (weak comparison) or "*"; without If-None-Match,
// If-Modified-Since is at or after `last_modified`.
bool is_not_modified(const server::Request& request, std::string_view etag, std::optional<std::time_t> last_modified);

// The caching of a front-end file other than HTML (which is never stored),
// `path` its place in the folder: a hashed name is kept for a year; another
// file carries `etag` (none when empty) and `last_modified` when known. True
// when the request already holds this version: answer 304 without a body.
bool add_file_caching(const server::Request& request, server::Response& response, std::string_view path,
                      std::string_view etag, std::optional<std::time_t> last_modified);

}  // namespace brasvel::http
