// The JSON readers of free-form values: a whole document, the first value of
// a text, and a request body read as a JSON value.
//
// Properties: the three agree; a free-form body fails only as a syntax
// failure (400); what is read, written again, reads back the same and is
// written the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json_body.h"
#include "common/json_read.h"
#include "common/json_write.h"
#include "fuzz_check.h"

using namespace brasvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);

  const auto document = json::parse_json_document(text);
  const auto first = json::read_json_value(text);
  json::ReceivedBody received;
  received.bytes = text;
  const auto body = json::read_json_body_value("application/json", received);

  // A whole document is also its own first value.
  if (document) {
    FUZZ_CHECK(first.ok(), "the first value of a whole document failed");
    FUZZ_CHECK(fuzz::same_json(*document, *first), write_json(*document));
  }
  FUZZ_CHECK(first.ok() == body.ok(), "the body reader and the value reader disagree");
  if (!first) {
    FUZZ_CHECK(first.error().kind == json::ReadFailure::Class::Syntax, first.error().detail());
    FUZZ_CHECK(json::rejection_status(body.error()) == 400, body.error().message);
    FUZZ_CHECK(body.error().message == "Failed to parse the request body as JSON: " + first.error().detail(),
               body.error().message);
    return 0;
  }
  FUZZ_CHECK(fuzz::same_json(*first, *body), write_json(*first));

  // Written and read again: the same value, written the same.
  const std::string written = write_json(*first);
  const auto again = json::parse_json_document(written);
  FUZZ_CHECK(again.ok(), written);
  FUZZ_CHECK(write_json(*again) == written, written);

  // Anything after the first value is not looked at.
  const auto followed = json::read_json_value(written + "]x");
  FUZZ_CHECK(followed.ok() && write_json(*followed) == written, written);
  return 0;
}
