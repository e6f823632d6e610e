/*
 * Decides whether a reply goes out gzip-encoded. encode_for_request filters by request header,
 * response kind, size and media type. It then either swaps in the response's kept gzip form or
 * compresses the body, and adds vary and content-encoding.
 */
#include "http/content_coding.h"

#include <memory>
#include <string>

#include "common/gzip.h"
#include "common/header_list.h"
#include "common/white_space.h"

namespace brasvel::http {

using server::iequals;
using server::Request;
using server::Response;

namespace {

// Whether `list` (comma-separated, case-blind) names `token`.
bool lists_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    if (iequals(take_list_element(list), token)) return true;
  }
  return false;
}

}  // namespace

bool is_compressible_type(std::string_view content_type) {
  // Parameters and blanks go: "Text/HTML; charset=utf-8" becomes "Text/HTML", which matches
  // "text/" case-blind.
  const std::string_view type = trim_white_space(content_type.substr(0, content_type.find(';')));
  if (type.size() >= 5 && iequals(type.substr(0, 5), "text/")) return true;
  for (const std::string_view known : {"application/json", "application/javascript", "application/manifest+json",
                                       "image/svg+xml"}) {
    if (iequals(type, known)) return true;
  }
  return false;
}

void add_vary(Response& response, std::string_view token) {
  const auto vary = response.headers.get("vary");
  if (!vary) {
    response.headers.add("vary", std::string(token));
  } else if (!lists_token(*vary, token)) {
    // Appends to the one header rather than adding a second: "origin" becomes "origin,
    // accept-encoding".
    response.headers.set("vary", std::string(*vary) + ", " + std::string(token));
  }
}

void encode_for_request(const Request& request, Response& response) {
  const auto accept_encoding = request.headers.get("accept-encoding");
  if (!accept_encoding || response.file || response.headers.get("content-encoding")) return;
  const std::string_view bytes = response.body_bytes();
  const auto type = response.headers.get("content-type");
  if (bytes.size() < kCompressFrom || !type || !is_compressible_type(*type)) return;
  // The vary goes on before the gzip test: for a compressible reply, whether gzip is sent depends
  // on accept-encoding, even when this request gets none.
  add_vary(response, "accept-encoding");
  if (!accepts_gzip(accept_encoding)) return;
  if (response.shared_gzip) {
    response.shared_body = std::move(response.shared_gzip);
  } else {
    auto packed = gzip_compress(bytes);
    // A failed compression leaves the reply in its plain form, with the vary already added.
    if (!packed) return;
    response.body = std::move(*packed);
    response.shared_body.reset();
  }
  // The kept gzip form is released either way once the choice is made.
  response.shared_gzip.reset();
  response.headers.add("content-encoding", "gzip");
}

}  // namespace brasvel::http
