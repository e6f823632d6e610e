/*
 * Serves a minimal HTTP stub of the bot service on a loopback port: an accept thread starts one
 * worker per connection, and each worker parses one request, records it and answers by mode.
 * getUpdates answers come from a queue, sendMessage answers from a set status and body, anything
 * else gets 404. One mutex guards all state and one condition variable wakes both waiting tests
 * and held workers.
 */
#include "telegram/fake_bot_api.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace brasvel::testing {
namespace {

constexpr auto kDeadline = std::chrono::seconds(30);

bool write_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // kill the test process.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

FakeBotApi::FakeBotApi() : send_body_(R"({"ok":true,"result":{"message_id":1}})") {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_fd_, 64) != 0) {
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeBotApi::~FakeBotApi() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Shutting workers' sockets makes their blocking recv return, so they finish instead of
    // waiting on a silent client.
    for (const int fd : open_fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // Wakes workers held in Mode::Hold; with stopping_ set they close without answering.
  changed_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // The listening socket was shut down just above, so the blocked accept returns and accept_loop
  // ends before this join.
  acceptor_.join();
  ::close(listen_fd_);
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // Workers are moved out under the lock and joined outside it, because each worker takes the
    // mutex before finishing.
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.join();
}

std::string FakeBotApi::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeBotApi::set_send_reply(int status, std::string body) {
  std::lock_guard lock(mutex_);
  send_status_ = status;
  send_body_ = std::move(body);
  send_mode_ = Mode::Answer;
}

void FakeBotApi::set_send_mode(Mode mode) {
  std::lock_guard lock(mutex_);
  send_mode_ = mode;
}

void FakeBotApi::queue_updates(std::string body, int status) {
  std::lock_guard lock(mutex_);
  updates_.emplace_back(status, std::move(body));
}

void FakeBotApi::set_updates_mode(Mode mode) {
  std::lock_guard lock(mutex_);
  updates_mode_ = mode;
}

void FakeBotApi::release() {
  {
    std::lock_guard lock(mutex_);
    // Bumping the generation releases every request held at this moment at once.
    ++release_generation_;
  }
  changed_.notify_all();
}

std::vector<BotRequest> FakeBotApi::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<BotRequest> FakeBotApi::requests_ending(const std::string& method_name) const {
  std::vector<BotRequest> out;
  for (auto& request : requests()) {
    if (request.target.find("/" + method_name) != std::string::npos) out.push_back(request);
  }
  return out;
}

bool FakeBotApi::wait_for(const std::string& method_name, std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kDeadline, [&] {
    std::size_t found = 0;
    for (const auto& request : requests_) {
      if (request.target.find("/" + method_name) != std::string::npos) ++found;
    }
    return found >= count;
  });
}

std::size_t FakeBotApi::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool FakeBotApi::wait_held(std::size_t count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kDeadline, [&] { return held_ >= count; });
}

void FakeBotApi::accept_loop() {
  for (;;) {
    const int fd = ::accept(listen_fd_, nullptr, nullptr);
    std::lock_guard lock(mutex_);
    // A failed accept, which the destructor causes, or a stop ends the loop; a connection accepted
    // during the stop is closed unserved.
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      return;
    }
    open_fds_.push_back(fd);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

// One request per connection (the client sends a fresh one every time).
void FakeBotApi::serve(int fd) {
  std::string data;
  char buf[4096];
  std::size_t header_end = std::string::npos;
  while (header_end == std::string::npos) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A client that closes before finishing its headers leaves the request incomplete; it is not
    // recorded and gets no answer.
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    header_end = data.find("\r\n\r\n");
  }
  BotRequest request;
  bool complete = false;
  if (header_end != std::string::npos) {
    const std::string head = data.substr(0, header_end);
    const auto line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    const auto sp2 = line.find(' ', sp1 + 1);
    request.method = line.substr(0, sp1);
    // The target lies between the first two spaces: "POST /x/sendMessage HTTP/1.1" gives
    // "/x/sendMessage".
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::size_t length = 0;
    std::size_t at = line_end;
    // `at` points to the CRLF before each field; the last field has no CRLF after it, so `next`
    // becomes npos and ends the loop.
    while (at != std::string::npos && at < head.size()) {
      const auto next = head.find("\r\n", at + 2);
      const std::string field = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      const auto colon = field.find(':');
      if (colon != std::string::npos) {
        const std::string name = lower(field.substr(0, colon));
        std::string value = field.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        if (name == "content-length") length = std::stoul(value);
        if (name == "content-type") request.content_type = value;
      }
      at = next;
    }
    // Bytes read past the blank line begin the body; reading continues until Content-Length bytes
    // arrive or the peer stops.
    std::string body = data.substr(header_end + 4);
    while (body.size() < length) {
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      body.append(buf, static_cast<std::size_t>(n));
    }
    request.body = std::move(body);
    complete = true;
  }

  std::unique_lock lock(mutex_);
  const bool updates = request.target.find("/getUpdates") != std::string::npos;
  const bool send = request.target.find("/sendMessage") != std::string::npos;
  // Incomplete requests close; getUpdates and sendMessage follow their own modes; anything else is
  // answered.
  Mode mode = !complete ? Mode::Close : updates ? updates_mode_ : send ? send_mode_ : Mode::Answer;
  if (complete) requests_.push_back(request);
  changed_.notify_all();
  if (mode == Mode::Hold) {
    ++held_;
    changed_.notify_all();
    const auto generation = release_generation_;
    // The generation is captured first, so only a release() called after the request arrived lets
    // it go.
    changed_.wait(lock, [&] { return stopping_ || release_generation_ != generation; });
    --held_;
    mode = stopping_ ? Mode::Close : Mode::Answer;
  }
  int status = 200;
  std::string answer;
  // Queued updates are answered first in, first out; an empty queue answers with an empty result
  // list.
  if (updates) {
    if (!updates_.empty()) {
      status = updates_.front().first;
      answer = std::move(updates_.front().second);
      updates_.pop_front();
    } else {
      answer = R"({"ok":true,"result":[]})";
    }
  } else if (send) {
    status = send_status_;
    answer = send_body_;
  } else {
    status = 404;
    answer = R"({"ok":false,"error_code":404,"description":"Not Found"})";
  }
  // Removed while still locked so the destructor never shuts down a descriptor this worker is
  // about to close.
  std::erase(open_fds_, fd);
  lock.unlock();
  if (mode == Mode::Answer) {
    write_all(fd, "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                      std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
  }
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace brasvel::testing
