// Message texts: escaping, labels, and every message for a sample order.
#include "telegram/templates.h"

#include <gtest/gtest.h>

#include <ctime>

#include "store/settings.h"
#include "telegram/telegram_fixture.h"

namespace brasvel::telegram {
namespace {

using testing::LocalZone;


// Every field the templates read holds characters that must be escaped (<, >, &) or must pass
// through unchanged (quotes, apostrophes), so each expected message shows which parts were
// escaped; the total 8.256 prints as 8.26 after rounding to two places.
store::PendingOrder sample_order() {
  store::PendingOrder order;
  order.id = "po<1&2>";
  order.table_number = 7;
  // Two items, the second with a modifier; the expected orderCreated text lists only a "qty x
  // name" line per item, so modifiers and item prices do not appear in it.
  order.items_json = R"([{"name":"Tarte <citron> & co","qty":2,"price":3.5},)"
                     R"({"name":"Thé \"menthe\" 'x'","qty":1,"price":1.25,"modifiers":[{"choice":"Sucre","price":0}]}])";
  order.total = 8.256;
  order.datetime = "2026-12-14T09:05:00+00:00";
  order.status = "new";
  order.payment_method = "Carte & <cash>";
  return order;
}

// The currency has spaces around it and an ampersand: it is trimmed to "D&H" and then escaped, so
// the messages show "D&amp;H".
const Json kSettings = Json{{"currency", " D&H "}, {"businessName", "Chez <Sam> & Co"}};

// Only &, < and > are replaced, and an existing entity is escaped again ("&lt;" becomes
// "&amp;lt;"); quotes, apostrophes and non-ASCII bytes are left as they are.
TEST(TelegramTemplates, EscapesOnlyAmpersandAndAngleBrackets) {
  EXPECT_EQ(escape_html("a<b>&c"), "a&lt;b&gt;&amp;c");
  EXPECT_EQ(escape_html("&lt;"), "&amp;lt;");
  EXPECT_EQ(escape_html(R"('x' "y" é)"), R"('x' "y" é)");
}

TEST(TelegramTemplates, Labels) {
  // A table number of zero and a negative one both give the counter label.
  EXPECT_EQ(table_label(0), "Comptoir");
  EXPECT_EQ(table_label(-3), "Comptoir");
  EXPECT_EQ(table_label(7), "Table 7");
  // Two decimal places, rounded (20.1666 gives 20.17), with no thousands separator and the minus
  // sign kept.
  EXPECT_EQ(format_amount(20.1666), "20.17");
  EXPECT_EQ(format_amount(0), "0.00");
  EXPECT_EQ(format_amount(1234567.5), "1234567.50");
  EXPECT_EQ(format_amount(-2.5), "-2.50");

  {
    // LocalZone sets TZ and calls tzset, so time_label's conversion to local time happens in UTC
    // here; a space instead of T, fractional seconds and a Z offset are all accepted.
    LocalZone zone("UTC0");
    EXPECT_EQ(time_label("2026-12-14T09:05:00+00:00"), "09:05");
    EXPECT_EQ(time_label("2026-12-14 09:05:30.5Z"), "09:05");
  }
  {
    // In a POSIX TZ string the offset's sign is inverted, so "<+01>-1" means UTC+1; 09:05 at
    // -02:00 is 11:05 UTC, which is 12:05 local.
    LocalZone zone("<+01>-1");  // one hour ahead of UTC
    EXPECT_EQ(time_label("2026-12-14T09:05:00+00:00"), "10:05");
    EXPECT_EQ(time_label("2026-12-14T09:05:00-02:00"), "12:05");
    // Not RFC 3339: the local time now.
    const std::string now = time_label("yesterday");
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[2], ':');
  }
}

TEST(TelegramTemplates, SwitchesAreTheJsonLiteralTrue) {
  // Only the JSON literal true switches anything on: the string "true" and the number 1 count as
  // off, and so does a missing event key.
  const Json on = Json::parse(R"({"telegram":{"enabled":true,"events":{"orderReady":true,"lowStock":"true","x":1}}})");
  EXPECT_TRUE(telegram_enabled(on));
  EXPECT_TRUE(event_switch_on(on, "orderReady"));
  EXPECT_FALSE(event_switch_on(on, "lowStock"));
  EXPECT_FALSE(event_switch_on(on, "x"));
  EXPECT_FALSE(event_switch_on(on, "orderCreated"));
  // No telegram key, enabled as a string or a number, telegram as an array, or an array at the
  // root: each gives false for both checks rather than an error.
  for (const char* off : {R"({})", R"({"telegram":{"enabled":"true"}})", R"({"telegram":{"enabled":1}})",
                          R"({"telegram":[]})", R"([])"}) {
    EXPECT_FALSE(telegram_enabled(Json::parse(off))) << off;
    EXPECT_FALSE(event_switch_on(Json::parse(off), "orderReady")) << off;
  }
}

TEST(TelegramTemplates, CurrencyIsTrimmedOrMad) {
  // Surrounding whitespace, a newline included, is trimmed; a blank value, a non-string value or a
  // missing key gives MAD.
  EXPECT_EQ(store::settings_currency(Json{{"currency", "  EUR\n"}}), "EUR");
  EXPECT_EQ(store::settings_currency(Json{{"currency", "   "}}), "MAD");
  EXPECT_EQ(store::settings_currency(Json{{"currency", 5}}), "MAD");
  EXPECT_EQ(store::settings_currency(Json::object()), "MAD");
}

