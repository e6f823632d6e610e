// Settings changes, payment details and first-run onboarding, and the rules
// behind them.
#include "backoffice/settings_routes.h"

#include <gtest/gtest.h>

#include "backoffice/backoffice_host.h"
#include "backoffice/settings_rules.h"
#include "store/settings.h"
#include "store/seed.h"

namespace brasvel::backoffice {
namespace {

using testing::Row;

// Helpers read the stored main settings row as JSON and send settings and payment writes with a
// chosen token.
class SettingsTest : public BackofficeTest {
 protected:
  Json stored_settings() { return Json::parse(rows("SELECT value FROM settings WHERE key = 'main'").at(0).at(0)); }
  testing::HttpReply patch(const std::string& body, const std::string& token) {
    return send("PATCH", "/api/settings", body, token);
  }
  testing::HttpReply put_payment(const Json& body, const std::string& token) {
    return send("PUT", "/api/payment-settings", write_json(body), token);
  }
  // Builds a full payment-settings body; the receipt and QR flags are fixed because the tests vary
  // only the enabled flag, bank, holder and RIB.
  static Json payment(bool enabled, const std::string& bank, const std::string& holder, const std::string& rib) {
    return Json{{"payment_enabled", enabled}, {"bank_name", bank}, {"account_holder", holder}, {"rib", rib},
                {"show_on_receipt", true},    {"show_qr", false}};
  }
};

TEST_F(SettingsTest, ACashierMayChangeOnlyTheScreenKeys) {
  const std::int64_t before = revision();
  // A cashier may send only screen keys; all five here are screen keys, so the patch is applied
  // and the revision rises by one.
  auto reply = patch(R"({"theme":"dark","columns":4,"language":"English","textSize":2,"showPrices":"no"})", cashier);
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.body, success(before + 1));
  Json settings = stored_settings();
  EXPECT_EQ(settings["theme"], "dark");
  EXPECT_EQ(settings["showPrices"], "no");
  // Keys missing from the patch keep their stored values: the patch is merged, not swapped in.
  EXPECT_EQ(settings["businessName"], "Café Zellige");  // the rest stays

  // Only the settings member counts.
  EXPECT_EQ(patch(R"({"settings":{"theme":"light"},"taxRate":5})", cashier).status, 200);
  // Without a settings member the whole body is the patch, and taxRate is not a screen key, so the
  // cashier is refused and the stored theme stays "light".
  reply = patch(R"({"theme":"blue","taxRate":5})", cashier);
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.body, R"({"error":"Admin required"})");
  EXPECT_EQ(stored_settings()["theme"], "light");

  // The patch must be a JSON object: null, a number, an array or a string is refused with 400.
  for (const std::string body : {R"({"settings":null})", R"({"settings":3})", "[1]", R"("text")"}) {
    reply = patch(body, cashier);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.body, R"({"error":"Invalid settings patch"})");
  }
  // Only the two accepted patches count; refused patches leave the revision as it was.
  EXPECT_EQ(revision(), before + 2);
}

TEST_F(SettingsTest, AnAdministratorsPatchIsAShallowMerge) {
  // The merge is shallow: telegram is replaced whole, and a null value is stored as null rather
  // than removing the key.
  ASSERT_EQ(patch(R"({"telegram":{"enabled":true},"theme":null,"taxRate":20})", admin).status, 200);
  const Json settings = stored_settings();
  EXPECT_EQ(write_json(settings["telegram"]), R"({"enabled":true})");
  EXPECT_TRUE(settings.contains("theme") && settings["theme"].is_null());
  EXPECT_EQ(settings["taxRate"], 20);
  // An empty patch is stored again and still a change.
  const std::int64_t before = revision();
  // Even an empty patch from a cashier stores the settings again and raises the revision.
  EXPECT_EQ(patch("{}", cashier).body, success(before + 1));
}

