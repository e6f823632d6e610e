/*
 * Builds the kitchen ticket of a pending order as French plain text and sends it to
 * print_receipt_text. kitchen_width and kitchen_printer_name read the order settings, and
 * kitchen_ticket_text lays the lines out with center_in_width and local_clock_time.
 * print_kitchen_ticket joins the text with the chosen printer. make_kitchen_printer returns a
 * KitchenPrinter that opens a new print system for each ticket it prints.
 */
#include "commands/print/kitchen_ticket.h"

#include <ctime>
#include <optional>
#include <vector>

#include "commands/print/text_jobs.h"
#include "common/time.h"
#include "common/utf8.h"
#include "common/white_space.h"
#include "store/order_items.h"

namespace brasvel::print {
namespace {

// 32 columns only for the JSON integer 58.
int kitchen_width(const Json& settings) {
  if (!settings.is_object()) return 48;
  const auto it = settings.find("kitchenPaperWidth");
  if (it == settings.end() || !it->is_number_integer()) return 48;
  // Unsigned and signed JSON integers are read apart so that 58 matches however the number was
  // stored; a floating 58.0 fails is_number_integer above and gives 48.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() == 58 ? 32 : 48;
  return it->get<std::int64_t>() == 58 ? 32 : 48;
}

std::optional<std::string> kitchen_printer_name(const Json& settings) {
  if (!settings.is_object()) return std::nullopt;
  const auto it = settings.find("kitchenPrinter");
  if (it == settings.end() || !it->is_string()) return std::nullopt;
  // A name of only white space counts as absent, so a setting of "  " leaves the choice to the
  // default printer.
  const std::string_view trimmed = trim_white_space(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// "%H:%M" of the order's time in the local time zone; the current time when
// the stored text is not an RFC 3339 time.
std::string local_clock_time(const std::string& datetime) {
  const auto parsed = parse_rfc3339(datetime);
  // A missing or malformed time prints the current time instead of failing the ticket.
  const SysTime when = parsed ? *parsed : now_utc();
  const std::time_t seconds =
      static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count());
  std::tm local{};
  // When the local conversion fails the ticket still prints, showing "00:00".
  if (localtime_r(&seconds, &local) == nullptr) return "00:00";
  // Eight bytes hold the five characters of "HH:MM" and the terminating null.
  char text[8];
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

class PrintingKitchenPrinter final : public server::KitchenPrinter {
 public:
  Result<void> print_kitchen_ticket(const store::PendingOrder& order, const Json& settings) override {
    // The print system exists only for the length of this one call.
    const auto system = platform::open_print_system();
    return print::print_kitchen_ticket(*system, order, settings);
  }
};

}  // namespace

std::string center_in_width(std::string_view text, int width) {
  const std::string_view trimmed = trim_white_space(text);
  const auto length = static_cast<std::ptrdiff_t>(trimmed.size());
  if (length < width) {
    // Example: "CUISINE" (7 bytes) in 32 columns gets (32 - 7) / 2 = 12 leading spaces; no
    // trailing padding is added.
    return std::string(static_cast<std::size_t>((width - length) / 2), ' ') + std::string(trimmed);
  }
  // A text at or beyond the width is cut to `width` UTF-8 characters; a negative width gives an
  // empty string.
  return std::string(utf8_prefix_chars(trimmed, static_cast<std::size_t>(width > 0 ? width : 0)));
}

std::string kitchen_ticket_text(const store::PendingOrder& order, const Json& settings) {
  const int width = kitchen_width(settings);
  const std::string separator(static_cast<std::size_t>(width), '-');
  // When decoding fails or the list is empty, the ticket prints "Aucun article" in place of items.
  auto items = store::decode_items_json(order.items_json);
  // A table number of zero or below prints as the counter.
  const std::string place = order.table_number <= 0 ? "COMPTOIR" : "TABLE " + std::to_string(order.table_number);

  std::vector<std::string> lines;
  lines.push_back(center_in_width("CUISINE", width));
  lines.push_back(center_in_width(place, width));
  lines.push_back(separator);
  lines.push_back("Heure: " + local_clock_time(order.datetime));
  lines.push_back("Cmd: " + order.id);
  lines.push_back(separator);
  if (items && !items->empty()) {
    for (const auto& item : *items) {
      lines.push_back(std::to_string(item.qty) + " x " + item.name);
      // Each modifier choice goes on its own indented line under its item.
      for (const auto& modifier : item.modifiers) lines.push_back("  - " + modifier.choice);
    }
  } else {
    lines.emplace_back("Aucun article");
  }
  lines.push_back(separator);
  // This last element is two LF; with the LF that joins it to the separator, the ticket ends in
  // three LF.
  lines.emplace_back("\n\n");

  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.push_back('\n');
    text.append(lines[i]);
  }
  return text;
}

Result<void> print_kitchen_ticket(platform::PrintSystem& system, const store::PendingOrder& order,
                                  const Json& settings) {
  return print_receipt_text(system, kitchen_ticket_text(order, settings), kitchen_printer_name(settings));
}

std::shared_ptr<server::KitchenPrinter> make_kitchen_printer() {
  return std::make_shared<PrintingKitchenPrinter>();
}

}  // namespace brasvel::print
