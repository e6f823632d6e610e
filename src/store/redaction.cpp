/*
 * Removes notification credentials from a settings JSON value: each public function takes the
 * document by value, deletes named keys from named sub-objects, and returns it. The broader
 * function applies the Telegram removal first, then removes the WhatsApp keys.
 */
#include "store/redaction.h"

#include <initializer_list>
#include <utility>

namespace brasvel::store {
namespace {

// A missing section, or one that is not an object, is left as it is.
void remove_members(Json& settings, const char* section, std::initializer_list<const char*> keys) {
  const auto it = settings.find(section);
  if (it == settings.end() || !it->is_object()) return;
  for (const char* key : keys) it->erase(key);
}

}  // namespace

Json redact_telegram_secrets(Json settings) {
  if (!settings.is_object()) return settings;
  remove_members(settings, "telegram", {"botToken", "chatId"});
  return settings;
}

Json redact_notification_secrets(Json settings) {
  settings = redact_telegram_secrets(std::move(settings));
  if (!settings.is_object()) return settings;
  remove_members(settings, "whatsapp", {"instanceId", "apiToken", "recipientPhone"});
  return settings;
}

}  // namespace brasvel::store
