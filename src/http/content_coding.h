// Compressed answers: whether a request takes gzip, and the response layer
// that sends a reply held in memory as gzip when it does.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "server/accept_encoding.h"
#include "server/http_message.h"

namespace brasvel::http {

// Replies shorter than this go out as they are.
inline constexpr std::size_t kCompressFrom = 1024;

using server::accepts_gzip;  // server/accept_encoding.h

// Media types worth compressing: text, JSON, scripts, SVG.
bool is_compressible_type(std::string_view content_type);

// Adds `token` to the response's vary header unless it is listed there.
void add_vary(server::Response& response, std::string_view token);

// The layer: a reply held in memory, of 1 KiB or more, of a compressible
// type and not encoded yet, goes out as gzip with content-encoding gzip and
// vary accept-encoding when the request takes gzip (the sender's kept gzip
// form when it has one, else compressed here). A request that sends
// accept-encoding without gzip gets the reply as it is, with the vary; one
// without accept-encoding gets the reply unchanged. Files are answered in
// their form by the file service.
void encode_for_request(const server::Request& request, server::Response& response);

}  // namespace brasvel::http
