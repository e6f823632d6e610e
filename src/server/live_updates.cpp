#include "server/live_updates.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "common/json_write.h"

namespace brasvel::server {

struct LiveUpdates::State {
  std::mutex mutex;
  std::vector<std::string> ring = std::vector<std::string>(kCapacity);  // slot = sequence % capacity
  std::uint64_t next_seq = 0;
  bool closed = false;
  struct Subscriber {
    Receiver* receiver;
    std::function<void()> wake;
  };
  std::vector<Subscriber> subscribers;

  std::vector<std::function<void()>> wakers_locked() const {
    std::vector<std::function<void()>> out;
    out.reserve(subscribers.size());
    for (const auto& s : subscribers) {
      if (s.wake) out.push_back(s.wake);
    }
    return out;
  }
};

namespace {

void call_all(const std::vector<std::function<void()>>& wakers) {
  for (const auto& wake : wakers) wake();
}

}  // namespace

LiveUpdates::LiveUpdates() : state_(std::make_shared<State>()) {}

LiveUpdates::~LiveUpdates() {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    wakers = state_->wakers_locked();
  }
  call_all(wakers);
}

bool LiveUpdates::send(std::string text) {
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->subscribers.empty()) return false;
    state_->ring[state_->next_seq % kCapacity] = std::move(text);
    ++state_->next_seq;
    wakers = state_->wakers_locked();
  }
  call_all(wakers);
  return true;
}

std::shared_ptr<LiveUpdates::Receiver> LiveUpdates::subscribe() {
  std::lock_guard lock(state_->mutex);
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
  const std::uint64_t oldest = state_->next_seq > kCapacity ? state_->next_seq - kCapacity : 0;
  if (cursor_ < oldest) {
    next.status = Status::Lagged;
    next.missed = oldest - cursor_;
    cursor_ = oldest;
  } else if (cursor_ == state_->next_seq) {
    next.status = state_->closed ? Status::Closed : Status::Empty;
  } else {
    next.status = Status::Message;
    next.text = state_->ring[cursor_ % kCapacity];
    ++cursor_;
  }
  return next;
}

void LiveUpdates::Receiver::set_waker(std::function<void()> wake) {
  std::lock_guard lock(state_->mutex);
  for (auto& s : state_->subscribers) {
    if (s.receiver == this) s.wake = std::move(wake);
  }
}

std::string state_changed_message(std::int64_t revision, const std::vector<std::string>& domains) {
  Json message = Json::object();
  message["type"] = "state_changed";
  message["revision"] = revision;
  message["domains"] = domains;
  return write_json(message);
}

void broadcast_state_changed(LiveUpdates& channel, std::int64_t revision, std::vector<std::string> domains) {
  (void)channel.send(state_changed_message(revision, domains));
}

}  // namespace brasvel::server