// The tax rate is a percentage: a change that puts it outside 0 to 100 is
// refused whole.
TEST_F(SettingsTest, ATaxRateOutsideZeroToAHundredIsRefusedWhole) {
  struct Case {
    std::string rate;
    bool stored;
  };
  // Both bounds are inclusive: 0 and 100 pass and -0 passes as zero, while 100.5, -0.01 and 1e3
  // (1000) fail. A failing rate also stops the businessName change sent in the same patch.
  const Case cases[] = {{"-5", false}, {"100.5", false}, {"150", false}, {"-0.01", false}, {"1e3", false},
                        {"0", true},   {"7.5", true},    {"100", true},  {"-0", true}};
  for (const auto& c : cases) {
    // Each case starts from the same known settings, so a refused patch can be seen to leave both
    // keys unchanged.
    ASSERT_EQ(patch(R"({"businessName":"Before","taxRate":10})", admin).status, 200);
    const std::int64_t before = revision();
    const auto reply = patch(R"({"settings":{"businessName":"After","taxRate":)" + c.rate + "}}", admin);
    const Json settings = stored_settings();
    if (c.stored) {
      EXPECT_EQ(reply.status, 200) << c.rate << ": " << reply.body;
      // The stored rate is compared as parsed JSON, so values such as 7.5 and -0 compare by value.
      EXPECT_EQ(settings["taxRate"], Json::parse(c.rate)) << c.rate;
      EXPECT_EQ(settings["businessName"], "After") << c.rate;
      EXPECT_EQ(revision(), before + 1) << c.rate;
    } else {
      EXPECT_EQ(reply.status, 400) << c.rate;
      EXPECT_EQ(reply.body, R"({"error":"Tax rate must be a number from 0 to 100"})") << c.rate;
      EXPECT_EQ(settings["taxRate"], 10) << c.rate;
      EXPECT_EQ(settings["businessName"], "Before") << c.rate;
      EXPECT_EQ(revision(), before) << c.rate;
    }
  }
}

TEST_F(SettingsTest, PaymentDetailsAreCheckedTrimmedAndStored) {
  struct Case {
    Json body;
    int status;
    std::string error;
  };
  // With payment enabled, bank and holder must not be blank, and that check comes before the RIB
  // check (the second case also has a bad RIB). A non-empty RIB may hold only digits and space,
  // tab, CR or LF, even when disabled; an empty RIB passes only when payment is disabled.
  const Case cases[] = {
      {payment(true, "", "Ali", "123"), 400, "Champs obligatoires manquants"},
      {payment(true, " ", "Ali", "12a"), 400, "Champs obligatoires manquants"},
      {payment(true, "Bank", "Ali", ""), 400, "RIB invalide"},
      {payment(true, "Bank", "Ali", "  "), 400, "RIB invalide"},
      {payment(true, "Bank", "Ali", "12-34"), 400, "RIB invalide"},
      {payment(true, "Bank", "Ali", "12\v34"), 400, "RIB invalide"},
      {payment(false, "", "", "12B"), 400, "RIB invalide"},
      {payment(false, "", "", ""), 200, ""},
      {payment(true, "Bank", "Ali", "7"), 200, ""},
  };
  for (const auto& c : cases) {
    const auto reply = put_payment(c.body, admin);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    if (c.status == 400) {
      EXPECT_EQ(reply.body, R"({"error":")" + c.error + R"("})");
    }
  }

  // created_at is read before the update, to check that an update keeps the row's creation time.
  const auto created = rows("SELECT created_at FROM merchant_payment_settings");
  const std::int64_t before = revision();
  // Whitespace around every text field is trimmed while whitespace inside the RIB is kept; the
  // extra iban and swift fields are trimmed too, and a null swift comes back as an empty string.
  Json body = payment(true, " CIH ", "Ali\t", " 0123 4567\n89 ");
  body["iban"] = "  MA64 ";
  body["swift"] = nullptr;
  const auto reply = put_payment(body, admin);
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json json = Json::parse(reply.body);
  EXPECT_EQ(json["revision"], before + 1);
  EXPECT_EQ(json["success"], true);
  EXPECT_EQ(json["payment_settings"]["bank_name"], "CIH");
  EXPECT_EQ(json["payment_settings"]["rib"], "0123 4567\n89");
  EXPECT_EQ(json["payment_settings"]["iban"], "MA64");
  EXPECT_EQ(json["payment_settings"]["swift"], "");
  EXPECT_EQ(rows("SELECT created_at FROM merchant_payment_settings"), created);

  // A cashier may read the payment settings and gets exactly what the update returned.
  const auto read = get("/api/payment-settings", cashier);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(write_json(Json::parse(read.body)["payment_settings"]), write_json(json["payment_settings"]));
}

