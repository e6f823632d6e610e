// The script the window injects into its page at document start: the frozen
// global __BRASVEL_BRIDGE__ over the "brasvel" message handler, the hook the
// window runs before it closes, and the drag regions of the page's own title
// bars.
#pragma once

#include <string>
#include <string_view>

namespace brasvel::app {

// The name of the script message handler that carries the bridge's calls.
inline constexpr std::string_view kBridgeHandlerName = "brasvel";

// The script's text, sending `key` with every message (the window's secret:
// app/desktop_bridge.h, keyed_bridge_message). `key` is hexadecimal.
std::string bridge_script(std::string_view key);

// A call of the script's window-state hook with `state_json`, to run in the
// page after each resize or maximise change.
std::string window_state_script(std::string_view state_json);

// The body of an async function the window runs in the page as it is about to
// close: it returns once the page's before-close listeners are done (at
// once when the page has none, or no bridge).
inline constexpr std::string_view kBeforeCloseCall =
    "const run = globalThis.__BRASVEL_BEFORE_CLOSE__;"
    " if (typeof run === 'function') await run();"
    " return null;";

}  // namespace brasvel::app
