/*
 * Holds the machine awake through whichever inhibitor is granted first. KeepAwake::acquire asks
 * for the session's suspend inhibitor and, only when that yields cookie 0, a logind sleep lock
 * whose descriptor it keeps. window_sleep_inhibitors binds both to a GTK window. release gives
 * back the cookie or closes the descriptor, so the lock ends when the object does.
 */
#include "platform/keep_awake.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <memory>

namespace brasvel::platform {
namespace {

// logind answers at once or not at all; do not hold start-up for long.
constexpr int kLogindTimeoutMs = 3000;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct GVariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};

// Takes ownership of the GError and frees it after copying its message.
Error from_gerror(GError* error, const char* what) {
  std::unique_ptr<GError, GErrorFree> owned(error);
  return Error{std::string(what) + ": " + (error != nullptr ? error->message : "unknown error")};
}

}  // namespace

Result<int> logind_inhibit_sleep(const std::string& who, const std::string& why) {
  GError* error = nullptr;
  // A connection of our own, from the address the environment gives now.
  std::unique_ptr<gchar, decltype(&g_free)> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error),
                                                    &g_free);
  if (!address) return fail(from_gerror(error, "system bus"));
  // This is a private connection rather than the shared bus object, so closing it after the call
  // touches no other user of the bus. The message-bus flag makes it register on the bus before the
  // call.
  std::unique_ptr<GDBusConnection, GObjectUnref> bus(g_dbus_connection_new_for_address_sync(
      address.get(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  if (!bus) return fail(from_gerror(error, "system bus"));
  GUnixFDList* fds_out = nullptr;
  std::unique_ptr<GVariant, GVariantUnref> reply(g_dbus_connection_call_with_unix_fd_list_sync(
      bus.get(), "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
      g_variant_new("(ssss)", "sleep", who.c_str(), why.c_str(), "block"), G_VARIANT_TYPE("(h)"),
      G_DBUS_CALL_FLAGS_NONE, kLogindTimeoutMs, nullptr, &fds_out, nullptr, &error));
  std::unique_ptr<GUnixFDList, GObjectUnref> fds(fds_out);
  // The connection is closed before the reply is inspected; the descriptor list stays owned by
  // `fds`.
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) return fail(from_gerror(error, "logind"));
  gint32 index = -1;
  g_variant_get(reply.get(), "(h)", &index);
  if (!fds) return fail(Error{"logind: no descriptor in the reply"});
  // g_unix_fd_list_get returns a duplicate, so this descriptor stays open after `fds` is released
  // and is the caller's to close.
  const int fd = g_unix_fd_list_get(fds.get(), index, &error);
  if (fd < 0) return fail(from_gerror(error, "logind"));
  return fd;
}

SleepInhibitors window_sleep_inhibitors(GtkApplication* app, GtkWindow* window, std::string who, std::string why) {
  SleepInhibitors inhibitors;
  // The lambdas hold the raw app and window pointers, so they must not run after either is
  // destroyed.
  inhibitors.session_inhibit = [app, window, why] {
    return gtk_application_inhibit(app, window, GTK_APPLICATION_INHIBIT_SUSPEND, why.c_str());
  };
  inhibitors.session_uninhibit = [app](unsigned cookie) { gtk_application_uninhibit(app, cookie); };
  inhibitors.logind_inhibit = [who, why] { return logind_inhibit_sleep(who, why); };
  return inhibitors;
}

void KeepAwake::acquire(SleepInhibitors inhibitors, const std::function<void(std::string)>& log) {
  // Releasing first means a second acquire gives back the earlier cookie or descriptor before
  // taking new ones.
  release();
  inhibitors_ = std::move(inhibitors);
  if (inhibitors_.session_inhibit) cookie_ = inhibitors_.session_inhibit();
  if (cookie_ != 0) return;
  if (!inhibitors_.logind_inhibit) return;
  auto fd = inhibitors_.logind_inhibit();
  if (fd) {
    fd_ = *fd;
    return;
  }
  if (log) log("keep-awake unavailable: the session refused to inhibit sleep, " + fd.error().message);
}

void KeepAwake::release() {
  if (cookie_ != 0 && inhibitors_.session_uninhibit) inhibitors_.session_uninhibit(cookie_);
  cookie_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace brasvel::platform
