/*
 * Reads files through raw descriptors and replaces a file by writing a hidden temporary beside it,
 * then renaming that over it. Fd closes a descriptor on every return path, and regular_file_size
 * checks the open and the file kind before either reader reads. A FileReplacement owns the open
 * temporary from begin() through append() to finish(). fd_ at -1 marks it finished or dropped, and
 * each failing step unlinks the temporary.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace brasvel::platform {
namespace {

namespace fs = std::filesystem;

// Callers pass errno straight after the failing call, before another call can change it.
Error system_error(int error) { return Error{std::strerror(error)}; }

// Closes its descriptor on destruction; a -1 from a failed open is held and never closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so it loops; EINTR retries, and other failures return
// false with errno left for the caller.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The umask can only be read by setting it, so it is set to 0 and put back at once; a mask of 022
// gives 0644.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The size of the file `fd` opened, when it is a regular file.
Result<std::uint64_t> regular_file_size(const Fd& fd) {
  // A failed open arrives here as -1 with its errno still intact.
  if (fd.get() < 0) return fail(system_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(system_error(errno));
  if (!S_ISREG(st.st_mode)) return fail(Error{"not a regular file"});
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

Result<std::string> read_whole_file(const fs::path& file) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (auto size = regular_file_size(fd); !size) return fail(std::move(size).error());
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error(errno));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<FilePiece> read_file_piece(const fs::path& file, std::uint64_t offset, std::size_t length) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  auto size = regular_file_size(fd);
  if (!size) return fail(std::move(size).error());
  if (offset > *size) {
    return fail(Error{"offset " + std::to_string(offset) + " is past the end of the file (" + std::to_string(*size) +
                      " bytes)"});
  }
  FilePiece piece;
  piece.file_size = *size;
  // A 100-byte file read at offset 90 with length 50 gives min(50, 10) = 10 bytes; offset 100
  // gives an empty piece.
  piece.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, *size - offset)));
  std::size_t got = 0;
  while (got < piece.bytes.size()) {
    const ssize_t n = ::pread(fd.get(), piece.bytes.data() + got, piece.bytes.size() - got,
                              static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_error(errno));
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  piece.bytes.resize(got);
  return piece;
}

FileReplacement::FileReplacement(int fd, fs::path temp, fs::path target)
    : fd_(fd), temp_(std::move(temp)), target_(std::move(target)) {}

// The moved-from side is left with fd_ at -1, so its drop() neither closes nor unlinks.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      size_(other.size_) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  if (this != &other) {
    // An unfinished temporary held here is removed before taking over the other's.
    drop();
    fd_ = std::exchange(other.fd_, -1);
    temp_ = std::move(other.temp_);
    target_ = std::move(other.target_);
    size_ = other.size_;
  }
  return *this;
}

FileReplacement::~FileReplacement() { drop(); }

void FileReplacement::drop() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  ::unlink(temp_.c_str());
}

Error FileReplacement::drop_for(int error) {
  drop();
  return system_error(error);
}

Result<FileReplacement> FileReplacement::begin(const fs::path& file) {
  std::error_code ec;
  fs::path target = file;
  // The rename then replaces the file the link names, not the link; a dangling link fails in
  // canonical.
  if (fs::is_symlink(file, ec)) {
    target = fs::canonical(file, ec);
    if (ec) return fail(Error{ec.message()});
  }
  mode_t mode = new_file_mode();
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(Error{"not a regular file"});
    mode = st.st_mode & 07777;
  }
  // /data/menu.json gives /data/.menu.json.XXXXXX: the same directory, so the rename stays on one
  // file system.
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return fail(system_error(errno));
  FileReplacement replacement(fd, fs::path(name.data()), std::move(target));
  // mkostemp creates the file as 0600, so the wanted mode is set here.
  if (::fchmod(fd, mode) != 0) return fail(replacement.drop_for(errno));
  return replacement;
}

Result<void> FileReplacement::append(std::string_view bytes) {
  if (fd_ < 0) return fail(Error{"the file was already put in place"});
  if (!write_all(fd_, bytes)) return fail(drop_for(errno));
  // The disk starts on these bytes now, so the sync at the end has little
  // left to wait for (a hint: a failure here changes nothing).
  ::sync_file_range(fd_, static_cast<off_t>(size_), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
  size_ += bytes.size();
  return {};
}

Result<void> FileReplacement::finish() {
  if (fd_ < 0) return fail(Error{"the file was already put in place"});
  // Syncing before the rename means the target name never shows content that is not yet on disk.
  if (::fsync(fd_) != 0) return fail(drop_for(errno));
  // fd_ goes to -1 first, so the destructor's drop() cannot close or unlink again; the unlinking
  // is done here instead.
  if (::close(std::exchange(fd_, -1)) != 0) {
    const int error = errno;
    ::unlink(temp_.c_str());
    return fail(system_error(error));
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp_.c_str());
    return fail(system_error(error));
  }
  return {};
}

Result<void> replace_file(const fs::path& file, std::string_view bytes) {
  auto replacement = FileReplacement::begin(file);
  if (!replacement) return fail(std::move(replacement).error());
  // A failed append has already dropped the temporary.
  if (auto written = replacement->append(bytes); !written) return written;
  return replacement->finish();
}

}  // namespace brasvel::platform
