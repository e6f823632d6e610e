/*
 * Adds a no-store cache-control to responses whose content-type begins with text/html.
 */
#include "http/no_store_html.h"

namespace brasvel::http {

using server::Response;

void no_store_html(Response& response) {
  const auto type = response.headers.get("content-type");
  if (!type) return;
  for (const char c : *type) {
    const auto byte = static_cast<unsigned char>(c);
    // Any byte outside visible ASCII, tab aside, leaves the response unchanged.
    if (byte != '\t' && (byte < 0x20 || byte > 0x7E)) return;
  }
  if (type->starts_with("text/html")) response.headers.set("cache-control", "no-store");
}

}  // namespace brasvel::http
