// The program under a small limit of open files, its connections all held by
// other devices: the host's own machine (the counter's window) still gets in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "app/host_test_support.h"
#include "app/program_runner.h"
#include "platform/open_files.h"
#include "support/temp_dir.h"

namespace brasvel::app {
namespace {

constexpr std::string_view kLimitLine = "[brasvel] open files limit: ";
constexpr std::string_view kClosing = "[brasvel] open files near the limit: closing new connections from other devices";

// A connection from `source` to the host, kept open and idle; -1 when it
// cannot be made.
int connect_from(const std::string& source, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(ConnectionReserve, TheCounterGetsInWhileDevicesHoldEveryConnection) {
  // This test holds 400 connections itself.
  (void)platform::raise_open_file_limit();
  testing::TempDir temp;
  testing::Program program(temp.path(),
                           {{"XDG_DATA_HOME", (temp / "data").string()}, {"VELMOR_INITIAL_ADMIN_PIN", "4826"}},
                           BRASVEL_EXECUTABLE, 256);
  ASSERT_TRUE(program.started());
  // The program raises its soft limit to the hard one, here the same.
  EXPECT_EQ(program.wait_for_line(kLimitLine), "256") << program.seen();
  const auto port_text = program.wait_for_line(testing::kListening);
  ASSERT_TRUE(port_text) << program.seen();
  const auto port = static_cast<std::uint16_t>(std::stoi(*port_text));

  std::vector<int> held;
  for (int i = 0; i < 400; ++i) {
    const int fd = connect_from("127.0.0." + std::to_string(2 + i / 100), port);
    if (fd >= 0) held.push_back(fd);
  }
  EXPECT_EQ(held.size(), 400u);

  const auto started = std::chrono::steady_clock::now();
  const std::string health = testing::http_get(port, "/api/health");
  const std::string body = R"({"user_id":"u1","pin":"4826"})";
  const std::string sign_in = testing::http_exchange(
      port, "POST /api/auth HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: application/json\r\n"
            "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::cout << "health and sign-in from 127.0.0.1 with 400 connections held: " << took.count() << " ms\n";
  EXPECT_EQ(health.rfind("HTTP/1.1 200 ", 0), 0u) << health << program.seen();
  EXPECT_EQ(sign_in.rfind("HTTP/1.1 200 ", 0), 0u) << sign_in;
  EXPECT_NE(sign_in.find(R"("role":"admin")"), std::string::npos) << sign_in;

  // The devices' connections past the reserve were closed, and the log
  // says so once, not once per connection.
  EXPECT_TRUE(program.wait_for_line(kClosing)) << program.seen();
  for (const int fd : held) ::close(fd);
  program.stop(SIGTERM);
  std::size_t lines = 0;
  for (std::size_t at = program.seen().find(kClosing); at != std::string::npos;
       at = program.seen().find(kClosing, at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << program.seen();
}

}  // namespace
}  // namespace brasvel::app
