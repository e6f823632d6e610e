/*
 * Routes a command name to one of the three host commands, none of which reads `args`, and hands
 * any other name with its arguments to the print commands, whose empty answer means the name is
 * unknown.
 */
#include "app/commands.h"

#include "app/host_start.h"
#include "app/host_status.h"
#include "commands/print/print_commands.h"
#include "platform/lan_address.h"

namespace brasvel::app {
namespace {

CommandResult get_local_ip() {
  std::string out;
  // The address as a quoted, escaped JSON string literal.
  append_json_string(out, platform::lan_ipv4_or_loopback());
  return out;
}

CommandResult pos_server_status_command() { return pos_server_status_reply(get_pos_server_status()); }

CommandResult ensure_pos_server_started_command() { return pos_server_status_reply(ensure_pos_server_started()); }

}  // namespace

std::optional<CommandResult> dispatch_command(std::string_view name, const Json& args) {
  // The host commands take no arguments; unknown keys are ignored.
  if (name == "get_local_ip") return get_local_ip();
  if (name == "get_pos_server_status") return pos_server_status_command();
  if (name == "ensure_pos_server_started") return ensure_pos_server_started_command();
  return print::run_print_command(name, args);
}

}  // namespace brasvel::app
