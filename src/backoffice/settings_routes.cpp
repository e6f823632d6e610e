/*
 * Serves the settings, payment-details and onboarding routes on top of the store. Each handler
 * checks the session and the body first, then runs its writes in one closure on the database task
 * through server::run_db. Inside that closure, store::write_with_revision or an explicit
 * transaction ties the change to a new revision. Only after the closure succeeds is the change
 * broadcast to live-update listeners and answered with the revision. When onboarding sets a new
 * admin PIN, it also ends every session inside that closure.
 */
#include "backoffice/settings_routes.h"

#include <optional>
#include <string>
#include <utility>

#include "backoffice/settings_rules.h"
#include "common/time.h"
#include "common/white_space.h"
#include "server/db_task.h"
#include "server/live_updates.h"
#include "server/sessions.h"
#include "store/payment_settings.h"
#include "store/redaction.h"
#include "store/revision.h"
#include "store/seed.h"
#include "store/settings.h"
#include "store/users.h"

namespace brasvel::backoffice {

namespace {

std::string trimmed(std::string_view text) { return std::string(trim_white_space(text)); }
// An absent optional field is stored as an empty string, never as null.
std::string trimmed_or_empty(const std::optional<std::string>& text) {
  return text ? trimmed(*text) : std::string();
}

// The payment details as they are checked and stored.
store::MerchantPaymentSettings normalised(const store::MerchantPaymentSettingsUpsert& body) {
  store::MerchantPaymentSettings values;
  values.payment_enabled = body.payment_enabled;
  values.bank_name = trimmed(body.bank_name);
  values.account_holder = trimmed(body.account_holder);
  values.rib = trimmed(body.rib);
  values.iban = trimmed_or_empty(body.iban);
  values.swift = trimmed_or_empty(body.swift);
  values.payment_note = trimmed_or_empty(body.payment_note);
  values.whatsapp_number = trimmed_or_empty(body.whatsapp_number);
  values.show_on_receipt = body.show_on_receipt;
  values.show_qr = body.show_qr;
  return values;
}

// The refusal of the payment details, if any.
std::optional<std::string_view> payment_refusal(const store::MerchantPaymentSettings& values) {
  // With payment on, the bank name, the account holder and a valid RIB are all required. With it
  // off, a RIB is checked only if one was given, so an empty RIB passes but "12a" is refused.
  if (values.payment_enabled) {
    if (values.bank_name.empty() || values.account_holder.empty()) return "Champs obligatoires manquants";
    if (!is_valid_rib(values.rib)) return "RIB invalide";
  } else if (!values.rib.empty() && !is_valid_rib(values.rib)) {
    return "RIB invalide";
  }
  return std::nullopt;
}

struct SavedPayment {
  std::int64_t revision = 0;
  store::MerchantPaymentSettings row;
};

struct Onboarded {
  std::int64_t revision = 0;
  Json settings;
  bool pin_set = false;
};

// Marks onboarding done in one transaction; nothing when it was done before.
store::DbResult<std::optional<Onboarded>> complete_onboarding(sqlite3* db, const std::optional<std::string>& pin,
                                                              Json settings) {
  // The check of the completion flag and every write below happen inside this transaction, which
  // is committed only at the end; each failure returns before the commit.
  auto transaction = store::Transaction::begin(db);
  if (!transaction) return fail(std::move(transaction).error());
  Json document = store::load_main_settings(db);
  if (document.is_object()) {
    const auto completed = document.find("onboardingCompleted");
    if (completed != document.end() && completed->is_boolean() && completed->get<bool>()) {
      // Already onboarded: an empty optional is returned before any write, and the handler answers
      // it with 403.
      return std::optional<Onboarded>();
    }
  }
  if (pin) {
    // The new PIN goes to the admins, then non-admin users whose PIN is one of the built-in
    // defaults are removed.
    if (auto set = store::set_admin_pins(db, *pin); !set) return fail(std::move(set).error());
    if (auto removed = store::delete_non_admins_with_pins(db, store::default_pins()); !removed) {
      return fail(std::move(removed).error());
    }
  }
  // The checked settings are merged over the stored document, so keys absent from the body keep
  // their stored values.
  merge_json_objects(document, std::move(settings));
  if (auto stored = store::store_main_settings(db, document); !stored) return fail(std::move(stored).error());
  auto revision = store::bump_revision(db);
  if (!revision) return fail(std::move(revision).error());
  if (auto committed = transaction->commit(); !committed) return fail(std::move(committed).error());
  // pin_set tells the caller whether sessions must be ended; the merged document is returned for
  // the reply.
  return std::optional<Onboarded>(Onboarded{*revision, std::move(document), pin.has_value()});
}

}  // namespace

boost::asio::awaitable<Response> patch_settings_handler(const ApiState& state, Request& request, Json body) {
  const auto session = find_session(state, request.headers);
  if (!session) co_return unauthorized();
  Json patch = std::move(body);
  // A body of the form {"settings": {...}} is unwrapped to its inner value; any other body is the
  // patch itself.
  if (patch.is_object()) {
    if (auto member = patch.find("settings"); member != patch.end()) {
      Json inner = std::move(*member);
      patch = std::move(inner);
    }
  }
  if (!patch.is_object()) co_return Response::error(400, "Invalid settings patch");
  if (session->role != "admin") {
    // A non-admin is refused with the admin reply if any key lies outside the screen keys, e.g.
    // {"theme":..., "taxRate":...}; an empty patch passes.
    for (auto member = patch.begin(); member != patch.end(); ++member) {
      if (!is_screen_setting_key(member.key())) co_return admin_required();
    }
  }
  if (const auto refusal = settings_patch_refusal(patch)) co_return Response::error(400, *refusal);
  auto task = [patch = std::move(patch)](sqlite3* db) mutable {
    // The stored document is loaded inside the task, so the patch merges over the latest stored
    // version rather than over one read earlier.
    return store::write_with_revision(db, [&] {
      Json document = store::load_main_settings(db);
      merge_json_objects(document, std::move(patch));
      return store::store_main_settings(db, document);
    });
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  co_return write_reply(state, outcome, {"settings"});
}

boost::asio::awaitable<Response> get_payment_settings_handler(const ApiState& state, Request& request) {
  if (!find_session(state, request.headers)) co_return unauthorized();
  auto task = [](sqlite3* db) { return store::load_payment_settings(db); };
  auto outcome = co_await server::run_db(state, std::move(task));
  // Only a failure of the task itself gives 500; the loaded settings are sent as they come.
  if (!outcome) co_return Response::error(500, "Task failed");
  co_return Response::json(200, Json{{"payment_settings", store::payment_settings_to_json(outcome.value())}});
}

boost::asio::awaitable<Response> save_payment_settings_handler(const ApiState& state, Request& request,
                                                               store::MerchantPaymentSettingsUpsert body) {
  if (!find_admin_session(state, request.headers)) co_return admin_required();
  store::MerchantPaymentSettings values = normalised(body);
  if (const auto refusal = payment_refusal(values)) co_return Response::error(400, *refusal);

  // The timestamp is taken when the request is handled, before the task is queued.
  auto task = [values = std::move(values), now = now_rfc3339_utc()](sqlite3* db) -> store::DbResult<SavedPayment> {
    SavedPayment saved;
    auto revision = store::write_with_revision(db, [&]() -> store::DbResult<void> {
      if (auto written = store::upsert_payment_settings(db, values, now); !written) return written;
      // Reloading after the upsert, inside the same write, makes the reply carry the row as
      // stored.
      saved.row = store::load_payment_settings(db);
      return {};
    });
    if (!revision) return fail(std::move(revision).error());
    saved.revision = *revision;
    return saved;
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  if (!outcome) co_return Response::error(500, "Task failed");
  const auto& saved = outcome.value();
  // The task ran but its write failed, so no broadcast is sent.
  if (!saved) co_return Response::error(500, "Failed to save payment settings");
  if (state.live_updates) server::broadcast_state_changed(*state.live_updates, saved->revision, {"payment_settings"});
  Json reply = success_body(saved->revision);
  reply["payment_settings"] = store::payment_settings_to_json(saved->row);
  co_return Response::json(200, reply);
}

boost::asio::awaitable<Response> complete_onboarding_handler(const ApiState& state, Request&, Json body) {
  // The PIN is checked before the settings, so a bad PIN is the reply even when the settings are
  // bad too.
  auto pin = onboarding_admin_pin(body);
  if (!pin) co_return refused(pin.error());
  auto settings = validate_onboarding_settings(body);
  if (!settings) co_return refused(settings.error());

  auto task = [pin = std::move(pin).value(), settings = std::move(settings).value(),
               sessions = state.sessions](sqlite3* db) mutable {
    auto done = complete_onboarding(db, pin, std::move(settings));
    // A new admin PIN ends every session, signed in with the built-in PINs
    // or by users it removed, before any other request takes its turn on
    // the database.
    if (done && *done && (*done)->pin_set && sessions) server::end_all_sessions(*sessions);
    return done;
  };
  auto outcome = co_await server::run_db(state, std::move(task));
  if (auto failed = closure_failure(outcome)) co_return std::move(*failed);
  auto& done = outcome.value();
  // An empty optional means onboarding was done before, and nothing was written.
  if (!*done) co_return Response::error(403, "Onboarding already completed");
  const auto& onboarded = **done;
  if (state.live_updates) server::broadcast_state_changed(*state.live_updates, onboarded.revision, {"settings"});
  Json reply = success_body(onboarded.revision);
  // The merged document can hold notification secrets, which are redacted before it is answered.
  reply["settings"] = store::redact_notification_secrets(onboarded.settings);
  co_return Response::json(200, reply);
}

}  // namespace brasvel::backoffice
