// A host over the real store with an administrator's and a cashier's session,
// and short request helpers for the back-office tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/pos_database_host.h"

namespace brasvel::backoffice {

// Fixture for the back-office tests. It creates a session for user u1 as "admin" and one for u2 as
// "cashier" on a host opened with the real store options, and tests pass those tokens to the
// helpers.
class BackofficeTest : public ::testing::Test {
 protected:
  BackofficeTest() : host(testing::pos_database_options()) {
    admin = host.add_session("u1", "admin");
    cashier = host.add_session("u2", "cashier");
  }

  // An empty token means the request carries no authorization header.
  testing::HttpReply get(const std::string& target, const std::string& token = {}) {
    return host.get(target, auth(token));
  }
  testing::HttpReply send(const std::string& method, const std::string& target, const std::string& body,
                          const std::string& token = {}) {
    // Sends the body as JSON with the given method through the shared send_json helper.
    return testing::send_json(host, method, target, body, auth(token));
  }
  testing::HttpReply post(const std::string& target, const std::string& body, const std::string& token = {}) {
    return send("POST", target, body, token);
  }
  testing::HttpReply remove(const std::string& target, const std::string& token = {}) {
    return host.request(testing::HttpCall{"DELETE", target, auth(token), {}});
  }

  std::vector<testing::Row> rows(const std::string& sql) { return testing::sql_rows(host, sql); }
  std::int64_t revision() { return testing::stored_revision(host); }
  void sql(const std::string& text) { testing::run_sql(host, text); }

  // Builds the header list for a token: nothing when it is empty, otherwise one bearer header.
  static testing::HeaderList auth(const std::string& token) {
    if (token.empty()) return {};
    return {testing::bearer(token)};
  }
  // Exact reply text of a successful write, with "revision" before "success". For example,
  // success(7) gives {"revision":7,"success":true}.
  static std::string success(std::int64_t revision) {
    return R"({"revision":)" + std::to_string(revision) + R"(,"success":true})";
  }
  // The domains text is pasted into the array as-is, so callers pass already-quoted JSON strings
  // such as "\"products\"".
  static std::string changed(std::int64_t revision, const std::string& domains) {
    return R"({"domains":[)" + domains + R"(],"revision":)" + std::to_string(revision) + R"(,"type":"state_changed"})";
  }

  testing::TestHost host;
  std::string admin;
  std::string cashier;
};

}  // namespace brasvel::backoffice
