// Request paths: percent decoding and route matching against the host's
// route table, and the front-end files for paths no route takes.
//
// The first byte of an input chooses: a path as sent (the rest of the
// input), or a path made for one route from parameter values. Properties:
// encoding and decoding a segment give it back; a matched route's literal
// segments are the path's own and its parameters are the decoded segments,
// which encoded again lead to the same route (or to a literal route that
// takes precedence at that place); a path made for a route from encoded
// values reaches that route with those values; a front-end file found for a
// path lies inside the front-end folder, symbolic links resolved.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.h"
#include "fuzz_check.h"
#include "http/front_end_files.h"
#include "common/percent.h"
#include "http/request_service.h"
#include "route_table.h"

using namespace brasvel;
namespace fs = std::filesystem;
using Dispatch = http::RequestService::Dispatch;

namespace {

const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS", "get"};

std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  std::string_view rest = path.substr(1);
  for (;;) {
    const auto slash = rest.find('/');
    segments.push_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  return segments;
}

bool is_parameter(std::string_view segment) { return segment.starts_with(':'); }

struct Fixture {
  Fixture() {
    std::string name = (fs::temp_directory_path() / "brasvel-route-fuzz-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) fuzz::property_failed("a temporary folder can be made");
    root = name;
    dist = root / "dist";
    const auto write = [](const fs::path& path, std::string_view text) {
      fs::create_directories(path.parent_path());
      std::ofstream(path) << text;
    };
    write(dist / "index.html", "<!doctype html>");
    write(dist / "assets" / "app.js", "app");
    write(dist / "kitchen" / "index.html", "kitchen");
    write(dist / "product-images" / "coke.webp", "webp");
    fs::create_directories(dist / "empty");
    write(root / "outside" / "secret.txt", "secret");
    write(root / "outside" / "index.html", "secret");
    fs::create_symlink(root / "outside" / "secret.txt", dist / "leak.txt");
    fs::create_directory_symlink(root / "outside", dist / "leakdir");
    fs::create_symlink(dist / "assets" / "app.js", dist / "alias.js");
    canonical_dist = fs::canonical(dist);

    routes = fuzz::host_routes();
    service = fuzz::host_request_service(dist);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  fs::path root;
  fs::path dist;
  fs::path canonical_dist;
  std::vector<http::Route> routes;
  std::shared_ptr<http::RequestService> service;
};

Fixture* fixture = nullptr;

Dispatch dispatch(std::string_view method, std::string_view target, server::Request& request) {
  request = server::Request{};
  request.method = std::string(method);
  request.target = std::string(target);
  request.path = request.target.substr(0, request.target.find('?'));
  return fixture->service->dispatch(request);
}

// The path of `pattern` with its parameters, in order, encoded.
std::string path_for(std::string_view pattern, const std::vector<std::string>& values) {
  std::string path;
  std::size_t next = 0;
  for (const auto segment : segments_of(pattern)) {
    path += '/';
    path += is_parameter(segment) ? percent_encode_segment(values.at(next++)) : std::string(segment);
  }
  return path;
}

// The decoded parameters of a dispatched route, in path order.
std::vector<std::string> parameters_in_order(const http::Route& route, const server::Request& request) {
  std::vector<std::string> values;
  for (const auto segment : segments_of(route.pattern)) {
    if (is_parameter(segment)) values.push_back(request.params.at(std::string(segment.substr(1))));
  }
  return values;
}

// Of two patterns of one length, the second takes a path both match when, at
// the first place where they differ, it has a literal and the first a
// parameter: literals are tried first.
bool second_takes_precedence(std::string_view first, std::string_view second) {
  const auto a = segments_of(first);
  const auto b = segments_of(second);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_parameter(a[i]) && is_parameter(b[i])) continue;
    if (!is_parameter(a[i]) && !is_parameter(b[i]) && a[i] == b[i]) continue;
    return is_parameter(a[i]) && !is_parameter(b[i]);
  }
  return false;
}

// `path` has the segments of `pattern`: its literals, and something for
// each parameter.
bool pattern_matches(std::string_view pattern, std::string_view path) {
  const auto a = segments_of(pattern);
  const auto b = segments_of(path);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (is_parameter(a[i]) ? b[i].empty() : a[i] != b[i]) return false;
  }
  return true;
}

// Another route with a literal where `pattern` has a parameter takes `path`.
bool literal_route_takes(std::string_view pattern, std::string_view path) {
  for (const auto& other : fixture->routes) {
    if (other.pattern != pattern && second_takes_precedence(pattern, other.pattern) &&
        pattern_matches(other.pattern, path)) {
      return true;
    }
  }
  return false;
}

void check_segment_coding(std::string_view bytes) {
  const std::string encoded = percent_encode_segment(bytes);
  FUZZ_CHECK(encoded.find_first_of(std::string_view("/\\?# \0", 6)) == std::string::npos, encoded);
  FUZZ_CHECK(percent_decode(encoded) == bytes, encoded);
}

