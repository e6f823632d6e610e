// Writes the host's route table (method, pattern, body kind, body limit and
// the two flags of each route, in registration order) as C++ initialisers,
// for the fuzz targets, which are built apart from the handlers.
// Usage: route_table_dump <output file>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/routes.h"

namespace {

const char* kind_name(brasvel::http::BodyKind kind) {
  switch (kind) {
    case brasvel::http::BodyKind::None: return "None";
    case brasvel::http::BodyKind::JsonRecord: return "JsonRecord";
    case brasvel::http::BodyKind::JsonValue: return "JsonValue";
    case brasvel::http::BodyKind::Raw: return "Raw";
  }
  return "None";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: route_table_dump <output file>\n");
    return 2;
  }
  std::string text = "// Written by route_table_dump from the host's route table.\n";
  for (const auto& route : brasvel::app::pos_routes()) {
    text += "{\"" + route.method + "\", \"" + route.pattern + "\", BodyKind::" + kind_name(route.body) + ", " +
            std::to_string(route.body_limit) + ", " + (route.websocket ? "true" : "false") + ", " +
            (route.before_body ? "true" : "false") + "},\n";
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << text;
  return out ? 0 : 1;
}
