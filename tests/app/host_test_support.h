// Helpers for host tests: a recorder of status changes, loopback ports held
// busy or found free, and a minimal HTTP exchange over loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/host_status.h"

namespace brasvel::testing {

// Records every status change while it exists.
class PhaseRecorder {
 public:
  PhaseRecorder() {
    app::observe_pos_server_status([this](const app::PosServerStatus& status) {
      std::lock_guard lock(mutex_);
      records_.push_back(status);
      changed_.notify_all();
    });
  }
  ~PhaseRecorder() { app::observe_pos_server_status({}); }
  PhaseRecorder(const PhaseRecorder&) = delete;
  PhaseRecorder& operator=(const PhaseRecorder&) = delete;

  // Waits for the `nth` record (counted from 1) of `phase`; nothing when it
  // did not come within a generous safety limit.
  std::optional<app::PosServerStatus> wait_for(std::string_view phase, int nth = 1) {
    std::unique_lock lock(mutex_);
    std::optional<app::PosServerStatus> found;
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      int seen = 0;
      for (const auto& record : records_) {
        if (record.status == phase && ++seen == nth) {
          found = record;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  std::vector<app::PosServerStatus> records() {
    std::lock_guard lock(mutex_);
    return records_;
  }

  std::vector<std::string> phases() {
    std::vector<std::string> out;
    for (const auto& record : records()) out.push_back(record.status);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<app::PosServerStatus> records_;
};

// A listening TCP socket on `address`; port 0 lets the system choose. Like
// the host, it binds with SO_REUSEADDR, so connections of earlier tests that
// linger in TIME_WAIT do not count as a busy port.
class HeldPort {
 public:
  explicit HeldPort(std::uint16_t port = 0, const char* address = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &addr.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0) {
      error_ = errno;
      release();
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~HeldPort() { release(); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;

  bool held() const { return fd_ >= 0; }
  int error() const { return error_; }
  std::uint16_t port() const { return port_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::uint16_t port_ = 0;
};

// A loopback port that was free a moment ago.
inline std::uint16_t free_port() {
  HeldPort probe;
  return probe.port();
}

// Sends `request` from `source` (another loopback address stands for
// another device) to 127.0.0.1:`port` and reads the answer until the peer
// closes. Empty when the connection fails; what came when nothing more comes
// for a generous while.
inline std::string http_exchange(std::uint16_t port, std::string_view request, const char* source = "127.0.0.1") {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
  std::string answer;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::size_t sent = 0;
    while (sent < request.size()) {
      const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    char buf[4096];
    for (;;) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  return answer;
}

inline std::string http_get(std::uint16_t port, std::string_view path) {
  std::string request = "GET ";
  request += path;
  request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  return http_exchange(port, request);
}

}  // namespace brasvel::testing
