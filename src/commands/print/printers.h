// Printers and raw jobs: the printer list, the choice of printer, the raw
// job that sends bytes unchanged, and the error texts of every job.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/print_system.h"

namespace brasvel::print {

struct PrinterInfo {
  std::string name;
  bool is_default = false;
};

inline constexpr std::string_view kNoDefaultPrinter = "No default printer is configured in CUPS";

// The printers in the system's order; every failure gives an empty list.
// Names that are not valid UTF-8 carry U+FFFD in place of the bad bytes.
std::vector<PrinterInfo> list_printers(platform::PrintSystem& system);

// [{"name":...,"is_default":...},...]
std::string list_printers_reply(const std::vector<PrinterInfo>& printers);

// The default printer's name as the system gives it (untrimmed); nothing
// when there is none.
std::optional<std::string> default_printer_name(platform::PrintSystem& system);

// The trimmed `printer_name` when it is not empty, else the default printer
// when its trimmed name is not empty, else kNoDefaultPrinter.
Result<std::string> resolve_printer_name(platform::PrintSystem& system, const std::optional<std::string>& printer_name);

// "{message}: {system text} (os error {code})"
Error printer_error(std::string_view message, const platform::PrintSystemError& error);

// Opens the printer that resolve_printer_name gives with `open`
// (PrintSystem::open_raw or open_text); a failure to open names the printer.
template <class Device>
Result<std::unique_ptr<Device>> open_printer(
    platform::PrintSystem& system, const std::optional<std::string>& printer_name,
    platform::PrintResult<std::unique_ptr<Device>> (platform::PrintSystem::*open)(const std::string&)) {
  auto name = resolve_printer_name(system, printer_name);
  if (!name) return fail(std::move(name).error());
  auto opened = (system.*open)(*name);
  if (!opened) return fail(printer_error("Could not open printer '" + *name + "'", opened.error()));
  return std::move(opened).value();
}

// Sends `bytes` unchanged as one raw document, in writes of at most 64 KiB.
Result<void> write_raw_print_job(platform::PrintSystem& system, std::string_view bytes,
                                 const std::optional<std::string>& printer_name);

}  // namespace brasvel::print
