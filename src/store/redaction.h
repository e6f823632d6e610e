// Removal of the notification credentials from a settings document before it
// is shown to screens without a staff session.
#pragma once

#include "common/json_write.h"

namespace brasvel::store {

// `settings` without `telegram.botToken`, `telegram.chatId`,
// `whatsapp.instanceId`, `whatsapp.apiToken` and `whatsapp.recipientPhone`.
// A value that is not an object, or a `telegram`/`whatsapp` member that is
// not an object, passes unchanged.
Json redact_notification_secrets(Json settings);

// `settings` without `telegram.botToken` and `telegram.chatId` only: what a
// signed-in non-administrator gets (its pages send the WhatsApp report
// themselves, so the WhatsApp settings stay).
Json redact_telegram_secrets(Json settings);

}  // namespace brasvel::store
