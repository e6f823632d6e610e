// Linking a Telegram chat: the one-time code, and the poller that reads the
// bot's updates until someone sends "/start {code}".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "common/json_write.h"
#include "common/time.h"
#include "store/db_handle.h"

namespace brasvel::server {
class LiveUpdates;
class Notify;
}  // namespace brasvel::server

namespace brasvel::telegram {

inline constexpr std::string_view kLinkCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr std::chrono::seconds kLinkCodeLifetime{300};

// 8 characters of kLinkCodeAlphabet from a random version 4 UUID; empty
// when the random source fails.
std::string generate_link_code();

SysTime link_code_expiry(SysTime now);

// The chat that sent the code.
struct LinkMatch {
  std::int64_t chat_id = 0;
  std::string username;  // "@name", else the first name, else empty
};

// What one getUpdates batch gave: the offset that confirms every update
// looked at, and the first update that sent the code from a usable chat.
struct UpdateScan {
  std::int64_t next_offset = 0;
  std::optional<LinkMatch> match;
};

UpdateScan scan_updates(const Json& body, std::int64_t offset, std::string_view code, std::string_view bot_username);

struct LinkPollTiming {
  std::chrono::milliseconds pause{3000};
  std::chrono::milliseconds lifetime{kLinkCodeLifetime};
};

// Everything the poller holds for its life.
struct LinkPoll {
  std::string code;
  std::string token;  // captured at the link request
  std::shared_ptr<server::Notify> stop;
  store::DbHandle db;
  std::shared_ptr<server::LiveUpdates> live_updates;
  LinkPollTiming timing;
};

// Polls until the stop signal, the deadline (clears its own code), a stored
// code that is not its own, or a match (links the chat and announces it).
// Run it on a strand: its timer and stop wait share that executor.
boost::asio::awaitable<void> telegram_link_poll_loop(LinkPoll poll);

}  // namespace brasvel::telegram
