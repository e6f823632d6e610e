#include "server/http_message.h"

#include <algorithm>

namespace brasvel::server {

void Headers::set(std::string name, std::string value) {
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

bool is_host_machine(std::string_view ip) { return ip == "127.0.0.1" || ip == "::1"; }

}  // namespace brasvel::server