void check_handler(const Dispatch& d, const server::Request& request) {
  const http::Route& route = *d.route;
  const auto pattern = segments_of(route.pattern);
  const auto path = segments_of(request.path);
  FUZZ_CHECK(pattern.size() == path.size(), route.pattern + " for " + request.path);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (!is_parameter(pattern[i])) {
      FUZZ_CHECK(pattern[i] == path[i], route.pattern + " for " + request.path);
      continue;
    }
    const auto& value = request.params.at(std::string(pattern[i].substr(1)));
    FUZZ_CHECK(!path[i].empty(), request.path);
    FUZZ_CHECK(value == percent_decode(path[i]), request.path);
    FUZZ_CHECK(is_valid_utf8(value), request.path);
  }

  // The decoded parameters, encoded again, lead to the same route, unless a
  // literal route takes that path (whose methods then decide).
  const auto values = parameters_in_order(route, request);
  const std::string again = path_for(route.pattern, values);
  server::Request second;
  const Dispatch d2 = dispatch(request.method, again, second);
  if (d2.kind == Dispatch::Kind::Handler && d2.route->pattern == route.pattern) {
    FUZZ_CHECK(d2.route->method == route.method, again);
    FUZZ_CHECK(parameters_in_order(*d2.route, second) == values, again);
  } else {
    FUZZ_CHECK(d2.kind == Dispatch::Kind::Handler || d2.kind == Dispatch::Kind::WrongMethod, again);
    FUZZ_CHECK(literal_route_takes(route.pattern, again), route.pattern + " for " + again);
  }
}

void check_files(const server::Request& request) {
  const auto target = http::resolve_front_end_path(fixture->dist, request.path);
  switch (target.kind) {
    case http::FrontEndTarget::Kind::File: {
      std::error_code ec;
      FUZZ_CHECK(fs::is_regular_file(target.file, ec), request.path);
      const fs::path file = fs::canonical(target.file, ec);
      FUZZ_CHECK(!ec && file == target.file, request.path);
      const auto relative = file.lexically_relative(fixture->canonical_dist);
      FUZZ_CHECK(!relative.empty() && *relative.begin() != "..", request.path + " names " + file.string());
      break;
    }
    case http::FrontEndTarget::Kind::Redirect: {
      FUZZ_CHECK(target.location.starts_with('/') && target.location.ends_with('/'), target.location);
      // The folder's own path, encoded again from the checked segments.
      const auto index = http::resolve_front_end_path(fixture->dist, target.location);
      FUZZ_CHECK(index.kind != http::FrontEndTarget::Kind::Redirect, target.location);
      break;
    }
    case http::FrontEndTarget::Kind::Nothing: break;
  }
}

void check_path_as_sent(std::string_view method, std::string_view bytes) {
  std::string target = "/";
  target.append(bytes);
  server::Request request;
  const Dispatch d = dispatch(method, target, request);
  switch (d.kind) {
    case Dispatch::Kind::Preflight: FUZZ_CHECK(method == "OPTIONS", target); break;
    case Dispatch::Kind::Handler: check_handler(d, request); break;
    case Dispatch::Kind::WrongMethod: FUZZ_CHECK(!d.allow.empty(), target); break;
    case Dispatch::Kind::BadRequest: FUZZ_CHECK(d.response.status == 400, target); break;
    case Dispatch::Kind::Files: check_files(request); break;
  }
  for (const auto segment : segments_of(request.path)) check_segment_coding(percent_decode(segment));
}

void check_path_for_route(FuzzedDataProvider& input) {
  const auto& route = fixture->routes[input.ConsumeIntegralInRange<std::size_t>(0, fixture->routes.size() - 1)];
  std::vector<std::string> values;
  for (const auto segment : segments_of(route.pattern)) {
    if (is_parameter(segment)) values.push_back(input.ConsumeRandomLengthString(48));
  }
  const std::string path = path_for(route.pattern, values);
  server::Request request;
  const Dispatch d = dispatch(route.method, path, request);
  for (const auto& value : values) check_segment_coding(value);

  bool empty = false;
  bool utf8 = true;
  for (const auto& value : values) {
    empty = empty || value.empty();
    utf8 = utf8 && is_valid_utf8(value);
  }
  if (empty) return;  // an empty parameter matches nothing
  if (!utf8) {
    FUZZ_CHECK(d.kind == Dispatch::Kind::BadRequest, path);
    return;
  }
  if (d.kind == Dispatch::Kind::Handler && d.route->pattern == route.pattern) {
    FUZZ_CHECK(d.route->method == route.method, path);
    FUZZ_CHECK(parameters_in_order(*d.route, request) == values, path);
  } else {
    FUZZ_CHECK(d.kind == Dispatch::Kind::Handler || d.kind == Dispatch::Kind::WrongMethod, path);
    FUZZ_CHECK(literal_route_takes(route.pattern, path), route.pattern + " for " + path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fixture = new Fixture();
  std::atexit([] { delete fixture; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  if (choice & 0x80) {
    FuzzedDataProvider input(data + 1, size - 1);
    check_path_for_route(input);
  } else {
    check_path_as_sent(kMethods[choice % std::size(kMethods)], fuzz::text_of(data + 1, size - 1));
  }
  return 0;
}
