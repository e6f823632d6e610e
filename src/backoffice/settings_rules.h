// The rules of settings changes: the shallow merge of the settings document,
// the keys every signed-in user may change, the currency of a document, the
// RIB check of the payment details and the checks of first-run onboarding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "common/result.h"

namespace brasvel::backoffice {

// Each member of `patch` replaces (or adds) the member of `target` with that
// key; nothing changes unless both are objects. Nested objects are replaced
// whole, a null is stored as null, no member is ever removed.
void merge_json_objects(Json& target, Json patch);

// The display keys that staff other than administrators may change: theme,
// columns, language, textSize, showPrices.
bool is_screen_setting_key(std::string_view key);

// The refusal of a settings change, if any: a `taxRate` that is a number
// below 0 or above 100 (a percentage).
std::optional<std::string_view> settings_patch_refusal(const Json& patch);

// Not blank after trimming, and only ASCII digits, spaces, tabs, line feeds,
// form feeds and carriage returns.
bool is_valid_rib(std::string_view text);

// The settings of an onboarding body (its `settings` member when it has one,
// else the body itself), checked key by key and in their stored form, with
// onboardingCompleted true and onboardingVersion (1 unless given) added; or
// the text of the first refusal.
Result<Json> validate_onboarding_settings(const Json& body);

// The onboarding body's `admin_pin`: nothing when absent, not a string or
// blank; the trimmed PIN; or the refusal "PIN must be 4-6 digits".
Result<std::optional<std::string>> onboarding_admin_pin(const Json& body);

}  // namespace brasvel::backoffice
