// Digests of long texts that come back unchanged again and again (a
// product's inline picture, written into every snapshot after each sale):
// each kept under a key with the text it was computed from, so that an
// unchanged text is compared instead of digested again.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace brasvel::server {

class DigestMemo {
 public:
  // The digest of `text`: the one kept under `key` when it was computed from
  // the same text, else `digest(text)`, then kept under `key`.
  template <class Digest>
  std::string digest_of(std::string_view key, std::string_view text, Digest&& digest) {
    {
      std::lock_guard lock(mutex_);
      const auto kept = entries_.find(key);
      if (kept != entries_.end() && kept->second.text == text) return kept->second.digest;
    }
    std::string computed = digest(text);
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::string(key), Entry{std::string(text), computed});
    return computed;
  }

  // Forgets every key but those of `keys`.
  void keep_only(const std::set<std::string_view>& keys) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& entry) { return !keys.contains(entry.first); });
  }

 private:
  struct Entry {
    std::string text;
    std::string digest;
  };
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace brasvel::server
