// A request head as every connection reads and judges it before the body:
// the parser's setup and the buffer it reads from, the answer to a head that
// cannot be read, the one-Host rule, the host's own Request, and what the
// route asks of the head (a JSON content type, a check of its own, the body
// limit against a declared length).
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <cstddef>
#include <optional>

#include "http/request_service.h"
#include "server/http_message.h"

namespace brasvel::http {

using HeadParser = boost::beast::http::request_parser<boost::beast::http::empty_body>;

// What the connection buffers at most: the parser keeps a chunked body's
// trailer whole in the buffer, and one larger than this is refused (431)
// before the parser would throw on a field it cannot hold.
inline constexpr std::size_t kBufferLimit = 64 * 1024;

// A parser ready for the next request's head (Beast's header limit); the
// body's length is judged once the route is known.
void prepare_head_parser(HeadParser& parser);

// The answer to a head that could not be read: 408 when it did not arrive in
// time, 431 when it is too large, 400 when it is malformed; nothing when the
// client left.
std::optional<boost::beast::http::status> head_failure_status(const boost::beast::error_code& ec);

// What is done with a head that was read.
struct HeadVerdict {
  enum class Kind {
    Refuse,    // `status` as bare text, then the connection closes
    Reject,    // `response` (through the layers), then the connection closes
    ReadBody,  // the body is read within `body_limit`, then `dispatch` answers
  };
  Kind kind = Kind::ReadBody;
  boost::beast::http::status status = boost::beast::http::status::ok;
  server::Response response;
  RequestService::Dispatch dispatch;
  std::size_t body_limit = 0;
};

// The one-Host rule (HTTP/1.1 asks for exactly one Host field), then the
// Request made from the head into `request`, its dispatch, the content type
// of a JSON route, the route's own check of the head, and a declared length
// over the route's body limit, in this order.
HeadVerdict judge_request_head(const RequestService& service, const HeadParser& parser, const server::PeerAddress& peer,
                               server::Request& request);

}  // namespace brasvel::http
