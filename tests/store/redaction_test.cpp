/*
 * Checks that redact_notification_secrets strips botToken and chatId from a top-level telegram
 * object and apiToken, instanceId and recipientPhone from a top-level whatsapp object. Other keys,
 * nested objects, differently cased channel names, non-object channel values and non-object roots
 * stay exactly as written.
 */
#include "store/redaction.h"

#include <gtest/gtest.h>

#include <string>

namespace brasvel::store {
namespace {

TEST(RedactNotificationSecrets, RemovesOnlyTheCredentialsOfBothChannels) {
  struct Case {
    std::string settings;
    std::string redacted;
  };
  // Each case pairs input settings with the expected written result; keys are matched per channel,
  // so a whatsapp botToken or a telegram instanceId survives.
  const Case cases[] = {
      {R"({"businessName":"X","telegram":{"botToken":"1:abc","chatId":"42","enabled":true},)"
       R"("whatsapp":{"apiToken":"a","enabled":false,"instanceId":"i","recipientPhone":"+2126"}})",
       R"({"businessName":"X","telegram":{"enabled":true},"whatsapp":{"enabled":false}})"},
      {R"({"telegram":{"botToken":"t"}})", R"({"telegram":{}})"},
      {R"({"whatsapp":{"botToken":"b","chatId":"c","recipientPhone":"p"}})",
       R"({"whatsapp":{"botToken":"b","chatId":"c"}})"},
      {R"({"telegram":{"events":{"botToken":"x"},"instanceId":"i"}})",
       R"({"telegram":{"events":{"botToken":"x"},"instanceId":"i"}})"},
      {R"({"Telegram":{"botToken":"x"},"botToken":"y"})", R"({"Telegram":{"botToken":"x"},"botToken":"y"})"},
      {R"({"telegram":"1:abc","whatsapp":["apiToken"]})", R"({"telegram":"1:abc","whatsapp":["apiToken"]})"},
      {R"({"telegram":null})", R"({"telegram":null})"},
      {"{}", "{}"},
      {R"([{"telegram":{"botToken":"x"}}])", R"([{"telegram":{"botToken":"x"}}])"},
      {R"("text")", R"("text")"},
      {"null", "null"},
      {"3", "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_json(redact_notification_secrets(Json::parse(c.settings))), c.redacted) << c.settings;
  }
}

}  // namespace
}  // namespace brasvel::store
