#include "http/origin_policy.h"

#include "http/desktop_origin.h"
#include "server/http_message.h"

namespace brasvel::http {

using server::iequals;

namespace {

// "" or ":" followed by 1 to 5 digits.
bool is_optional_port(std::string_view rest) {
  if (rest.empty()) return true;
  // Five digits at most, so ":8080" passes while ":" and ":123456" fail.
  if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
  for (const char c : rest.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_loopback_origin(std::string_view origin) {
  for (const std::string_view base : {std::string_view("http://127.0.0.1"), std::string_view("http://localhost")}) {
    if (origin.starts_with(base) && is_optional_port(origin.substr(base.size()))) return true;
  }
  return false;
}

}  // namespace

bool is_allowed_origin(std::string_view origin, std::optional<std::string_view> host) {
  if (origin == kDesktopOrigin || is_loopback_origin(origin)) return true;
  constexpr std::string_view kScheme = "http://";
  if (host && !host->empty() && origin.starts_with(kScheme)) return iequals(origin.substr(kScheme.size()), *host);
  return false;
}

}  // namespace brasvel::http
