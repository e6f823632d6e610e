// Gives the allocator's free memory back once a flood of connections has
// ended. What thousands of connections held at once stays in the connection
// threads' heaps after they close (each heap keeps free space up to its trim
// bound at its top, and all that lies between blocks still in use), so the
// host would stay as large as the flood made it. A shop's own traffic never
// reaches the flood mark: it costs one atomic count as a connection opens and
// one as it closes.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>

namespace brasvel::http {

class FloodRelease {
 public:
  struct Marks {
    // Connections open at once that make a flood: far more than a shop's
    // devices hold (a browser or a tablet opens a handful).
    std::size_t flood = 256;
    // A flood has ended once no more than this many are open (screens keep
    // their live-update sockets throughout).
    std::size_t calm = 32;
  };

  // One open connection, counted until the guard is destroyed; the guard
  // whose end brings a flood down to calm gives the memory back.
  class Guard {
   public:
    Guard(Guard&& other) noexcept = default;
    Guard& operator=(Guard&&) = delete;
    ~Guard();

   private:
    friend class FloodRelease;
    struct State;
    explicit Guard(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
  };

  // `release` gives the memory back (platform::release_free_memory); it runs
  // on the thread whose connection ended the flood, once per flood.
  FloodRelease(Marks marks, std::function<void()> release);

  Guard enter();

 private:
  std::shared_ptr<Guard::State> state_;
};

}  // namespace brasvel::http
