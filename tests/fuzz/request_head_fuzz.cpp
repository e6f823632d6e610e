// Request heads as a connection reads them: Beast's parser set up as the
// session sets it up, fed in pieces from a buffer of the session's size, then
// judged as the session judges a head (the one-Host rule, the route from the
// host's table, the content type of a JSON route, the route's own check, the
// body limit against a declared length).
//
// The first byte of an input is the size of the pieces the head arrives in;
// the rest is what the client sends. Properties: a head is refused for its
// Host fields exactly when HTTP/1.1 does not get one; a JSON route never goes
// on to its body without a JSON content type, nor any route with a declared
// length over its limit; the head that was read, written again, reads back
// to the same request with the same verdict.
#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_body.h"
#include "fuzz_check.h"
#include "http/request_head.h"
#include "http/request_service.h"
#include "route_table.h"

using namespace brasvel;
namespace beast_http = boost::beast::http;
using Verdict = http::HeadVerdict;

namespace {

// The client's bytes, given to each read in pieces of at most `piece` bytes.
class PieceStream {
 public:
  PieceStream(std::string_view bytes, std::size_t piece) : rest_(bytes), piece_(piece) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::beast::error_code& ec) {
    if (rest_.empty()) {
      ec = boost::asio::error::eof;
      return 0;
    }
    ec = {};
    const std::size_t n =
        boost::asio::buffer_copy(buffers, boost::asio::buffer(rest_.data(), std::min(piece_, rest_.size())));
    rest_.remove_prefix(n);
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::beast::error_code ec;
    const std::size_t n = read_some(buffers, ec);
    if (ec) throw boost::system::system_error(ec);
    return n;
  }

 private:
  std::string_view rest_;
  std::size_t piece_;
};

std::shared_ptr<http::RequestService> service;

struct Judged {
  bool read = false;
  Verdict verdict;
  server::Request request;
  unsigned version = 0;
  std::size_t hosts = 0;
  std::optional<std::uint64_t> length;
};

Judged read_and_judge(std::string_view bytes, std::size_t piece) {
  Judged out;
  PieceStream stream(bytes, piece);
  boost::beast::flat_buffer buffer(http::kBufferLimit);
  http::HeadParser parser;
  http::prepare_head_parser(parser);
  boost::beast::error_code ec;
  beast_http::read_header(stream, buffer, parser, ec);
  if (ec) {
    (void)http::head_failure_status(ec);
    return out;
  }
  out.read = true;
  out.version = parser.get().version();
  out.hosts = parser.get().count(beast_http::field::host);
  if (const auto length = parser.content_length()) out.length = *length;
  out.verdict = http::judge_request_head(*service, parser, server::PeerAddress{"192.168.1.20", 50000}, out.request);
  return out;
}

// The head as the request holds it, in its shortest form.
std::string written_again(const server::Request& request, unsigned version) {
  std::string head = request.method + " " + request.target + " HTTP/" + std::to_string(version / 10) + "." +
                     std::to_string(version % 10) + "\r\n";
  for (const auto& [name, value] : request.headers.fields()) head += name + ":" + value + "\r\n";
  return head + "\r\n";
}

bool same_request(const server::Request& a, const server::Request& b) {
  return a.method == b.method && a.target == b.target && a.path == b.path &&
         a.headers.fields() == b.headers.fields() && a.params == b.params;
}

bool is_json_route(const Verdict& verdict) {
  const auto kind = http::RequestService::body_kind(verdict.dispatch);
  return kind == http::BodyKind::JsonRecord || kind == http::BodyKind::JsonValue;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  service = fuzz::host_request_service("/nonexistent");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] * 16;
  const std::string_view bytes = fuzz::text_of(data + 1, size - 1);
  const Judged first = read_and_judge(bytes, piece);
  if (!first.read) return 0;

  const bool one_host = first.version < 11 || first.hosts == 1;
  FUZZ_CHECK((first.verdict.kind == Verdict::Kind::Refuse) == !one_host, std::string(bytes));
  if (first.verdict.kind == Verdict::Kind::Refuse) {
    FUZZ_CHECK(first.verdict.status == beast_http::status::bad_request, std::string(bytes));
    return 0;
  }

  const server::Request& request = first.request;
  FUZZ_CHECK(request.path == request.target.substr(0, request.target.find('?')), request.target);
  if (first.verdict.kind == Verdict::Kind::ReadBody) {
    if (is_json_route(first.verdict)) {
      FUZZ_CHECK(json::is_json_content_type(request.headers.get("content-type")), std::string(bytes));
    }
    FUZZ_CHECK(!first.length || *first.length <= first.verdict.body_limit, std::string(bytes));
  } else {
    const int status = first.verdict.response.status;
    FUZZ_CHECK(status == 415 || status == 413 || status == 403, std::to_string(status));
  }

  // Written again and read in one piece: the same request, the same verdict.
  const std::string again = written_again(request, first.version);
  const Judged second = read_and_judge(again, again.size());
  FUZZ_CHECK(second.read, again);
  FUZZ_CHECK(same_request(request, second.request), again);
  FUZZ_CHECK(second.verdict.kind == first.verdict.kind, again);
  FUZZ_CHECK(second.verdict.response.status == first.verdict.response.status, again);
  FUZZ_CHECK(second.verdict.body_limit == first.verdict.body_limit, again);
  FUZZ_CHECK(second.verdict.dispatch.kind == first.verdict.dispatch.kind, again);
  FUZZ_CHECK(second.verdict.dispatch.route == first.verdict.dispatch.route, again);
  return 0;
}
