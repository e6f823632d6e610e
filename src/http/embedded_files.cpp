#include "http/embedded_files.h"

#include <utility>

namespace brasvel::http {

using server::Response;

Response embedded_answer(const EmbeddedSet& set, std::string_view target, int missing_status) {
  auto file = lookup_embedded(set, target);
  if (!file) {
    return file.error() == EmbeddedLookupError::NotFound ? Response::text(404, "Not found")
                                                         : Response::text(500, "The built-in front end is damaged");
  }
  Response response;
  if (file->entry_page_fallback) response.status = missing_status;
  response.headers.add("content-type", std::move(file->content_type));
  if (file->content_security_policy) {
    response.headers.add("content-security-policy", std::move(*file->content_security_policy));
  }
  response.body = std::move(file->body);
  return response;
}

Response serve_embedded(const server::Request& request, const EmbeddedSet& set) {
  if (request.method != "GET" && request.method != "HEAD") {
    Response response;
    response.status = 405;
    response.headers.add("allow", "GET,HEAD");
    return response;
  }
  return embedded_answer(set, request.path, 404);
}

std::function<std::optional<std::string>(std::string_view path)> built_in_file_reader(const EmbeddedSet& set) {
  return [&set](std::string_view path) { return read_embedded_file(set, path); };
}

}  // namespace brasvel::http
