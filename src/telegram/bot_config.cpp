/*
 * Reads the bot's token, username and API address from the environment, with build-time fallbacks,
 * and checks the address before any token goes to it. Each getter calls trimmed_env afresh, so a
 * changed variable takes effect at the next call. telegram_api_base checks the scheme, the
 * characters and the host, and redact_token masks the token in texts that are passed on.
 */
#include "telegram/bot_config.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "common/utf8.h"
#include "common/white_space.h"

#ifndef BRASVEL_DEFAULT_BOT_TOKEN
// An empty default leaves telegram_bot_token with nothing, so the bot counts as unconfigured
// unless the environment sets a token.
#define BRASVEL_DEFAULT_BOT_TOKEN ""
#endif
#ifndef BRASVEL_DEFAULT_BOT_USERNAME
#define BRASVEL_DEFAULT_BOT_USERNAME "VelmorBotBot"
#endif

namespace brasvel::telegram {
namespace {

constexpr std::string_view kDefaultApiBase = "https://api.telegram.org";

// The variable's value trimmed, when it is set and valid UTF-8.
std::string trimmed_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  const std::string_view text(value);
  // A value that is not valid UTF-8 is treated like an unset variable.
  if (!is_valid_utf8(text)) return {};
  return std::string(trim_white_space(text));
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  if (host == "[::1]") return true;
  const std::string text(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return false;
}

}  // namespace

std::optional<std::string> telegram_bot_token() {
  if (std::string token = trimmed_env("VELMOR_TELEGRAM_BOT_TOKEN"); !token.empty()) return token;
  const std::string_view built_in = trim_white_space(BRASVEL_DEFAULT_BOT_TOKEN);
  if (!built_in.empty()) return std::string(built_in);
  return std::nullopt;
}

std::string telegram_bot_username() {
  if (std::string name = trimmed_env("VELMOR_TELEGRAM_BOT_USERNAME"); !name.empty()) return name;
  const std::string_view built_in = trim_white_space(BRASVEL_DEFAULT_BOT_USERNAME);
  if (!built_in.empty()) return std::string(built_in);
  return "VelmorPOSBot";
}

Result<std::string> telegram_api_base() {
  std::string base = trimmed_env("VELMOR_TELEGRAM_API_BASE");
  if (base.empty()) base = kDefaultApiBase;
  while (!base.empty() && base.back() == '/') base.pop_back();

  const auto refuse = [] {
    return fail(
        Error{"VELMOR_TELEGRAM_API_BASE must be an https address, or an http address of this computer (loopback)"});
  };
  std::string_view rest;
  bool secure = false;
  if (base.starts_with("https://")) {
    secure = true;
    rest = std::string_view(base).substr(8);
  } else if (base.starts_with("http://")) {
    rest = std::string_view(base).substr(7);
  } else {
    return refuse();
  }
  for (const char c : base) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == '?' || c == '#' || c == '\\') return refuse();
  }
  const std::string_view authority = rest.substr(0, rest.find('/'));
  // A user part ("user@host") would hide the real host.
  if (authority.empty() || authority.find('@') != std::string_view::npos) return refuse();
  if (!secure) {
    std::string_view host = authority;
    if (host.starts_with('[')) {
      host = host.substr(0, host.find(']') == std::string_view::npos ? host.size() : host.find(']') + 1);
    } else {
      host = host.substr(0, host.find(':'));
    }
    if (!is_loopback_host(host)) return refuse();
  }
  return base;
}

std::string redact_token(std::string text, std::string_view token) {
  if (token.empty()) return text;
  constexpr std::string_view kMask = "<token>";
  // The next search starts past the inserted mask, so the mask is never searched again.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + kMask.size())) {
    text.replace(at, token.size(), kMask);
  }
  return text;
}

}  // namespace brasvel::telegram
