/*
 * Tests the process-wide host status: its first value, how a phase change builds both URLs from
 * the stored port, the JSON reply, the observer, and concurrent use. The status record is rebuilt
 * only on a phase change, while a port change alone does not alter it. Paths are stored separately
 * and read back as a copy.
 */
#include "app/host_status.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "app/host_test_support.h"
#include "platform/lan_address.h"

namespace brasvel::app {
namespace {

// Runs in a fresh process (the threadsafe death-test style re-executes the
// test program), so the values are untouched.
TEST(HostStatusDeathTest, FirstReadIsStartingOnThePreferredPort) {
  // Re-executing the program gives the check the untouched process state, where the port is 7470
  // and no paths are stored.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const auto lan = platform::lan_ipv4_or_loopback();
        const auto status = get_pos_server_status();
        const bool ok = status.status == "starting" && status.port == 7470 && !status.message &&
                        status.local_url == "http://127.0.0.1:7470" && status.lan_url == "http://" + lan + ":7470" &&
                        pos_server_status_reply(status) ==
                            "{\"status\":\"starting\",\"port\":7470,\"message\":null,"
                            "\"local_url\":\"http://127.0.0.1:7470\",\"lan_url\":\"http://" +
                                lan + ":7470\"}" &&
                        !pos_server_paths() && !pos_server_started().load();
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(HostStatus, PhaseChangeBuildsBothAddressesFromTheStoredPort) {
  set_pos_server_port(5123);
  // The message's port is plain text; both URLs use the stored 5123.
  set_pos_server_status("binding_port", "Starting POS host on port 7470.");
  const auto status = get_pos_server_status();
  EXPECT_EQ(status.status, "binding_port");
  EXPECT_EQ(status.port, 5123);
  EXPECT_EQ(status.message, "Starting POS host on port 7470.");
  EXPECT_EQ(status.local_url, "http://127.0.0.1:5123");
  EXPECT_EQ(status.lan_url, "http://" + platform::lan_ipv4_or_loopback() + ":5123");
}

// The URLs are fixed when the phase is set: 6001 stays in the record after the port moves to 6002,
// until the next phase change.
TEST(HostStatus, ReadingDoesNotRebuildTheRecord) {
  set_pos_server_port(6001);
  set_pos_server_status("listening");
  set_pos_server_port(6002);
  const auto status = get_pos_server_status();
  EXPECT_EQ(status.port, 6001);
  EXPECT_EQ(status.local_url, "http://127.0.0.1:6001");
  EXPECT_FALSE(status.message.has_value());
}

TEST(HostStatusReply, WritesTheFiveKeysInDeclarationOrder) {
  PosServerStatus status{"listening", 7471, std::nullopt, "http://127.0.0.1:7471", "http://192.168.1.4:7471"};
  EXPECT_EQ(pos_server_status_reply(status),
            R"({"status":"listening","port":7471,"message":null,"local_url":"http://127.0.0.1:7471",)"
            R"("lan_url":"http://192.168.1.4:7471"})");

  status.status = "db_error";
  // The stored text holds backslashes, a quote and a newline; the expected reply shows each
  // written as a JSON escape.
  status.message = "Database error at C:\\pos\\\"x\".db: disk\nfull";
  EXPECT_EQ(pos_server_status_reply(status),
            R"({"status":"db_error","port":7471,"message":"Database error at C:\\pos\\\"x\".db: disk\nfull",)"
            R"("local_url":"http://127.0.0.1:7471","lan_url":"http://192.168.1.4:7471"})");
}

TEST(HostStatus, ObserverSeesEveryChangeInOrder) {
  testing::PhaseRecorder recorder;
  set_pos_server_status("opening_database", "Opening POS database at /x/brasvel.db");
  set_pos_server_status("db_error", "Database error at /x/brasvel.db: unable to open database file");
  const auto records = recorder.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].status, "opening_database");
  EXPECT_EQ(records[1].status, "db_error");
  EXPECT_EQ(records[1].message, "Database error at /x/brasvel.db: unable to open database file");
}

// Phase changes take the status lock and then the port lock; port changes
// and reads take one lock each. Run together they must all finish.
TEST(HostStatus, ConcurrentChangesAndReadsFinish) {
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  // Runs in parallel with the port and read threads below.
  threads.emplace_back([] {
    for (int i = 0; i < kRounds; ++i) set_pos_server_status("port_in_use", "busy " + std::to_string(i));
  });
  threads.emplace_back([] {
    for (int i = 0; i < kRounds; ++i) set_pos_server_port(static_cast<std::uint16_t>(7000 + i));
  });
  threads.emplace_back([] {
    for (int i = 0; i < kRounds; ++i) {
      const auto status = get_pos_server_status();
      // Each read must be one consistent record, with a URL whose port matches the port field.
      EXPECT_EQ(status.local_url, "http://127.0.0.1:" + std::to_string(status.port));
    }
  });
  for (auto& t : threads) t.join();
  // After the joins, this phase change picks up the last port set, 7000 + 299 = 7299.
  set_pos_server_status("listening");
  EXPECT_EQ(get_pos_server_status().port, 7000 + kRounds - 1);
}

TEST(HostPaths, ReplacedAndCopied) {
  replace_pos_server_paths(PosHostPaths{std::filesystem::path("/opt/pos"), std::nullopt});
  // The stored paths come back as an optional copy holding both fields.
  auto paths = pos_server_paths();
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(paths->resource_dir, std::filesystem::path("/opt/pos"));
  EXPECT_FALSE(paths->app_data_dir.has_value());
}

}  // namespace
}  // namespace brasvel::app
