/*
 * Tests the printer layer over a spool folder. It covers listing printers and their default,
 * choosing a printer from a given name or the default, writing raw byte jobs, laying out and
 * paginating text pages, and print_receipt_text, which tries a text page job first and a raw frame
 * second. Each test builds its own SpoolFolder and a print system over its path. Marker files in a
 * printer folder (accept-per-write, raw-only) change how that printer takes jobs.
 */
#include <gtest/gtest.h>

#include "commands/print/printers.h"
#include "commands/print/text_jobs.h"
#include "print_test_support.h"

namespace brasvel::print {
namespace {

using testing::read_file;
using testing::SpoolFolder;
using testing::write_file;

std::unique_ptr<platform::PrintSystem> spool_system(const SpoolFolder& spool) {
  return platform::make_spool_print_system(spool.path());
}

TEST(PrinterList, NamesInOrderWithTheExactDefault) {
  SpoolFolder spool;
  spool.add_printer("Bar");
  spool.add_printer("Caisse");
  spool.add_printer("caisse 2");
  spool.add_printer(std::string("Cuisine \xff\xfe"));
  auto system = spool_system(spool);

  // The default must match a name exactly, so "caisse" matches neither Caisse nor caisse 2.
  spool.set_default("caisse");  // differs in letter case only
  auto printers = list_printers(*system);
  ASSERT_EQ(printers.size(), 4u);
  for (const auto& printer : printers) EXPECT_FALSE(printer.is_default) << printer.name;
  // The list is in byte order, upper case before lower, so caisse 2 comes last. Each invalid byte
  // becomes one U+FFFD.
  EXPECT_EQ(printers[2].name, "Cuisine \xEF\xBF\xBD\xEF\xBF\xBD");  // written with U+FFFD

  spool.set_default("Caisse");
  printers = list_printers(*system);
  EXPECT_EQ(list_printers_reply(printers),
            R"([{"name":"Bar","is_default":false},{"name":"Caisse","is_default":true},)"
            R"({"name":"Cuisine )"
            "\xEF\xBF\xBD\xEF\xBF\xBD"
            R"(","is_default":false},{"name":"caisse 2","is_default":false}])");
}

TEST(PrinterList, AMissingFolderListsNothing) {
  auto system = platform::make_spool_print_system("/nonexistent-brasvel-spool");
  // A folder that does not exist lists nothing instead of failing.
  EXPECT_TRUE(list_printers(*system).empty());
  EXPECT_EQ(list_printers_reply({}), "[]");
}

TEST(PrinterChoice, TrimmedNameThenDefaultThenError) {
  SpoolFolder spool;
  auto system = spool_system(spool);
  // Names are trimmed of spaces and tabs. Blank or absent names fall back to the default, which is
  // missing here.
  EXPECT_EQ(resolve_printer_name(*system, std::string("  Cuisine\t")).value(), "Cuisine");
  EXPECT_EQ(resolve_printer_name(*system, std::string("   ")).error().message,
            "No default printer is configured in CUPS");
  EXPECT_EQ(resolve_printer_name(*system, std::nullopt).error().message, "No default printer is configured in CUPS");
  write_file(spool.path() / "default", "   \n");
  // A default file holding only whitespace counts as no default.
  EXPECT_EQ(resolve_printer_name(*system, std::nullopt).error().message, "No default printer is configured in CUPS");
  write_file(spool.path() / "default", " Caisse \n");
  // An empty name uses the default, which is returned untrimmed and without checking that such a
  // printer folder exists.
  EXPECT_EQ(resolve_printer_name(*system, std::string("")).value(), " Caisse ");  // the default as given
}

