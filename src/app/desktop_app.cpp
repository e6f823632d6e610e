#include "app/desktop_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/desktop_window.h"
#include "app/host_start.h"
#include "common/log.h"
#include "config/app_config.h"
#include "platform/autostart.h"
#include "platform/data_dir.h"
#include "platform/keep_awake.h"
#include "platform/stop_signals.h"

namespace brasvel::app {
namespace {

namespace fs = std::filesystem;

struct DesktopApp {
  const AppContext* context = nullptr;
  GtkApplication* app = nullptr;
  // This process runs the application (it is not another's second start).
  bool primary = false;
  GtkWindow* window = nullptr;
  platform::KeepAwake keep_awake;
};

// The application's folder in the local application-data folder; nothing
// when none is known (the host then keeps its data in the current folder).
std::optional<fs::path> app_data_dir(const AppContext& context) {
  if (auto base = platform::local_app_data_dir()) return *base / context.identifier;
  return std::nullopt;
}

DesktopWindowOptions window_options(const AppContext& context) {
  DesktopWindowOptions options;
  options.window = context.window;
  options.front_end = context.front_end;
  options.icon_png = context.icon_png;
  // The page's own data (its local storage) beside the database.
  const fs::path folder = app_data_dir(context).value_or(fs::path(".") / context.identifier) / "webview";
  platform::create_private_dirs(folder);
  options.web_data_dir = folder / "data";
  options.web_cache_dir = folder / "cache";
  if (auto dir = platform::autostart_dir()) {
    options.autostart_file = *dir / (std::string(context.identifier) + ".desktop");
  }
  options.autostart_entry.name = std::string(context.product_name);
  options.autostart_entry.icon = std::string(context.identifier);
  // Started at login by the file people start.
  if (auto program = executable_path()) options.autostart_entry.executable = launcher_path(*program);
  return options;
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  self->keep_awake.release();
  self->window = nullptr;
}

// Once the window exists: the host's folders and the host, keep-awake, and
// its end with the window.
void setup_app(DesktopApp& self) {
  store_pos_server_paths(executable_dir(), app_data_dir(*self.context));
  self.keep_awake.acquire(
      platform::window_sleep_inhibitors(self.app, self.window, std::string(self.context->product_name),
                                        "The point of sale is open"),
      [](const std::string& line) { log_host_line(line); });
  g_signal_connect(self.window, "destroy", G_CALLBACK(&on_window_destroyed), &self);
}

void on_startup(GApplication*, gpointer data) { static_cast<DesktopApp*>(data)->primary = true; }

void on_activate(GtkApplication* app, gpointer data) {
  auto* self = static_cast<DesktopApp*>(data);
  if (self->window != nullptr) {
    gtk_window_present(self->window);
    return;
  }
  DesktopWindow& window = open_desktop_window(app, window_options(*self->context));
  self->window = gtk_window_of(window);
  setup_app(*self);
}

void stop_app(DesktopApp& self) {
  if (self.window != nullptr) gtk_widget_destroy(GTK_WIDGET(self.window));
  g_application_quit(G_APPLICATION(self.app));
}

// The stop request's descriptor stays readable: one stop is enough.
gboolean on_stop_request(gint, GIOCondition, gpointer data) {
  stop_app(*static_cast<DesktopApp*>(data));
  return G_SOURCE_REMOVE;
}

// Without the descriptor, the request is looked at every 100 ms.
gboolean on_stop_check(gpointer data) {
  if (!platform::stop_requested()) return G_SOURCE_CONTINUE;
  stop_app(*static_cast<DesktopApp*>(data));
  return G_SOURCE_REMOVE;
}

}  // namespace

bool open_display() {
  // The window's class names the application, as its desktop entry does.
  g_set_prgname(std::string(config::kIdentifier).c_str());
  g_set_application_name(std::string(config::kProductName).c_str());
  return gtk_init_check(nullptr, nullptr) != FALSE;
}

int run_desktop_app(const AppContext& context) {
  DesktopApp self;
  self.context = &context;
  self.app = gtk_application_new(std::string(context.identifier).c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(self.app, "startup", G_CALLBACK(&on_startup), &self);
  g_signal_connect(self.app, "activate", G_CALLBACK(&on_activate), &self);
  // A stop signal, come before or while the loop runs, ends it. The signals
  // keep their own handler (not GLib's) for the process's whole life, so one
  // that comes after the loop ended changes nothing.
  if (const int fd = platform::stop_request_fd(); fd >= 0) {
    g_unix_fd_add(fd, G_IO_IN, &on_stop_request, &self);
  } else {
    g_timeout_add(100, &on_stop_check, &self);
  }

  const int status = g_application_run(G_APPLICATION(self.app), 0, nullptr);
  if (status != 0) {
    log_host_line("running the GTK application failed with status " + std::to_string(status));
    return 101;
  }
  if (!self.primary) log_host_line("the POS window is already open: brought to the front");
  self.keep_awake.release();
  return 0;
}

}  // namespace brasvel::app
