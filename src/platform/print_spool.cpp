// The spool-folder backend of the printing layer: printers are subfolders,
// jobs are files.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#include "common/white_space.h"
#include "platform/print_system.h"

namespace brasvel::platform {
namespace {

namespace fs = std::filesystem;

// An errno value with strerror's text.
PrintSystemError errno_error(int code) { return {code, std::strerror(code)}; }

PrintSystemError error_code_error(const std::error_code& ec) { return {ec.value(), ec.message()}; }

// The whole of a small file; nothing when it cannot be read.
std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text;
}

// One job file being written: `job-<n>.part` until it ends.
class JobFile {
 public:
  explicit JobFile(fs::path printer_dir) : dir_(std::move(printer_dir)) {}
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;
  // A job still being written when destroyed is kept as .aborted with what it had received; a
  // failed rename is ignored.
  ~JobFile() {
    if (open_) (void)finish(".aborted");
  }

  PrintResult<void> create() {
    // Shared by every JobFile in the process; being atomic, it keeps names from two threads apart
    // even when the clock stamp repeats.
    static std::atomic<std::uint64_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
      stem_ = "job-" + std::to_string(stamp) + "-" + std::to_string(counter.fetch_add(1));
      const fs::path part = dir_ / (stem_ + ".part");
      std::error_code ec;
      // A stem whose .part or .raw file already exists is skipped for a new stamp and count; after
      // 100 such stems, create fails with EEXIST.
      if (fs::exists(part, ec) || fs::exists(dir_ / (stem_ + ".raw"), ec)) continue;
      out_.open(part, std::ios::binary | std::ios::trunc);
      // Reports errno from the failed open, or EIO when errno is zero.
      if (!out_) return fail(errno_error(errno != 0 ? errno : EIO));
      open_ = true;
      return {};
    }
    return fail(errno_error(EEXIST));
  }

  bool is_open() const { return open_; }

  PrintResult<void> append(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) return fail(errno_error(EIO));
    return {};
  }

  // Closes the file and gives it its final extension.
  PrintResult<void> finish(const char* extension) {
    // Cleared first so the destructor does not try again; if the rename fails, the file keeps its
    // .part name.
    open_ = false;
    out_.close();
    std::error_code ec;
    fs::rename(dir_ / (stem_ + ".part"), dir_ / (stem_ + extension), ec);
    if (ec) return fail(error_code_error(ec));
    return {};
  }

 private:
  fs::path dir_;
  std::string stem_;
  std::ofstream out_;
  bool open_ = false;
};

class SpoolRawPrinter final : public RawPrinter {
 public:
  SpoolRawPrinter(fs::path dir, std::optional<std::size_t> accept_per_write)
      : job_(std::move(dir)), accept_per_write_(accept_per_write) {}

  PrintResult<void> start_document(const std::string&, const std::string&) override { return job_.create(); }
  PrintResult<void> start_page() override { return ready(); }
  PrintResult<std::size_t> write(std::string_view bytes) override {
    auto state = ready();
    if (!state) return fail(std::move(state).error());
    // accept-per-write caps each write: with a limit of 4, a 10-byte write takes 4 and returns 4,
    // and the caller sends the rest. A limit of 0 takes nothing; without a limit, all bytes are
    // taken.
    const std::size_t taken = std::min(bytes.size(), accept_per_write_.value_or(bytes.size()));
    auto written = job_.append(bytes.substr(0, taken));
    if (!written) return fail(std::move(written).error());
    return taken;
  }
  PrintResult<void> end_page() override { return ready(); }
  PrintResult<void> end_document() override {
    auto state = ready();
    // Ending a document that was never started fails with EBADF and renames nothing.
    if (!state) return state;
    return job_.finish(".raw");
  }
  void abort() override {
    // With no open job, abort does nothing.
    if (job_.is_open()) (void)job_.finish(".aborted");
  }

 private:
  PrintResult<void> ready() const {
    if (!job_.is_open()) return fail(errno_error(EBADF));
    return {};
  }

  JobFile job_;
  std::optional<std::size_t> accept_per_write_;
};

// A 203 dpi page 72 mm wide and 250 mm high, the printable part of 80 mm
// receipt paper; a font's characters are as wide as half their height.
class SpoolTextDevice final : public TextDevice {
 public:
  explicit SpoolTextDevice(fs::path dir) : job_(std::move(dir)) {}

