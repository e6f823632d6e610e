// TEMPORARY stand-in until the body reader lands; removed before merging.
#include <cctype>

#include "common/json_body.h"

namespace brasvel::json {

// Lowercases the part before the first ';' and drops spaces and tabs from it, so "Application/JSON
// ; charset=utf-8" becomes "application/json" and is accepted.
bool is_json_content_type(std::optional<std::string_view> content_type) {
  if (!content_type) return false;
  std::string t;
  for (char c : *content_type) {
    if (c == ';') break;
    if (c != ' ' && c != '\t') t.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // Any application subtype ending in +json passes here, including "application/+json".
  return t == "application/json" || (t.starts_with("application/") && t.ends_with("+json"));
}

BodyRejection content_type_rejection() { return {415, "Expected request with `Content-Type: application/json`"}; }
BodyRejection too_large_rejection() { return {413, "Failed to buffer the request body: length limit exceeded"}; }
BodyRejection transport_rejection(std::string_view d) {
  return {400, "Failed to buffer the request body: " + std::string(d)};
}

Result<Json, BodyRejection> read_json_body_value(std::optional<std::string_view> content_type,
                                                 const ReceivedBody& body) {
  if (!is_json_content_type(content_type)) return fail(content_type_rejection());
  if (body.state == ReceivedBody::State::TooLarge) return fail(too_large_rejection());
  if (body.state == ReceivedBody::State::Failed) return fail(transport_rejection(body.failure));
  // Parses without exceptions; a discarded value marks text that failed to parse, and its
  // rejection carries no position.
  auto value = Json::parse(body.bytes, nullptr, false);
  if (value.is_discarded()) return fail(BodyRejection{400, "Failed to parse the request body as JSON: stub"});
  return value;
}

}  // namespace brasvel::json
