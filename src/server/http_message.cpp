/*
 * Keeps header fields in a vector searched by case-insensitive name, builds JSON, text and error
 * replies, matches an If-None-Match list against one entity tag, and normalises client addresses.
 * Lookups scan from the front, so `get` sees the earliest field of a name. `none_match_names`
 * splits the header with `take_list_element` and compares each tag after `opaque_tag` strips the
 * weak prefix from both sides.
 */
#include "server/http_message.h"

#include <algorithm>

#include "common/header_list.h"
#include "common/white_space.h"

namespace brasvel::server {

namespace {

// An entity tag without its weakness prefix, for weak comparison.
std::string_view opaque_tag(std::string_view tag) {
  // Both sides are trimmed before the prefix test, so stray spaces around either tag do not spoil
  // the comparison; W/"v1" and "v1" both become "v1".
  tag = trim_white_space(tag);
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

}  // namespace

void Headers::set(std::string name, std::string value) {
  // The old fields go first, so the new one is appended at the end of arrival order rather than
  // taking the old field's place.
  remove(name);
  add(std::move(name), std::move(value));
}

void Headers::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& field) { return iequals(field.first, name); });
}

std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [key, value] : fields_) {
    if (iequals(key, name)) return std::string_view(value);
  }
  return std::nullopt;
}

Response Response::json(int status, const Json& value) {
  Response r;
  r.status = status;
  r.headers.add("content-type", "application/json");
  r.body = write_json(value);
  return r;
}

Response Response::text(int status, std::string text) {
  Response r;
  r.status = status;
  r.headers.add("content-type", "text/plain; charset=utf-8");
  r.body = std::move(text);
  return r;
}

Response Response::error(int status, std::string_view message) {
  return json(status, Json{{error_key(), std::string(message)}});
}

std::string error_key() { return "error"; }

bool none_match_names(const Request& request, std::string_view etag) {
  const auto none_match = request.headers.get("if-none-match");
  if (!none_match) return false;
  std::string_view rest = *none_match;
  while (!rest.empty()) {
    const std::string_view tag = take_list_element(rest);
    // Empty elements, as from "a,,b" or a trailing comma, are skipped rather than compared.
    if (tag == "*" || (!tag.empty() && opaque_tag(tag) == opaque_tag(etag))) return true;
  }
  return false;
}

bool is_host_machine(std::string_view ip) { return ip == "127.0.0.1" || ip == "::1"; }

std::string device_address(std::string_view ip) {
  constexpr std::string_view kMapped = "::ffff:";
  if (ip.size() <= kMapped.size() || !iequals(ip.substr(0, kMapped.size()), kMapped)) return std::string(ip);
  const std::string_view v4 = ip.substr(kMapped.size());
  // Four dotted parts: "::ffff:0:a.b.c.d" and the like are other addresses.
  const bool dotted = std::ranges::count(v4, '.') == 3 &&
                      std::ranges::all_of(v4, [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
  return std::string(dotted ? v4 : ip);
}

}  // namespace brasvel::server
