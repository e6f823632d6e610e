// Who a long read is for: the requests waiting for its reply, each with its
// device (client address) and its client's presence. One request's read is
// a party of one; the same read asked by several requests at once
// (server/shared_reads.h) is one party, which takes each of its turns for
// whichever of its devices stands first in line (server/read_turns.h) and
// stops once none of its clients waits.
//
//   auto party = std::make_shared<ReadParty>(device, presence);
//   ... another request: party->join(device, presence) (through ReadTurns::join
//       while the read may wait in line) ...
//   if (party->give_up_if_unwanted()) ... nobody waits: stop, and nobody joins later
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/client_presence.h"
#include "server/http_message.h"

namespace brasvel::server {

class ReadParty {
 public:
  ReadParty(std::string device, std::shared_ptr<const ClientPresence> presence);

  // Another request waits for the read. False, and nothing kept, once the
  // party gave up.
  bool join(std::string device, std::shared_ptr<const ClientPresence> presence);

  // Whether one of its clients still waits.
  bool wanted() const;

  // When none of its clients waits any longer, the party closes to further
  // requests: true. False while one still waits.
  bool give_up_if_unwanted();

  // The devices of the clients that still wait, each once, in the order
  // they joined (when none waits, the first one's).
  std::vector<std::string> devices() const;

 private:
  friend class ReadTurns;
  struct Asker {
    std::string device;
    std::shared_ptr<const ClientPresence> presence;
  };
  bool wanted_locked() const;

  mutable std::mutex mutex_;
  std::vector<Asker> askers_;
  bool closed_ = false;
  // The party's place in the line of ReadTurns while it waits there; kept
  // under that line's lock.
  std::weak_ptr<void> place_;
};

// The device a request's long read is for: its client address, as one
// device whatever form the address takes.
std::string read_device(const Request& request);

// The party of a long read made for `request` alone: its device, and its
// client's presence (watched from here on: call it before the handler first
// waits).
std::shared_ptr<ReadParty> read_party_of(Request& request);

}  // namespace brasvel::server
