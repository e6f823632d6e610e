/*
 * Stores route patterns as a tree of path segments and finds the routes for a request path. add
 * walks or creates one node per segment, with literal segments keyed by their text and all
 * parameter segments of a node sharing one child, then appends the endpoint at the last node.
 * match splits the path the same way and searches that tree depth-first.
 */
#include "http/route_tree.h"

#include <functional>

namespace brasvel::http {

struct RouteTree::Node {
  std::map<std::string, std::unique_ptr<Node>, std::less<>> literals;
  std::unique_ptr<Node> parameter;
  std::vector<Endpoint> endpoints;
};

namespace {

// Precondition: path is non-empty and begins with '/'. Each '/' ends a segment, so "/" gives one
// empty segment and "/a/b/" gives "a", "b", "". The views point into the caller's string.
std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  path.remove_prefix(1);  // the leading '/'
  for (;;) {
    const auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

}  // namespace

RouteTree::RouteTree() : root_(std::make_unique<Node>()) {}
RouteTree::~RouteTree() = default;
RouteTree::RouteTree(RouteTree&&) noexcept = default;
RouteTree& RouteTree::operator=(RouteTree&&) noexcept = default;

void RouteTree::add(std::size_t index, std::string_view method, std::string_view pattern) {
  Node* node = root_.get();
  Endpoint endpoint{std::string(method), index, {}};
  for (const auto segment : split_segments(pattern)) {
    if (segment.starts_with(':')) {
      endpoint.param_names.emplace_back(segment.substr(1));
      // Parameters of any name share this one child, so "/u/:id" and "/u/:name/x" pass through the
      // same node and differ only in param_names.
      if (!node->parameter) node->parameter = std::make_unique<Node>();
      node = node->parameter.get();
    } else {
      auto found = node->literals.find(segment);
      if (found == node->literals.end()) {
        found = node->literals.emplace(std::string(segment), std::make_unique<Node>()).first;
      }
      node = found->second.get();
    }
  }
  // A repeated pattern lands on the same node after the earlier ones, so Match::endpoints keeps
  // registration order, for example a GET and a POST of one path.
  node->endpoints.push_back(std::move(endpoint));
}

std::optional<RouteTree::Match> RouteTree::match(std::string_view path) const {
  if (!path.starts_with('/')) return std::nullopt;
  const auto segments = split_segments(path);
  Match result{nullptr, {}};

  // Depth-first, literal before parameter, backing out of dead ends.
  std::function<const Node*(const Node&, std::size_t)> walk = [&](const Node& node, std::size_t i) -> const Node* {
    // The search stops only on a node holding endpoints; a node that is merely a prefix of longer
    // patterns counts as a dead end.
    if (i == segments.size()) return node.endpoints.empty() ? nullptr : &node;
    const auto segment = segments[i];
    if (const auto found = node.literals.find(segment); found != node.literals.end()) {
      if (const Node* hit = walk(*found->second, i + 1)) return hit;
    }
    if (node.parameter && !segment.empty()) {
      result.values.push_back(segment);
      if (const Node* hit = walk(*node.parameter, i + 1)) return hit;
      // Popping after a failed descent keeps values equal to the parameters of the branch being
      // tried. For example, with patterns "/u/new/x" and "/u/:id", the path "/u/new" fails on the
      // literal branch, then takes "new" once as a parameter.
      result.values.pop_back();
    }
    return nullptr;
  };

  const Node* hit = walk(*root_, 0);
  if (hit == nullptr) return std::nullopt;
  // The endpoints pointer refers into this tree and values are views into path, so both must
  // outlive the match.
  result.endpoints = &hit->endpoints;
  return result;
}

}  // namespace brasvel::http
