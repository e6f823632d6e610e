#include "app/commands.h"

#include "commands/print/print_commands.h"

#include "platform/lan_address.h"
#include "server/host_start.h"
#include "server/host_status.h"

namespace brasvel::app {
namespace {

CommandResult get_local_ip() {
  std::string out;
  append_json_string(out, platform::lan_ipv4_or_loopback());
  return out;
}

CommandResult get_pos_server_status() { return server::pos_server_status_reply(server::get_pos_server_status()); }

CommandResult ensure_pos_server_started() {
  return server::pos_server_status_reply(server::ensure_pos_server_started());
}

}  // namespace

std::optional<CommandResult> dispatch_command(std::string_view name, const Json& args) {
  // The host commands take no arguments; unknown keys are ignored.
  if (name == "get_local_ip") return get_local_ip();
  if (name == "get_pos_server_status") return get_pos_server_status();
  if (name == "ensure_pos_server_started") return ensure_pos_server_started();
  if (auto printed = print::run_print_command(name, args)) {
    if (!printed->ok()) return CommandResult(fail(CommandError{std::move(*printed).error()}));
    return CommandResult(std::move(*printed).value());
  }
  return std::nullopt;
}

}  // namespace brasvel::app
