/*
 * Implements the window-test helpers on GLib's default main context. Every wait iterates that
 * context instead of blocking, so the window, the page's callbacks and child-process watches keep
 * running while a test waits. PageCall and run_program each set a flag from an async callback and
 * then spin_until that flag holds. MainLoopGaps measures the context with a 1 ms timer, and the
 * frame helpers read geometry from a GtkWindow's GdkWindow.
 */
#include "window/window_harness.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "common/json_read.h"

namespace brasvel::testing {

// A one-shot timer sets `expired` after `limit`. The loop checks `done` before `expired`, so a
// condition that holds when the limit passes still counts as success. Iterating with may_block
// TRUE sleeps until some source is ready, and the timer makes sure one is ready by the limit.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  bool expired = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done()) {
    if (expired) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  // The timer already removed itself if it fired; otherwise it has to be removed here, before
  // `expired` on this stack frame goes away.
  if (!expired) g_source_remove(timer);
  return true;
}

// The callback writes through `this`, so this object must outlive the script's run; that is why it
// cannot be copied.
PageCall::PageCall(WebKitWebView* view, const std::string& body) {
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<PageCall*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          // A failure without a GError is recorded as "unknown error", and json_ stays empty,
          // which is how wait tells a failure from a result.
          self->error_ = error != nullptr ? error->message : "unknown error";
          if (error != nullptr) g_error_free(error);
        } else {
          // undefined has no JSON form, so it is stored as the text null, like a null from
          // jsc_value_to_json; a script that returns nothing therefore yields a JSON null.
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          self->json_ = json != nullptr ? json : "null";
          g_free(json);
          g_object_unref(value);
        }
        self->finished_ = true;
      },
      this);
}

Result<Json> PageCall::wait(std::chrono::milliseconds limit) {
  if (!spin_until([&] { return finished_; }, limit)) return fail(Error{"the page did not answer"});
  if (!json_) return fail(Error{error_});
  // The stored text is parsed again, so a script's error and a result that is not JSON fail with
  // different messages.
  auto value = json::parse_json_document(*json_);
  if (!value) return fail(Error{"not JSON: " + *json_});
  return std::move(value).value();
}

// The temporary PageCall lives until the end of the full expression, so wait() spins while the
// callback can still reach it.
Result<Json> run_in_page(WebKitWebView* view, const std::string& body) { return PageCall(view, body).wait(); }

// The first gap counts from construction. Each 1 ms tick keeps the largest gap between ticks in
// microseconds, and longest() truncates it to whole milliseconds (2 999 µs gives 2 ms).
MainLoopGaps::MainLoopGaps() : last_us_(g_get_monotonic_time()) {
  source_ = g_timeout_add(
      1,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<MainLoopGaps*>(data);
        const std::int64_t now = g_get_monotonic_time();
        self->longest_us_ = std::max(self->longest_us_, now - self->last_us_);
        self->last_us_ = now;
        return G_SOURCE_CONTINUE;
      },
      this);
}

// Removing the source stops the timer from writing into a destroyed object.
MainLoopGaps::~MainLoopGaps() { g_source_remove(source_); }

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow the caller's strings, and exec-style arguments must end with a null
  // pointer.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  GPid pid = 0;
  // SEARCH_PATH finds programs such as xdotool by name, and DO_NOT_REAP_CHILD leaves the exit
  // status for the child watch below.
  if (!g_spawn_async(nullptr, args.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_LEAVE_DESCRIPTORS_OPEN), nullptr, nullptr, &pid,
                     nullptr)) {
    return -1;
  }
  struct Exit {
    bool done = false;
    int status = -1;
  } exit;
  g_child_watch_add(
      pid,
      [](GPid child, gint status, gpointer data) {
        auto* exit = static_cast<Exit*>(data);
        // A child ended by a signal reports -1, the same value as a failed start.
        exit->status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        exit->done = true;
        g_spawn_close_pid(child);
      },
      &exit);
  // This uses spin_until's default 20 s limit; if the child has not ended by then, exit.status is
  // still -1 and that is returned.
  spin_until([&] { return exit.done; });
  return exit.status;
}

int xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv);
}

std::string x_window_id(GtkWindow* window) {
  // The XID is written in decimal, a form xdotool accepts as a window id.
  return std::to_string(gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window))));
}

// The frame extents include the window manager's decorations, not just the client area.
Frame frame_of(GtkWindow* window) {
  GdkRectangle rect{};
  gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window)), &rect);
  return {rect.x, rect.y, rect.width, rect.height};
}

Frame screen_frame(GtkWindow* window) {
  // This is the monitor that holds the window, so with several monitors it gives that monitor's
  // rectangle, not the whole display.
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(window)));
  GdkRectangle rect{};
  gdk_monitor_get_geometry(monitor, &rect);
  return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace brasvel::testing
