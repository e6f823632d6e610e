#include "server/snapshot_cache.h"

#include "common/gzip.h"

namespace brasvel::server {

namespace {

// Replies shorter than this are sent as they are. A kept snapshot is
// compressed once per state, so at zlib's smallest.
constexpr std::size_t kCompressFrom = 1024;

}  // namespace

SnapshotCache::Claim SnapshotCache::claim(Snapshot kind, std::int64_t seen) {
  Claim claim;
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[static_cast<std::size_t>(kind)];
  // A snapshot read at `seen` or later holds for this reader: nothing it must
  // see was written after it.
  if (slot.changes && *slot.changes >= seen) {
    claim.kept = slot.body;
    return claim;
  }
  // A build whose database work has not run yet will read at `seen` or
  // later; one that has is only good when it read late enough.
  if (slot.building && (!slot.building->read_at || *slot.building->read_at >= seen)) {
    claim.wait = slot.building;
    return claim;
  }
  slot.building = std::make_shared<SnapshotBuild>();
  claim.build = slot.building;
  return claim;
}

void SnapshotCache::read_at(SnapshotBuild& build, std::int64_t changes) {
  std::lock_guard lock(mutex_);
  build.read_at = changes;
}

void SnapshotCache::finish(Snapshot kind, const std::shared_ptr<SnapshotBuild>& build,
                           std::shared_ptr<const SnapshotBuilt> built) {
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[static_cast<std::size_t>(kind)];
    if (slot.building == build) slot.building.reset();
    if (built->body && (!slot.changes || *slot.changes <= built->changes)) {
      slot.changes = built->changes;
      slot.body = *built->body;
    }
  }
  build->complete(std::move(built));
}

std::shared_ptr<SnapshotCache> make_snapshot_cache() { return std::make_shared<SnapshotCache>(); }

SnapshotBody make_snapshot_body(std::string text) {
  SnapshotBody body;
  if (text.size() >= kCompressFrom) {
    if (auto packed = gzip_compress(text, kGzipBest)) body.gzip = std::make_shared<const std::string>(std::move(*packed));
  }
  body.text = std::make_shared<const std::string>(std::move(text));
  return body;
}

Response snapshot_json_reply(const SnapshotBody& body) {
  Response response;
  response.headers.add("content-type", "application/json");
  response.shared_body = body.text;
  response.shared_gzip = body.gzip;
  return response;
}

namespace snapshot_detail {

BuildGuard::~BuildGuard() {
  if (!build_) return;
  auto built = std::make_shared<SnapshotBuilt>();
  built->body = fail(task_failed(Error{"the snapshot was not built"}));
  cache_.finish(kind_, build_, std::move(built));
}

void BuildGuard::finish(std::shared_ptr<const SnapshotBuilt> built) {
  cache_.finish(kind_, build_, std::move(built));
  build_.reset();
}

}  // namespace snapshot_detail

}  // namespace brasvel::server
