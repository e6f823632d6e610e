// Threads that serve connections, each running an io_context of its own. A
// connection is served on one of them from its first byte to its last, and
// every completion it waits for comes back to that thread: serving it wakes
// no other io thread (on one io_context shared by many threads, each
// completion tends to wake an idle one, which costs more than a request's
// own work).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "http/listener.h"

namespace brasvel::http {

// Runs `io` until it is stopped; an exception that escapes a handler is
// logged and running goes on.
void run_io(asio::io_context& io);

class ConnectionThreads {
 public:
  // Throws std::system_error when a thread cannot be created.
  explicit ConnectionThreads(std::size_t threads);
  // stop()
  ~ConnectionThreads();
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;

  // The executor of the next connection: the threads in turn.
  asio::any_io_executor next();
  // next() as the accept loop takes it (valid while this object lives).
  ConnectionExecutors executors();

  // Stops every io_context, ending what is left on them, and joins the
  // threads.
  void stop();

 private:
  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  std::atomic<std::size_t> next_{0};
};

}  // namespace brasvel::http
