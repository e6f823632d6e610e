// The release program's memory while devices send failed sign-ins with huge
// user ids: nothing of them is kept once they are answered.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>

#include "app/host_test_support.h"
#include "app/program_runner.h"
#include "support/temp_dir.h"

namespace brasvel::app {
namespace {

// The resident memory of `pid` in kB, from /proc.
std::optional<long> resident_kb(pid_t pid) {
  // Reads the Linux /proc status file of the process. If the process is gone, the stream fails and
  // the loop below never runs.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmRSS:   12345 kB"; std::stol skips the spaces and stops at " kB". If
    // no such line is found, nullopt is returned.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return std::nullopt;
}

// Sends one raw HTTP POST to /api/auth from the given local source address, with the PIN "0000"
// and the connection closed after the reply. The user id is pasted into the JSON unescaped, so it
// must not hold quotes or backslashes. Content-Length is the body's byte count.
std::string failed_sign_in(std::uint16_t port, const std::string& source, const std::string& user_id) {
  const std::string body = R"({"user_id":")" + user_id + R"(","pin":"0000"})";
  return testing::http_exchange(
      port,
      "POST /api/auth HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
      source.c_str());
}

// Measures resident memory after warm-up and again after 64 failed sign-ins. Each carries a 1 MiB
// user id, 4 from each of 16 source addresses. The growth must stay under 8 MiB, far below the 64
// MiB of ids sent. The test is skipped unless a release executable path is compiled in.
TEST(SignInMemory, FailedSignInsWithHugeUserIdsKeepNothing) {
#ifndef BRASVEL_RELEASE_EXECUTABLE
  GTEST_SKIP() << "no release build to measure (the sanitizers keep freed memory)";
#else
  testing::TempDir temp;
  // The program's data directory is placed under the temporary directory so that it starts on an
  // empty store.
  testing::Program program(temp.path(), {{"XDG_DATA_HOME", (temp / "data").string()}}, BRASVEL_RELEASE_EXECUTABLE);
  ASSERT_TRUE(program.started());
  // The listening port is read from the program's output. On failure, everything it printed is
  // shown.
  const auto port_text = program.wait_for_line(testing::kListening);
  ASSERT_TRUE(port_text) << program.seen();
  const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));

  // 1 << 20 is 1,048,576 bytes of 'x'.
  const std::string huge(1 << 20, 'x');
  // The allocator takes the room such a request needs once.
  for (int i = 0; i < 4; ++i) {
    const auto reply = failed_sign_in(port, "127.0.0.100", huge);
    // rfind at position 0 checks that the reply starts with this status line.
    ASSERT_EQ(reply.rfind("HTTP/1.1 401 ", 0), 0u) << reply.substr(0, 200);
  }
  const auto before = resident_kb(program.pid());
  for (int device = 0; device < 16; ++device) {
    for (int i = 0; i < 4; ++i) {
      const auto reply = failed_sign_in(port, "127.0.0." + std::to_string(101 + device), huge);
      EXPECT_EQ(reply.rfind("HTTP/1.1 401 ", 0), 0u) << reply.substr(0, 200);
    }
  }
  const auto after = resident_kb(program.pid());
  ASSERT_TRUE(before && after);
  std::cout << "resident memory before and after 64 failed sign-ins of 1 MiB ids: " << *before << " kB, " << *after
            << " kB\n";
  // Both values are in kB, so 8 * 1024 is 8 MiB.
  EXPECT_LT(*after - *before, 8 * 1024);
  program.stop(SIGTERM);
#endif
}

}  // namespace
}  // namespace brasvel::app
