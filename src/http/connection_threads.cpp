/*
 * Gives each connection one single-threaded io_context, handed out in turn. Work guards keep each
 * run from returning while idle, and stop drops the guards, stops the contexts and joins the
 * threads.
 */
#include "http/connection_threads.h"

#include <exception>
#include <string>

#include "common/log.h"

namespace brasvel::http {

void run_io(asio::io_context& io) {
  for (;;) {
    try {
      // run returns normally only once stopped; after a handler throws, the loop logs it and calls
      // run again.
      io.run();
      return;
    } catch (const std::exception& e) {
      log_host_line(std::string("task failed: ") + e.what());
    } catch (...) {
      log_host_line("task failed");
    }
  }
}

ConnectionThreads::ConnectionThreads(std::size_t threads) {
  if (threads == 0) threads = 1;
  try {
    for (std::size_t i = 0; i < threads; ++i) {
      // One thread each: Asio then takes no lock for work that stays on it.
      contexts_.push_back(std::make_unique<asio::io_context>(1));
      work_.push_back(asio::make_work_guard(*contexts_.back()));
      threads_.emplace_back([io = contexts_.back().get()] { run_io(*io); });
    }
  } catch (...) {
    stop();
    throw;
  }
}

ConnectionThreads::~ConnectionThreads() { stop(); }

asio::any_io_executor ConnectionThreads::next() {
  // Relaxed order is enough, as only the spread matters: with 4 threads the sixth call (counter 5)
  // gets context 1.
  const std::size_t index = next_.fetch_add(1, std::memory_order_relaxed) % contexts_.size();
  return contexts_[index]->get_executor();
}

ConnectionExecutors ConnectionThreads::executors() {
  return [this] { return next(); };
}

void ConnectionThreads::stop() {
  work_.clear();
  for (auto& io : contexts_) io->stop();
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace brasvel::http
