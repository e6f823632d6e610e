// The texts of the Telegram messages (HTML parse mode) and their parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "store/order_rows.h"
#include "store/telegram_link.h"

namespace brasvel::telegram {

// "&", "<" and ">" as entities, in that order; everything else unchanged.
std::string escape_html(std::string_view text);

// True when settings.telegram.events[event] is the JSON literal true.
bool event_switch_on(const Json& settings, std::string_view event);
// True when settings.telegram.enabled is the JSON literal true.
bool telegram_enabled(const Json& settings);

// "Comptoir" for 0 or less, else "Table {n}".
std::string table_label(std::int32_t table_number);
// The order time as local HH:MM; the current local time when `datetime` is
// not RFC 3339.
std::string time_label(std::string_view datetime);
// Two decimals, rounded, no thousands separators.
std::string format_amount(double value);

// The message of a pending-order event: "paymentReceived", "orderCancelled",
// "orderReady"; any other name gives the new-order message.
std::string telegram_event_text(const store::PendingOrder& order, const Json& settings, std::string_view event);
std::string recorded_payment_text(const Json& settings, std::string_view payment_method, double total,
                                  std::int32_t table_number);
std::string low_stock_text(std::string_view product_name, std::int32_t stock_left);

// The settings' `businessName` when it is text, else "Velmor POS".
std::string business_name(const Json& settings);
std::string test_message_text(const Json& settings);
// `date` is the local date as YYYY-MM-DD.
std::string daily_report_text(const Json& settings, const store::DailyTotals& totals, std::string_view date);

// Today's local date as YYYY-MM-DD.
std::string local_date_today();

}  // namespace brasvel::telegram
