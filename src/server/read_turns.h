// Turns at the long reads' threads, served by device and by arrival: a read
// starts at once while a thread is free; otherwise it waits in its device's
// line, and each thread that frees goes to the waiting device holding the
// fewest turns; among equals, to the one waiting longest: since it arrived,
// or since it was last given a turn. So one device's queue of reads never
// stands ahead of another device's first read, a device that asks again
// never goes ahead of one already waiting with as few turns, and an
// address's text never decides. A device is a client address. A read asked
// by several devices at once (server/read_party.h) waits in each of their
// lines and goes with the first of them served.
//
//   ReadTurns::Turn turn = co_await take_read_turn(turns, party);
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
#include <vector>

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/client_presence.h"
#include "server/read_party.h"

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
    // The device it was given to.
    const std::string& device() const { return device_; }

   private:
    friend class ReadTurns;
    Turn(std::shared_ptr<ReadTurns> owner, std::string device) : owner_(std::move(owner)), device_(std::move(device)) {}
    std::shared_ptr<ReadTurns> owner_;
    std::string device_;
  };

  // Completes, on the waiter's executor, with the device given a turn once
  // one of `party`'s devices is; the caller then makes its Turn with held().
  template <class CompletionToken>
  auto async_take(std::shared_ptr<ReadParty> party, CompletionToken&& token) {
    return boost::asio::async_initiate<CompletionToken, void(std::string)>(
        [this](auto handler, std::shared_ptr<ReadParty> who) {
          boost::asio::any_io_executor executor =
              boost::asio::get_associated_executor(handler, boost::asio::system_executor());
          take(*who, std::move(executor), Handler(std::move(handler)));
        },
        token, std::move(party));
  }

  // The turn that async_take gave `device`.
  Turn held(std::string device) { return Turn(shared_from_this(), std::move(device)); }

  // Another request, from `device`, waits for `party`'s read: while the
  // party waits for a turn, it waits in that device's line too. False when
  // the party gave up (ReadParty::join).
  bool join(ReadParty& party, std::string device, std::shared_ptr<const ClientPresence> presence);

  // Reads under way, and reads waiting, for tests and figures.
  std::size_t running() const;
  std::size_t waiting() const;

 private:
  using Handler = boost::asio::any_completion_handler<void(std::string)>;
  // A read waiting for a turn, in the line of each of its devices.
  struct Entry {
    boost::asio::any_io_executor executor;
    Handler handler;
    std::vector<std::string> devices;
    bool given = false;
  };
  struct Device {
    std::deque<std::shared_ptr<Entry>> waiting;
    std::size_t held = 0;
    // When it began to wait, or was last given a turn: the longest waiting
    // goes first among equals.
    std::uint64_t since = 0;
  };
  struct Woken {
    boost::asio::any_io_executor executor;
    Handler handler;
    std::string device;
  };

  void take(ReadParty& party, boost::asio::any_io_executor executor, Handler handler);
  void give_back(const std::string& device);
  // Puts `entry` in `device`'s line. Called with the lock held.
  void enqueue(const std::shared_ptr<Entry>& entry, const std::string& device);
  // Hands the free turns to waiting devices; the waiters to wake are moved
  // into `woken`. Called with the lock held.
  void hand_out(std::vector<Woken>& woken);
  void wake(std::vector<Woken>& woken);

  const std::size_t turns_;
  mutable std::mutex mutex_;
  std::size_t running_ = 0;
  std::size_t waiting_ = 0;
  std::uint64_t clock_ = 0;
  std::map<std::string, Device> devices_;  // those holding or waiting for a turn
};

// A turn for `party`, once it is the turn of one of its devices.
boost::asio::awaitable<ReadTurns::Turn> take_read_turn(std::shared_ptr<ReadTurns> turns,
                                                       std::shared_ptr<ReadParty> party);

}  // namespace brasvel::server
