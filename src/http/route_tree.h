// Path matching of the route table: a prefix tree over path segments. A
// literal segment is tried before a parameter (":name") at the same place;
// literals compare byte for byte on the undecoded path; a parameter takes
// exactly one non-empty segment.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brasvel::http {

class RouteTree {
 public:
  struct Endpoint {
    std::string method;
    std::size_t index;                     // the route's place in the table
    std::vector<std::string> param_names;  // in path order
  };

  struct Match {
    const std::vector<Endpoint>* endpoints;  // every route of the path, in registration order
    std::vector<std::string_view> values;    // undecoded parameter segments, in path order
  };

  RouteTree();
  ~RouteTree();
  RouteTree(RouteTree&&) noexcept;
  RouteTree& operator=(RouteTree&&) noexcept;

  // `pattern` begins with '/'; segments are split at '/'.
  void add(std::size_t index, std::string_view method, std::string_view pattern);

  // The routes whose pattern matches `path` (the path part of the target,
  // without the query), or nothing.
  std::optional<Match> match(std::string_view path) const;

 private:
  struct Node;
  std::unique_ptr<Node> root_;
};

}  // namespace brasvel::http
