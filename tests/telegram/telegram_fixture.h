// Shared set-up of the Telegram tests: a fake Bot API on loopback that the
// code under test reaches through the environment, and a real store.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "store/db_handle.h"
#include "store/open.h"
#include "support/temp_dir.h"
#include "telegram/fake_bot_api.h"

namespace brasvel::testing {

inline constexpr std::string_view kBotToken = "1234567890:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi";

// The environment of one test: the fake's address, a bot token, the default
// username, and no proxy between the program and the fake.
class BotEnvironment {
 public:
  BotEnvironment()
      : base_("VELMOR_TELEGRAM_API_BASE", bot.base()),
        token_("VELMOR_TELEGRAM_BOT_TOKEN", std::string(kBotToken)),
        username_("VELMOR_TELEGRAM_BOT_USERNAME", std::nullopt),
        no_proxy_("no_proxy", "127.0.0.1,localhost"),
        no_proxy_upper_("NO_PROXY", "127.0.0.1,localhost") {}

  FakeBotApi bot;

 private:
  ScopedEnv base_;
  ScopedEnv token_;
  ScopedEnv username_;
  ScopedEnv no_proxy_;
  ScopedEnv no_proxy_upper_;
};

// A fixed local time zone for one test, applied at once and undone after.
class LocalZone {
 public:
  explicit LocalZone(std::string tz) : env_(std::in_place, "TZ", std::move(tz)) { ::tzset(); }
  ~LocalZone() {
    env_.reset();
    ::tzset();
  }

 private:
  std::optional<ScopedEnv> env_;
};

// The body sendMessage must carry.
inline std::string send_body(std::string_view chat_id, std::string_view text) {
  return write_json(Json{{"chat_id", chat_id}, {"parse_mode", "HTML"}, {"text", text}});
}

inline void exec_sql(const store::DbHandle& db, std::string_view sql) {
  auto lock = db.lock();
  auto done = store::run_batch(lock.db(), sql);
  if (!done) throw std::runtime_error("SQL failed: " + done.error().message);
}

inline void store_settings(const store::DbHandle& db, const Json& settings) {
  auto lock = db.lock();
  auto done = store::execute(lock.db(), "UPDATE settings SET value = ?1 WHERE key = 'main'", write_json(settings));
  if (!done) throw std::runtime_error("SQL failed: " + done.error().message);
}

inline Json telegram_settings(bool enabled, Json events) {
  return Json{{"businessName", "Chez <Sam> & Co"},
              {"currency", "MAD"},
              {"telegram", Json{{"enabled", enabled}, {"events", std::move(events)}}}};
}

inline void link_chat(const store::DbHandle& db, std::string_view chat_id) {
  auto lock = db.lock();
  auto done = store::execute(lock.db(),
                             "UPDATE telegram_connection SET chat_id = ?1, username = '@sam', "
                             "connected_at = '2026-12-14T08:00:00+00:00' WHERE id = 1",
                             chat_id);
  if (!done) throw std::runtime_error("SQL failed: " + done.error().message);
}

// A real store in a temporary folder.
struct TestStore {
  TempDir dir;
  store::DbHandle db{open()};

  store::Connection open() {
    auto opened = store::open_pos_database(dir / "pos.db");
    if (!opened) throw std::runtime_error(opened.error().message);
    return std::move(opened).value();
  }
};

}  // namespace brasvel::testing
