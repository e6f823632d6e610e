// The CUPS backend against a private CUPS server started by the test: its
// configuration, spool and socket live in a temporary folder, CUPS_SERVER
// points at it, and the daemon is stopped when the suite ends. Its printers
// use the AppSocket device socket://127.0.0.1:<port>, whose listener is the
// test itself, so every job's bytes come back here as the printer sees them;
// text jobs' PDF pages are read back with poppler's pdftotext.
#include <cups/cups.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "commands/print/printers.h"
#include "commands/print/receipt_layout.h"
#include "commands/print/text_jobs.h"
#include "platform/print_system.h"
#include "support/temp_dir.h"

// Passed to posix_spawn so that cupsd and pdftotext inherit this process's environment.
extern char** environ;

namespace brasvel::platform {
namespace {

namespace fs = std::filesystem;
using brasvel::testing::ScopedEnv;
using brasvel::testing::TempDir;

// Fixed install paths: SetUpTestSuite skips the suite without cupsd or the socket backend, while a
// missing pdftotext fails its one test.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kServerBin = "/usr/lib/cups";
constexpr const char* kDataDir = "/usr/share/cups";
constexpr const char* kPdfToText = "/usr/bin/pdftotext";

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// What poppler's pdftotext reads from a PDF, with its `options`; nothing
// when it failed.
std::optional<std::string> pdftotext(const fs::path& pdf, std::vector<std::string> options) {
  // A fixed name beside the PDF: each call overwrites the last output, which is read back right
  // after the child exits.
  const fs::path out = pdf.parent_path() / "pdftotext.out";
  std::vector<std::string> args{kPdfToText, "-enc", "UTF-8"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(pdf.string());
  args.push_back(out.string());
  std::vector<char*> argv;
  // data() gives mutable pointers into the strings of args, which outlives the spawn.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, kPdfToText, nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  // A failed wait, a signal, or a nonzero exit each give nothing.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream in(out);
  // An output file that cannot be opened gives an empty string, not nothing.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A word on a PDF page as pdftotext -bbox gives it, in points.
struct PdfWord {
  double x_min = 0;
  double y_min = 0;
  std::string text;
};

// Attributes must appear in this exact order. xMax and yMax are matched but not kept, and word
// text is taken as written, up to the next '<'.
std::vector<PdfWord> pdf_words(const std::string& bbox_html) {
  static const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">)re"
                               R"re(([^<]*)</word>)re");
  std::vector<PdfWord> words;
  for (std::sregex_iterator it(bbox_html.begin(), bbox_html.end(), word), end; it != end; ++it) {
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
  }
  return words;
}

// The words drawn on the same line as `first`, left to right.
std::vector<PdfWord> line_of(const std::vector<PdfWord>& words, const PdfWord& first) {
  std::vector<PdfWord> line;
  for (const auto& w : words) {
    // One line means an exactly equal y_min, with no tolerance.
    if (w.y_min == first.y_min) line.push_back(w);
  }
  // std::sort is not stable, so words with equal x_min keep no set order.
  std::sort(line.begin(), line.end(), [](const PdfWord& a, const PdfWord& b) { return a.x_min < b.x_min; });
  return line;
}

// Gives the first word equal to text, as a pointer into words that is valid only while that vector
// is unchanged; nullptr when none matches.
const PdfWord* find_word(const std::vector<PdfWord>& words, std::string_view text) {
  const auto found = std::find_if(words.begin(), words.end(), [&](const PdfWord& w) { return w.text == text; });
  return found == words.end() ? nullptr : &*found;
}

// A TCP listener on 127.0.0.1 standing in for a network receipt printer.
class AppSocketPrinter {
 public:
  AppSocketPrinter() {
    // The value-initialised address has port 0, so bind takes a free port from the kernel, and
    // getsockname reads it back into port_.
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~AppSocketPrinter() { ::close(fd_); }

  int port() const { return port_; }

  // The bytes of the next job: one connection read to its end. Gives up
  // after a minute without data so that a lost job fails the test.
  std::optional<std::string> next_job() {
    // Accepts only once a connection is waiting; the job ends when the peer closes (read gives 0)
    // or on a read error.
    if (!wait_readable(fd_)) return std::nullopt;
    const int connection = ::accept(fd_, nullptr, nullptr);
    if (connection < 0) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    for (;;) {
      // A pause of a minute mid-job drops the bytes read so far and gives nothing.
      if (!wait_readable(connection)) {
        ::close(connection);
        return std::nullopt;
      }
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(connection);
    return bytes;
  }

 private:
  static bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    // Hang-up or error also counts as ready; the read that follows then gives 0 or -1 and ends the
    // job.
    return ::poll(&p, 1, 60000) == 1;
  }

  int fd_ = -1;
  int port_ = 0;
};

// A cupsd of the test's own, in the foreground, stopped by the destructor.
class PrivateCups {
 public:
  PrivateCups() {
    // Mode 0755: other users may enter and read the folder.
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    // Every folder cups-files.conf names must exist before the daemon starts.
    for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log"}) fs::create_directories(dir_ / sub);
    socket_ = (dir_ / "cups.sock").string();
    const std::string root = dir_.path().string();
    // Only the Unix socket is listened on; under the default policy, Order deny,allow with no Deny
    // lines admits every operation.
    write_text(dir_ / "cupsd.conf", "Listen " + socket_ +
                                        "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // Every writable path is under the temporary root, while filters, backends and data come from
    // the system install.
    write_text(dir_ / "cups-files.conf", "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nTempDir " + root +
                                             "/spool/tmp\nCacheDir " + root + "/cache\nStateDir " + root +
                                             "/state\nErrorLog " + root + "/log/error_log\nAccessLog " + root +
                                             "/log/access_log\nPageLog " + root + "/log/page_log\nServerBin " +
                                             kServerBin + "\nDataDir " + kDataDir +
                                             "\nFileDevice No\nSandboxing Relaxed\n");
    const std::string conf = (dir_ / "cupsd.conf").string();
    const std::string files = (dir_ / "cups-files.conf").string();
    // -f keeps cupsd in the foreground, so pid_ is the daemon itself and kill and waitpid reach
    // it.
    const char* argv[] = {kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    // pid_ stays -1 when the spawn fails; wait_ready and the destructor both check it.
    if (::posix_spawn(&pid_, kCupsd, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }

  // The daemon is stopped and reaped in the body, before dir_ and its socket are removed.
  ~PrivateCups() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }

  const std::string& socket_path() const { return socket_; }

  // Waits until the daemon takes connections on its socket, or it ended.
  bool wait_ready() {
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // A daemon that already exited is reaped here; clearing pid_ keeps the destructor from
      // signalling a reaped pid.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // A path longer than sun_path is cut short by snprintf.
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
      const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (connected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the daemon is still starting
    }
    return false;
  }

  // Empty until the daemon writes a log; it only fills failure messages.
  std::string error_log() const {
    std::ifstream in(dir_ / "log" / "error_log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  // Declared first, so the folder exists before socket_ is built and is removed last.
  TempDir dir_;
  std::string socket_;
  pid_t pid_ = -1;
};

// An administrative IPP request to the private server; its status text.
std::string ipp_admin(ipp_op_t operation, const std::string& printer, const std::string& device_uri = "") {
  // cupsServer() gives the private socket once CUPS_SERVER points there; the 1 makes the
  // connection blocking, with a 30-second timeout.
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, HTTP_ENCRYPTION_IF_REQUESTED, 1, 30000,
                              nullptr);
  if (http == nullptr) return "no connection";
  ipp_t* request = ippNewRequest(operation);
  const std::string uri = "ipp://localhost/printers/" + printer;
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  // Only add-or-modify passes a device; the printer is then created idle and accepting jobs, while
  // set-default sends the URI alone.
  if (!device_uri.empty()) {
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device_uri.c_str());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  }
  // The reply is discarded; only cupsLastError, which this request sets, decides the result.
  ippDelete(cupsDoRequest(http, request, "/admin/"));
  httpClose(http);
  // Any status up to IPP_STATUS_OK_CONFLICTING is a success.
  return cupsLastError() <= IPP_STATUS_OK_CONFLICTING ? "ok" : cupsLastErrorString();
}

class CupsBackend : public ::testing::Test {
 protected:
  // Runs once for the suite. A missing install leaves skip_reason_ set and nothing started.
  // Otherwise cupsd starts, CUPS_SERVER is pointed at its socket, LPDEST and PRINTER are scoped
  // with no value, and the two printers and the default are set up.
  static void SetUpTestSuite() {
    if (!fs::exists(kCupsd)) {
      skip_reason_ = "the CUPS daemon is not installed (no /usr/sbin/cupsd; Debian package cups-daemon)";
      return;
    }
    if (!fs::exists(fs::path(kServerBin) / "backend" / "socket")) {
      skip_reason_ = "the CUPS socket backend is not installed (Debian package cups)";
      return;
    }
    cups_ = new PrivateCups();
    server_ = new ScopedEnv("CUPS_SERVER", cups_->socket_path());
    lpdest_ = new ScopedEnv("LPDEST", std::nullopt);
    printer_env_ = new ScopedEnv("PRINTER", std::nullopt);
    ready_ = cups_->wait_ready();
    if (!ready_) return;
    printer_ = new AppSocketPrinter();
    // Makes libcups drop any server it already chose and read CUPS_SERVER again.
    cupsSetServer(nullptr);
    const std::string device = "socket://127.0.0.1:" + std::to_string(printer_->port());
    // One request after the other: the default must name an added printer.
    added_ = ipp_admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, "Caisse", device);
    // Both printers share the one listener, so a job's bytes show what arrived, not which printer
    // took it.
    added_ += " " + ipp_admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, "Cuisine", device);
    added_ += " " + ipp_admin(IPP_OP_CUPS_SET_DEFAULT, "Cuisine");
  }

  // Freed in reverse order of creation; on a skipped suite the pointers are null and delete does
  // nothing.
  static void TearDownTestSuite() {
    delete printer_;
    delete printer_env_;
    delete lpdest_;
    delete server_;
    delete cups_;  // stops the daemon
    printer_ = nullptr;
    cups_ = nullptr;
  }

  // Skip first, since cups_ is null when the install was missing; only then read its log for the
  // two checks.
  void SetUp() override {
    if (!skip_reason_.empty()) GTEST_SKIP() << skip_reason_;
    ASSERT_TRUE(ready_) << "the private cupsd did not start:\n" << cups_->error_log();
    ASSERT_EQ(added_, "ok ok ok") << cups_->error_log();
  }

  static inline std::string skip_reason_;
  static inline PrivateCups* cups_ = nullptr;
  static inline ScopedEnv* server_ = nullptr;
  static inline ScopedEnv* lpdest_ = nullptr;
  static inline ScopedEnv* printer_env_ = nullptr;
  static inline AppSocketPrinter* printer_ = nullptr;
  static inline bool ready_ = false;
  static inline std::string added_;
};

// Mixes accented Latin, Tifinagh and Arabic text; the total is 2 × 12.5 + 9 = 34.
print::ReceiptPayload receipt() {
  print::ReceiptPayload p;
  p.business_name = "Café des Arts";
  p.datetime = "14/12/2026 13:05";
  p.table_number = 3;
  p.items = {{"Thé à la menthe", 2, 12.5}, {"ⵜⴰⴼⵓⴽⵜ شاي", 1, 9}};
  p.total = 34;
  p.currency = "MAD";
  p.footer = "Merci !";
  return p;
}

// The test expects two printers from the server, in the order Caisse then Cuisine, with the
// default flag on Cuisine alone.
TEST_F(CupsBackend, PrintersAndTheDefaultComeFromCups) {
  auto system = make_cups_print_system();
  const auto printers = print::list_printers(*system);
  ASSERT_EQ(printers.size(), 2u);
  EXPECT_EQ(printers[0].name, "Caisse");
  EXPECT_FALSE(printers[0].is_default);
  EXPECT_EQ(printers[1].name, "Cuisine");
  EXPECT_TRUE(printers[1].is_default);
  EXPECT_EQ(print::default_printer_name(*system), "Cuisine");
}

TEST_F(CupsBackend, AnEscPosReceiptArrivesByteForByte) {
  auto system = make_cups_print_system();
  const std::string stream = print::build_escpos_receipt(receipt(), 48);
  // The padded name is expected to find Caisse; 48 is the column width.
  ASSERT_TRUE(print::write_raw_print_job(*system, stream, std::string(" Caisse ")).ok());
  const auto job = printer_->next_job();
  ASSERT_TRUE(job.has_value()) << cups_->error_log();
  EXPECT_EQ(*job, stream);
}

TEST_F(CupsBackend, ATextJobArrivesAsAPdfOnTheDefaultPrinter) {
  auto system = make_cups_print_system();
  // No printer name: the job is expected on the default, Cuisine.
  auto printed = print::print_text_gdi(*system, print::build_text_receipt(receipt(), 48), std::nullopt);
  ASSERT_TRUE(printed.ok()) << printed.error().message;
  const auto job = printer_->next_job();
  ASSERT_TRUE(job.has_value()) << cups_->error_log();
  // The job must begin with the PDF header and hold its end marker.
  EXPECT_EQ(job->rfind("%PDF-", 0), 0u);
  EXPECT_NE(job->find("%%EOF"), std::string::npos);
  EXPECT_NE(job->find("Brasvel POS Receipt"), std::string::npos);  // the document title
}

// Arabic on a text job's page: shaped and read back in logical order, and
// kept in the columns the text receipt gave it. The business name keeps its
// centring spaces on its left; an item's amount stays right of the name
// instead of joining the right-to-left run.
TEST_F(CupsBackend, ArabicOfATextJobReadsInOrderAndKeepsItsColumns) {
  // FAIL rather than skip: without pdftotext nothing of the page can be checked.
  if (!fs::exists(kPdfToText)) FAIL() << "pdftotext is missing (Debian package poppler-utils)";
  print::ReceiptPayload p = receipt();
  p.business_name = "مقهى الواحة";  // 21 bytes: centred behind (48 - 21) / 2 = 13 spaces
  p.items = {{"شاي بالنعناع", 2, 12.5}};
  auto system = make_cups_print_system();
  auto printed = print::print_text_gdi(*system, print::build_text_receipt(p, 48), std::string("Caisse"));
  ASSERT_TRUE(printed.ok()) << printed.error().message;
  const auto job = printer_->next_job();
  ASSERT_TRUE(job.has_value()) << cups_->error_log();
  TempDir temp;
  // The job bytes are the PDF itself, written out for pdftotext.
  write_text(temp / "receipt.pdf", *job);

  const auto text = pdftotext(temp / "receipt.pdf", {});
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("مقهى الواحة"), std::string::npos) << *text;
  EXPECT_NE(text->find("شاي بالنعناع"), std::string::npos) << *text;

  // -bbox output gives each word with its box, parsed by pdf_words.
  const auto boxes = pdftotext(temp / "receipt.pdf", {"-bbox"});
  ASSERT_TRUE(boxes.has_value());
  const auto words = pdf_words(*boxes);
  const PdfWord* qty = find_word(words, "2x");
  const PdfWord* date = find_word(words, "14/12/2026");
  const PdfWord* time = find_word(words, "13:05");
  ASSERT_TRUE(qty && date && time && !words.empty()) << *boxes;
  const double column = (time->x_min - date->x_min) / 11;  // "14/12/2026 " is 11 columns
  // The item row starts with "2x" at column 0, so its x is the left margin.
  const double margin = qty->x_min;

  const auto name = line_of(words, words.front());
  // The first word pdftotext gives is taken to be on the name's line; it must start 13 columns in,
  // within half a column.
  EXPECT_NEAR(name.front().x_min, margin + 13 * column, column / 2) << *boxes;

  // The row of "2x": quantity, the two Arabic words, then 2 × 12.5 = 25.00 and the currency at its
  // right end.
  const auto row = line_of(words, *qty);
  std::vector<std::string> texts;
  for (const auto& w : row) texts.push_back(w.text);
  ASSERT_GE(texts.size(), 4u) << *boxes;
  EXPECT_EQ(texts.front(), "2x") << *boxes;
  EXPECT_EQ(std::vector<std::string>(texts.end() - 2, texts.end()), (std::vector<std::string>{"25.00", "MAD"}))
      << *boxes;
}

TEST_F(CupsBackend, AnUnknownPrinterFailsWithCupsText) {
  auto system = make_cups_print_system();
  // The test expects an unknown name to fail in both the raw and the text path.
  auto result = print::write_raw_print_job(*system, "x", std::string("Bar"));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message.rfind("Could not open printer 'Bar': ", 0), 0u) << result.error().message;
  EXPECT_NE(result.error().message.find(" (os error "), std::string::npos) << result.error().message;
  auto text = print::print_receipt_text(*system, "x", std::string("Bar"));
  ASSERT_FALSE(text.ok());
  // The text path is expected to put its own prefix before the same driver message.
  EXPECT_EQ(text.error().message.rfind("Text printing failed. System driver: Could not open printer 'Bar': ", 0), 0u);
}

}  // namespace
}  // namespace brasvel::platform
