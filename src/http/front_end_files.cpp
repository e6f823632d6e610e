/*
 * Maps a request path onto a file of the front-end folder and builds the answer for it.
 * resolve_front_end_path checks and decodes each segment, resolves symbolic links inside the
 * folder, and yields a file, a redirect or nothing. serve_front_end turns a file into a streamed
 * answer with caching and the fresher gzip form, and a folder named without its slash into a 307.
 * Everything else gets the entry page with status 404.
 */
#include "http/front_end_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "common/percent.h"
#include "common/utf8.h"
#include "http/content_coding.h"
#include "http/static_caching.h"
#include "platform/folder_paths.h"
#include "platform/text_file.h"

namespace brasvel::http {

using server::iequals;
using server::Request;
using server::Response;

namespace fs = std::filesystem;

namespace {

// The size and modification time of a regular file.
struct FileStamp {
  std::uint64_t size = 0;
  std::time_t seconds = 0;
  // For example, 5 s and 250 ns give 5000000250, so two writes within the same second still
  // compare in order.
  std::int64_t nanoseconds = 0;  // the whole time
};

std::optional<FileStamp> stamp_of(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec,
                   static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// `<file>.gz` when it is a file inside `root` written no earlier than `file`.
std::optional<fs::path> fresh_gzip_of(const fs::path& file, const fs::path& root) {
  const auto original = stamp_of(file);
  auto packed = platform::canonical_inside(fs::path(file.string() + ".gz"), root);
  if (!original || !packed) return std::nullopt;
  const auto written = stamp_of(*packed);
  // A gzip form stamped exactly as new as the original is kept; an older one means a stale build,
  // so the plain file goes out.
  if (!written || written->nanoseconds < original->nanoseconds) return std::nullopt;
  return packed;
}

FrontEndTarget file_target(const fs::path& file, const fs::path& root) {
  FrontEndTarget target{FrontEndTarget::Kind::File, file, {}};
  // Both paths are canonical here, so the relative path is a clean "/"-separated name such as
  // "assets/app.js".
  target.inside = file.lexically_relative(root).generic_string();
  if (is_compressible_type(content_type_for(file))) target.gzip = fresh_gzip_of(file, root);
  return target;
}

}  // namespace

FrontEndTarget resolve_front_end_path(const fs::path& dist_dir, std::string_view raw_path) {
  const FrontEndTarget nothing;
  // A target without a leading slash names nothing and ends in the 404 entry page.
  if (!raw_path.starts_with('/')) return nothing;
  // The trailing slash decides the case later: a file named with one names nothing, and a folder
  // named without one is redirected.
  const bool trailing_slash = raw_path.ends_with('/');

  std::vector<std::string> segments;
  std::string_view rest = raw_path.substr(1);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto raw = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Backslashes are refused before decoding and again after it, so both a raw "\" and an encoded
    // one are rejected.
    if (raw.find('\\') != std::string_view::npos) return nothing;
    std::string segment = percent_decode(raw);
    // Encoded separators and NUL show up only after decoding; for example "a%2Fb" decodes to "a/b"
    // and is refused.
    if (segment.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return nothing;
    if (!is_valid_utf8(segment)) return nothing;
    // "/a//./b" yields the segments a and b.
    if (segment.empty() || segment == ".") continue;
    // ".." is refused even where it would stay inside the folder.
    if (segment == "..") return nothing;
    segments.push_back(std::move(segment));
  }

  std::error_code ec;
  const fs::path root = fs::canonical(dist_dir, ec);
  if (ec) return nothing;
  fs::path candidate = root;
  for (const auto& segment : segments) candidate /= segment;
  // Resolving through canonical_inside catches symbolic links whose target leaves the root.
  const auto resolved = platform::canonical_inside(candidate, root);
  if (!resolved) return nothing;

  const auto status = fs::status(*resolved, ec);
  if (ec) return nothing;
  if (fs::is_regular_file(status)) {
    if (trailing_slash) return nothing;
    return file_target(*resolved, root);
  }
  if (!fs::is_directory(status)) return nothing;
  if (!trailing_slash) {
    // Built from the checked segments, encoded again: never from raw bytes.
    std::string location;
    // For example "/a/./docs" naming a folder redirects to "/a/docs/"; the query is not carried
    // over.
    for (const auto& segment : segments) location += "/" + percent_encode_segment(segment);
    location += "/";
    return FrontEndTarget{FrontEndTarget::Kind::Redirect, {}, std::move(location)};
  }
  // The folder's index.html is checked the same way, so a link pointing outside the folder names
  // nothing.
  const auto index = platform::canonical_inside(*resolved / "index.html", root);
  if (!index || !fs::is_regular_file(*index, ec)) return nothing;
  return file_target(*index, root);
}

std::string_view content_type_for(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
      {".wasm", "application/wasm"},
  }};
  // Only the last extension counts, compared without regard to case: "app.min.JS" maps to
  // JavaScript, while "data.tar.gz" maps to ".gz" and so to application/octet-stream.
  const std::string extension = file.extension().string();
  for (const auto& [ext, type] : kTypes) {
    if (iequals(ext, extension)) return type;
  }
  return "application/octet-stream";
}

