/*
 * Checks RouteTree, which maps method and path patterns to route indexes, with ":name" segments
 * capturing values. The fixture adds seven routes that share prefixes, and its match helper
 * renders a result as the first endpoint's index, a colon and the captured values, or "-". The
 * cases show that segments match exactly and case-sensitively. Empty segments, trailing slashes
 * and relative paths fail. A literal segment is tried first, and the parameter is used when the
 * literal branch leads nowhere. All methods of one path stay in add order, each with its own
 * parameter names.
 */
#include "http/route_tree.h"

#include <gtest/gtest.h>

namespace brasvel::http {
namespace {

class RouteTreeTest : public ::testing::Test {
 protected:
  RouteTreeTest() {
    tree.add(0, "GET", "/api/health");
    tree.add(1, "POST", "/api/products/full");
    tree.add(2, "DELETE", "/api/products/:id");
    tree.add(3, "POST", "/api/orders/:id/status");
    tree.add(4, "POST", "/api/orders/accept/:id");
    tree.add(5, "PATCH", "/api/users/:id");
    tree.add(6, "DELETE", "/api/users/:user");
  }

  // "index:value,value" of the first route at the matched path, or "-".
  std::string match(std::string_view path) const {
    const auto m = tree.match(path);
    if (!m) return "-";
    // front() is the endpoint added first at that path. Values come in segment order, as views
    // into the matched path.
    std::string out = std::to_string(m->endpoints->front().index) + ":";
    for (std::size_t i = 0; i < m->values.size(); ++i) out += (i ? "," : "") + std::string(m->values[i]);
    return out;
  }

  RouteTree tree;
};

TEST_F(RouteTreeTest, MatchesSegmentsLiteralFirstAndBacksOutOfDeadEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"/api/health", "0:"},
      {"/api/health/", "-"},
      {"/api/health/x", "-"},
      {"/api//health", "-"},
      {"/API/health", "-"},
      {"api/health", "-"},
      {"", "-"},
      {"/", "-"},
      {"/api/products/full", "1:"},
      {"/api/products/p%20", "2:p%20"},
      {"/api/products/", "-"},
      {"/api/orders/o1/status", "3:o1"},
      {"/api/orders/accept/o1", "4:o1"},
      {"/api/orders/accept/status", "4:status"},
      // "accept" leads nowhere with three more segments: it is the id.
      {"/api/orders/accept/status/x", "-"},
      {"/api/orders/accept", "-"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(match(path), expected) << path;
}

TEST_F(RouteTreeTest, KeepsEveryMethodOfAPathInOrderWithItsOwnNames) {
  const auto m = tree.match("/api/users/u1");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->endpoints->size(), 2u);
  EXPECT_EQ((*m->endpoints)[0].method, "PATCH");
  EXPECT_EQ((*m->endpoints)[0].param_names, std::vector<std::string>{"id"});
  EXPECT_EQ((*m->endpoints)[1].method, "DELETE");
  EXPECT_EQ((*m->endpoints)[1].param_names, std::vector<std::string>{"user"});
}

// For /a/b/c the literal "b" is tried first, but its only child is "d". The match backs out to
// ":x", which captures "b".
TEST(RouteTree, ALiteralDeadEndFallsBackToTheParameter) {
  RouteTree tree;
  tree.add(0, "GET", "/a/b/d");
  tree.add(1, "GET", "/a/:x/c");
  EXPECT_EQ(tree.match("/a/b/d")->endpoints->front().index, 0u);
  const auto m = tree.match("/a/b/c");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->endpoints->front().index, 1u);
  EXPECT_EQ(m->values, std::vector<std::string_view>{"b"});
}

}  // namespace
}  // namespace brasvel::http
