/*
 * Turns built-in front-end files into HTTP answers. lookup_embedded finds the file and file_answer
 * builds the base reply. serve_embedded then adds caching validators, a 304 for a fresh copy, and
 * the stored gzip form when the client takes it. Lookup failures become 404 (not found) or 500
 * (damaged data).
 */
#include "http/embedded_files.h"

#include <utility>

#include "http/content_coding.h"
#include "http/front_end_files.h"
#include "http/static_caching.h"

namespace brasvel::http {

using server::Response;

namespace {

Response lookup_failure(const Error& error) {
  return error.kind == Error::Kind::NotFound ? Response::text(404, "Not found")
                                             : Response::text(500, "The built-in front end is damaged");
}

Response file_answer(EmbeddedFile& file, int missing_status) {
  Response response;
  // Only an entry-page fallback takes missing_status; a direct hit keeps the Response's own
  // status.
  if (file.entry_page_fallback) response.status = missing_status;
  response.headers.add("content-type", file.content_type);
  if (file.content_security_policy) {
    response.headers.add("content-security-policy", std::move(*file.content_security_policy));
  }
  response.body = std::move(file.body);
  return response;
}

}  // namespace

Response embedded_answer(const EmbeddedSet& set, std::string_view target, int missing_status) {
  auto file = lookup_embedded(set, target);
  if (!file) return lookup_failure(file.error());
  return file_answer(*file, missing_status);
}

Response serve_embedded(const server::Request& request, const EmbeddedSet& set) {
  if (auto refused = refuse_other_methods(request)) return std::move(*refused);
  auto file = lookup_embedded(set, request.path);
  if (!file) return lookup_failure(file.error());
  // Taken before file_answer moves the body and policy out of file.
  const auto gzip = file->gzip;
  const bool html = file->content_type.starts_with("text/html");
  // The path without its leading "/", as add_file_caching is given it.
  const std::string_view inside = std::string_view(file->path).substr(1);
  const std::string_view etag = file->etag;
  Response response = file_answer(*file, 404);
  // The vary goes on whenever a gzip form exists, also on a 304 or a plain reply, since either
  // form could be chosen.
  if (gzip) add_vary(response, "accept-encoding");
  // The same rules as the folder's files: HTML is never stored, a name with
  // the build's hash is kept for a year, any other file is revalidated.
  if (!html && response.status == 200 && add_file_caching(request, response, inside, etag, std::nullopt)) {
    response.status = 304;
    response.body.clear();
    return response;
  }
  // The gzip form replaces the plain body only for a request that takes it.
  if (gzip && accepts_gzip(request.headers.get("accept-encoding"))) {
    response.headers.add("content-encoding", "gzip");
    response.body = std::string(*gzip);
  }
  return response;
}

std::function<std::optional<std::string>(std::string_view path)> built_in_file_reader(const EmbeddedSet& set) {
  // The set is held by reference and must outlive the reader.
  return [&set](std::string_view path) { return read_embedded_file(set, path); };
}

}  // namespace brasvel::http
