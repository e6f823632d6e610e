/*
 * Splits a request target's query into decoded name/value pairs through one walker,
 * for_each_query_part, which both readers drive with a callback that can stop it early. read_query
 * rejects the whole query at the first malformed, unknown or repeated name. query_parameter takes
 * the first well-formed match and ignores everything else.
 */
#include "server/query_params.h"

#include "common/percent.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace brasvel::server {
namespace {

// The name as a message may show it: printable ASCII of modest length.
std::string shown_name(std::string_view name) {
  // Names longer than 40 bytes, or with control or non-ASCII bytes, are not echoed into the error
  // text; a 41-character name, for example, is described generically.
  const bool printable =
      name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  return printable ? "`" + std::string(name) + "`" : "with a name of other characters";
}

// Calls `part(name, value)` for each non-empty part of the target's query
// (up to a '#'),
// in order, each decoded, or nothing where its percent-encoding is malformed;
// stops when `part` returns false.
template <class Part>
void for_each_query_part(std::string_view target, Part&& part) {
  // Only the first '?' starts the query; any later '?' belongs to a name or value.
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return;
  std::string_view rest = target.substr(mark + 1);
  // With no '#', find returns npos and substr(0, npos) keeps the whole rest.
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    // After the last piece the rest becomes empty and the loop ends, so a trailing '&' adds no
    // extra part.
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Empty pieces, as in "a=1&&b=2", are skipped without calling part.
    if (piece.empty()) continue;
    // Without '=', the whole piece is the name and the value is empty, so "?flag" gives flag = "".
    // Only the first '=' splits, so "a=b=c" gives a = "b=c".
    const auto eq = piece.find('=');
    if (!part(form_decode(piece.substr(0, eq)),
              form_decode(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1)))) {
      return;
    }
  }
}

}  // namespace

Result<std::map<std::string, std::string>> read_query(std::string_view target,
                                                      std::initializer_list<std::string_view> known) {
  std::map<std::string, std::string> params;
  std::optional<Error> fault;
  for_each_query_part(target, [&](std::optional<std::string> name, std::optional<std::string> value) {
    if (!name || !value) {
      fault = Error{"malformed percent-encoding", Error::Kind::Malformed};
    } else if (std::find(known.begin(), known.end(), *name) == known.end()) {
      fault = Error{"unknown parameter " + shown_name(*name), Error::Kind::Invalid};
    } else if (params.contains(*name)) {
      fault = Error{*name + " is given twice", Error::Kind::Invalid};
    } else {
      params.emplace(std::move(*name), std::move(*value));
    }
    // Returning false stops the walk, so only the first fault is reported.
    return !fault;
  });
  if (fault) return fail(std::move(*fault));
  return params;
}

std::optional<std::string> query_parameter(std::string_view target, std::string_view name) {
  std::optional<std::string> found;
  for_each_query_part(target, [&](std::optional<std::string> part_name, std::optional<std::string> value) {
    // A malformed part is passed over here, even when its raw name would match.
    if (part_name && value && *part_name == name) found = std::move(*value);
    // The walk stops at the first match, so "?x=1&x=2" gives "1".
    return !found;
  });
  return found;
}

}  // namespace brasvel::server