TEST_F(SettingsTest, OnboardingRunsOnceAndSetsTheAdministratorsPin) {
  sql("INSERT INTO users (id, name, pin, role) VALUES ('u3', 'Old', '1111', 'cashier'), "
      "('u4', 'Kept', '4321', 'cashier'), ('u5', 'Boss', '0000', 'admin')");
  // A bot token is stored so that the reply can be checked to leave it out while the store keeps
  // it.
  sql(R"(UPDATE settings SET value = json_set(value, '$.telegram.botToken', 'secret') WHERE key = 'main')");
  const std::string old_cashier = host.add_session("u3", "cashier");
  const std::string kept_cashier = host.add_session("u4", "cashier");
  const std::int64_t before = revision();
  // The PIN and the business name carry spaces that must be trimmed; the given onboardingVersion
  // is kept.
  auto reply = post("/api/onboarding/complete",
                    R"({"admin_pin":" 2468 ","settings":{"language":"Arabic","paperWidth":58,"businessName":"  Dar  ",)"
                    R"("onboardingVersion":3}})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json json = Json::parse(reply.body);
  EXPECT_EQ(json["revision"], before + 1);
  EXPECT_EQ(json["settings"]["businessName"], "Dar");
  EXPECT_EQ(json["settings"]["onboardingCompleted"], true);
  EXPECT_EQ(json["settings"]["onboardingVersion"], 3);
  EXPECT_FALSE(json["settings"]["telegram"].contains("botToken"));
  EXPECT_EQ(stored_settings()["telegram"]["botToken"], "secret");
  // Afterwards only u1, u4 and u5 remain: u4 keeps its own PIN, and both administrators, u1 and
  // u5, get the trimmed new PIN.
  EXPECT_EQ(rows("SELECT id, pin FROM users ORDER BY rowid"),
            (std::vector<Row>{{"u1", "2468"}, {"u4", "4321"}, {"u5", "2468"}}));

  // A second completion is refused once onboarding is complete.
  reply = post("/api/onboarding/complete", R"({"settings":{}})");
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.body, R"({"error":"Onboarding already completed"})");
  // A new PIN ends every session: of the cashiers removed for their
  // built-in PIN, of those kept, and the administrators'.
  for (const auto& token : {cashier, old_cashier, kept_cashier, admin}) {
    // The fixture's own cashier and admin sessions end as well.
    EXPECT_EQ(get("/api/state", token).status, 401);
  }
  // A removed cashier's session cannot record a sale either.
  EXPECT_EQ(post("/api/orders/record", R"({"id":"ord-1","datetime":"2026-01-01T00:00:00+00:00","items":[],)"
                                       R"("payment_method":"cash"})", old_cashier).status, 401);
  // A bad PIN is reported before the completion test.
  reply = post("/api/onboarding/complete", R"({"admin_pin":"12","settings":{}})");
  // Onboarding is already complete, yet the PIN format error is the one returned.
  EXPECT_EQ(reply.body, R"({"error":"PIN must be 4-6 digits"})");
  // Neither refused call changed the revision.
  EXPECT_EQ(revision(), before + 1);
}

TEST(OnboardingSettings, EachKeyIsCheckedInTurn) {
  // Each refusal isolates one rule. Without a settings member the body itself is read as the
  // settings, so admin_pin there is an unsupported key. Keys are checked for support before any
  // value, and alpha is named rather than zeta. paperWidth must be an integer, a printer name may
  // be at most 200 long, a business name must not be blank after trimming, and the version 0 or
  // 1000 is refused.
  const std::pair<std::string, std::string> refusals[] = {
      {R"([1])", "Invalid onboarding payload"},
      {R"({"settings":5})", "Invalid onboarding payload"},
      {R"({"zeta":1,"alpha":2})", "Unsupported onboarding key: alpha"},
      {R"({"language":"english","zz":1})", "Unsupported onboarding key: zz"},
      {R"({"admin_pin":"1234","language":"French"})", "Unsupported onboarding key: admin_pin"},
      {R"({"language":"french"})", "Invalid language"},
      {R"({"paperWidth":80.0})", "Invalid paper width"},
      {R"({"paperWidth":"80"})", "Invalid paper width"},
      {R"({"defaultPrinter":3})", "Invalid printer"},
      {R"({"defaultPrinter":")" + std::string(201, 'p') + R"("})", "Printer name is too long"},
      {R"({"autoPrintReceipt":1})", "Invalid auto-print value"},
      {R"({"businessName":" \t"})", "Business name is required"},
      {R"({"businessName":")" + std::string(81, 'n') + R"("})", "Business name is too long"},
      {R"({"businessName":null})", "Invalid business name"},
      {R"({"telegram":null})", "Invalid telegram settings"},
      {R"({"onboardingCompleted":false})", "Onboarding completion must be true"},
      {R"({"onboardingVersion":0})", "Invalid onboarding version"},
      {R"({"onboardingVersion":1000})", "Invalid onboarding version"},
  };
  for (const auto& [body, message] : refusals) {
    const auto result = validate_onboarding_settings(Json::parse(body));
    ASSERT_FALSE(result) << body;
    EXPECT_EQ(result.error().message, message) << body;
  }
  std::string name;
  for (int i = 0; i < 80; ++i) name += "\u00e9";  // 80 characters, 160 bytes
  // The 80 characters of the name take 160 bytes, so the name limit counts characters, not bytes;
  // a 200-character printer name is the longest one allowed.
  const auto accepted = validate_onboarding_settings(
      Json{{"settings", Json{{"businessName", name}, {"defaultPrinter", std::string(200, 'p')}, {"paperWidth", 80}}}});
  ASSERT_TRUE(accepted);
  // The three given keys plus two that validation adds, one of them onboardingVersion, which
  // defaults to 1.
  EXPECT_EQ(accepted->size(), 5u);
  EXPECT_EQ((*accepted)["onboardingVersion"], 1);
}

