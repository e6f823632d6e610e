/*
 * Sets the cache headers of front-end files and answers conditional requests. add_file_caching
 * gives a hashed asset a long-lived cache header and no validators. Any other file with an entity
 * tag gets ETag and Last-Modified, and is_not_modified then compares these with If-None-Match or
 * with If-Modified-Since, read by parse_http_date.
 */
#include "http/static_caching.h"

#include <time.h>

#include <cstdio>

#include "common/white_space.h"
#include "server/header_list.h"

namespace brasvel::http {

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool is_hash_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An entity tag without its weakness prefix, for weak comparison.
std::string_view opaque_tag(std::string_view tag) {
  tag = trim_white_space(tag);
  if (tag.starts_with("W/")) tag.remove_prefix(2);
  return tag;
}

}  // namespace

bool is_hashed_asset(std::string_view path) {
  if (path.starts_with('/')) path.remove_prefix(1);
  constexpr std::string_view kFolder = "assets/";
  if (!path.starts_with(kFolder)) return false;
  const std::string_view name = path.substr(kFolder.size());
  const auto dot = name.rfind('.');
  if (name.find('/') != std::string_view::npos || dot == std::string_view::npos) return false;
  const std::string_view stem = name.substr(0, dot);
  constexpr std::size_t kHash = 8;
  // The stem needs a dash followed by eight hash characters, with at least one character before
  // the dash. For "index-D2x_9kQa" (14 long), position 5 holds the dash; "-D2x_9kQa" (9 long) is
  // refused.
  if (stem.size() < kHash + 2 || stem[stem.size() - kHash - 1] != '-') return false;
  for (const char c : stem.substr(stem.size() - kHash)) {
    if (!is_hash_char(c)) return false;
  }
  return true;
}

std::string file_etag(std::uint64_t size, std::int64_t modified_ns) {
  char text[64];
  // Size and nanoseconds are written in lower-case hex, e.g. 255 bytes at 16 ns gives W/"ff-10"; a
  // negative time prints as its unsigned 64-bit value.
  std::snprintf(text, sizeof text, "W/\"%llx-%llx\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(modified_ns));
  return text;
}

std::string http_date(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::optional<std::time_t> parse_http_date(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT", read by position (no locale involved).
  text = trim_white_space(text);
  // Fixed positions: day at 5-6, month at 8-10, year at 12-15, hour at 17-18, minute at 20-21,
  // second at 23-24; the day name at 0-2 is not read.
  if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
      text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
    return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t digits) -> std::optional<int> {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  std::tm utc{};
  const auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
             second = number(23, 2);
  if (!day || !year || !hour || !minute || !second) return std::nullopt;
  utc.tm_mon = -1;
  for (int month = 0; month < 12; ++month) {
    if (text.substr(8, 3) == kMonths[month]) utc.tm_mon = month;
  }
  // A second of 60 and a day past the month's end both pass; timegm carries them into the next
  // minute or month.
  if (utc.tm_mon < 0 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  utc.tm_mday = *day;
  utc.tm_year = *year - 1900;
  utc.tm_hour = *hour;
  utc.tm_min = *minute;
  utc.tm_sec = *second;
  return timegm(&utc);
}

bool is_not_modified(const server::Request& request, std::string_view etag, std::optional<std::time_t> last_modified) {
  if (const auto none_match = request.headers.get("if-none-match")) {
    std::string_view rest = *none_match;
    while (!rest.empty()) {
      const std::string_view tag = server::take_list_element(rest);
      // Both tags lose a leading W/, so the weak and strong forms of one tag match; empty list
      // elements are skipped.
      if (tag == "*" || (!tag.empty() && opaque_tag(tag) == opaque_tag(etag))) return true;
    }
    // A present If-None-Match decides alone; If-Modified-Since is not consulted.
    return false;
  }
  if (!last_modified) return false;
  const auto since = request.headers.get("if-modified-since");
  if (!since) return false;
  const auto time = parse_http_date(*since);
  // Equal times count as unchanged (modified at 100, If-Modified-Since 100 gives true); an
  // unreadable date gives false.
  return time && *last_modified <= *time;
}

bool add_file_caching(const server::Request& request, server::Response& response, std::string_view path,
                      std::string_view etag, std::optional<std::time_t> last_modified) {
  if (is_hashed_asset(path)) {
    response.headers.add("cache-control", std::string(kImmutableCaching));
    // A hashed asset gets no validators and false, so it is always answered in full.
    return false;
  }
  if (etag.empty()) return false;
  // The headers are added before the check, so a 304 answer carries them as well.
  response.headers.add("etag", std::string(etag));
  if (last_modified) response.headers.add("last-modified", http_date(*last_modified));
  return is_not_modified(request, etag, last_modified);
}

}  // namespace brasvel::http
