// The POS window: a GTK application window holding one web view, which
// shows the front end built into the program on the window's own origin
// (app/desktop_scheme.h), carries the desktop bridge (app/desktop_bridge.h,
// app/desktop_bridge_script.h), keeps navigation on that origin, moves the
// window from the page's drag regions and tells the page each resize or
// maximise change. A close (the window manager, Alt+F4, window.close) first
// lets the page finish (a pending settings change is sent), 2 s at most; the
// destroy on a stop signal does not wait.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "app/desktop_bridge.h"
#include "app/desktop_context.h"
#include "http/embedded_assets.h"
#include "platform/autostart.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace brasvel::app {

struct DesktopWindowOptions {
  WindowSettings window;
  const http::EmbeddedSet* front_end = nullptr;
  std::string_view icon_png;         // the window's icon, a PNG
  std::filesystem::path web_data_dir;   // local storage and the page's other data
  std::filesystem::path web_cache_dir;
  // The start-at-login entry; none when no configuration folder is known.
  std::optional<std::filesystem::path> autostart_file;
  platform::AutostartEntry autostart_entry;
  CommandDispatcher dispatch = dispatch_command;
};

class DesktopWindow;

// Creates the window of `app` (registered), shows it and starts loading the
// page. The GTK window owns the returned object, which ends with it.
DesktopWindow& open_desktop_window(GtkApplication* app, DesktopWindowOptions options);

GtkWindow* gtk_window_of(DesktopWindow& window);
WebKitWebView* web_view_of(DesktopWindow& window);

}  // namespace brasvel::app
