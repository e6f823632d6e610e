/*
 * Builds the text of each Telegram message as HTML-mode strings, along with the settings checks
 * that decide whether a message is sent. The builders share small helpers. member looks keys up
 * only inside JSON objects, join_lines puts line feeds between lines, and text from orders or
 * settings goes through escape_html before it enters the markup. Times and dates use the host's
 * local time zone through localtime_r.
 */
#include "telegram/templates.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "common/time.h"
#include "store/order_items.h"
#include "store/settings.h"

namespace brasvel::telegram {
namespace {

// Gives null both when value is not an object and when the key is absent. Callers can therefore
// chain lookups through settings of any shape and check for null once at the end.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

// Only a JSON boolean true counts: the string "true" or the number 1 gives false, as does a
// missing member.
bool is_true(const Json* value) { return value != nullptr && value->is_boolean() && value->get<bool>(); }

// Line feeds go only between lines, never after the last one; an empty list gives an empty string.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// localtime_r fills a tm owned by the caller, so calls from several threads do not share the
// static buffer that std::localtime uses.
std::tm local_tm(std::time_t t) {
  std::tm out{};
  ::localtime_r(&t, &out);
  return out;
}

// %02d pads to at least two digits, e.g. 7 gives "07" and 23 stays "23"; the 16-byte buffer fits
// any int.
std::string two_digits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Header, total line and method line of a payment message.
std::vector<std::string> payment_lines(std::int32_t table_number, double total, const std::string& currency,
                                       std::string_view method) {
  // The currency and the method are escaped here; the table label needs no escaping because it is
  // built only from a number.
  return {"<b>💸 Paiement — " + table_label(table_number) + "</b>",
          "💰 " + format_amount(total) + " " + escape_html(currency), "✔️ " + escape_html(method)};
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // A single pass, so the "&" of an entity made for "<" or ">" is never escaped again; quotes
    // and all other bytes are copied unchanged.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

bool telegram_enabled(const Json& settings) {
  const Json* telegram = member(settings, "telegram");
  return telegram != nullptr && is_true(member(*telegram, "enabled"));
}

bool event_switch_on(const Json& settings, std::string_view event) {
  const Json* telegram = member(settings, "telegram");
  if (telegram == nullptr) return false;
  const Json* events = member(*telegram, "events");
  return events != nullptr && is_true(member(*events, event));
}

std::string table_label(std::int32_t table_number) {
  // Zero and negative numbers both mean the counter, e.g. 0 and -3 give "Comptoir", while 12 gives
  // "Table 12".
  if (table_number <= 0) return "Comptoir";
  return "Table " + std::to_string(table_number);
}

std::string time_label(std::string_view datetime) {
  // Starts from the current time, so an empty or unparsable datetime still gives a time instead of
  // failing.
  std::time_t when = std::time(nullptr);
  if (const auto parsed = parse_rfc3339(datetime)) {
    // The parsed time point is floored to whole seconds to make a time_t, and is then shown in the
    // host's local zone rather than in the zone written in the text.
    when = static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(parsed->time_since_epoch()).count());
  }
  const std::tm local = local_tm(when);
  return two_digits(local.tm_hour) + ":" + two_digits(local.tm_min);
}

std::string format_amount(double value) {
  char buf[64];
  // %.2f rounds to two decimals, e.g. 3.456 gives "3.46" and 5 gives "5.00".
  std::snprintf(buf, sizeof buf, "%.2f", value);
  return buf;
}

std::string telegram_event_text(const store::PendingOrder& order, const Json& settings, std::string_view event) {
  const std::string currency = store::settings_currency(settings);
  const std::string table = table_label(order.table_number);
  const std::string time = "🕐 " + time_label(order.datetime);
  const std::string order_id = escape_html(order.id);

  // Event names are compared exactly. Any name not matched here, including an empty one or one
  // with different case, falls through to the new-order message.
  if (event == "paymentReceived") {
    // An order without a payment method shows an empty method line instead of leaving the line
    // out.
    auto lines = payment_lines(order.table_number, order.total, currency, order.payment_method.value_or(""));
    lines.push_back(time);
    return join_lines(lines);
  }
  if (event == "orderCancelled") return join_lines({"<b>❌ Annule — " + table + "</b>", "Cmd " + order_id, time});
  if (event == "orderReady") return join_lines({"<b>✅ Pret — " + table + "</b>", "Cmd " + order_id, time});

  std::vector<std::string> lines{"<b>🧾 Nouvelle commande — " + table + "</b>"};
  // When items_json does not decode, the item lines are left out and the message still carries the
  // total and the time.
  if (auto items = store::decode_items_json(order.items_json)) {
    for (const auto& item : *items) lines.push_back(std::to_string(item.qty) + "x " + escape_html(item.name));
  }
  lines.push_back("Total " + format_amount(order.total) + " " + escape_html(currency));
  lines.push_back(time);
  return join_lines(lines);
}

std::string recorded_payment_text(const Json& settings, std::string_view payment_method, double total,
                                  std::int32_t table_number) {
  return join_lines(payment_lines(table_number, total, store::settings_currency(settings), payment_method));
}

std::string low_stock_text(std::string_view product_name, std::int32_t stock_left) {
  return join_lines({"<b>⚠️ Stock bas</b>", escape_html(product_name), "Reste: " + std::to_string(stock_left)});
}

std::string business_name(const Json& settings) {
  const Json* name = member(settings, "businessName");
  if (name != nullptr && name->is_string()) return name->get<std::string>();
  return "Velmor POS";
}

std::string test_message_text(const Json& settings) {
  return join_lines({"✅ <b>Velmor POS — Connected</b>", "Business: " + escape_html(business_name(settings))});
}

std::string daily_report_text(const Json& settings, const store::DailyTotals& totals, std::string_view date) {
  // The currency is escaped once here and used on both amount lines.
  const std::string currency = escape_html(store::settings_currency(settings));
  // YYYY-MM-DD shown as DD/MM/YYYY.
  std::string shown(date);
  // Only a 10-character date is reordered. Characters 8–9, 5–6 and 0–3 are taken as day, month and
  // year without checking that they are digits; a date of any other length is shown as it came.
  if (date.size() == 10) {
    shown = std::string(date.substr(8, 2)) + "/" + std::string(date.substr(5, 2)) + "/" + std::string(date.substr(0, 4));
  }
  return join_lines({"📊 <b>Rapport du jour — " + escape_html(business_name(settings)) + "</b>",
                     "🧾 Commandes: " + std::to_string(totals.count),
                     "💰 Chiffre: " + format_amount(totals.sum) + " " + currency,
                     "📈 Moyenne: " + format_amount(totals.average) + " " + currency, "📅 " + shown});
}

std::string local_date_today() {
  const std::tm local = local_tm(std::time(nullptr));
  char buf[48];
  // tm_year counts from 1900 and tm_mon from 0, hence the additions.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return buf;
}

}  // namespace brasvel::telegram
