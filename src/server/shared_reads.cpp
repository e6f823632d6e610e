/*
 * Tracks each read under way by key: claim either joins a request to that read's party and returns
 * the outcome to wait on, or starts a fresh read and makes the caller its leader, who must end it
 * with finish, through LeadGuard when the leader fails. waiting_ is the sum of the entries'
 * waiting counts and is lowered whenever an entry is replaced or erased.
 */
#include "server/shared_reads.h"

#include "server/failure_replies.h"
#include "server/read_turns.h"

namespace brasvel::server {

SharedReads::Claim SharedReads::claim(const std::string& key, const std::string& device,
                                      std::shared_ptr<const ClientPresence> presence, ReadTurns* turns) {
  Claim claim;
  std::lock_guard lock(mutex_);
  auto& under_way = reads_[key];
  if (under_way.read) {
    const bool joined = turns != nullptr ? turns->join(*under_way.party, device, presence)
                                         : under_way.party->join(device, presence);
    if (joined) {
      claim.wait = under_way.read;
      ++under_way.waiting;
      ++waiting_;
      return claim;
    }
    // The read under way gave up, as none of its clients waits: this
    // request reads anew, and that read's end no longer touches this entry.
    waiting_ -= under_way.waiting;
  }
  under_way.read = std::make_shared<Read>();
  under_way.party = std::make_shared<ReadParty>(device, std::move(presence));
  under_way.waiting = 0;
  claim.lead = under_way.read;
  claim.party = under_way.party;
  return claim;
}

void SharedReads::finish(const std::string& key, const std::shared_ptr<Read>& read,
                         std::shared_ptr<const Response> reply) {
  {
    std::lock_guard lock(mutex_);
    const auto it = reads_.find(key);
    // Erase only when the entry is still this read's; a newer read may have replaced it.
    if (it != reads_.end() && it->second.read == read) {
      waiting_ -= it->second.waiting;
      reads_.erase(it);
    }
  }
  read->complete(std::move(reply));
}

std::size_t SharedReads::under_way() const {
  std::lock_guard lock(mutex_);
  return reads_.size();
}

std::size_t SharedReads::wanted() const {
  std::lock_guard lock(mutex_);
  std::size_t wanted = 0;
  for (const auto& [key, read] : reads_) wanted += read.party->wanted() ? 1 : 0;
  return wanted;
}

std::size_t SharedReads::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

namespace shared_reads_detail {

// For a change count of 17, GET and /api/data?x=1 the key is "17 GET /api/data?x=1", so a higher
// change count gives a new key.
std::string read_key(const Request& request, std::int64_t changes) {
  return std::to_string(changes) + ' ' + request.method + ' ' + request.target;
}

std::shared_ptr<const Response> shareable(Response reply) {
  // Moves the body into shared_body once, so the copies handed to waiters share it; a body already
  // shared, or a file, is left as is.
  if (!reply.shared_body && !reply.file) {
    reply.shared_body = std::make_shared<const std::string>(std::move(reply.body));
    reply.body = std::string();
  }
  return std::make_shared<const Response>(std::move(reply));
}

LeadGuard::~LeadGuard() {
  if (!read_) return;
  reads_.finish(key_, read_, std::make_shared<const Response>(task_failed(Error{"the read did not finish"})));
}

void LeadGuard::finish(std::shared_ptr<const Response> reply) {
  reads_.finish(key_, read_, std::move(reply));
  read_.reset();
}

}  // namespace shared_reads_detail

}  // namespace brasvel::server
