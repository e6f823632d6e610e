// The front-end files built into the program: one brotli-compressed copy of
// the front-end folder, with the gzip form of each text file for browsers
// (scripts/embed-dist.mjs writes the table at build time), looked up by
// request path the way the desktop window asks for them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/result.h"

namespace brasvel::http {

// One file: its path inside the folder with a leading "/" (case-sensitive),
// and where its compressed bytes lie in the set's data.
struct EmbeddedEntry {
  std::string_view path;
  std::size_t offset;
  std::size_t compressed_size;
  std::size_t size;  // decompressed
  // The gzip form of a text file; none when gzip_size is 0.
  std::size_t gzip_offset = 0;
  std::size_t gzip_size = 0;
  std::string_view etag = {};  // a weak entity tag of the content
};

// The hashes of an HTML page's inline scripts, as policy sources.
struct EmbeddedPage {
  std::string_view path;
  std::span<const std::string_view> script_hashes;
};

struct EmbeddedSet {
  std::span<const EmbeddedEntry> files;  // sorted by path, byte order
  // "'sha256-{base64}'" of every ".js" file, by path compared without regard
  // to case.
  std::span<const std::string_view> script_hashes;
  std::span<const EmbeddedPage> pages;  // every HTML file, sorted by path
  const unsigned char* data;
};

// The set linked into this program (defined by the generated table).
const EmbeddedSet& embedded_front_end();

// The page policy of every HTML answer, before its script-src is added.
std::string_view content_security_policy();

// The policy of an HTML answer for `page_path`: the page policy followed by
// script-src with 'self', every script hash, then that page's inline hashes.
std::string html_content_security_policy(const EmbeddedSet& set, std::string_view page_path);

struct EmbeddedFile {
  std::string path;  // the entry answered, after the fallbacks
  std::string body;  // decompressed
  std::string content_type;
  std::optional<std::string> content_security_policy;  // HTML only
  // The entry page answered for a path that names nothing.
  bool entry_page_fallback = false;
  std::optional<std::string_view> gzip;  // the gzip form of the body, inside the set
  std::string_view etag;
};

// `target`: the path of a request URL, query and fragment allowed. One
// trailing "/" goes, the rest is percent-decoded; an empty path is
// "/index.html". Tries the path, then with ".html", then with "/index.html",
// then "/index.html" itself. Fails NotFound when there is nothing, not even
// the entry page, and Failed when the entry's data does not decompress to
// its size.
Result<EmbeddedFile> lookup_embedded(const EmbeddedSet& set, std::string_view target);

// The decompressed bytes of the file at exactly `path` ("/logo.png"), without
// fallbacks; nothing when there is none or it is corrupt.
std::optional<std::string> read_embedded_file(const EmbeddedSet& set, std::string_view path);

}  // namespace brasvel::http
