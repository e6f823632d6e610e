// The printing commands of the desktop page: list_printers, print_receipt,
// print_text_fallback, print_receipt_text and print_html_fallback.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "common/result.h"
#include "platform/print_system.h"

namespace brasvel::print {

// The JSON reply text ("null" for the print commands), or the error text.
using PrintCommandResult = Result<std::string>;

// Runs the printing command `name` with its arguments, reading them in the
// command's order and stopping at the first that cannot be read. Nothing
// when `name` is no printing command.
std::optional<PrintCommandResult> run_print_command(std::string_view name, const Json& args,
                                                    platform::PrintSystem& system);

// As above, on the printing system of the moment.
std::optional<PrintCommandResult> run_print_command(std::string_view name, const Json& args);

}  // namespace brasvel::print
