// The order of the printing calls of raw and text jobs, and which failures
// cancel the document, against a printing system that records every call
// and fails the one it is told to.
#include <gtest/gtest.h>

#include "commands/print/printers.h"
#include "commands/print/text_jobs.h"

namespace brasvel::print {
namespace {

using platform::PrintResult;
using platform::PrintSystemError;
using Calls = std::vector<std::string>;

// Shared by the fake system and every device it opens: it records every call by name and
// arguments, fails the one named by `failing`, and limits how many bytes a raw write takes.
struct Script {
  Calls calls;
  std::string failing;  // the call that fails ("" for none)
  // The default equals the 64 KiB chunk size, so every chunk is taken whole.
  std::size_t accept = 65536;  // bytes taken per write

  // Records the call before deciding, so a failing call still shows in `calls`. The failure is OS
  // error 5 with a message ending in CRLF; the expected error texts show that ending removed.
  PrintResult<void> step(const std::string& call) {
    calls.push_back(call);
    if (call == failing) return fail(PrintSystemError{5, "Access is denied.\r\n"});
    return {};
  }
};

// Raw printer fake; its destructor logs "close", so the tests see when the job releases the
// printer.
class FakeRaw final : public platform::RawPrinter {
 public:
  explicit FakeRaw(Script& s) : s_(s) {}
  ~FakeRaw() override { s_.calls.push_back("close"); }
  PrintResult<void> start_document(const std::string& name, const std::string& type) override {
    return s_.step("start_document " + name + " " + type);
  }
  PrintResult<void> start_page() override { return s_.step("start_page"); }
  // Logs the full size offered but reports at most `accept` bytes taken. For example, with accept
  // 1000 an offer of 2500 logs "write 2500" and returns 1000.
  PrintResult<std::size_t> write(std::string_view bytes) override {
    const std::size_t taken = std::min(bytes.size(), s_.accept);
    auto r = s_.step("write " + std::to_string(bytes.size()));
    if (!r) return fail(std::move(r).error());
    return taken;
  }
  PrintResult<void> end_page() override { return s_.step("end_page"); }
  PrintResult<void> end_document() override { return s_.step("end_document"); }
  void abort() override { s_.calls.push_back("abort"); }

 private:
  Script& s_;
};

// Text device fake with fixed page metrics and every measurement 20 by 26; its destructor logs
// "release".
class FakeText final : public platform::TextDevice {
 public:
  explicit FakeText(Script& s) : s_(s) {}
  ~FakeText() override { s_.calls.push_back("release"); }
  platform::PageMetrics metrics() const override { return {384, 120, 203, 203}; }
  PrintResult<void> select_font(int height, const std::string& face) override {
    return s_.step("font " + std::to_string(height) + " " + face);
  }
  PrintResult<platform::TextExtent> measure(std::string_view text) override {
    auto r = s_.step("measure " + std::string(text));
    if (!r) return fail(std::move(r).error());
    return platform::TextExtent{20, 26};
  }
  PrintResult<void> start_document(const std::string& name) override { return s_.step("start_document " + name); }
  PrintResult<void> start_page() override { return s_.step("start_page"); }
  PrintResult<void> draw_text(int x, int y, std::string_view text) override {
    return s_.step("draw " + std::to_string(x) + " " + std::to_string(y) + " " + std::string(text));
  }
  PrintResult<void> end_page() override { return s_.step("end_page"); }
  PrintResult<void> end_document() override { return s_.step("end_document"); }
  void abort_document() override { s_.calls.push_back("abort"); }

 private:
  Script& s_;
};

// Lists only printer "P", which is also the default, so a job with no printer name opens "P".
class FakeSystem final : public platform::PrintSystem {
 public:
  explicit FakeSystem(Script& s) : s_(s) {}
  PrintResult<std::vector<std::string>> printer_names() override { return std::vector<std::string>{"P"}; }
  std::optional<std::string> default_printer() override { return std::string("P"); }
  PrintResult<std::unique_ptr<platform::RawPrinter>> open_raw(const std::string& name) override {
    auto r = s_.step("open_raw " + name);
    if (!r) return fail(std::move(r).error());
    return std::unique_ptr<platform::RawPrinter>(std::make_unique<FakeRaw>(s_));
  }
  PrintResult<std::unique_ptr<platform::TextDevice>> open_text(const std::string& name) override {
    auto r = s_.step("open_text " + name);
    if (!r) return fail(std::move(r).error());
    return std::unique_ptr<platform::TextDevice>(std::make_unique<FakeText>(s_));
  }