TEST(RawJob, BytesArriveWholeThroughPartialWrites) {
  SpoolFolder spool;
  const auto folder = spool.add_printer("Caisse");
  auto system = spool_system(spool);
  std::string bytes(2 * 65536 + 1, '\0');
  // The data is two 64 KiB blocks plus one byte, with every value below 251 and zeros included, so
  // a lost or reordered chunk would change the file.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);

  ASSERT_TRUE(write_raw_print_job(*system, bytes, std::string("Caisse")).ok());
  // The printer now takes 1000 bytes per write, so the job must loop over partial writes until
  // every byte is sent.
  write_file(folder / "accept-per-write", "1000\n");
  ASSERT_TRUE(write_raw_print_job(*system, bytes, std::string("Caisse")).ok());
  const auto jobs = spool.jobs("Caisse", ".raw");
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(read_file(jobs[0]), bytes);
  EXPECT_EQ(read_file(jobs[1]), bytes);
}

TEST(RawJob, EmptyStreamIsAnEmptyDocument) {
  SpoolFolder spool;
  spool.add_printer("Caisse");
  spool.set_default("Caisse");
  auto system = spool_system(spool);
  // An empty stream with no name goes to the default printer and still leaves an empty job file.
  ASSERT_TRUE(write_raw_print_job(*system, "", std::nullopt).ok());
  EXPECT_EQ(spool.only_job("Caisse", ".raw"), "");
}

TEST(RawJob, APrinterTakingNothingAbortsTheJob) {
  SpoolFolder spool;
  const auto folder = spool.add_printer("Caisse");
  write_file(folder / "accept-per-write", "0");
  auto system = spool_system(spool);
  auto result = write_raw_print_job(*system, "receipt", std::string("Caisse"));
  ASSERT_FALSE(result.ok());
  // A write that takes 0 bytes ends the job: its file is left with the .aborted extension, and no
  // .raw file remains.
  EXPECT_EQ(result.error().message, "The printer accepted 0 bytes");
  EXPECT_TRUE(spool.jobs("Caisse", ".raw").empty());
  EXPECT_EQ(spool.jobs("Caisse", ".aborted").size(), 1u);
}

TEST(RawJob, NamesOutsideTheListOpenNothing) {
  SpoolFolder spool;
  spool.add_printer("Caisse");
  auto system = spool_system(spool);
  // Path-like names and unlisted names are all refused with the same error, and nothing is written
  // in Caisse.
  for (const std::string name : {"Bar", "../Caisse", "Caisse/..", "/tmp", "."}) {
    auto result = write_raw_print_job(*system, "x", name);
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().message,
              "Could not open printer '" + name + "': No printer of that name in the spool folder (os error 2)");
  }
  EXPECT_TRUE(std::filesystem::is_empty(spool.path() / "Caisse"));
  auto none = write_raw_print_job(*system, "x", std::nullopt);
  // With no name and no default, the error comes from the default lookup.
  EXPECT_EQ(none.error().message, "No default printer is configured in CUPS");
}

TEST(TextPageLayout, MetricsFollowResolutionAndLongestLine) {
  // The device is 384 by 2000 at 203 dpi with 32 columns; the expected values pin the layout
  // arithmetic.
  auto l = text_page_layout({384, 2000, 203, 203}, 32);
  EXPECT_EQ(l.mx, 12);
  EXPECT_EQ(l.cw, 11);
  EXPECT_EQ(l.h, 22);
  // With no measured text height, the line height is 29.
  EXPECT_EQ(text_line_height(l, std::nullopt), 29);
  EXPECT_EQ(text_line_height(l, 26), 28);  // 26 + max(2, 203 / 96)

  l = text_page_layout({384, 2000, 96, 96}, 10);
  EXPECT_EQ(l.mx, 8);
  EXPECT_EQ(l.cpl, 32);
  EXPECT_EQ(l.h, 14);  // 2 * cw = 22, clamped to 9..14
  // At 120 dpi the value stays 8, as at 96.
  EXPECT_EQ(text_page_layout({384, 2000, 120, 120}, 10).mx, 8);
  // A request for 100 columns is held to 80.
  EXPECT_EQ(text_page_layout({384, 2000, 96, 96}, 100).cpl, 80);
  // A zero-sized device still yields pw 1.
  EXPECT_EQ(text_page_layout({0, 1, 0, 0}, 0).pw, 1);
}

