#include "http/front_end_files.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "common/utf8.h"
#include "http/percent.h"
#include "platform/folder_paths.h"
#include "platform/text_file.h"

namespace brasvel::http {

using server::iequals;
using server::Request;
using server::Response;

namespace fs = std::filesystem;

FrontEndTarget resolve_front_end_path(const fs::path& dist_dir, std::string_view raw_path) {
  const FrontEndTarget nothing;
  if (!raw_path.starts_with('/')) return nothing;
  const bool trailing_slash = raw_path.ends_with('/');

  std::vector<std::string> segments;
  std::string_view rest = raw_path.substr(1);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto raw = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (raw.find('\\') != std::string_view::npos) return nothing;
    std::string segment = percent_decode(raw);
    if (segment.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return nothing;
    if (!is_valid_utf8(segment)) return nothing;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") return nothing;
    segments.push_back(std::move(segment));
  }

  std::error_code ec;
  const fs::path root = fs::canonical(dist_dir, ec);
  if (ec) return nothing;
  fs::path candidate = root;
  for (const auto& segment : segments) candidate /= segment;
  const auto resolved = platform::canonical_inside(candidate, root);
  if (!resolved) return nothing;

  const auto status = fs::status(*resolved, ec);
  if (ec) return nothing;
  if (fs::is_regular_file(status)) {
    if (trailing_slash) return nothing;
    return FrontEndTarget{FrontEndTarget::Kind::File, *resolved, {}};
  }
  if (!fs::is_directory(status)) return nothing;
  if (!trailing_slash) {
    // Built from the checked segments, encoded again: never from raw bytes.
    std::string location;
    for (const auto& segment : segments) location += "/" + percent_encode_segment(segment);
    location += "/";
    return FrontEndTarget{FrontEndTarget::Kind::Redirect, {}, std::move(location)};
  }
  const auto index = platform::canonical_inside(*resolved / "index.html", root);
  if (!index || !fs::is_regular_file(*index, ec)) return nothing;
  return FrontEndTarget{FrontEndTarget::Kind::File, *index, {}};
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
  const std::string extension = file.extension().string();
  for (const auto& [ext, type] : kTypes) {
    if (iequals(ext, extension)) return type;
  }
  return "application/octet-stream";
}

Response serve_index_html(const fs::path& index_html) {
  Response response;
  response.status = 404;
  response.headers.add("content-type", "text/html; charset=utf-8");
  if (auto bytes = platform::read_whole_file(index_html)) response.body = std::move(*bytes);
  return response;
}

Response serve_front_end(const Request& request, const fs::path& dist_dir, const fs::path& index_html) {
  if (request.method != "GET" && request.method != "HEAD") {
    Response response;
    response.status = 405;
    response.headers.add("allow", "GET,HEAD");
    return response;
  }
  auto target = resolve_front_end_path(dist_dir, request.path);
  switch (target.kind) {
    case FrontEndTarget::Kind::File: {
      Response response;
      response.headers.add("content-type", std::string(content_type_for(target.file)));
      response.file = std::move(target.file);
      return response;
    }
    case FrontEndTarget::Kind::Redirect: {
      Response response;
      response.status = 307;
      response.headers.add("location", std::move(target.location));
      return response;
    }
    case FrontEndTarget::Kind::Nothing: break;
  }
  return serve_index_html(index_html);
}

}  // namespace brasvel::http
