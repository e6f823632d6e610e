/*
 * Wraps the platform print system for the printing commands: it lists printers, chooses a printer
 * by name or falls back to the default, formats errors, and sends raw jobs. resolve_printer_name
 * feeds open_printer, which write_raw_print_job uses to get a RawPrinter. The job then runs
 * start_document, start_page, the writes, end_page and end_document in that order. A failure at
 * start_page, in a write or at end_page aborts the printer.
 */
#include "commands/print/printers.h"

#include <algorithm>

#include "common/json_write.h"
#include "common/utf8.h"
#include "common/white_space.h"

namespace brasvel::print {
namespace {

// The limit for a single write call; longer byte strings go out in several chunks.
constexpr std::size_t kMaxWrite = 65536;
constexpr const char* kRawDocumentName = "Brasvel POS ESC/POS Receipt";

}  // namespace

std::optional<std::string> default_printer_name(platform::PrintSystem& system) {
  auto name = system.default_printer();
  if (!name) return std::nullopt;
  // The lossy conversion keeps a name with bad bytes usable, with U+FFFD in their place.
  return utf8_lossy(*name);
}

std::vector<PrinterInfo> list_printers(platform::PrintSystem& system) {
  const auto default_name = default_printer_name(system);
  auto names = system.printer_names();
  std::vector<PrinterInfo> printers;
  // A failed listing gives an empty list, not an error.
  if (!names) return printers;
  for (const auto& raw : *names) {
    // Empty names are skipped and never reach the reply.
    if (raw.empty()) continue;
    std::string name = utf8_lossy(raw);
    // Both names are compared after conversion, so a default with bad bytes still matches its
    // listed entry.
    const bool is_default = default_name && *default_name == name;
    printers.push_back(PrinterInfo{std::move(name), is_default});
  }
  return printers;
}

std::string list_printers_reply(const std::vector<PrinterInfo>& printers) {
  std::string out = "[";
  for (std::size_t i = 0; i < printers.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.append("{\"name\":");
    append_json_string(out, printers[i].name);
    out.append(",\"is_default\":");
    out.append(printers[i].is_default ? "true" : "false");
    out.push_back('}');
  }
  out.push_back(']');
  return out;
}

Result<std::string> resolve_printer_name(platform::PrintSystem& system,
                                         const std::optional<std::string>& printer_name) {
  if (printer_name) {
    const std::string_view trimmed = trim_white_space(*printer_name);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  // A default whose name is blank counts as no default; otherwise the name is returned untrimmed,
  // as the system gave it.
  if (auto default_name = default_printer_name(system); default_name && !trim_white_space(*default_name).empty()) {
    return std::move(*default_name);
  }
  return fail(Error{std::string(kNoDefaultPrinter)});
}

Error printer_error(std::string_view message, const platform::PrintSystemError& error) {
  std::string text(error.text);
  // Trailing spaces, tabs and line breaks of the system text are dropped, so the message reads
  // "Could not start raw printer page: {text} (os error 5)" with no break before the code.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' || text.back() == '\t')) {
    text.pop_back();
  }
  std::string out(message);
  out.append(": ").append(text).append(" (os error ").append(std::to_string(error.code)).append(")");
  return Error{std::move(out)};
}

Result<void> write_raw_print_job(platform::PrintSystem& system, std::string_view bytes,
                                 const std::optional<std::string>& printer_name) {
  auto opened = open_printer(system, printer_name, &platform::PrintSystem::open_raw);
  if (!opened) return fail(std::move(opened).error());
  platform::RawPrinter& printer = **opened;  // closed when `opened` goes

  if (auto started = printer.start_document(kRawDocumentName, "RAW"); !started) {
    return fail(printer_error("Could not start raw CUPS print job", started.error()));
  }
  if (auto page = printer.start_page(); !page) {
    auto error = printer_error("Could not start raw printer page", page.error());
    // From here on, a failure aborts the printer once the document has started; a failure to start
    // the document has nothing to abort.
    printer.abort();
    return fail(std::move(error));
  }
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const std::size_t chunk = std::min(kMaxWrite, bytes.size() - offset);
    auto written = printer.write(bytes.substr(offset, chunk));
    // A write that accepts zero bytes is treated as a failure, since the offset would otherwise
    // never advance and the loop would not end.
    if (!written || *written == 0) {
      Error error = written ? Error{"The printer accepted 0 bytes"}
                            : printer_error("Could not write raw data to printer", written.error());
      (void)printer.end_page();
      printer.abort();
      return fail(std::move(error));
    }
    // A reported count above the chunk is capped, so the offset never passes the end of `bytes`.
    offset += std::min(*written, chunk);
  }
  if (auto page = printer.end_page(); !page) {
    auto error = printer_error("Could not finish raw printer page", page.error());
    printer.abort();
    return fail(std::move(error));
  }
  if (auto ended = printer.end_document(); !ended) {
    return fail(printer_error("Could not finish raw CUPS print job", ended.error()));
  }
  return {};
}

}  // namespace brasvel::print
