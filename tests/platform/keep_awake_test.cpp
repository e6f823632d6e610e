/*
 * Tests KeepAwake, which holds off sleep through a SleepInhibitors set. The session inhibitor is
 * tried first and keeps its cookie; when it gives zero, the logind call's descriptor is held
 * instead until release or destruction. When both refuse, one log line carries logind's error. The
 * logind descriptors are pipe write ends, so a hang-up on the read end shows the lock was dropped.
 * FakeLogind runs a private D-Bus daemon, with a server on its own thread answering Inhibit, and
 * DBUS_SYSTEM_BUS_ADDRESS points logind_inhibit_sleep at it.
 */
#include "platform/keep_awake.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace brasvel::platform {
namespace {

// Session inhibitors that refuse or grant, counting the calls.
struct FakeSession {
  // Zero, the default, makes KeepAwake treat the session as refusing and move on to logind.
  unsigned cookie = 0;  // what inhibit gives
  // Cookies handed to session_uninhibit, in call order.
  std::vector<unsigned> released;
  int inhibits = 0;

  // The lambdas capture this, so the FakeSession must outlive the returned inhibitors and any
  // KeepAwake that holds them.
  SleepInhibitors with(std::function<Result<int>()> logind) {
    SleepInhibitors inhibitors;
    inhibitors.session_inhibit = [this] {
      ++inhibits;
      return cookie;
    };
    inhibitors.session_uninhibit = [this](unsigned c) { released.push_back(c); };
    inhibitors.logind_inhibit = std::move(logind);
    return inhibitors;
  }
};

// True when every writer of the pipe read end `fd` has closed, waiting up to
// `wait_ms` for the last one to go (a hang-up ends the wait at once).
bool writers_gone(int fd, int wait_ms = 0) {
  // POLLHUP is reported once no write end is open. A timeout (poll returns 0), or data without a
  // hang-up, gives false; a wait_ms of 0 checks only the current state.
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, wait_ms) == 1 && (p.revents & POLLHUP) != 0;
}

TEST(KeepAwake, TheSessionInhibitorComesFirst) {
  FakeSession session{.cookie = 7};
  int logind_calls = 0;
  std::vector<std::string> log;
  KeepAwake keep;
  // This would fail, but it must never run because the session grants cookie 7.
  keep.acquire(session.with([&]() -> Result<int> {
                 ++logind_calls;
                 return fail(Error{"unused"});
               }),
               [&](std::string line) { log.push_back(line); });
  EXPECT_TRUE(keep.held());
  EXPECT_EQ(logind_calls, 0);
  keep.release();
  // A second release must do nothing, so 7 is released exactly once.
  keep.release();
  EXPECT_EQ(session.released, std::vector<unsigned>{7});
  EXPECT_FALSE(keep.held());
  EXPECT_TRUE(log.empty());
}

TEST(KeepAwake, WhenTheSessionRefusesLogindsDescriptorIsHeldUntilRelease) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  FakeSession session;
  std::vector<std::string> log;
  {
    KeepAwake keep;
    // KeepAwake is given the pipe's write end; the test never closes it, so the hang-up can only
    // come from KeepAwake.
    keep.acquire(session.with([&]() -> Result<int> { return pipe_fds[1]; }), [&](std::string l) { log.push_back(l); });
    EXPECT_TRUE(keep.held());
    EXPECT_FALSE(writers_gone(pipe_fds[0]));
  }  // destroyed: released
  // Leaving the scope ran the destructor, which must have closed the descriptor.
  EXPECT_TRUE(writers_gone(pipe_fds[0]));
  EXPECT_TRUE(session.released.empty());
  EXPECT_TRUE(log.empty());
  ::close(pipe_fds[0]);
}

TEST(KeepAwake, BothRefusedGiveOneLogLine) {
  FakeSession session;
  std::vector<std::string> log;
  KeepAwake keep;
  keep.acquire(session.with([]() -> Result<int> { return fail(Error{"logind: no system bus"}); }),
               [&](std::string line) { log.push_back(line); });
  EXPECT_FALSE(keep.held());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("logind: no system bus"), std::string::npos) << log[0];
  // With nothing held, release must not call session_uninhibit.
  keep.release();
  EXPECT_TRUE(session.released.empty());
}

