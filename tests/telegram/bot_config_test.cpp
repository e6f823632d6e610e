// Bot token, username and Bot API address from the environment.
#include "telegram/bot_config.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace brasvel::telegram {
namespace {

using testing::ScopedEnv;

TEST(TelegramBotConfig, TokenFromTheEnvironmentTrimmed) {
  {
    // Each ScopedEnv lives in its own block or loop iteration, so the variable is restored before
    // the next case sets it.
    ScopedEnv token("VELMOR_TELEGRAM_BOT_TOKEN", std::nullopt);
    EXPECT_EQ(telegram_bot_token(), std::nullopt);  // no token is built in
  }
  // Empty and whitespace-only values count as no token.
  for (const char* blank : {"", "   ", "\n\t"}) {
    ScopedEnv token("VELMOR_TELEGRAM_BOT_TOKEN", blank);
    EXPECT_EQ(telegram_bot_token(), std::nullopt) << blank;
  }
  // Surrounding spaces and a trailing newline are trimmed; characters inside the token are kept.
  ScopedEnv token("VELMOR_TELEGRAM_BOT_TOKEN", "  1234567890:AAbb_cc-dd\n");
  EXPECT_EQ(telegram_bot_token(), "1234567890:AAbb_cc-dd");
}

TEST(TelegramBotConfig, UsernameFromTheEnvironmentElseTheBuildDefault) {
  {
    ScopedEnv name("VELMOR_TELEGRAM_BOT_USERNAME", std::nullopt);
    EXPECT_EQ(telegram_bot_username(), "VelmorBotBot");
  }
  {
    // Whitespace alone falls back to the build default, as an unset variable does.
    ScopedEnv name("VELMOR_TELEGRAM_BOT_USERNAME", "  ");
    EXPECT_EQ(telegram_bot_username(), "VelmorBotBot");
  }
  ScopedEnv name("VELMOR_TELEGRAM_BOT_USERNAME", " ShopBot ");
  EXPECT_EQ(telegram_bot_username(), "ShopBot");
}

TEST(TelegramBotConfig, ApiBaseIsHttpsOrLoopbackHttp) {
  for (const std::optional<std::string>& unset : {std::optional<std::string>(), std::optional<std::string>(" ")}) {
    ScopedEnv base("VELMOR_TELEGRAM_API_BASE", unset);
    EXPECT_EQ(telegram_api_base().value(), "https://api.telegram.org");
  }
  // Accepted values lose surrounding spaces and a trailing slash; plain http passes only for
  // loopback hosts: 127.x.y.z, localhost and [::1].
  const std::pair<const char*, const char*> accepted[] = {
      {"https://bots.example.org/", "https://bots.example.org"},
      {" http://127.0.0.1:8081 ", "http://127.0.0.1:8081"},
      {"http://127.9.8.7/api", "http://127.9.8.7/api"},
      {"http://localhost:9", "http://localhost:9"},
      {"http://[::1]:9", "http://[::1]:9"},
  };
  for (const auto& [value, expected] : accepted) {
    ScopedEnv base("VELMOR_TELEGRAM_API_BASE", value);
    auto got = telegram_api_base();
    ASSERT_TRUE(got.ok()) << value;
    EXPECT_EQ(*got, expected);
  }
  // Refused: no host, http to non-loopback hosts, loopback text before @ or as a name prefix,
  // other or missing schemes, spaces, a query, and [::2].
  for (const char* refused : {"http://", "https://", "http://example.org", "http://10.0.0.1:80", "http://127.0.0.1@evil.org",
                              "http://localhost.evil.org", "ftp://127.0.0.1", "127.0.0.1:80", "https://a b",
                              "http://[::2]:9", "https://x?y"}) {
    ScopedEnv base("VELMOR_TELEGRAM_API_BASE", refused);
    auto got = telegram_api_base();
    ASSERT_FALSE(got.ok()) << refused;
    // The error names the variable so a misconfiguration points at its source.
    EXPECT_NE(got.error().message.find("VELMOR_TELEGRAM_API_BASE"), std::string::npos);
  }
}

TEST(TelegramBotConfig, RedactsEveryOccurrenceOfTheToken) {
  EXPECT_EQ(redact_token("a 123:x b 123:x", "123:x"), "a <token> b <token>");
  // An empty token leaves the text unchanged, and a token longer than the text matches nothing.
  EXPECT_EQ(redact_token("nothing", ""), "nothing");
  EXPECT_EQ(redact_token("tok", "token"), "tok");
}

}  // namespace
}  // namespace brasvel::telegram
