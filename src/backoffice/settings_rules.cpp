/*
 * Holds the checks behind settings changes: which keys non-admin staff may patch, the tax-rate and
 * RIB checks, and the first-run onboarding checks. The onboarding checks turn a request body into
 * the settings to merge. merge_json_objects does the shallow merge that both the settings patch
 * and onboarding use. validate_onboarding_settings first refuses any key outside its list, then
 * checks each known key and builds a fresh object holding only checked values.
 */
#include "backoffice/settings_rules.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/pin_format.h"
#include "common/white_space.h"

namespace brasvel::backoffice {

namespace {

constexpr std::array<std::string_view, 5> kScreenKeys = {"theme", "columns", "language", "textSize", "showPrices"};
constexpr std::array<std::string_view, 8> kOnboardingKeys = {
    "language", "paperWidth",          "defaultPrinter",    "autoPrintReceipt",
    "businessName", "telegram", "onboardingCompleted", "onboardingVersion"};
constexpr std::array<std::string_view, 4> kLanguages = {"French", "Arabic", "English", "Tamazight"};
// Printer names are limited in bytes, while business names are limited in characters as counted by
// utf8_length.
constexpr std::size_t kPrinterNameBytes = 200;
constexpr std::size_t kBusinessNameChars = 80;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// A whole number written without sign, fraction or exponent.
std::optional<std::uint64_t> plain_whole_number(const Json& value) {
  // Floating values are refused even when whole, so 80 passes but 80.0 and -1 do not.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A value built in code is held as signed even when it is not negative.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
  return std::nullopt;
}

std::size_t utf8_length(std::string_view text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx): "é" is two bytes but
  // counts as one.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

const Json* find_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

}  // namespace

void merge_json_objects(Json& target, Json patch) {
  // An empty patch leaves target untouched, as does a non-object on either side.
  if (!target.is_object() || !patch.is_object() || patch.empty()) return;
  for (auto member = patch.begin(); member != patch.end(); ++member) target[member.key()] = std::move(member.value());
}

bool is_screen_setting_key(std::string_view key) { return contains(kScreenKeys, key); }

bool is_valid_rib(std::string_view text) {
  // Text that trims to nothing is refused.
  const auto trimmed = trim_white_space(text);
  if (trimmed.empty()) return false;
  return std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
  });
}

std::optional<std::string_view> settings_patch_refusal(const Json& patch) {
  const Json* rate = find_member(patch, "taxRate");
  // A taxRate that is absent or not a number is not refused here: "abc" passes, while 100.5 and -1
  // are refused.
  if (rate == nullptr || !rate->is_number()) return std::nullopt;
  const double value = rate->get<double>();
  if (value < 0 || value > 100) return "Tax rate must be a number from 0 to 100";
  return std::nullopt;
}

Result<Json> validate_onboarding_settings(const Json& body) {
  const Json* source = &body;
  // A body with a settings member is checked through that member; otherwise the body itself must
  // be the settings object.
  if (body.is_object()) {
    if (const Json* settings = find_member(body, "settings")) source = settings;
  }
  if (!source->is_object()) return fail(Error{"Invalid onboarding payload"});
  for (auto member = source->begin(); member != source->end(); ++member) {  // ascending key order
    // Every key is checked before any value, so {"zzz":1,"language":5} is refused for zzz, not for
    // the language.
    if (!contains(kOnboardingKeys, member.key())) return fail(Error{"Unsupported onboarding key: " + member.key()});
  }

  Json result = Json::object();
  if (const Json* language = find_member(*source, "language")) {
    if (!language->is_string() || !contains(kLanguages, language->get_ref<const std::string&>())) {
      return fail(Error{"Invalid language"});
    }
    result["language"] = *language;
  }
  if (const Json* width = find_member(*source, "paperWidth")) {
    const auto number = plain_whole_number(*width);
    if (!number || (*number != 58 && *number != 80)) return fail(Error{"Invalid paper width"});
    // The value is stored as sent, so a 58 keeps its JSON number form.
    result["paperWidth"] = *width;
  }
  if (const Json* printer = find_member(*source, "defaultPrinter")) {
    if (!printer->is_string()) return fail(Error{"Invalid printer"});
    if (printer->get_ref<const std::string&>().size() > kPrinterNameBytes) {
      return fail(Error{"Printer name is too long"});
    }
    result["defaultPrinter"] = *printer;
  }
  if (const Json* auto_print = find_member(*source, "autoPrintReceipt")) {
    if (!auto_print->is_boolean()) return fail(Error{"Invalid auto-print value"});
    result["autoPrintReceipt"] = *auto_print;
  }
  if (const Json* name = find_member(*source, "businessName")) {
    if (!name->is_string()) return fail(Error{"Invalid business name"});
    const auto trimmed = trim_white_space(name->get_ref<const std::string&>());
    if (trimmed.empty()) return fail(Error{"Business name is required"});
    if (utf8_length(trimmed) > kBusinessNameChars) return fail(Error{"Business name is too long"});
    // The trimmed name is stored, not the text as sent.
    result["businessName"] = std::string(trimmed);
  }
  if (const Json* telegram = find_member(*source, "telegram")) {
    if (!telegram->is_object()) return fail(Error{"Invalid telegram settings"});
    // Any object is accepted and stored whole; its members are not checked.
    result["telegram"] = *telegram;
  }
  if (const Json* completed = find_member(*source, "onboardingCompleted");
      completed && !(completed->is_boolean() && completed->get<bool>())) {
    return fail(Error{"Onboarding completion must be true"});
  }
  result["onboardingCompleted"] = true;
  if (const Json* version = find_member(*source, "onboardingVersion")) {
    const auto number = plain_whole_number(*version);
    // The accepted range is 1 to 999; when the version is absent it is stored as 1.
    if (!number || *number < 1 || *number > 999) return fail(Error{"Invalid onboarding version"});
    result["onboardingVersion"] = *version;
  } else {
    result["onboardingVersion"] = 1;
  }
  return result;
}

Result<std::optional<std::string>> onboarding_admin_pin(const Json& body) {
  if (!body.is_object()) return std::optional<std::string>();
  const Json* pin = find_member(body, "admin_pin");
  if (!pin || !pin->is_string()) return std::optional<std::string>();
  const auto trimmed = trim_white_space(pin->get_ref<const std::string&>());
  // A blank PIN is treated as absent, so onboarding then leaves the PINs as they are.
  if (trimmed.empty()) return std::optional<std::string>();
  // A given PIN is checked after trimming, so " 1234 " becomes 1234.
  if (!is_valid_pin_format(trimmed)) return fail(Error{"PIN must be 4-6 digits"});
  return std::optional<std::string>(std::string(trimmed));
}

}  // namespace brasvel::backoffice
