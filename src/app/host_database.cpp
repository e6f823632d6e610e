#include "app/host_database.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "common/log.h"

namespace brasvel::app {
namespace {

struct Held {
  std::mutex mutex;
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, store::DbHandle> databases;
};

Held& held() {
  static Held* instance = new Held();  // never destroyed: the program ends with _Exit
  return *instance;
}

}  // namespace

HostDatabaseHold::HostDatabaseHold(store::DbHandle db) {
  auto& all = held();
  std::lock_guard lock(all.mutex);
  id_ = all.next_id++;
  all.databases.emplace(id_, std::move(db));
}

HostDatabaseHold::~HostDatabaseHold() {
  auto& all = held();
  std::lock_guard lock(all.mutex);
  all.databases.erase(id_);
}

void close_host_databases(std::chrono::milliseconds limit) {
  std::vector<store::DbHandle> databases;
  {
    auto& all = held();
    std::lock_guard lock(all.mutex);
    for (auto& [id, db] : all.databases) databases.push_back(db);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (const auto& db : databases) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    auto closed = db.close_for_exit(std::max(left, std::chrono::milliseconds(0)));
    if (!closed) log_host_line("database not closed at exit: " + closed.error().message);
  }
}

}  // namespace brasvel::app
