#include "app/desktop_bridge_script.h"

#include <string>

namespace brasvel::app {
namespace {

// Runs once per page load, in the top frame of the window's origin only (the
// window also checks the origin, and drops any message without the key, which
// lives only in this closure). Calls reply with the JSON result as text, or
// reject with the error text, which becomes an Error's message.
constexpr std::string_view kScript = R"js((() => {
  'use strict';
  if (location.origin !== 'brasvel://localhost' || '__BRASVEL_BRIDGE__' in globalThis) return;
  const handlers = globalThis.webkit && globalThis.webkit.messageHandlers;
  const handler = handlers && handlers.brasvel;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const key = '@KEY@';
  const parse = JSON.parse;
  const stringify = JSON.stringify;

  async function call(kind, name, args) {
    let text;
    try {
      text = await post(stringify({ kind, name, args: args === undefined ? {} : args, key }));
    } catch (error) {
      throw new Error(typeof error === 'string' ? error : String((error && error.message) || error));
    }
    return parse(text);
  }

  const listeners = new Set();
  Object.defineProperty(globalThis, '__BRASVEL_WINDOW_STATE__', {
    value: Object.freeze((state) => {
      for (const listener of Array.from(listeners)) {
        try {
          listener(state);
        } catch (error) {
          console.error('[native] window state listener failed:', error);
        }
      }
    }),
  });

  // Run by the window as it is about to close; it closes once every
  // listener's promise settled (or its wait ran out).
  const closeListeners = new Set();
  Object.defineProperty(globalThis, '__BRASVEL_BEFORE_CLOSE__', {
    value: Object.freeze(async () => {
      const waits = Array.from(closeListeners, async (listener) => {
        try {
          await listener();
        } catch (error) {
          console.error('[native] before-close listener failed:', error);
        }
      });
      for (const wait of waits) await wait;
      return null;
    }),
  });

  const bridge = Object.freeze({
    invoke: (command, args) => call('command', command, args),
    shell: (operation, args) => call('shell', operation, args),
    autostart: Object.freeze({
      isEnabled: () => call('shell', 'autostart.isEnabled'),
      enable: () => call('shell', 'autostart.enable'),
    }),
    onWindowState: (listener) => {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    onBeforeClose: (listener) => {
      closeListeners.add(listener);
      return () => {
        closeListeners.delete(listener);
      };
    },
  });
  Object.defineProperty(globalThis, '__BRASVEL_BRIDGE__', { value: bridge, enumerable: true });

  // Drag regions: [data-drag-region] moves the window, [data-no-drag] and
  // controls never do. The move starts only once the pointer has gone a few
  // pixels with the button held, so both clicks of a double click reach the
  // page, where a double click toggles maximise.
  const CONTROLS = 'button, input, select, textarea, option, label, a[href], [role="button"], [contenteditable]';
  const THRESHOLD = 4;
  function inDragRegion(target) {
    if (!(target instanceof Element)) return false;
    const marked = target.closest('[data-drag-region], [data-no-drag]');
    if (!marked || !marked.hasAttribute('data-drag-region')) return false;
    const control = target.closest(CONTROLS);
    return !control || !marked.contains(control);
  }
  let press = null;
  addEventListener('mousedown', (event) => {
    press = event.button === 0 && inDragRegion(event.target) ? { x: event.screenX, y: event.screenY } : null;
  }, true);
  addEventListener('mousemove', (event) => {
    if (!press) return;
    if ((event.buttons & 1) === 0) {
      press = null;
      return;
    }
    if (Math.abs(event.screenX - press.x) >= THRESHOLD || Math.abs(event.screenY - press.y) >= THRESHOLD) {
      press = null;
      call('shell', 'window.startDragging').catch(() => {});
    }
  }, true);
  addEventListener('mouseup', () => {
    press = null;
  }, true);
  addEventListener('dblclick', (event) => {
    if (event.button === 0 && inDragRegion(event.target)) call('shell', 'window.toggleMaximize').catch(() => {});
  }, true);
})();
)js";

}  // namespace

// The template holds @KEY@ once, inside the single-quoted literal of const key, so find succeeds
// and 5 is the placeholder's length; only that occurrence is replaced. A hexadecimal key has no
// quote or backslash, so it stays one string literal: key "3f9a…" gives const key = '3f9a…', and
// an empty key gives const key = ''.
std::string bridge_script(std::string_view key) {
  std::string script(kScript);
  const auto at = script.find("@KEY@");
  script.replace(at, 5, key);
  return script;
}

// The && makes the call do nothing in a page where the bridge script did not run (another origin,
// or before the hook is defined), because reading a missing global property gives undefined rather
// than throwing. state_json goes in unchanged as a JavaScript expression, so it must be a JSON
// object or another valid literal: {"maximized":true,...} becomes
// __BRASVEL_WINDOW_STATE__({"maximized":true,...}); and each listener receives that object.
std::string window_state_script(std::string_view state_json) {
  std::string script = "globalThis.__BRASVEL_WINDOW_STATE__ && globalThis.__BRASVEL_WINDOW_STATE__(";
  script += state_json;
  script += ");";
  return script;
}

}  // namespace brasvel::app
