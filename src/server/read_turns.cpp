#include "server/read_turns.h"

#include <boost/asio/post.hpp>

namespace brasvel::server {

std::size_t ReadTurns::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

std::size_t ReadTurns::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

void ReadTurns::take(std::string device, boost::asio::any_io_executor executor, Handler handler) {
  std::deque<Waiter> woken;
  {
    std::lock_guard lock(mutex_);
    devices_[device].waiting.push_back(Waiter{std::move(executor), std::move(handler)});
    ++waiting_;
    hand_out(woken);
  }
  for (auto& waiter : woken) boost::asio::post(waiter.executor, std::move(waiter.handler));
}

void ReadTurns::give_back(const std::string& device) {
  std::deque<Waiter> woken;
  {
    std::lock_guard lock(mutex_);
    --running_;
    const auto it = devices_.find(device);
    if (it != devices_.end()) {
      --it->second.held;
      if (it->second.held == 0 && it->second.waiting.empty()) devices_.erase(it);
    }
    hand_out(woken);
  }
  for (auto& waiter : woken) boost::asio::post(waiter.executor, std::move(waiter.handler));
}

void ReadTurns::hand_out(std::deque<Waiter>& woken) {
  while (running_ < turns_ && waiting_ > 0) {
    Device* next = nullptr;
    for (auto& [name, device] : devices_) {
      if (device.waiting.empty()) continue;
      if (next == nullptr || device.held < next->held || (device.held == next->held && device.served < next->served)) {
        next = &device;
      }
    }
    if (next == nullptr) return;
    woken.push_back(std::move(next->waiting.front()));
    next->waiting.pop_front();
    --waiting_;
    ++next->held;
    next->served = ++clock_;
    ++running_;
  }
}

boost::asio::awaitable<ReadTurns::Turn> take_read_turn(std::shared_ptr<ReadTurns> turns, std::string device) {
  co_await turns->async_take(device, boost::asio::use_awaitable);
  co_return turns->held(std::move(device));
}

}  // namespace brasvel::server
