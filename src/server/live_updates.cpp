/*
 * One `State` guarded by a mutex is shared, through shared_ptr, by the channel and every receiver,
 * so receivers can outlive the channel. `send` stores each text once in a ring slot chosen by
 * sequence number modulo kCapacity, and drops the oldest message for both the count and the byte
 * limit. `try_receive` compares the receiver's cursor with the held range to report a message,
 * nothing new, a lag or the close. Wakers are copied under the lock and called after it is
 * released.
 */
#include "server/live_updates.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "common/json_write.h"

namespace brasvel::server {

using Waker = std::shared_ptr<const std::function<void()>>;

struct LiveUpdates::State {
  std::mutex mutex;
  // slot = sequence % capacity; messages from `first_seq` to `next_seq` are held
  std::vector<std::shared_ptr<const std::string>> ring =
      std::vector<std::shared_ptr<const std::string>>(kCapacity);
  // Messages from first_seq up to, but not including, next_seq are held. After 300 sends with none
  // dropped for size, 44 to 299 are held, and 299 sits in slot 299 % 256 = 43.
  std::uint64_t first_seq = 0;
  std::uint64_t next_seq = 0;
  // The total size of the held texts, checked against kMaxBytes.
  std::size_t bytes = 0;
  bool closed = false;
  struct Subscriber {
    // The raw pointer serves only to identify the receiver; the receiver's destructor removes its
    // entry.
    Receiver* receiver;
    // Empty until `set_waker` is called; such subscribers are not woken.
    Waker wake;
  };
  std::vector<Subscriber> subscribers;

  // Requires at least one held message; the freed slot's size leaves the byte total.
  void drop_oldest() {
    auto& slot = ring[first_seq % kCapacity];
    bytes -= slot->size();
    slot.reset();
    ++first_seq;
  }

  // Shared copies of the wakers keep each function alive while it is called outside the lock, even
  // if the receiver meanwhile goes away or replaces it.
  std::vector<Waker> wakers_locked() const {
    std::vector<Waker> out;
    out.reserve(subscribers.size());
    for (const auto& s : subscribers) {
      if (s.wake) out.push_back(s.wake);
    }
    return out;
  }
};

namespace {

void call_all(const std::vector<Waker>& wakers) {
  for (const auto& wake : wakers) (*wake)();
}

}  // namespace

const std::string& LiveUpdates::Receiver::Next::text() const {
  // A static empty string lets `text()` return a reference for every status, not only Message.
  static const std::string kNone;
  return message ? *message : kNone;
}

LiveUpdates::LiveUpdates() : state_(std::make_shared<State>()) {}

// Receivers hold the state, so it outlives the channel; a receiver whose cursor reaches next_seq
// then sees Closed.
LiveUpdates::~LiveUpdates() {
  std::vector<Waker> wakers;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    wakers = state_->wakers_locked();
  }
  call_all(wakers);
}

bool LiveUpdates::send(std::string text) {
  std::vector<Waker> wakers;
  {
    // The message is allocated before the lock is taken to keep the locked part short.
    auto message = std::make_shared<const std::string>(std::move(text));
    std::lock_guard lock(state_->mutex);
    auto& s = *state_;
    // With no subscriber nothing is stored, so a later subscriber never sees this message.
    if (s.subscribers.empty()) return false;
    // When 256 are held, the slot next_seq % 256 is the oldest one's slot, so the oldest is
    // dropped before it is overwritten.
    if (s.next_seq - s.first_seq == kCapacity) s.drop_oldest();
    s.bytes += message->size();
    s.ring[s.next_seq % kCapacity] = std::move(message);
    ++s.next_seq;
    while (s.bytes > kMaxBytes && s.next_seq - s.first_seq > 1) s.drop_oldest();
    // Every subscriber with a waker is woken, whether or not it is behind.
    wakers = s.wakers_locked();
  }
  call_all(wakers);
  return true;
}

std::shared_ptr<LiveUpdates::Receiver> LiveUpdates::subscribe() {
  std::lock_guard lock(state_->mutex);
  // The cursor starts at next_seq, so only later messages are seen; the constructor is private,
  // hence `new` rather than make_shared.
  std::shared_ptr<Receiver> receiver(new Receiver(state_, state_->next_seq));
  state_->subscribers.push_back({receiver.get(), {}});
  return receiver;
}

LiveUpdates::Receiver::Receiver(std::shared_ptr<State> state, std::uint64_t cursor)
    : state_(std::move(state)), cursor_(cursor) {}

LiveUpdates::Receiver::~Receiver() {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->subscribers, [this](const State::Subscriber& s) { return s.receiver == this; });
}

LiveUpdates::Receiver::Next LiveUpdates::Receiver::try_receive() {
  std::lock_guard lock(state_->mutex);
  Next next;
  const std::uint64_t oldest = state_->first_seq;
  // A cursor below the oldest held message lags: cursor 10 with first_seq 44 reports 34 missed and
  // moves to 44, and the next call returns message 44.
  if (cursor_ < oldest) {
    next.status = Status::Lagged;
    next.missed = oldest - cursor_;
    cursor_ = oldest;
  } else if (cursor_ == state_->next_seq) {
    next.status = state_->closed ? Status::Closed : Status::Empty;
  } else {
    next.status = Status::Message;
    // The receiver shares the stored text; nothing is copied per receiver.
    next.message = state_->ring[cursor_ % kCapacity];
    ++cursor_;
  }
  return next;
}

void LiveUpdates::Receiver::set_waker(std::function<void()> wake) {
  std::lock_guard lock(state_->mutex);
  auto shared = std::make_shared<const std::function<void()>>(std::move(wake));
  for (auto& s : state_->subscribers) {
    if (s.receiver == this) s.wake = shared;
  }
}

std::string state_changed_message(std::int64_t revision, const std::vector<std::string>& domains) {
  Json message = Json::object();
  message["type"] = "state_changed";
  message["revision"] = revision;
  message["domains"] = domains;
  return write_json(message);
}

// The result is ignored: with no screen connected the message is dropped.
void broadcast_state_changed(LiveUpdates& channel, std::int64_t revision, std::vector<std::string> domains) {
  (void)channel.send(state_changed_message(revision, domains));
}

}  // namespace brasvel::server
