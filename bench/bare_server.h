// The yardstick: a minimal Beast coroutine server on its own threads that
// answers GET /api/health with the host's bytes (the revision read from the
// database) and POST /api/auth with the same prepared SELECT of the user,
// on a connection behind a plain mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace brasvel::bench {

class BareServer {
 public:
  BareServer(const std::filesystem::path& database, std::size_t threads);
  ~BareServer();
  BareServer(const BareServer&) = delete;
  BareServer& operator=(const BareServer&) = delete;

  std::uint16_t port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brasvel::bench
