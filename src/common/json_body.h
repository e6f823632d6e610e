// Request bodies: the checks made before a JSON body is read, the body limit,
// and the rejections with their exact texts and statuses (415, 413, 400,
// 422), which the HTTP side answers in plain text.
// Independent of the HTTP server: it takes the content type and the bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/json_read.h"
#include "common/result.h"

namespace brasvel::json {

inline constexpr std::size_t kBodyLimit = 2'097'152;

// How receiving the body ended.
struct ReceivedBody {
  enum class State { Complete, TooLarge, Failed };
  State state = State::Complete;
  std::string_view bytes;  // the body when Complete (owned by the caller)
  std::size_t limit = kBodyLimit;  // the route's body limit
  std::string failure;  // the transport's description when Failed
};

// Step 1: the Content-Type value (the first such header, if any) names
// application/json or an application/*+json type.
bool is_json_content_type(std::optional<std::string_view> content_type);

Error content_type_rejection();                            // Unsupported
Error too_large_rejection();                               // TooLarge
Error transport_rejection(std::string_view description);   // Malformed
Error read_failure_rejection(const ReadFailure& failure);  // Malformed (syntax) or Invalid (data)

// The status a rejection is answered with: 415 Unsupported, 413 TooLarge,
// 422 Invalid, else 400.
int rejection_status(const Error& rejection);

// Steps 1 to 3 for a typed record.
template <class T>
Result<T> read_json_body(std::optional<std::string_view> content_type, const ReceivedBody& body) {
  if (!is_json_content_type(content_type)) return fail(content_type_rejection());
  if (body.state == ReceivedBody::State::TooLarge || body.bytes.size() > body.limit) return fail(too_large_rejection());
  if (body.state == ReceivedBody::State::Failed) return fail(transport_rejection(body.failure));
  auto record = read_record<T>(body.bytes);
  if (!record) return fail(read_failure_rejection(record.error()));
  return std::move(record).value();
}

// Steps 1 to 3 for a free-form JSON value.
Result<Json> read_json_body_value(std::optional<std::string_view> content_type, const ReceivedBody& body);

// The same, keeping only the value's outline over `body.bytes`.
Result<Outline> read_json_body_outline(std::optional<std::string_view> content_type, const ReceivedBody& body);

}  // namespace brasvel::json
