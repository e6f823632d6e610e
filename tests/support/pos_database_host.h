// A test host over the real store (schema, migrations and seed data), with
// helpers that read and change the database from the test thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/open.h"
#include "store/revision.h"
#include "store/sql_probe.h"
#include "support/test_host.h"

namespace brasvel::testing {

inline store::Connection open_pos_test_database(const std::filesystem::path& path) {
  auto connection = store::open_pos_database(path);
  if (!connection) throw std::runtime_error("cannot open the store: " + connection.error().message);
  return std::move(connection).value();
}

inline TestHostOptions pos_database_options() {
  TestHostOptions options;
  options.open_database = open_pos_test_database;
  return options;
}

inline std::int64_t stored_revision(TestHost& host) {
  auto lock = host.state().db.lock();
  return store::read_revision(lock.db());
}

// Runs a batch of SQL; fails the test when it fails.
inline void run_sql(TestHost& host, std::string_view sql) {
  auto lock = host.state().db.lock();
  auto done = store::run_batch(lock.db(), sql);
  if (!done) throw std::runtime_error("SQL failed: " + done.error().message);
}

inline std::vector<Row> sql_rows(TestHost& host, const std::string& sql) {
  auto lock = host.state().db.lock();
  return query_rows(lock.db(), sql);
}

// A request with a JSON body.
inline HttpReply send_json(TestHost& host, std::string method, std::string target, std::string body,
                           HeaderList headers = {}) {
  headers.emplace_back("content-type", "application/json");
  return host.request(HttpCall{std::move(method), std::move(target), std::move(headers), std::move(body)});
}

}  // namespace brasvel::testing