TEST(TextPageLayout, LinesSplitAtLineFeedsWithoutTrailingReturns) {
  using Lines = std::vector<std::string_view>;
  // Every trailing carriage return is dropped, and a final line feed leaves an empty last line.
  EXPECT_EQ(text_lines("abc\r\r\n"), (Lines{"abc", ""}));
  // Empty text is one empty line.
  EXPECT_EQ(text_lines(""), (Lines{""}));
  // A lone carriage return inside a line stays part of that line.
  EXPECT_EQ(text_lines("a\r\nb\rc"), (Lines{"a", "b\rc"}));
}

TEST(TextJob, LinesAreDrawnAtTheirPositionsAndPaginate) {
  SpoolFolder spool;
  spool.add_printer("Cuisine");
  auto system = spool_system(spool);
  // The spool device: 576 x 2000 at 203 dpi. 32 columns: mx 12, cw 17, h 31,
  // "Hg" measures 31 high: lh 33; my 20, bottom 1980: 59 lines a page.
  std::string text = "CUISINE\r\n\nline";
  for (int i = 0; i < 60; ++i) text += "\n" + std::to_string(i);
  ASSERT_TRUE(print_text_gdi(*system, text, std::string("Cuisine")).ok());
  const std::string job = spool.only_job("Cuisine", ".txt");
  // Lines are 33 apart starting at 20. The empty second line takes its slot (53) but writes
  // nothing, so "line" lands at 86.
  EXPECT_EQ(job.rfind("page 1\n12 20 CUISINE\n12 86 line\n12 119 0\n12 152 1\n", 0), 0u) << job;
  // Line index n sits at 20 + 33n, so "55", at index 58, lands at 1934 as the last of 59 lines,
  // and "56" opens page 2 at 20.
  EXPECT_NE(job.find("12 1934 55\npage 2\n12 20 56\n"), std::string::npos) << job;

  ASSERT_TRUE(print_text_gdi(*system, "", std::string("Cuisine")).ok());
  // Empty text still makes one page with nothing drawn.
  EXPECT_EQ(read_file(spool.jobs("Cuisine", ".txt").back()), "page 1\n");
}

TEST(ReceiptText, FallsBackToTheRawFrameWhenTheTextJobFails) {
  SpoolFolder spool;
  const auto folder = spool.add_printer("Ticket");
  // raw-only makes this printer refuse text page jobs, so the text goes out inside the fixed raw
  // frame with its CR LF kept.
  write_file(folder / "raw-only", "");
  auto system = spool_system(spool);
  ASSERT_TRUE(print_receipt_text(*system, "2 x Tajine\r\n", std::string("Ticket")).ok());
  EXPECT_EQ(spool.only_job("Ticket", ".raw"), std::string("\x1b@2 x Tajine\r\n\n\n\n\x1d\x56") + '\0');

  write_file(folder / "accept-per-write", "0");
  auto failed = print_receipt_text(*system, "x", std::string("Ticket"));
  ASSERT_FALSE(failed.ok());
  // When both paths fail, the message gives each reason, with the system driver's first.
  EXPECT_EQ(failed.error().message,
            "Text printing failed. System driver: Could not open printer 'Ticket': The printer has no driver for text "
            "pages (os error 95). ESC/POS fallback: The printer accepted 0 bytes.");

  failed = print_receipt_text(*system, "x", std::nullopt);
  // With no name and no default, both attempts fail at the lookup.
  EXPECT_EQ(failed.error().message,
            "Text printing failed. System driver: No default printer is configured in CUPS. ESC/POS fallback: No "
            "default printer is configured in CUPS.");
}

TEST(ReceiptText, ATextJobThatWorksSendsNoRawJob) {
  SpoolFolder spool;
  spool.add_printer("Ticket");
  spool.set_default("Ticket");
  auto system = spool_system(spool);
  ASSERT_TRUE(print_receipt_text(*system, "abc", std::nullopt).ok());
  EXPECT_EQ(spool.only_job("Ticket", ".txt"), "page 1\n12 20 abc\n");
  // A working text job ends the attempt, so no raw job follows.
  EXPECT_TRUE(spool.jobs("Ticket", ".raw").empty());
}

}  // namespace
}  // namespace brasvel::print
