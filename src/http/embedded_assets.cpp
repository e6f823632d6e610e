/*
 * Finds and unpacks the built-in front-end files. A request target becomes a key, the key and its
 * fallbacks are searched in the sorted table, and the entry's brotli bytes are decompressed and
 * checked against the recorded size. HTML answers also get a policy that lists every script hash
 * and the page's own inline hashes.
 */
#include "http/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "common/percent.h"
#include "config/app_config.h"
#include "http/front_end_files.h"

namespace brasvel::http {
namespace {

const EmbeddedEntry* find_entry(const EmbeddedSet& set, std::string_view path) {
  // Binary search by byte order, matching the table's sort; only an exact path counts.
  const auto it = std::lower_bound(set.files.begin(), set.files.end(), path,
                                   [](const EmbeddedEntry& e, std::string_view p) { return e.path < p; });
  if (it == set.files.end() || it->path != path) return nullptr;
  return &*it;
}

// The key a request target names before any fallback.
std::string requested_key(std::string_view target) {
  // Example: "/orders/?tab=2" loses "?tab=2" and the trailing "/", giving "/orders"; both "/" and
  // "" give "/index.html".
  target = target.substr(0, target.find_first_of("?#"));
  if (target.ends_with('/')) target.remove_suffix(1);
  std::string path = percent_decode(target);
  if (path.empty()) return "/index.html";
  if (path.starts_with('/')) return path;
  return "/" + path;
}

bool is_html(std::string_view content_type) { return content_type.starts_with("text/html"); }

// The entry's bytes; nothing when they do not decompress to its size.
std::optional<std::string> decompress(const EmbeddedSet& set, const EmbeddedEntry& entry) {
  std::string body(entry.size, '\0');
  // Goes in as the room in body and comes back as the bytes written, which must equal the recorded
  // size.
  std::size_t decoded_size = entry.size;
  // An empty output still needs a valid pointer.
  char empty = 0;
  auto* output = reinterpret_cast<std::uint8_t*>(body.empty() ? &empty : body.data());
  const auto status = BrotliDecoderDecompress(entry.compressed_size, set.data + entry.offset, &decoded_size, output);
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry.size) return std::nullopt;
  return body;
}

}  // namespace

std::string_view content_security_policy() { return config::kContentSecurityPolicy; }

std::string html_content_security_policy(const EmbeddedSet& set, std::string_view page_path) {
  std::string policy(content_security_policy());
  // Example: with script hashes A and B and a page hash C, the policy ends "; script-src 'self' A
  // B C".
  policy += "; script-src 'self'";
  for (const auto hash : set.script_hashes) {
    policy += ' ';
    policy += hash;
  }
  const auto page = std::find_if(set.pages.begin(), set.pages.end(),
                                 [&](const EmbeddedPage& p) { return p.path == page_path; });
  if (page != set.pages.end()) {
    for (const auto hash : page->script_hashes) {
      policy += ' ';
      policy += hash;
    }
  }
  return policy;
}

Result<EmbeddedFile> lookup_embedded(const EmbeddedSet& set, std::string_view target) {
  const std::string key = requested_key(target);
  const EmbeddedEntry* entry = nullptr;
  // For "/orders" the tries are "/orders", "/orders.html", "/orders/index.html", then the entry
  // page.
  const std::string candidates[] = {key, key + ".html", key + "/index.html", "/index.html"};
  std::size_t hit = 0;
  for (; hit < std::size(candidates); ++hit) {
    entry = find_entry(set, candidates[hit]);
    if (entry != nullptr) break;
  }
  if (entry == nullptr) return fail(Error{"no such file, and no entry page", Error::Kind::NotFound});

  auto body = decompress(set, *entry);
  if (!body) return fail(Error{"the file's data does not decompress to its size"});
  EmbeddedFile file;
  file.path = entry->path;
  file.body = std::move(*body);
  if (entry->gzip_size > 0) {
    // A view into the set's data, valid while the set lives.
    file.gzip = std::string_view(reinterpret_cast<const char*>(set.data + entry->gzip_offset), entry->gzip_size);
  }
  file.etag = entry->etag;
  // Typed by the answered entry's path, not the requested one.
  file.content_type = content_type_for(std::filesystem::path(file.path));
  if (is_html(file.content_type)) file.content_security_policy = html_content_security_policy(set, file.path);
  // Only a hit on the last candidate counts as a fallback; asking for "/index.html" itself is hit
  // 0.
  file.entry_page_fallback = hit == std::size(candidates) - 1;
  return file;
}

std::optional<std::string> read_embedded_file(const EmbeddedSet& set, std::string_view path) {
  const EmbeddedEntry* entry = find_entry(set, path);
  if (entry == nullptr) return std::nullopt;
  return decompress(set, *entry);
}

}  // namespace brasvel::http
