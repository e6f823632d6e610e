/*
 * Takes a parsed request head through every check made before any body is read: the Host count,
 * conversion into the server's Request, route dispatch, then the route's content type, its own
 * check and the declared length. The verdict tells the session whether to refuse with a bare
 * status, reject with a full response, or read the body within a limit. head_failure_status maps
 * read errors either to a status or to no reply at all.
 */
#include "http/request_head.h"

#include <string>
#include <utility>

#include "common/json_body.h"
#include "http/router.h"

namespace brasvel::http {

namespace beast_http = boost::beast::http;

namespace {

bool has_one_host(const beast_http::request_header<>& header) {
  // HTTP/1.0 heads (version below 11) need no Host; from 1.1 on, both zero and two Host fields
  // fail.
  return header.version() < 11 || header.count(beast_http::field::host) == 1;
}

server::Request to_request(const beast_http::request_header<>& header, const server::PeerAddress& peer) {
  server::Request request;
  request.method = std::string(header.method_string());
  request.target = std::string(header.target());
  // Without a '?', find returns npos and substr keeps the whole target; "/a?b=1" gives the path
  // "/a".
  request.path = request.target.substr(0, request.target.find('?'));
  for (const auto& field : header) request.headers.add(std::string(field.name_string()), std::string(field.value()));
  request.peer = peer;
  return request;
}

HeadVerdict reject(server::Response response) {
  HeadVerdict verdict;
  verdict.kind = HeadVerdict::Kind::Reject;
  verdict.response = std::move(response);
  return verdict;
}

}  // namespace

// Beast's default body limit is removed here, because the limit is only known once the route is
// dispatched.
void prepare_head_parser(HeadParser& parser) { parser.body_limit(boost::none); }

std::optional<beast_http::status> head_failure_status(const boost::beast::error_code& ec) {
  if (ec == boost::beast::error::timeout) return beast_http::status::request_timeout;
  if (ec == beast_http::error::header_limit || ec == beast_http::error::buffer_overflow) {
    return beast_http::status::request_header_fields_too_large;
  }
  // Errors outside Beast's HTTP category, such as socket errors, get no reply.
  if (ec.category() != beast_http::make_error_code(beast_http::error::end_of_stream).category()) return std::nullopt;
  if (ec == beast_http::error::end_of_stream || ec == beast_http::error::partial_message ||
      ec == beast_http::error::short_read) {
    // A client that closed or stopped in the middle of the head gets no reply.
    return std::nullopt;
  }
  return beast_http::status::bad_request;
}

HeadVerdict judge_request_head(const RequestService& service, const HeadParser& parser, const server::PeerAddress& peer,
                               server::Request& request) {
  const auto& header = parser.get();
  if (!has_one_host(header)) {
    HeadVerdict verdict;
    verdict.kind = HeadVerdict::Kind::Refuse;
    verdict.status = beast_http::status::bad_request;
    return verdict;
  }
  request = to_request(header, peer);
  auto dispatch = service.dispatch(request);

  // The content type of a JSON route is judged before its body is read.
  const BodyKind body_kind = RequestService::body_kind(dispatch);
  if ((body_kind == BodyKind::JsonRecord || body_kind == BodyKind::JsonValue) &&
      !json::is_json_content_type(request.headers.get("content-type"))) {
    return reject(rejection_response(json::content_type_rejection()));
  }
  // A route may refuse from the head alone, before its body is buffered.
  if (auto refusal = service.check_before_body(dispatch, request)) return reject(std::move(*refusal));
  // Every body is read within the route's limit, also where the answer ignores it.
  const std::size_t body_limit = RequestService::body_limit(dispatch);
  // Only a declared Content-Length is checked here; a chunked body has no length at this point and
  // passes on.
  if (const auto length = parser.content_length(); length && *length > body_limit) {
    return reject(RequestService::too_large(dispatch, *length));
  }

  HeadVerdict verdict;
  verdict.dispatch = std::move(dispatch);
  verdict.body_limit = body_limit;
  return verdict;
}

}  // namespace brasvel::http