namespace {

void add_page_policy(Response& response, const EmbeddedSet* policy_set, std::string_view page) {
  // A static empty set keeps the reference valid when no policy set is given.
  static const EmbeddedSet kNoSet{};
  response.headers.add("content-security-policy",
                       html_content_security_policy(policy_set != nullptr ? *policy_set : kNoSet, page));
}

}  // namespace

Response serve_index_html(const fs::path& index_html, bool gzip_accepted, const EmbeddedSet* policy_set) {
  Response response;
  // The status stays 404 even when the page reads fine.
  response.status = 404;
  response.headers.add("content-type", "text/html; charset=utf-8");
  add_page_policy(response, policy_set, "/index.html");
  if (gzip_accepted) {
    const fs::path folder = index_html.parent_path();
    std::error_code ec;
    // A bare "index.html" has an empty parent, so "." stands in as the root for the gzip check.
    const fs::path root = fs::canonical(folder.empty() ? fs::path(".") : folder, ec);
    const auto packed = ec ? std::nullopt : fresh_gzip_of(index_html, root);
    if (packed) {
      // If the gzip form cannot be read, the plain page is used instead.
      if (auto bytes = platform::read_whole_file(*packed)) {
        response.body = std::move(*bytes);
        response.headers.add("content-encoding", "gzip");
        add_vary(response, "accept-encoding");
        return response;
      }
    }
  }
  if (auto bytes = platform::read_whole_file(index_html)) response.body = std::move(*bytes);
  return response;
}

namespace {

Response file_response(const Request& request, FrontEndTarget target, const EmbeddedSet* policy_set) {
  Response response;
  const std::string_view type = content_type_for(target.file);
  response.headers.add("content-type", std::string(type));
  // The page is named by its path in the folder, for example "/sub/index.html".
  if (type.starts_with("text/html")) add_page_policy(response, policy_set, "/" + target.inside);
  // Vary is added whenever a gzip form exists, whichever form this request gets, so that caches
  // keep the two apart.
  if (target.gzip) add_vary(response, "accept-encoding");
  // HTML is never stored (no_store_html): it needs no validator.
  if (!type.starts_with("text/html")) {
    // A hashed name skips the stat, so it gets no tag and no time; add_file_caching alone decides
    // its caching.
    const auto stamp = is_hashed_asset(target.inside) ? std::nullopt : stamp_of(target.file);
    const std::string etag = stamp ? file_etag(stamp->size, stamp->nanoseconds) : std::string();
    const auto modified = stamp ? std::optional<std::time_t>(stamp->seconds) : std::nullopt;
    // A 304 leaves response.file unset, so no body is streamed.
    if (add_file_caching(request, response, target.inside, etag, modified)) {
      response.status = 304;
      return response;
    }
  }
  if (target.gzip && accepts_gzip(request.headers.get("accept-encoding"))) {
    response.headers.add("content-encoding", "gzip");
    response.file = std::move(*target.gzip);
    return response;
  }
  response.file = std::move(target.file);
  return response;
}

}  // namespace

std::optional<Response> refuse_other_methods(const Request& request) {
  if (request.method == "GET" || request.method == "HEAD") return std::nullopt;
  Response response;
  response.status = 405;
  response.headers.add("allow", "GET,HEAD");
  return response;
}

Response serve_front_end(const Request& request, const fs::path& dist_dir, const fs::path& index_html,
                         const EmbeddedSet* policy_set) {
  // The method is checked before resolving, so a POST to an existing file gets 405 rather than the
  // file.
  if (auto refused = refuse_other_methods(request)) return std::move(*refused);
  auto target = resolve_front_end_path(dist_dir, request.path);
  switch (target.kind) {
    case FrontEndTarget::Kind::File: return file_response(request, std::move(target), policy_set);
    case FrontEndTarget::Kind::Redirect: {
      Response response;
      response.status = 307;
      response.headers.add("location", std::move(target.location));
      return response;
    }
    case FrontEndTarget::Kind::Nothing: break;
  }
  return serve_index_html(index_html, accepts_gzip(request.headers.get("accept-encoding")), policy_set);
}

}  // namespace brasvel::http
