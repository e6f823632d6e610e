// The front-end file service: the fallback for paths that match no route.
// Files of the front-end folder are answered by path (streamed from disk by
// the HTTP session), anything else with the entry page and status 404.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/embedded_assets.h"
#include "server/http_message.h"

namespace brasvel::http {

// What a request path names inside the front-end folder.
struct FrontEndTarget {
  enum class Kind {
    File,      // `file`: canonical path of a regular file inside the folder
    Redirect,  // a folder named without the final slash; `location` adds it
    Nothing,
  };
  Kind kind = Kind::Nothing;
  std::filesystem::path file;
  std::string location;
  // For a file: its path inside the folder ("/"-separated), and the gzip
  // form the build wrote beside a text file ("<name>.gz", inside the folder,
  // no older than the file), when there is one.
  std::string inside;
  std::optional<std::filesystem::path> gzip;
};

// `raw_path` is the undecoded path part of the request target. A path that
// tries to leave the folder names nothing: ".." segments (also encoded),
// encoded '/' or '\', backslashes, NUL bytes, segments that are not UTF-8,
// and symbolic links that resolve outside the folder.
FrontEndTarget resolve_front_end_path(const std::filesystem::path& dist_dir, std::string_view raw_path);

// The media type for a file name's extension (application/octet-stream when
// unknown).
std::string_view content_type_for(const std::filesystem::path& file);

// HTML from the folder carries the page policy of the front end built into
// the program (`policy_set`, whose script hashes it names), as the built-in
// set's own HTML does; without one, the policy with script-src 'self' only.
//
// The not-found answer: `index_html` read anew, status 404,
// "text/html; charset=utf-8", with its policy; an empty body when it cannot
// be read. With `gzip_accepted`, its gzip form from beside it when that is
// fresh.
server::Response serve_index_html(const std::filesystem::path& index_html, bool gzip_accepted = false,
                                  const EmbeddedSet* policy_set = nullptr);

// The file services' answer to a method other than GET and HEAD: 405 with
// allow "GET,HEAD"; nothing for GET and HEAD.
std::optional<server::Response> refuse_other_methods(const server::Request& request);

// GET and HEAD only (others: 405, allow "GET,HEAD"): the file, a 307 to the
// folder's path with a slash, or serve_index_html. A file goes out as its
// gzip form when there is one and the request takes gzip (vary
// accept-encoding either way), with the caching of http/static_caching.h: a
// hashed name kept for a year, another file (not HTML) with an entity tag and
// a modification time, answered 304 when the request holds that version.
server::Response serve_front_end(const server::Request& request, const std::filesystem::path& dist_dir,
                                 const std::filesystem::path& index_html, const EmbeddedSet* policy_set = nullptr);

}  // namespace brasvel::http