 private:
  Script& s_;
};

TEST(RawJobSequence, ChunksOfAtMost64KiBAndPartialWritesContinue) {
  Script s;
  FakeSystem system(s);
  // 2·65536+1 bytes gives two full chunks and a 1-byte tail, each one write.
  ASSERT_TRUE(write_raw_print_job(system, std::string(2 * 65536 + 1, 'x'), std::nullopt).ok());
  EXPECT_EQ(s.calls, (Calls{"open_raw P", "start_document Brasvel POS ESC/POS Receipt RAW", "start_page",
                            "write 65536", "write 65536", "write 1", "end_page", "end_document", "close"}));
  // With accept 1000, a 2500-byte job offers 2500, then 1500, then 500: each write resumes after
  // the bytes taken until the rest is taken whole.
  Script partial;
  partial.accept = 1000;
  FakeSystem second(partial);
  ASSERT_TRUE(write_raw_print_job(second, std::string(2500, 'x'), std::nullopt).ok());
  EXPECT_EQ(partial.calls, (Calls{"open_raw P", "start_document Brasvel POS ESC/POS Receipt RAW", "start_page",
                                  "write 2500", "write 1500", "write 500", "end_page", "end_document", "close"}));
}

// Which calls follow each failure. A failed start_document or end_document closes with no abort. A
// failed page or write aborts the document, and a failed write still ends the page first.
TEST(RawJobSequence, FailuresAndTheirCleanUp) {
  const struct {
    std::string failing;
    std::string error;
    Calls tail;  // the calls after the failing one
  } cases[] = {
      {"open_raw P", "Could not open printer 'P': Access is denied. (os error 5)", {}},
      {"start_document Brasvel POS ESC/POS Receipt RAW", "Could not start raw CUPS print job: Access is denied. (os error 5)", {"close"}},
      {"start_page", "Could not start raw printer page: Access is denied. (os error 5)", {"abort", "close"}},
      {"write 3", "Could not write raw data to printer: Access is denied. (os error 5)", {"end_page", "abort", "close"}},
      {"end_page", "Could not finish raw printer page: Access is denied. (os error 5)", {"abort", "close"}},
      {"end_document", "Could not finish raw CUPS print job: Access is denied. (os error 5)", {"close"}},
  };
  for (const auto& c : cases) {
    Script s;
    s.failing = c.failing;
    FakeSystem system(s);
    // Names printer "P" explicitly, where the first test uses the default.
    auto result = write_raw_print_job(system, "abc", std::string("P"));
    ASSERT_FALSE(result.ok()) << c.failing;
    EXPECT_EQ(result.error().message, c.error);
    // Only the calls after the failing one are compared, so each case fixes the clean-up without
    // repeating the start.
    const auto at = std::find(s.calls.begin(), s.calls.end(), c.failing);
    ASSERT_NE(at, s.calls.end());
    EXPECT_EQ(Calls(at + 1, s.calls.end()), c.tail) << c.failing;
  }
}

TEST(TextJobSequence, PagesBreakBeforeTheBottom) {
  Script s;
  FakeSystem system(s);
  // 384 x 120 at 203 dpi: mx 12, my 15, h 22, "Hg" 26 high: lh 28, bottom 105.
  // Three lines fit a page; the empty lines at the end start a blank third page.
  ASSERT_TRUE(print_text_gdi(system, "a\nb\n\nc\n\n\n", std::nullopt).ok());
  // Empty lines draw nothing but still use their place, so "c" moves to page two and y steps by
  // the 28-point line height (15, then 43).
  EXPECT_EQ(s.calls, (Calls{"open_text P", "font 22 Consolas", "measure Hg", "start_document Brasvel POS Receipt",
                            "start_page", "draw 12 15 a", "draw 12 43 b", "end_page", "start_page", "draw 12 15 c",
                            "end_page", "start_page", "end_page", "end_document", "release"}));
}

// A failed font or start_document only releases the device. Failures after the document starts
// abort it, and a failed draw ends the page before aborting.
TEST(TextJobSequence, FailuresAfterTheDocumentStartCancelIt) {
  const struct {
    std::string failing;
    std::string error;
    Calls tail;
  } cases[] = {
      {"font 22 Consolas", "Could not create printer font: Access is denied. (os error 5)", {"release"}},
      {"start_document Brasvel POS Receipt", "Could not start CUPS print job: Access is denied. (os error 5)", {"release"}},
      {"start_page", "Could not start printer page: Access is denied. (os error 5)", {"abort", "release"}},
      {"draw 12 15 a", "Could not write text to printer page: Access is denied. (os error 5)", {"end_page", "abort", "release"}},
      {"end_page", "Could not finish printer page: Access is denied. (os error 5)", {"abort", "release"}},
      {"end_document", "Could not finish CUPS print job: Access is denied. (os error 5)", {"release"}},
  };
  for (const auto& c : cases) {
    Script s;
    s.failing = c.failing;
    FakeSystem system(s);
    auto result = print_text_gdi(system, "a", std::nullopt);
    ASSERT_FALSE(result.ok()) << c.failing;
    EXPECT_EQ(result.error().message, c.error);
    const auto at = std::find(s.calls.begin(), s.calls.end(), c.failing);
    ASSERT_NE(at, s.calls.end());
    EXPECT_EQ(Calls(at + 1, s.calls.end()), c.tail) << c.failing;
  }
  // A failed measurement only changes the line height.
  Script s;
  // When measuring "Hg" fails, the print still succeeds: "b" is drawn at y 44, so the line height
  // is 29 rather than the 28 the 26-high measure gives.
  s.failing = "measure Hg";
  FakeSystem system(s);
  ASSERT_TRUE(print_text_gdi(system, "a\nb", std::nullopt).ok());
  EXPECT_NE(std::find(s.calls.begin(), s.calls.end(), "draw 12 44 b"), s.calls.end());  // lh = 22 + 7
}

}  // namespace
}  // namespace brasvel::print
