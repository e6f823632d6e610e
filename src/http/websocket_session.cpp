#include "http/websocket_session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <utility>

namespace brasvel::http {

using server::LiveUpdates;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

// The state that the two directions of one session share. Both run on the
// connection's strand, so writes to the socket never overlap.
struct Relay {
  Relay(beast::tcp_stream stream, std::chrono::milliseconds write_timeout)
      : ws(std::move(stream)), wake(ws.get_executor()), write_deadline(ws.get_executor()), write_timeout(write_timeout) {}

  // Ends both directions: the writer stops waiting, the reader's pending
  // read fails.
  void stop() {
    if (done) return;
    done = true;
    wake.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).socket().close(ignored);
  }

  websocket::stream<beast::tcp_stream> ws;
  asio::steady_timer wake;  // cancelled when the channel has something new
  asio::steady_timer write_deadline;  // a screen that takes no message in time is lagging
  std::chrono::milliseconds write_timeout;
  bool done = false;
};

asio::awaitable<void> write_loop(std::shared_ptr<Relay> relay, std::shared_ptr<LiveUpdates::Receiver> receiver) {
  using Status = LiveUpdates::Receiver::Status;
  while (!relay->done) {
    auto next = receiver->try_receive();
    switch (next.status) {
      case Status::Message: {
        relay->ws.text(true);
        relay->write_deadline.expires_after(relay->write_timeout);
        relay->write_deadline.async_wait([weak = std::weak_ptr<Relay>(relay)](const beast::error_code& ec) {
          if (ec) return;
          if (auto r = weak.lock()) r->stop();
        });
        // `next.message` stays alive (shared with the ring) until written.
        auto [ec, n] = co_await relay->ws.async_write(asio::buffer(*next.message), kAwait);
        relay->write_deadline.cancel();
        if (ec) relay->stop();
        break;
      }
      case Status::Empty: {
        // A send after try_receive posts its wake-up to this strand, so it
        // runs only once this wait has begun.
        relay->wake.expires_at(asio::steady_timer::time_point::max());
        co_await relay->wake.async_wait(kAwait);
        break;
      }
      case Status::Lagged:
      case Status::Closed: relay->stop(); break;
    }
  }
}

asio::awaitable<void> read_loop(std::shared_ptr<Relay> relay, std::shared_ptr<LiveUpdates> channel,
                                RelayPermission permission) {
  beast::flat_buffer buffer;
  while (!relay->done) {
    auto [ec, n] = co_await relay->ws.async_read(buffer, kAwait);
    if (ec) break;
    if (relay->ws.got_text() && permission.allows_relay_now()) {
      (void)channel->send(beast::buffers_to_string(buffer.data()));
    }
    buffer.consume(buffer.size());
  }
  relay->stop();
}

}  // namespace

asio::awaitable<void> relay_live_updates(beast::tcp_stream stream,
                                         beast::http::request<beast::http::string_body> upgrade,
                                         std::shared_ptr<LiveUpdates> channel, RelayPermission permission,
                                         std::chrono::milliseconds write_timeout) {
  if (!channel) co_return;
  // Subscribed before the handshake answer: every message sent after the
  // client saw 101 reaches it.
  auto receiver = channel->subscribe();

  stream.expires_never();
  auto relay = std::make_shared<Relay>(std::move(stream), write_timeout);
  relay->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  relay->ws.read_message_max(kMaxClientMessage);
  auto [ec] = co_await relay->ws.async_accept(upgrade, kAwait);
  if (ec) co_return;

  auto executor = relay->ws.get_executor();
  receiver->set_waker([weak = std::weak_ptr<Relay>(relay), executor] {
    asio::post(executor, [weak] {
      if (auto r = weak.lock()) r->wake.cancel();
    });
  });
  asio::co_spawn(executor, write_loop(relay, receiver), asio::detached);
  co_await read_loop(relay, std::move(channel), std::move(permission));
}

}  // namespace brasvel::http
