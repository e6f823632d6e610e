// Turns at the long reads' threads, served by device: a read starts at once
// while a thread is free; otherwise it waits, and each thread that frees
// goes to the waiting device holding the fewest turns (among equals, the one
// served longest ago), so that one device's queue of reads never stands
// ahead of another device's first read. A device is a client address.
//
//   ReadTurns::Turn turn = co_await take_read_turn(turns, request.peer.ip);
//   ... the read, on the read pool ...
//   // the turn is given back when `turn` goes
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace brasvel::server {

class ReadTurns : public std::enable_shared_from_this<ReadTurns> {
 public:
  // `turns` reads at once: the read pool's threads.
  explicit ReadTurns(std::size_t turns) : turns_(turns == 0 ? 1 : turns) {}

  // A turn held; given back when dropped.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& other) noexcept : owner_(std::move(other.owner_)), device_(std::move(other.device_)) {}
    Turn& operator=(Turn&&) = delete;
    ~Turn() {
      if (owner_) owner_->give_back(device_);
    }

   private:
    friend class ReadTurns;
    Turn(std::shared_ptr<ReadTurns> owner, std::string device) : owner_(std::move(owner)), device_(std::move(device)) {}
    std::shared_ptr<ReadTurns> owner_;
    std::string device_;
  };

  // Completes (with no value) once `device` holds a turn, on the waiter's
  // executor; the caller then makes its Turn with held().
  template <class CompletionToken>
  auto async_take(std::string device, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void()>(
        [this](auto handler, std::string who) {
          boost::asio::any_io_executor executor =
              boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          take(std::move(who), std::move(executor), Handler(std::move(handler)));
        },
        token, std::move(device));
  }

  // The turn that async_take gave `device`.
  Turn held(std::string device) { return Turn(shared_from_this(), std::move(device)); }

  // Reads under way, and reads waiting, for tests and figures.
  std::size_t running() const;
  std::size_t waiting() const;

 private:
  using Handler = boost::asio::any_completion_handler<void()>;
  struct Waiter {
    boost::asio::any_io_executor executor;
    Handler handler;
  };
  struct Device {
    std::deque<Waiter> waiting;
    std::size_t held = 0;
    std::uint64_t served = 0;  // when it was last given a turn
  };

  void take(std::string device, boost::asio::any_io_executor executor, Handler handler);
  void give_back(const std::string& device);
  // Hands the free turns to waiting devices; the waiters to wake are moved
  // into `woken`. Called with the lock held.
  void hand_out(std::deque<Waiter>& woken);

  const std::size_t turns_;
  mutable std::mutex mutex_;
  std::size_t running_ = 0;
  std::size_t waiting_ = 0;
  std::uint64_t clock_ = 0;
  std::map<std::string, Device> devices_;  // those holding or waiting for a turn
};

// A turn for `device`, once it is its turn.
boost::asio::awaitable<ReadTurns::Turn> take_read_turn(std::shared_ptr<ReadTurns> turns, std::string device);

}  // namespace brasvel::server
