// The kitchen ticket of a pending order: French plain text printed on the
// kitchen printer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "common/result.h"
#include "platform/print_system.h"
#include "server/order_services.h"
#include "store/order_rows.h"

namespace brasvel::print {

// `text` trimmed; when shorter than `width` bytes, preceded by
// (width - length) / 2 spaces; otherwise cut to its first `width` characters.
std::string center_in_width(std::string_view text, int width);

// The ticket text, LF between lines, ending with the separator and three LF.
// The time is the order's, in the local time zone.
std::string kitchen_ticket_text(const store::PendingOrder& order, const Json& settings);

// Lays the ticket out and prints it with print_receipt_text on the settings'
// kitchen printer, or on the default printer.
Result<void> print_kitchen_ticket(platform::PrintSystem& system, const store::PendingOrder& order,
                                  const Json& settings);

// The host's kitchen printer: each ticket on the printing system of the
// moment (platform::open_print_system).
std::shared_ptr<server::KitchenPrinter> make_kitchen_printer();

}  // namespace brasvel::print