  PageMetrics metrics() const override { return {576, 2000, 203, 203}; }
  PrintResult<void> select_font(int height, const std::string&) override {
    if (height <= 0) return fail(errno_error(EINVAL));
    font_height_ = height;
    return {};
  }
  PrintResult<TextExtent> measure(std::string_view text) override {
    if (font_height_ == 0) return fail(errno_error(EINVAL));
    int chars = 0;
    // Counts UTF-8 characters: bytes of the form 10xxxxxx continue a character and are not
    // counted. "é1" is 3 bytes but 2 characters.
    for (const char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    // Integer division rounds down: 3 characters at height 15 measure 22 x 15.
    return TextExtent{chars * font_height_ / 2, font_height_};
  }
  PrintResult<void> start_document(const std::string&) override { return job_.create(); }
  PrintResult<void> start_page() override {
    if (!job_.is_open()) return fail(errno_error(EBADF));
    // Pages are numbered from 1 over the device's whole life; the count is not reset for a new
    // document.
    return job_.append("page " + std::to_string(++pages_) + "\n");
  }
  PrintResult<void> draw_text(int x, int y, std::string_view text) override {
    if (!job_.is_open()) return fail(errno_error(EBADF));
    return job_.append(std::to_string(x) + " " + std::to_string(y) + " " + std::string(text) + "\n");
  }
  PrintResult<void> end_page() override {
    if (!job_.is_open()) return fail(errno_error(EBADF));
    return {};
  }
  PrintResult<void> end_document() override {
    if (!job_.is_open()) return fail(errno_error(EBADF));
    return job_.finish(".txt");
  }
  void abort_document() override {
    if (job_.is_open()) (void)job_.finish(".aborted");
  }

 private:
  JobFile job_;
  int font_height_ = 0;
  int pages_ = 0;
};

class SpoolPrintSystem final : public PrintSystem {
 public:
  explicit SpoolPrintSystem(fs::path folder) : folder_(std::move(folder)) {}

  PrintResult<std::vector<std::string>> printer_names() override {
    std::vector<std::string> names;
    std::error_code ec;
    // A listing error ends the loop and fails the whole listing; an entry whose type cannot be
    // read is left out.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      // Only subfolders are printers, so plain files such as "default" are never listed.
      if (it->is_directory(type_ec)) names.push_back(it->path().filename().string());
    }
    if (ec) return fail(error_code_error(ec));
    // Sorted, so printers come in name order, not the directory's order.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::optional<std::string> default_printer() override {
    auto text = read_small_file(folder_ / "default");
    if (!text) return std::nullopt;
    // One line: its line break is not part of the name.
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    // A file holding only line breaks means no default.
    if (text->empty()) return std::nullopt;
    return text;
  }

  PrintResult<std::unique_ptr<RawPrinter>> open_raw(const std::string& name) override {
    auto dir = printer_dir(name);
    if (!dir) return fail(std::move(dir).error());
    std::optional<std::size_t> accept;
    // A missing file means no limit. The content must be a decimal number, with white space around
    // it allowed: " 512\n" gives 512, while "12k" or "-1" gives no limit.
    if (auto limit = read_small_file(*dir / "accept-per-write")) {
      const std::string_view digits = trim_white_space(*limit);
      std::size_t value = 0;
      const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (ec == std::errc() && end == digits.data() + digits.size()) accept = value;
    }
    return std::unique_ptr<RawPrinter>(std::make_unique<SpoolRawPrinter>(std::move(*dir), accept));
  }

  PrintResult<std::unique_ptr<TextDevice>> open_text(const std::string& name) override {
    auto dir = printer_dir(name);
    if (!dir) return fail(std::move(dir).error());
    std::error_code ec;
    // The presence of raw-only alone decides; its content is not read, and an error checking for
    // it counts as absent.
    if (fs::exists(*dir / "raw-only", ec)) {
      return fail(PrintSystemError{ENOTSUP, "The printer has no driver for text pages"});
    }
    return std::unique_ptr<TextDevice>(std::make_unique<SpoolTextDevice>(std::move(*dir)));
  }

 private:
  // The folder of a listed printer. A path is only ever built from a name
  // that came out of the folder's own listing, never from the caller's text.
  PrintResult<fs::path> printer_dir(const std::string& name) {
    // Lists the folder anew on every call, so printers added or removed since are seen.
    auto names = printer_names();
    if (!names) return fail(std::move(names).error());
    for (const auto& listed : *names) {
      // Only an exact match with a listed name works; names such as "../x" or "a/b" never match a
      // plain file name from the listing.
      if (listed == name) return folder_ / fs::path(listed);
    }
    return fail(PrintSystemError{ENOENT, "No printer of that name in the spool folder"});
  }

  fs::path folder_;
};

}  // namespace

std::unique_ptr<PrintSystem> make_spool_print_system(std::filesystem::path folder) {
  return std::make_unique<SpoolPrintSystem>(std::move(folder));
}

std::unique_ptr<PrintSystem> open_print_system() {
  // An unset or empty variable, or one that names no folder, falls back to CUPS.
  if (const char* spool = std::getenv("VELMOR_PRINT_SPOOL"); spool != nullptr && *spool != '\0') {
    std::error_code ec;
    if (fs::is_directory(spool, ec)) return make_spool_print_system(spool);
  }
  return make_cups_print_system();
}

}  // namespace brasvel::platform
