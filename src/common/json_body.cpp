/*
 * Checks a request body before reading it as JSON, and turns each failed check into an error whose
 * kind picks the answering status. The order is fixed: the media type, then the size limit, then
 * the transport state, and only then the JSON reader. So a body of the wrong type is refused as
 * 415 even when it is also too large or its transport failed. The media-type check parses type,
 * subtype and parameters by the token rules. It accepts application/json or any application
 * subtype with a +json suffix.
 */
#include "common/json_body.h"

#include <cctype>

#include "common/ascii.h"

namespace brasvel::json {
namespace {

// RFC 7230 token characters.
bool is_token(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u)) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// Parameters after the first ';': `name=value` or `name="quoted"`, separated
// by ';', with spaces allowed before a name and after a quoted value.
bool valid_parameters(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Spaces are skipped before each name, so " charset=utf-8" after the first ';' is accepted.
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    const std::size_t name_start = i;
    while (i < s.size() && is_token(s[i])) ++i;
    // A name must be followed directly by '='; "charset" alone or "char set=x" is refused.
    if (i == name_start || i == s.size() || s[i] != '=') return false;
    ++i;
    if (i < s.size() && s[i] == '"') {
      ++i;
      while (i < s.size() && s[i] != '"') {
        const auto u = static_cast<unsigned char>(s[i]);
        // Control bytes and DEL may not sit inside the quotes, and there is no backslash escape,
        // so the first '"' ends the value.
        if (u < 0x20 || u == 0x7F) return false;
        ++i;
      }
      if (i == s.size()) return false;
      ++i;
      while (i < s.size() && s[i] == ' ') ++i;
    } else {
      const std::size_t value_start = i;
      while (i < s.size() && is_token(s[i])) ++i;
      // An unquoted value stops at its first non-token byte, which must be ';'; "a=b c" fails at
      // the space.
      if (i < s.size() && (s[i] != ';' || i == value_start)) return false;
    }
    if (i < s.size()) {
      if (s[i] != ';') return false;
      ++i;
    }
  }
  return true;
}

}  // namespace

bool is_json_content_type(std::optional<std::string_view> content_type) {
  if (!content_type) return false;
  const std::string_view value = *content_type;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    // Any byte outside printable ASCII, other than tab, rejects the whole value.
    if ((u < 0x20 || u > 0x7E) && c != '\t') return false;
  }
  const std::size_t slash = value.find('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  const std::string_view type = value.substr(0, slash);
  for (const char c : type) {
    if (!is_token(c)) return false;
  }
  const std::size_t semicolon = value.find(';', slash + 1);
  // The subtype runs to the first ';' after the slash with no trimming, so "application/json ;x=y"
  // fails on the space.
  const std::string_view subtype =
      value.substr(slash + 1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - slash - 1);
  if (subtype.empty()) return false;
  for (const char c : subtype) {
    if (!is_token(c)) return false;
  }
  if (semicolon != std::string_view::npos && !valid_parameters(value.substr(semicolon + 1))) return false;
  // Parameters are checked before the type is compared, so a JSON type with malformed parameters
  // is still refused.
  if (!iequals(type, "application")) return false;
  if (iequals(subtype, "json")) return true;
  // A structured-syntax suffix: the part after the last '+', which must not
  // be the subtype's first character.
  const std::size_t plus = subtype.rfind('+');
  // Example: "application/vnd.api+json" matches on the "json" after the last '+', while
  // "application/+json" fails because its '+' comes first.
  return plus != std::string_view::npos && plus > 0 && iequals(subtype.substr(plus + 1), "json");
}

Error content_type_rejection() {
  return Error{"Expected request with `Content-Type: application/json`", Error::Kind::Unsupported};
}

Error too_large_rejection() {
  return Error{"Failed to buffer the request body: length limit exceeded", Error::Kind::TooLarge};
}

Error transport_rejection(std::string_view description) {
  return Error{"Failed to buffer the request body: " + std::string(description), Error::Kind::Malformed};
}

Error read_failure_rejection(const ReadFailure& failure) {
  if (failure.kind == ReadFailure::Class::Syntax) {
    return Error{"Failed to parse the request body as JSON: " + failure.detail(), Error::Kind::Malformed};
  }
  return Error{"Failed to deserialize the JSON body into the target type: " + failure.detail(), Error::Kind::Invalid};
}

int rejection_status(const Error& rejection) {
  switch (rejection.kind) {
    case Error::Kind::Unsupported: return 415;
    case Error::Kind::TooLarge: return 413;
    case Error::Kind::Invalid: return 422;
    default: return 400;
  }
}

namespace {

// Steps 1 to 3 with `read` for the last.
template <class Read>
auto read_body_with(std::optional<std::string_view> content_type, const ReceivedBody& body, Read&& read)
    -> Result<typename decltype(read(body.bytes))::value_type> {
  // The result type is taken from what `read` returns, so one template serves both the value
  // reader and the outline reader.
  if (!is_json_content_type(content_type)) return fail(content_type_rejection());
  // The byte count is checked as well, so a body marked Complete but over the route's limit is
  // still refused as too large.
  if (body.state == ReceivedBody::State::TooLarge || body.bytes.size() > body.limit) return fail(too_large_rejection());
  if (body.state == ReceivedBody::State::Failed) return fail(transport_rejection(body.failure));
  auto value = read(body.bytes);
  // A syntax failure becomes Malformed (400), and any other read failure becomes Invalid (422).
  if (!value) return fail(read_failure_rejection(value.error()));
  return std::move(value).value();
}

}  // namespace

Result<Json> read_json_body_value(std::optional<std::string_view> content_type, const ReceivedBody& body) {
  return read_body_with(content_type, body, read_json_value);
}

Result<Outline> read_json_body_outline(std::optional<std::string_view> content_type, const ReceivedBody& body) {
  return read_body_with(content_type, body, read_json_outline);
}

}  // namespace brasvel::json
