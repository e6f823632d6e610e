// A stand-in for the Telegram Bot API on a loopback port: answers
// sendMessage and getUpdates like the real service, records every request,
// and fails, closes or holds requests on demand.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brasvel::testing {

struct BotRequest {
  std::string method;
  std::string target;  // "/bot<token>/sendMessage", with the query for getUpdates
  std::string content_type;
  std::string body;
};

class FakeBotApi {
 public:
  // What the next requests of one kind get.
  enum class Mode { Answer, Close, Hold };

  FakeBotApi();
  ~FakeBotApi();
  FakeBotApi(const FakeBotApi&) = delete;
  FakeBotApi& operator=(const FakeBotApi&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string base() const;

  // sendMessage: status and body of the answer (default 200 {"ok":true,...}),
  // or closing the connection unanswered, or holding it until release()
  // (closed unanswered when the fake ends first).
  void set_send_reply(int status, std::string body);
  void set_send_mode(Mode mode);
  // getUpdates: the next answers in order; an empty queue answers no updates.
  void queue_updates(std::string body, int status = 200);
  void set_updates_mode(Mode mode);
  // Answers every held request as the current settings say.
  void release();

  std::vector<BotRequest> requests() const;
  std::vector<BotRequest> requests_ending(const std::string& method_name) const;
  // Waits (up to a generous deadline) until `count` requests whose target
  // holds `/method_name` have arrived; false when the deadline passed.
  bool wait_for(const std::string& method_name, std::size_t count) const;
  // Number of requests held right now.
  std::size_t held() const;
  bool wait_held(std::size_t count) const;

 private:
  void accept_loop();
  void serve(int fd);

  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::uint64_t release_generation_ = 0;
  std::size_t held_ = 0;
  std::vector<BotRequest> requests_;
  int send_status_ = 200;
  std::string send_body_;
  Mode send_mode_ = Mode::Answer;
  std::deque<std::pair<int, std::string>> updates_;
  Mode updates_mode_ = Mode::Answer;
  std::vector<int> open_fds_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace brasvel::testing
