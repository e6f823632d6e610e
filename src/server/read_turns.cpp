/*
 * Hands out a fixed number of read turns fairly among devices. A party waits as one entry, queued
 * in the line of each of its devices. hand_out gives the next free turn to the waiting device that
 * holds the fewest turns, the earliest-ranked one on a tie, and every turn must be given back for
 * the device it was charged to. Queues change only under mutex_, and handlers are posted to their
 * executors through the Woken list after the lock is released.
 */
#include "server/read_turns.h"

#include <algorithm>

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

void ReadTurns::take(ReadParty& party, boost::asio::any_io_executor executor, Handler handler) {
  std::vector<Woken> woken;
  {
    std::lock_guard lock(mutex_);
    // Built with its handler, never assigned one: Boost 1.81's move
    // assignment of any_completion_handler wraps it in itself for good.
    auto entry = std::make_shared<Entry>(Entry{std::move(executor), std::move(handler), party.devices(), false});
    // One entry sits in several lines; whichever line reaches it first takes it for that device,
    // and hand_out then removes it from the rest.
    for (const auto& device : entry->devices) enqueue(entry, device);
    // The place lets join add devices to this entry while it still waits.
    party.place_ = entry;
    ++waiting_;
    // A free turn may be handed out at once, to this entry or another.
    hand_out(woken);
  }
  wake(woken);
}

bool ReadTurns::join(ReadParty& party, std::string device, std::shared_ptr<const ClientPresence> presence) {
  std::lock_guard lock(mutex_);
  if (!party.join(device, std::move(presence))) return false;
  // place_ only ever holds an Entry, set in take; given is checked under mutex_, so an entry that
  // hand_out already served is never queued again.
  const auto entry = std::static_pointer_cast<Entry>(party.place_.lock());
  if (entry && !entry->given &&
      std::find(entry->devices.begin(), entry->devices.end(), device) == entry->devices.end()) {
    entry->devices.push_back(device);
    enqueue(entry, device);
  }
  return true;
}

void ReadTurns::enqueue(const std::shared_ptr<Entry>& entry, const std::string& device) {
  // operator[] creates the device's line on first use.
  Device& line = devices_[device];
  // A device that begins to wait ranks by its arrival: behind every device
  // already waiting with as many turns, however long ago it was served.
  if (line.waiting.empty()) line.since = ++clock_;
  line.waiting.push_back(entry);
}

void ReadTurns::give_back(const std::string& device) {
  std::vector<Woken> woken;
  {
    std::lock_guard lock(mutex_);
    // Each give_back matches a turn counted by hand_out: running_ and the device's held count both
    // drop by one.
    --running_;
    const auto it = devices_.find(device);
    if (it != devices_.end()) {
      --it->second.held;
      // A device holding no turn with nothing waiting is forgotten, so the map holds only active
      // devices.
      if (it->second.held == 0 && it->second.waiting.empty()) devices_.erase(it);
    }
    hand_out(woken);
  }
  wake(woken);
}

void ReadTurns::hand_out(std::vector<Woken>& woken) {
  // Example: two turns free, device A holding 1 turn with since 5, device B holding 0 with since
  // 9, both waiting; B goes first for holding fewer. With equal held counts, the smaller since
  // wins.
  while (running_ < turns_ && waiting_ > 0) {
    auto next = devices_.end();
    for (auto it = devices_.begin(); it != devices_.end(); ++it) {
      const Device& device = it->second;
      if (device.waiting.empty()) continue;
      if (next == devices_.end() || device.held < next->second.held ||
          (device.held == next->second.held && device.since < next->second.since)) {
        next = it;
      }
    }
    if (next == devices_.end()) return;
    const std::shared_ptr<Entry> entry = next->second.waiting.front();
    // Out of every line it waits in; a device left with nothing to wait
    // for and no turn is forgotten.
    for (const auto& name : entry->devices) {
      const auto it = devices_.find(name);
      if (it == devices_.end()) continue;
      auto& line = it->second.waiting;
      line.erase(std::remove(line.begin(), line.end(), entry), line.end());
      // The chosen device's own line is kept even when empty, since its held count rises just
      // below.
      if (it != next && it->second.held == 0 && line.empty()) devices_.erase(it);
    }
    entry->given = true;
    ++next->second.held;
    // A device just served ranks after every device stamped earlier, so among equal held counts
    // the one served longest ago goes next.
    next->second.since = ++clock_;
    --waiting_;
    ++running_;
    // The executor and handler are moved out of the entry; the handler receives the device the
    // turn was charged to.
    woken.push_back(Woken{std::move(entry->executor), std::move(entry->handler), next->first});
  }
}

void ReadTurns::wake(std::vector<Woken>& woken) {
  for (auto& waiter : woken) {
    // Posting runs each handler on its own executor, never inside the call that freed or asked for
    // the turn.
    boost::asio::post(waiter.executor, [handler = std::move(waiter.handler), device = std::move(waiter.device)]() mutable {
      std::move(handler)(std::move(device));
    });
  }
}

boost::asio::awaitable<ReadTurns::Turn> take_read_turn(std::shared_ptr<ReadTurns> turns,
                                                       std::shared_ptr<ReadParty> party) {
  // The device handed back is the one hand_out charged the turn to.
  std::string device = co_await turns->async_take(std::move(party), boost::asio::use_awaitable);
  co_return turns->held(std::move(device));
}

}  // namespace brasvel::server
