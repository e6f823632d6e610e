// Files for the desktop window's file operations: read whole or a piece at a
// time, and written by replacing the file (whole or in pieces), so a failed
// or unfinished write leaves the old one intact.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"

namespace brasvel::platform {

// The bytes of `file`; the error names the system's reason.
Result<std::string> read_whole_file(const std::filesystem::path& file);

struct FilePiece {
  std::string bytes;
  std::uint64_t file_size = 0;
};

// Up to `length` bytes of `file` from byte `offset` (fewer at its end), and
// the file's size; an offset past the end is refused.
Result<FilePiece> read_file_piece(const std::filesystem::path& file, std::uint64_t offset, std::size_t length);

// A file written in pieces: the bytes go to a new file beside `file`, which
// finish() renames over it. A symbolic link is followed, so the file it
// names is replaced. A file that existed keeps its permission bits; a new
// one gets 0666 less the umask. Until finish() the old file stays as it
// was; a replacement dropped unfinished, or one whose step failed, leaves
// nothing behind.
class FileReplacement {
 public:
  static Result<FileReplacement> begin(const std::filesystem::path& file);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  // Adds `bytes` at the end.
  Result<void> append(std::string_view bytes);
  // The bytes written so far.
  std::uint64_t size() const { return size_; }
  // Puts the new file in place of the old one.
  Result<void> finish();

 private:
  FileReplacement(int fd, std::filesystem::path temp, std::filesystem::path target);
  // Closes and removes the new file, if it is still open.
  void drop();
  // drop(), and the system's reason `error`.
  Error drop_for(int error);

  int fd_ = -1;
  std::filesystem::path temp_;
  std::filesystem::path target_;
  std::uint64_t size_ = 0;
};

// The whole of `bytes` through a FileReplacement.
Result<void> replace_file(const std::filesystem::path& file, std::string_view bytes);

}  // namespace brasvel::platform