// A device signed in as the administrator with the factory PIN before
// onboarding cannot use that session once onboarding set a PIN; without a
// PIN, sessions stay.
TEST_F(SettingsTest, OnboardingWithAPinEndsTheSessionsOfTheFactoryPins) {
  // initial_pins gives the factory administrator and cashier PINs that u1 and u2 sign in with
  // below.
  const auto pins = store::initial_pins();
  // A second device signs in by PIN, apart from the fixture's sessions.
  testing::HttpConnection device(host.port(), testing::kOtherDevice);
  const auto sign_in = [&](std::string_view user_id, std::string_view pin) {
    const auto reply = device.request(testing::HttpCall{"POST", "/api/auth", {{"content-type", "application/json"}},
                                                        write_json(Json{{"user_id", user_id}, {"pin", pin}})});
    EXPECT_EQ(reply.status, 200) << reply.body;
    // A failed sign-in yields an empty token, so later requests fail instead of throwing.
    return Json::parse(reply.body).value("token", "");
  };
  const std::string factory_admin = sign_in("u1", pins.admin);
  const std::string factory_cashier = sign_in("u2", pins.cashier);
  ASSERT_EQ(post("/api/onboarding/complete", R"({"admin_pin":"802461","settings":{}})").status, 200);

  for (const auto& token : {factory_admin, factory_cashier}) {
    EXPECT_EQ(get("/api/state", token).status, 401);
    // The old sessions can neither read the state nor create an administrator, and no such user is
    // stored.
    EXPECT_EQ(post("/api/users", R"({"name":"Intruder","pin":"1357","role":"admin"})", token).status, 403);
  }
  EXPECT_EQ(rows("SELECT count(*) FROM users WHERE name = 'Intruder'"), (std::vector<Row>{{"0"}}));
  // The new PIN signs in.
  EXPECT_EQ(get("/api/state", sign_in("u1", "802461")).status, 200);
}

TEST_F(SettingsTest, OnboardingWithoutAPinKeepsTheSessions) {
  // A blank admin_pin counts as no PIN: onboarding completes and the existing sessions stay valid.
  ASSERT_EQ(post("/api/onboarding/complete", R"({"admin_pin":"  ","settings":{}})").status, 200);
  EXPECT_EQ(get("/api/state", admin).status, 200);
  EXPECT_EQ(get("/api/state", cashier).status, 200);
}

TEST(SettingsRules, MergeCurrencyAndRib) {
  Json target = Json{{"a", 1}, {"t", Json{{"x", 1}, {"y", 2}}}};
  // A nested object such as t is replaced whole, so y is dropped, and a null value is added as a
  // key.
  merge_json_objects(target, Json{{"t", Json{{"x", 3}}}, {"b", nullptr}});
  EXPECT_EQ(write_json(target), R"({"a":1,"b":null,"t":{"x":3}})");
  Json not_object = Json::array({1});
  // Merging into a value that is not an object leaves it unchanged.
  merge_json_objects(not_object, Json{{"a", 1}});
  EXPECT_EQ(write_json(not_object), "[1]");

  // The currency is trimmed of whitespace, the no-break space included; a blank or non-string
  // currency, or settings that are not an object, give "MAD".
  EXPECT_EQ(store::settings_currency(Json{{"currency", " EUR\u00a0"}}), "EUR");
  EXPECT_EQ(store::settings_currency(Json{{"currency", "  "}}), "MAD");
  EXPECT_EQ(store::settings_currency(Json{{"currency", 5}}), "MAD");
  EXPECT_EQ(store::settings_currency(Json::array()), "MAD");

  // Digits with spaces, tabs, CR and LF are accepted; an empty RIB, a no-break space and a
  // vertical tab are refused.
  EXPECT_TRUE(is_valid_rib("1"));
  EXPECT_TRUE(is_valid_rib(" 12 34\t56\r\n"));
  EXPECT_FALSE(is_valid_rib(""));
  EXPECT_FALSE(is_valid_rib("12\u00a034"));
  EXPECT_FALSE(is_valid_rib("12\v34"));
}

}  // namespace
}  // namespace brasvel::backoffice
