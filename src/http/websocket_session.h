// The live-update WebSocket session of one screen (Beast). Included only by
// the HTTP session.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <memory>

#include "http/websocket_route.h"
#include "server/live_updates.h"

namespace brasvel::http {

// Accepts the upgrade on `stream` and relays until the session ends:
// channel messages go to the client as text frames; a client's text frame
// goes to the channel when `permission` allows it at that moment; binary,
// ping and pong frames are ignored; a lagging receiver, a closed channel, a
// failed send, a message the client does not take within `write_timeout`, a
// close frame or a read error ends the session.
boost::asio::awaitable<void> relay_live_updates(boost::beast::tcp_stream stream,
                                                boost::beast::http::request<boost::beast::http::string_body> upgrade,
                                                std::shared_ptr<server::LiveUpdates> channel,
                                                RelayPermission permission, std::chrono::milliseconds write_timeout);

}  // namespace brasvel::http
