// The printing layer: printers, raw jobs and text pages, behind one interface
// with two backends: CUPS, and a spool folder (VELMOR_PRINT_SPOOL).
//
// The calls follow a print spooler's order: open a printer, start a document,
// start a page, write or draw, end the page, end the document, or abort.
// Every failure carries the printing system's own code and text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace brasvel::platform {

struct PrintSystemError {
  long code = 0;
  std::string text;  // the system's own description
};

template <class T>
using PrintResult = Result<T, PrintSystemError>;

// One raw job on an opened printer; destroying it closes the printer.
class RawPrinter {
 public:
  virtual ~RawPrinter() = default;
  // `datatype` "RAW": the bytes reach the printer untouched.
  virtual PrintResult<void> start_document(const std::string& document_name, const std::string& datatype) = 0;
  virtual PrintResult<void> start_page() = 0;
  // Takes at most `bytes.size()` bytes and says how many it took: possibly
  // fewer, possibly none.
  virtual PrintResult<std::size_t> write(std::string_view bytes) = 0;
  virtual PrintResult<void> end_page() = 0;
  virtual PrintResult<void> end_document() = 0;
  // Cancels the started document.
  virtual void abort() = 0;
};

// A page's size and resolution in device pixels.
struct PageMetrics {
  int horz_res = 0;     // printable width
  int vert_res = 0;     // printable height
  int logpixels_x = 0;  // pixels per inch
  int logpixels_y = 0;
};

struct TextExtent {
  int cx = 0;
  int cy = 0;
};

// A text device on one printer: pages on which lines of text are drawn at
// pixel positions in a fixed-pitch font; destroying it releases the device.
class TextDevice {
 public:
  virtual ~TextDevice() = default;
  virtual PageMetrics metrics() const = 0;
  // A fixed-pitch font whose characters are `height` pixels high.
  virtual PrintResult<void> select_font(int height, const std::string& face) = 0;
  // The extent of `text` (UTF-8) in the selected font.
  virtual PrintResult<TextExtent> measure(std::string_view text) = 0;
  virtual PrintResult<void> start_document(const std::string& document_name) = 0;
  virtual PrintResult<void> start_page() = 0;
  // Draws one line (UTF-8) with its top left corner at (x, y).
  virtual PrintResult<void> draw_text(int x, int y, std::string_view text) = 0;
  virtual PrintResult<void> end_page() = 0;
  virtual PrintResult<void> end_document() = 0;
  // Cancels the started document.
  virtual void abort_document() = 0;
};

class PrintSystem {
 public:
  virtual ~PrintSystem() = default;
  // The printers, in the system's order.
  virtual PrintResult<std::vector<std::string>> printer_names() = 0;
  // The default printer's name as the system gives it; nothing when none.
  virtual std::optional<std::string> default_printer() = 0;
  virtual PrintResult<std::unique_ptr<RawPrinter>> open_raw(const std::string& name) = 0;
  virtual PrintResult<std::unique_ptr<TextDevice>> open_text(const std::string& name) = 0;
};

// The spool folder named by VELMOR_PRINT_SPOOL when that names a folder,
// otherwise CUPS (the server from CUPS's own settings, CUPS_SERVER first).
// Chosen anew at each call, so each job sees the current setting.
std::unique_ptr<PrintSystem> open_print_system();

std::unique_ptr<PrintSystem> make_cups_print_system();

// A folder of printers:
//   <folder>/<printer>/     one subfolder per printer, listed in name order
//   <folder>/default        names the default printer (one line)
//   <printer>/job-<n>.raw   a finished raw job: its bytes
//   <printer>/job-<n>.txt   a finished text job: "page <p>" lines, then one
//                           "<x> <y> <text>" line per drawn line
//   <printer>/job-<n>.aborted  an aborted job, with what it had received
// A printer folder may hold `accept-per-write` (the most bytes one write
// takes, for devices that take data in small pieces) and `raw-only` (a
// printer without a driver: text jobs cannot open it).
std::unique_ptr<PrintSystem> make_spool_print_system(std::filesystem::path folder);

}  // namespace brasvel::platform
