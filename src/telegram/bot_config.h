// Where the shared Telegram bot is reached: its token and username (from the
// environment, else the build's defaults) and the Bot API address. Read
// afresh at every use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace brasvel::telegram {

// VELMOR_TELEGRAM_BOT_TOKEN trimmed, else the build's default token trimmed;
// nothing when both are empty. The token is a secret: it goes only into
// request addresses.
std::optional<std::string> telegram_bot_token();

// VELMOR_TELEGRAM_BOT_USERNAME trimmed, else the build's default, else
// "VelmorPOSBot".
std::string telegram_bot_username();

// The Bot API address without a trailing "/": VELMOR_TELEGRAM_API_BASE (only
// from the environment) trimmed, else (unset or blank)
// "https://api.telegram.org". Whoever it names
// receives the token, so it must be https, or plain http to a loopback
// address; any other value is refused with a message naming the rule.
Result<std::string> telegram_api_base();

// The host of the deep link that opens the bot.
inline constexpr std::string_view kDeepLinkHost = "t.me";

// `text` with every occurrence of `token` masked; for error texts of the
// HTTP client and the Bot API that are passed on.
std::string redact_token(std::string text, std::string_view token);

}  // namespace brasvel::telegram
