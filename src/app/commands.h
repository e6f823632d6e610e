// The desktop commands: the page calls a command by name with a JSON object
// of arguments and gets a JSON result or an error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json_write.h"
#include "common/result.h"

namespace brasvel::app {

// A handled command: its JSON result as text, or its error (the message is
// the text the page receives).
using CommandResult = Result<std::string>;

// Runs the command `name` (exact, case-sensitive) on the calling thread.
// Nothing when no command has that name: the caller rejects the call as not
// found. Results that are records are written field by field in their
// declaration order.
std::optional<CommandResult> dispatch_command(std::string_view name, const Json& args);

}  // namespace brasvel::app
