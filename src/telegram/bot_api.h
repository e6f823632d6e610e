// Requests to the Telegram Bot API over libcurl. Each request builds its own
// client and drops it afterwards; each has a time limit for the whole
// exchange. The proxy variables of the environment apply (libcurl's rules).
//
// The functions block: run them on bot_request_pool(), never on a thread
// that drives connections, and never while holding the database lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "server/blocking.h"

namespace brasvel::telegram {

inline constexpr std::chrono::milliseconds kSendLimit{8000};
inline constexpr std::chrono::milliseconds kTestSendLimit{10000};
inline constexpr std::chrono::milliseconds kGetUpdatesLimit{10000};

struct BotReply {
  long status = 0;
  std::string body;  // empty unless asked for
};

// Why no reply arrived. `message` never holds the token or the address.
struct BotFailure {
  enum class Kind { Client, Network };
  Kind kind = Kind::Network;
  std::string message;
};

using BotResult = Result<BotReply, BotFailure>;

// POST {base}/bot{token}/sendMessage with {"chat_id","parse_mode":"HTML","text"}.
BotResult send_message_request(std::string_view token, std::string_view chat_id, std::string_view text,
                               std::chrono::milliseconds limit, bool keep_body);

// GET {base}/bot{token}/getUpdates?offset={offset}&limit=100&timeout=0.
BotResult get_updates_request(std::string_view token, std::int64_t offset, std::chrono::milliseconds limit);

// The standard reason phrase of an HTTP status, "<unknown status code>" for
// one without.
std::string reason_phrase(long status);

// Threads reserved for Bot API requests, so that a slow Telegram never
// holds up database work on the host's blocking pool.
server::BlockingPool& bot_request_pool();

}  // namespace brasvel::telegram
