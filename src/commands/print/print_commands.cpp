/*
 * Dispatches the desktop page's printing commands by name. Each command reads its arguments with
 * the receipt_payload readers in a fixed order and returns the first reading error. Otherwise it
 * lays out and sends the job: print_receipt as an ESC/POS raw job, print_text_fallback as a driver
 * text job, and print_receipt_text as the given text. A successful print replies with the JSON
 * text "null"; a name outside the set gives nothing.
 */
#include "commands/print/print_commands.h"

#include <algorithm>

#include "commands/print/printers.h"
#include "commands/print/receipt_layout.h"
#include "commands/print/receipt_payload.h"
#include "commands/print/text_jobs.h"

namespace brasvel::print {
namespace {

// The error passes through unchanged; success becomes the reply "null".
PrintCommandResult reply(Result<void> printed) {
  if (!printed) return fail(std::move(printed).error());
  return std::string("null");
}

// The receipt commands' arguments: payload, printerName, paperWidthMm.
struct ReceiptArgs {
  ReceiptPayload payload;
  std::optional<std::string> printer_name;
  int width = 48;
};

// Reading stops at the first bad argument. paperWidthMm is required and read as a byte, with 58
// giving 32 columns and any other value 48.
Result<ReceiptArgs> read_receipt_args(const Json& args, std::string_view command) {
  auto payload = read_receipt_payload_arg(args, command);
  if (!payload) return fail(std::move(payload).error());
  auto printer = read_optional_text_arg(args, "printerName", command);
  if (!printer) return fail(std::move(printer).error());
  auto paper = read_u8_arg(args, "paperWidthMm", command);
  if (!paper) return fail(std::move(paper).error());
  return ReceiptArgs{std::move(*payload), std::move(*printer), column_width(*paper)};
}

}  // namespace

std::optional<PrintCommandResult> run_print_command(std::string_view name, const Json& args,
                                                    platform::PrintSystem& system) {
  if (name == "list_printers") return list_printers_reply(list_printers(system));
  // Both receipt commands share their argument reading and differ only in layout and job kind.
  if (name == "print_receipt" || name == "print_text_fallback") {
    auto read = read_receipt_args(args, name);
    if (!read) return PrintCommandResult(fail(std::move(read).error()));
    if (name == "print_receipt") {
      return reply(write_raw_print_job(system, build_escpos_receipt(read->payload, read->width), read->printer_name));
    }
    return reply(print_text_gdi(system, build_text_receipt(read->payload, read->width), read->printer_name));
  }
  if (name == "print_receipt_text") {
    auto text = read_text_arg(args, "text", name);
    if (!text) return PrintCommandResult(fail(std::move(text).error()));
    auto printer = read_optional_text_arg(args, "printerName", name);
    if (!printer) return PrintCommandResult(fail(std::move(printer).error()));
    return reply(print_receipt_text(system, *text, *printer));
  }
  // The arguments are still read, so a missing html key reports that error before the
  // not-supported message.
  if (name == "print_html_fallback") {
    auto html = read_text_arg(args, "html", name);
    if (!html) return PrintCommandResult(fail(std::move(html).error()));
    auto printer = read_optional_text_arg(args, "printerName", name);
    if (!printer) return PrintCommandResult(fail(std::move(printer).error()));
    return PrintCommandResult(fail(Error{"HTML fallback via IE is not supported. Use print_text_fallback."}));
  }
  return std::nullopt;
}

// The name is checked first, so an unrelated command never opens the print system.
std::optional<PrintCommandResult> run_print_command(std::string_view name, const Json& args) {
  static constexpr std::string_view kNames[] = {"list_printers", "print_receipt", "print_text_fallback",
                                                "print_receipt_text", "print_html_fallback"};
  if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) return std::nullopt;
  const auto system = platform::open_print_system();
  return run_print_command(name, args, *system);
}

}  // namespace brasvel::print
