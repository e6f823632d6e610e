#include "http/content_coding.h"

#include <algorithm>
#include <cstdlib>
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

// The weight of one element of an accept-encoding list ("gzip;q=0.5"): 1
// without a q parameter, 0 for a malformed one.
double weight_of(std::string_view parameters) {
  while (!parameters.empty()) {
    const std::string_view parameter = take_list_element(parameters, ';');
    const auto equals = parameter.find('=');
    if (equals == std::string_view::npos || !iequals(trim_white_space(parameter.substr(0, equals)), "q")) continue;
    const std::string value(trim_white_space(parameter.substr(equals + 1)));
    char* end = nullptr;
    const double q = std::strtod(value.c_str(), &end);
    if (value.empty() || end != value.c_str() + value.size() || !(q >= 0 && q <= 1)) return 0;
    return q;
  }
  return 1;
}

// Whether `list` (comma-separated, case-blind) names `token`.
bool lists_token(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    if (iequals(take_list_element(list), token)) return true;
  }
  return false;
}

}  // namespace

bool accepts_gzip(std::optional<std::string_view> accept_encoding) {
  if (!accept_encoding) return false;
  std::optional<double> gzip;
  std::optional<double> any;
  std::string_view rest = *accept_encoding;
  while (!rest.empty()) {
    const std::string_view element = take_list_element(rest);
    const auto semicolon = element.find(';');
    const std::string_view coding = trim_white_space(element.substr(0, semicolon));
    const double q = semicolon == std::string_view::npos ? 1 : weight_of(element.substr(semicolon + 1));
    if (iequals(coding, "gzip") || iequals(coding, "x-gzip")) {
      gzip = std::max(gzip.value_or(0), q);
    } else if (coding == "*") {
      any = std::max(any.value_or(0), q);
    }
  }
  if (gzip) return *gzip > 0;
  return any.value_or(0) > 0;
}

bool is_compressible_type(std::string_view content_type) {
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
    response.headers.set("vary", std::string(*vary) + ", " + std::string(token));
  }
}

void encode_for_request(const Request& request, Response& response) {
  const auto accept_encoding = request.headers.get("accept-encoding");
  if (!accept_encoding || response.file || response.headers.get("content-encoding")) return;
  const std::string_view bytes = response.body_bytes();
  const auto type = response.headers.get("content-type");
  if (bytes.size() < kCompressFrom || !type || !is_compressible_type(*type)) return;
  add_vary(response, "accept-encoding");
  if (!accepts_gzip(accept_encoding)) return;
  if (response.shared_gzip) {
    response.shared_body = std::move(response.shared_gzip);
  } else {
    auto packed = gzip_compress(bytes);
    if (!packed) return;
    response.body = std::move(*packed);
    response.shared_body.reset();
  }
  response.shared_gzip.reset();
  response.headers.add("content-encoding", "gzip");
}

}  // namespace brasvel::http
