/*
 * Splits the header into elements, weighs each coding by its q parameter, and keeps the highest
 * weight seen for gzip (or x-gzip) and for *; a named gzip decides before the wildcard.
 */
#include "server/accept_encoding.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/ascii.h"
#include "common/white_space.h"
#include "common/header_list.h"

namespace brasvel::server {

namespace {

// The weight of one element of an accept-encoding list ("gzip;q=0.5"): 1
// without a q parameter, 0 for a malformed one.
double weight_of(std::string_view parameters) {
  while (!parameters.empty()) {
    const std::string_view parameter = take_list_element(parameters, ';');
    const auto equals = parameter.find('=');
    // Only a q parameter counts; other parameters are skipped.
    if (equals == std::string_view::npos || !iequals(trim_white_space(parameter.substr(0, equals)), "q")) continue;
    const std::string value(trim_white_space(parameter.substr(equals + 1)));
    char* end = nullptr;
    const double q = std::strtod(value.c_str(), &end);
    // An empty value, trailing characters, NaN or anything outside 0 to 1 gives 0: "q=0.5x"
    // refuses the coding.
    if (value.empty() || end != value.c_str() + value.size() || !(q >= 0 && q <= 1)) return 0;
    return q;
  }
  return 1;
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
      // Repeated entries keep their highest weight: "gzip;q=0, gzip;q=0.3" accepts.
      gzip = std::max(gzip.value_or(0), q);
    } else if (coding == "*") {
      any = std::max(any.value_or(0), q);
    }
  }
  // "*, gzip;q=0" is refused: gzip named with weight 0 overrides the wildcard.
  if (gzip) return *gzip > 0;
  return any.value_or(0) > 0;
}

}  // namespace brasvel::server
