/*
 * Counts a connection's open and close on shared atomic state, so guards that outlive their
 * FloodRelease still count against it. enter raises a flag when the count reaches the flood mark.
 * The guard whose close brings a flagged count down to calm clears the flag and runs release.
 */
#include "http/flood_release.h"

#include <utility>

namespace brasvel::http {

struct FloodRelease::Guard::State {
  Marks marks;
  std::function<void()> release;
  std::atomic<std::size_t> open{0};
  std::atomic<bool> flooded{false};
};

FloodRelease::FloodRelease(Marks marks, std::function<void()> release)
    : state_(std::make_shared<Guard::State>()) {
  state_->marks = marks;
  state_->release = std::move(release);
}

FloodRelease::Guard FloodRelease::enter() {
  const std::size_t open = state_->open.fetch_add(1, std::memory_order_relaxed) + 1;
  // Reaching the flood mark only raises the flag; nothing is given back while connections are
  // still rising.
  if (open >= state_->marks.flood && !state_->flooded.load(std::memory_order_relaxed)) {
    state_->flooded.store(true, std::memory_order_relaxed);
  }
  return Guard(state_);
}

FloodRelease::Guard::~Guard() {
  if (!state_) return;  // moved from
  const std::size_t open = state_->open.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (open > state_->marks.calm || !state_->flooded.load(std::memory_order_relaxed)) return;
  // One guard of those ending together gives the memory back.
  if (state_->flooded.exchange(false, std::memory_order_acq_rel) && state_->release) state_->release();
}

}  // namespace brasvel::http