// A stand-in for logind on a private bus: Inhibit answers with the write end
// of a pipe and remembers the call; the read end shows when the lock is gone.
class FakeLogind {
 public:
  // Blocks until the serve thread has registered the object and requested the name, so no test can
  // call Inhibit before the service exists.
  FakeLogind() {
    bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(bus_);
    address_ = g_test_dbus_get_bus_address(bus_);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_changed_.wait(lock, [this] { return ready_; });
  }
  // The loop is quit and the thread joined before the loop and context it runs on are freed; the
  // bus is taken down last.
  ~FakeLogind() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    if (read_end_ >= 0) ::close(read_end_);
    g_test_dbus_down(bus_);
    g_object_unref(bus_);
  }

  const std::string& address() const { return address_; }
  std::string call() const { return call_; }
  int read_end() const { return read_end_; }

 private:
  // Inhibit takes four strings and returns one Unix descriptor handle ('h').
  static constexpr const char* kXml =
      "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>";

  // Runs on the serve thread. call_ and read_end_ are set before the reply is sent, so a test that
  // waited for its Inhibit answer reads them afterwards.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeLogind*>(data);
    const char* what = nullptr;
    const char* who = nullptr;
    const char* why = nullptr;
    const char* mode = nullptr;
    // &s borrows the strings from params instead of copying them.
    g_variant_get(params, "(&s&s&s&s)", &what, &who, &why, &mode);
    self->call_ = std::string(what) + "|" + who + "|" + why + "|" + mode;
    int fds[2];
    if (::pipe(fds) != 0) return;
    self->read_end_ = fds[0];
    GUnixFDList* list = g_unix_fd_list_new();
    // The list holds its own duplicate of the descriptor, so the local write end is closed at once
    // and the only open write end is the one sent in the reply.
    const int index = g_unix_fd_list_append(list, fds[1], nullptr);
    ::close(fds[1]);
    // The 'h' value is the index of the descriptor within the list.
    g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", index), list);
    g_object_unref(list);
  }

  void serve() {
    // Making context_ the thread default routes this connection's dispatch, and so on_call, to
    // loop_ on this thread.
    g_main_context_push_thread_default(context_);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeLogind::on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(connection, "/org/freedesktop/login1", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    // Claims the name org.freedesktop.login1 so that calls addressed to logind reach this object;
    // the reply itself is dropped.
    GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.login1", 4u), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (owned != nullptr) g_variant_unref(owned);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_changed_.notify_all();
    // Runs until the destructor quits the loop; cleanup then happens on this same thread.
    g_main_loop_run(loop_);
    g_dbus_node_info_unref(info);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    g_main_context_pop_thread_default(context_);
  }

  GTestDBus* bus_ = nullptr;
  std::string address_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_changed_;
  bool ready_ = false;
  std::string call_;
  int read_end_ = -1;
};

// g_test_dbus needs the dbus-daemon program.
bool dbus_daemon_present() { return std::system("command -v dbus-daemon >/dev/null 2>&1") == 0; }

TEST(LogindInhibitSleep, TakesABlockingSleepLockAndHoldsItsDescriptor) {
  if (!dbus_daemon_present()) {
    if (std::getenv("CI") != nullptr) FAIL() << "dbus-daemon is missing";
    GTEST_SKIP() << "dbus-daemon is missing";
  }
  FakeLogind logind;
  testing::ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", logind.address());
  FakeSession session;
  std::vector<std::string> log;
  KeepAwake keep;
  // The session's cookie is 0, so KeepAwake goes on to the real logind_inhibit_sleep against the
  // private bus.
  SleepInhibitors inhibitors = session.with([] { return logind_inhibit_sleep("Velmor POS", "The till is open"); });
  keep.acquire(std::move(inhibitors), [&](std::string line) { log.push_back(line); });
  ASSERT_TRUE(keep.held()) << (log.empty() ? "" : log[0]);
  // Arguments in order: what, who, why, mode.
  EXPECT_EQ(logind.call(), "sleep|Velmor POS|The till is open|block");
  EXPECT_FALSE(writers_gone(logind.read_end()));
  keep.release();
  // The bus may still hold the message that carried the descriptor for a
  // moment after it was delivered.
  EXPECT_TRUE(writers_gone(logind.read_end(), 10000));
}

TEST(LogindInhibitSleep, NoBusIsAnError) {
  testing::TempDir temp;
  // A socket path that does not exist, so connecting fails and the error must mention the system
  // bus.
  testing::ScopedEnv system_bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (temp / "none").string());
  const auto fd = logind_inhibit_sleep("Velmor POS", "why");
  ASSERT_FALSE(fd.ok());
  EXPECT_NE(fd.error().message.find("system bus"), std::string::npos) << fd.error().message;
}

}  // namespace
}  // namespace brasvel::platform
