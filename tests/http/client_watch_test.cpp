// The connection watched while its request is answered: a client that
// closes it is marked gone; one that sends more, or a watch that ended,
// marks nothing.
#include "http/client_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

namespace brasvel::http {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class ClientWatchTest : public ::testing::Test {
 protected:
  ClientWatchTest() {
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    client.connect(acceptor.local_endpoint());
    acceptor.accept(server);
  }
  // Runs what is ready on the server's side: the watch's completions.
  void settle() {
    // A close or bytes sent on loopback are there at once; each poll runs
    // what is ready, and a few cover a wait armed again.
    for (int i = 0; i < 20; ++i) {
      io.poll();
      io.restart();
    }
  }

  asio::io_context io;
  tcp::socket server{io};
  tcp::socket client{io};
};

TEST_F(ClientWatchTest, AClientThatClosesItsConnectionIsMarkedGone) {
  ClientWatch watch(server);
  const auto presence = watch.starter()();
  settle();
  EXPECT_FALSE(presence->gone());
  client.close();
  for (int i = 0; i < 200 && !presence->gone(); ++i) settle();
  EXPECT_TRUE(presence->gone());
}

TEST_F(ClientWatchTest, AClientThatSendsMoreStillWaits) {
  ClientWatch watch(server);
  const auto presence = watch.starter()();
  asio::write(client, asio::buffer(std::string_view("GET / HTTP/1.1\r\n")));
  settle();
  client.close();
  settle();
  EXPECT_FALSE(presence->gone());
}

TEST_F(ClientWatchTest, NothingIsMarkedOnceTheWatchEnded) {
  std::shared_ptr<const server::ClientPresence> presence;
  auto starter = [&] {
    ClientWatch watch(server);
    presence = watch.starter()();
    return watch.starter();
  }();
  client.close();
  settle();
  EXPECT_FALSE(presence->gone());
  // Asked again after the watch ended, it watches nothing.
  EXPECT_FALSE(starter()->gone());
}

}  // namespace
}  // namespace brasvel::http
