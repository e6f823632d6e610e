/*
 * Tests the desktop command dispatcher, which is looked up by exact name. Unknown names give no
 * result; the known commands reply with JSON text for the LAN address, the stored host status, or
 * a startup attempt. The status tests rely on process-wide state set through set_pos_server_port
 * and set_pos_server_status, and the reply reflects whatever was stored last. The busy-port case
 * runs in a death-test child, so the host it starts and the paths it stores stay out of this
 * process.
 */
#include "app/commands.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/host_start.h"
#include "app/host_status.h"
#include "app/host_test_support.h"
#include "platform/lan_address.h"
#include "support/temp_dir.h"

namespace brasvel::app {
namespace {

// Builds the expected JSON form of a string with the same writer the code under test uses, so
// quoting and escaping match.
std::string json_text(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

TEST(DispatchCommand, UnknownNamesAreNotHandled) {
  // Matching is exact: a change of case, a trailing space, hyphens in place of underscores and the
  // empty name all miss.
  for (const char* name : {"", "Get_local_ip", "GET_POS_SERVER_STATUS", "ensure_pos_server_started ",
                           "get-local-ip", "print_everything"}) {
    EXPECT_FALSE(dispatch_command(name, Json::object()).has_value()) << name;
  }
}

TEST(DispatchCommand, GetLocalIpGivesTheLanAddressAsAJsonString) {
  const auto reply = dispatch_command("get_local_ip", Json::object({{"ignored", 1}}));
  ASSERT_TRUE(reply.has_value());
  ASSERT_TRUE(reply->ok());
  // The args object is ignored, and the address comes back as a quoted JSON string.
  EXPECT_EQ(reply->value(), json_text(platform::lan_ipv4_or_loopback()));
}

TEST(DispatchCommand, GetPosServerStatusWritesTheStoredRecord) {
  app::set_pos_server_port(7470);
  app::set_pos_server_status("db_error", "Database error at /x/brasvel.db: disk I/O error");
  const auto reply = dispatch_command("get_pos_server_status", Json::object());
  ASSERT_TRUE(reply.has_value() && reply->ok());
  const std::string lan = platform::lan_ipv4_or_loopback();
  // The field order is fixed and both URLs come from the stored port: loopback for local_url and
  // the machine's LAN address for lan_url.
  EXPECT_EQ(reply->value(),
            R"({"status":"db_error","port":7470,"message":"Database error at /x/brasvel.db: disk I/O error",)"
            R"("local_url":"http://127.0.0.1:7470","lan_url":"http://)" +
                lan + R"(:7470"})");
}

TEST(DispatchCommand, EnsureStartedWithoutPathsReportsServerError) {
  // Nothing in this test program stores the host paths.
  const auto reply = dispatch_command("ensure_pos_server_started", Json::object());
  ASSERT_TRUE(reply.has_value() && reply->ok());
  const auto status = Json::parse(reply->value());
  EXPECT_EQ(status["status"], "server_error");
  EXPECT_EQ(status["message"], "POS host startup paths are not configured yet.");
  // The port value is not pinned here; the check only requires the reply to begin with the status
  // and then the port key.
  EXPECT_EQ(reply->value().rfind(R"({"status":"server_error","port":)", 0), 0u);
}

// With port 7470 held by someone else, the host retries it 21 times, serves on
// a fallback port and says so in its status. About 15 s of waiting. Runs in a
// fresh process, where the host started here may keep running until the end.
TEST(DispatchCommandDeathTest, BusyPreferredPortEndsOnAFallbackPortInTheStatus) {
  testing::HeldPort busy(7470, "0.0.0.0");
  // Either this test holds the port itself or another process already holds it. Both cases leave
  // 7470 busy for the host.
  if (!busy.held()) {
    ASSERT_EQ(busy.error(), EADDRINUSE);  // busy either way
  }
  // The threadsafe style runs the test binary again for the child, instead of forking a process
  // that already has threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool ok = [] {
        testing::TempDir temp;
        testing::PhaseRecorder recorder;
        app::store_pos_server_paths(temp / "res", temp / "data");
        const auto listening = recorder.wait_for("listening");
        const auto records = recorder.records();
        const auto reply = dispatch_command("get_pos_server_status", Json::object());
        // Exactly 27 phase records are expected. The checks below pin records 4 through 25 and the
        // final listening port.
        bool ok = listening && reply && reply->ok() && records.size() == 27;
        if (ok) {
          const std::string port = std::to_string(listening->port);
          const std::string lan = platform::lan_ipv4_or_loopback();
          ok = listening->port != 7470 &&
               reply->value() == R"({"status":"listening","port":)" + port +
                                     R"(,"message":null,"local_url":"http://127.0.0.1:)" + port +
                                     R"(","lan_url":"http://)" + lan + ":" + port + R"("})";
          // Records 4 through 23, twenty in all, must each be the port_in_use wait that names
          // 7470.
          for (int i = 4; i < 24; ++i) {
            ok = ok && records[i].status == "port_in_use" &&
                 records[i].message == "Port 7470 is busy; waiting for the previous POS host to close.";
          }
          // Either fallback wording is accepted. In both, record 25 must be binding_port on the
          // same port the host finally listens on, and that port must not be 7470.
          ok = ok && records[24].message == "Port 7470 stayed busy; trying another available POS port." &&
               records[25].status == "binding_port" && records[25].port == listening->port &&
               (records[25].message == "POS host using fallback port " + port + " because 7470 is unavailable." ||
                records[25].message ==
                    "POS host using dynamic fallback port " + port + " because 7470 is unavailable.");
        }
        return ok;
        }();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brasvel::app
