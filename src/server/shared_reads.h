// Identical long reads asked at once, read once: while a read of a route and
// query runs for one state of the store (the writer's change count,
// store::DbHandle::changes), the same request waits for its reply instead of
// reading again. The requests waiting for one read are its party
// (server/read_party.h): the read takes each turn for whichever of their
// devices stands first in line, and stops once none of their clients waits.
// Nothing is kept once the read is done.
//
//   auto reply = co_await shared_read(state, request, produce);
//   // produce(std::shared_ptr<ReadParty>) -> awaitable<Response>
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "server/api_state.h"
#include "server/http_message.h"
#include "server/read_party.h"
#include "server/shared_outcome.h"

namespace brasvel::server {

class ReadTurns;

class SharedReads {
 public:
  using Read = SharedOutcome<Response>;
  // What a request is to do: wait for `wait`, or read for `party` and then
  // finish().
  struct Claim {
    std::shared_ptr<Read> wait;
    std::shared_ptr<Read> lead;
    std::shared_ptr<ReadParty> party;
  };
  // The request of `device` for `key`; it joins the read under way (through
  // `turns`, when given) unless that read gave up.
  Claim claim(const std::string& key, const std::string& device, std::shared_ptr<const ClientPresence> presence,
              ReadTurns* turns);
  // Ends the read: later requests read again; those that waited get `reply`.
  void finish(const std::string& key, const std::shared_ptr<Read>& read, std::shared_ptr<const Response> reply);
  // Reads under way, those of them some client still waits for, and the
  // requests waiting for them, for tests.
  std::size_t under_way() const;
  std::size_t wanted() const;
  std::size_t waiting() const;

 private:
  struct UnderWay {
    std::shared_ptr<Read> read;
    std::shared_ptr<ReadParty> party;
    std::size_t waiting = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, UnderWay> reads_;
  std::size_t waiting_ = 0;
};

namespace shared_reads_detail {

// The key of `request` at the change count `changes`.
std::string read_key(const Request& request, std::int64_t changes);

// The reply as it is handed to every waiter: its body held once.
std::shared_ptr<const Response> shareable(Response reply);

// Ends a read its leader left without finishing (its coroutine threw or was
// destroyed): the waiters get a failure.
class LeadGuard {
 public:
  LeadGuard(SharedReads& reads, std::string key, std::shared_ptr<SharedReads::Read> read)
      : reads_(reads), key_(std::move(key)), read_(std::move(read)) {}
  ~LeadGuard();
  LeadGuard(const LeadGuard&) = delete;
  LeadGuard& operator=(const LeadGuard&) = delete;
  void finish(std::shared_ptr<const Response> reply);

 private:
  SharedReads& reads_;
  std::string key_;
  std::shared_ptr<SharedReads::Read> read_;
};

}  // namespace shared_reads_detail

// The reply to `request` (a read whose reply depends only on its route, its
// query and the store), from `produce(party)`, an awaitable<Response>, or
// from the same read under way for another request at the same state of
// the store. Call it before the handler first waits (it starts watching the
// client).
template <class Produce>
boost::asio::awaitable<Response> shared_read(const ApiState& state, Request& request, Produce produce) {
  if (!state.shared_reads) {
    auto alone = produce(read_party_of(request));
    co_return co_await std::move(alone);
  }
  const std::shared_ptr<SharedReads> reads = state.shared_reads;
  std::shared_ptr<const ClientPresence> presence = request.watch_client ? request.watch_client() : nullptr;
  std::string key = shared_reads_detail::read_key(request, state.db.changes());
  SharedReads::Claim claim =
      reads->claim(key, read_device(request), std::move(presence), state.read_turns.get());
  if (claim.wait) {
    std::shared_ptr<const Response> reply = co_await claim.wait->async_wait(boost::asio::use_awaitable);
    co_return *reply;
  }
  shared_reads_detail::LeadGuard guard(*reads, std::move(key), claim.lead);
  auto read = produce(std::move(claim.party));
  Response reply = co_await std::move(read);
  std::shared_ptr<const Response> shared = shared_reads_detail::shareable(std::move(reply));
  guard.finish(shared);
  co_return *shared;
}

}  // namespace brasvel::server
