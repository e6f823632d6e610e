// GET /api/health and GET /api/local-ip through a running host.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <regex>

#include "app/health.h"
#include "platform/lan_address.h"
#include "support/pos_database_host.h"

namespace brasvel::app {
namespace {

using testing::TestHost;

// An ISO 8601 time with whole seconds and optional milli-, micro- or nanoseconds. It must end in
// +00:00; a Z suffix does not match.
const std::regex kServerTime(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");

// The revision text of a health reply, after checking the reply's shape.
std::int64_t health_revision(TestHost& host) {
  const auto reply = host.get("/api/health");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("content-type"), "application/json");
  const auto json = Json::parse(reply.body);
  // There must be exactly three keys, so any extra field fails the check.
  EXPECT_EQ(json.size(), 3u);
  EXPECT_EQ(json["ok"], true);
  EXPECT_TRUE(json["server_time"].is_string());
  EXPECT_TRUE(std::regex_match(json["server_time"].get<std::string>(), kServerTime)) << json["server_time"];
  // The keys in ascending order: ok, revision, server_time.
  const std::string prefix = R"({"ok":true,"revision":)" + json["revision"].dump() + R"(,"server_time":")";
  // The raw text is checked, not only the parsed object, which fixes the key order and the compact
  // form without spaces.
  EXPECT_EQ(reply.body.substr(0, prefix.size()), prefix);
  // A revision that is not an integer fails the test here instead of being read.
  return json["revision"].get<std::int64_t>();
}

TEST(Health, AnswersTheStoredRevision) {
  TestHost host(testing::pos_database_options());
  EXPECT_EQ(health_revision(host), testing::stored_revision(host));
  // Health reads the revision from app_meta on each request, so a change made after start shows up
  // at once.
  testing::run_sql(host, "UPDATE app_meta SET value = '41' WHERE key = 'revision'");
  EXPECT_EQ(health_revision(host), 41);
}

TEST(Health, AnUnreadableRevisionIsZero) {
  TestHost host(testing::pos_database_options());
  // Each breakage runs on top of the earlier ones. Non-numeric text, a blob, a missing row and a
  // missing table each must give revision 0.
  const char* breakages[] = {
      "UPDATE app_meta SET value = 'many' WHERE key = 'revision'",
      "UPDATE app_meta SET value = X'37' WHERE key = 'revision'",  // a blob, not text
      "DELETE FROM app_meta WHERE key = 'revision'",
      "DROP TABLE app_meta",
  };
  for (const char* sql : breakages) {
    testing::run_sql(host, sql);
    EXPECT_EQ(health_revision(host), 0) << sql;
  }
}

TEST(Health, ADatabaseWithoutSchemaStillAnswers) {
  // With default options the host has no schema, yet health still answers, with revision 0.
  TestHost host;
  EXPECT_EQ(health_revision(host), 0);
}

TEST(LocalIp, AnswersTheLanAddressOrLoopback) {
  TestHost host;
  const auto reply = host.get("/api/local-ip");
  EXPECT_EQ(reply.status, 200);
  const auto json = Json::parse(reply.body);
  ASSERT_EQ(json.size(), 1u);
  ASSERT_TRUE(json["ip"].is_string());
  const std::string ip = json["ip"];
  in_addr parsed{};
  // A return of 1 from inet_pton means the text is a valid dotted IPv4 address.
  EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
  EXPECT_EQ(reply.body, R"({"ip":")" + ip + R"("})");
  // The reply must equal what the platform call returns in this same process.
  EXPECT_EQ(ip, platform::lan_ipv4_or_loopback());
}

}  // namespace
}  // namespace brasvel::app
