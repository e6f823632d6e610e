#include "server/query_params.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace brasvel::server {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    }
  }
  return out;
}

// The name as a message may show it: printable ASCII of modest length.
std::string shown_name(std::string_view name) {
  const bool printable =
      name.size() <= 40 && std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
  return printable ? "`" + std::string(name) + "`" : "with a name of other characters";
}

}  // namespace

Result<std::map<std::string, std::string>> read_query(std::string_view target,
                                                      std::initializer_list<std::string_view> known) {
  std::map<std::string, std::string> params;
  const auto mark = target.find('?');
  if (mark == std::string_view::npos) return params;
  std::string_view rest = target.substr(mark + 1);
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view part = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    auto name = form_decode(part.substr(0, eq));
    auto value = form_decode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1));
    if (!name || !value) return fail(Error{"malformed percent-encoding", Error::Kind::Malformed});
    if (std::find(known.begin(), known.end(), *name) == known.end()) {
      return fail(Error{"unknown parameter " + shown_name(*name), Error::Kind::Invalid});
    }
    if (params.contains(*name)) return fail(Error{*name + " is given twice", Error::Kind::Invalid});
    params.emplace(std::move(*name), std::move(*value));
  }
  return params;
}

}  // namespace brasvel::server