TEST(TelegramTemplates, OrderMessages) {
  // In UTC the order's 09:05 +00:00 shows as 09:05 in every message.
  LocalZone zone("UTC0");
  const auto order = sample_order();
  EXPECT_EQ(telegram_event_text(order, kSettings, "orderCreated"),
            "<b>🧾 Nouvelle commande — Table 7</b>\n"
            "2x Tarte &lt;citron&gt; &amp; co\n"
            "1x Thé \"menthe\" 'x'\n"
            "Total 8.26 D&amp;H\n"
            "🕐 09:05");
  // An unknown event name falls back to the new-order text.
  EXPECT_EQ(telegram_event_text(order, kSettings, "somethingElse"), telegram_event_text(order, kSettings, "orderCreated"));
  // The ready and cancelled messages name the order by its escaped id instead of listing its
  // items.
  EXPECT_EQ(telegram_event_text(order, kSettings, "orderReady"),
            "<b>✅ Pret — Table 7</b>\nCmd po&lt;1&amp;2&gt;\n🕐 09:05");
  EXPECT_EQ(telegram_event_text(order, kSettings, "orderCancelled"),
            "<b>❌ Annule — Table 7</b>\nCmd po&lt;1&amp;2&gt;\n🕐 09:05");
  EXPECT_EQ(telegram_event_text(order, kSettings, "paymentReceived"),
            "<b>💸 Paiement — Table 7</b>\n💰 8.26 D&amp;H\n✔️ Carte &amp; &lt;cash&gt;\n🕐 09:05");

  // A counter order with no payment method and items that are not JSON: the item lines are dropped
  // without an error, the check-mark line is left empty, and empty settings give the currency MAD.
  auto counter = order;
  counter.table_number = 0;
  counter.payment_method.reset();
  counter.items_json = "not json";
  EXPECT_EQ(telegram_event_text(counter, Json::object(), "paymentReceived"),
            "<b>💸 Paiement — Comptoir</b>\n💰 8.26 MAD\n✔️ \n🕐 09:05");
  EXPECT_EQ(telegram_event_text(counter, Json::object(), "orderCreated"),
            "<b>🧾 Nouvelle commande — Comptoir</b>\nTotal 8.26 MAD\n🕐 09:05");
}

TEST(TelegramTemplates, PaymentOfASaleAndLowStock) {
  // Table 0 gives the counter label, as in table_label; unlike the order's payment message there
  // is no time line.
  EXPECT_EQ(recorded_payment_text(kSettings, "Espèces <1>", 12.5, 0),
            "<b>💸 Paiement — Comptoir</b>\n💰 12.50 D&amp;H\n✔️ Espèces &lt;1&gt;");
  EXPECT_EQ(recorded_payment_text(Json::object(), "card", 3, 4), "<b>💸 Paiement — Table 4</b>\n💰 3.00 MAD\n✔️ card");
  // The product name is escaped and the remaining quantity prints as an integer, zero and negative
  // values included.
  EXPECT_EQ(low_stock_text("Jus <orange> & co", 0), "<b>⚠️ Stock bas</b>\nJus &lt;orange&gt; &amp; co\nReste: 0");
  EXPECT_EQ(low_stock_text("Pain", -2), "<b>⚠️ Stock bas</b>\nPain\nReste: -2");
}

TEST(TelegramTemplates, TestMessageAndDailyReport) {
  EXPECT_EQ(test_message_text(kSettings), "✅ <b>Velmor POS — Connected</b>\nBusiness: Chez &lt;Sam&gt; &amp; Co");
  // A business name that is not a string gives the default "Velmor POS", while business_name
  // returns an empty string as it is.
  EXPECT_EQ(test_message_text(Json{{"businessName", 12}}), "✅ <b>Velmor POS — Connected</b>\nBusiness: Velmor POS");
  EXPECT_EQ(business_name(Json{{"businessName", ""}}), "");

  // Three orders worth 60.5: the average 60.5 / 3 = 20.1666 prints as 20.17, and the date
  // 2026-12-04 is shown as day/month/year.
  EXPECT_EQ(daily_report_text(kSettings, store::DailyTotals{3, 60.5, 60.5 / 3}, "2026-12-04"),
            "📊 <b>Rapport du jour — Chez &lt;Sam&gt; &amp; Co</b>\n"
            "🧾 Commandes: 3\n"
            "💰 Chiffre: 60.50 D&amp;H\n"
            "📈 Moyenne: 20.17 D&amp;H\n"
            "📅 04/12/2026");
  // Default totals print as zeros, and with no business name the heading uses the default name.
  EXPECT_EQ(daily_report_text(Json::object(), store::DailyTotals{}, "2026-01-31"),
            "📊 <b>Rapport du jour — Velmor POS</b>\n🧾 Commandes: 0\n💰 Chiffre: 0.00 MAD\n📈 Moyenne: 0.00 MAD\n"
            "📅 31/01/2026");
}

TEST(TelegramTemplates, TodayIsTheLocalDate) {
  // With TZ set to UTC, the local date must match the UTC date that gmtime_r gives, formatted as
  // year-month-day.
  LocalZone zone("UTC0");
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y-%m-%d", &utc);
  EXPECT_EQ(local_date_today(), expected);
}

}  // namespace
}  // namespace brasvel::telegram
