#include "app/desktop_scheme.h"

#include "http/desktop_origin.h"
#include "http/embedded_files.h"

namespace brasvel::app {

bool on_desktop_origin(std::string_view uri) {
  if (!uri.starts_with(http::kDesktopOrigin)) return false;
  const std::string_view rest = uri.substr(http::kDesktopOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

server::Response desktop_scheme_answer(const http::EmbeddedSet& set, std::string_view uri) {
  if (!on_desktop_origin(uri)) return server::Response::text(404, "Not found");
  const std::string_view target = uri.substr(http::kDesktopOrigin.size());
  // The window answers a path that names no file as the entry page itself.
  return http::embedded_answer(set, target.empty() ? "/" : target, 200);
}

}  // namespace brasvel::app
