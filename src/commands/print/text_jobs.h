// Text print jobs: plain text drawn on pages through the printer's text
// device, and the desktop command that falls back to a raw ESC/POS job.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/print_system.h"

namespace brasvel::print {

// The page layout of one text job, in device pixels.
struct TextPageLayout {
  int pw = 1, ph = 1;  // page size
  int dx = 96, dy = 96;
  int mx = 8, my = 8;  // left margin; top and bottom margin
  int cpl = 32;        // characters per line
  int cw = 1;          // character cell width
  int h = 8;           // font height
};

// Margins, characters per line, cell width and font height from the page
// metrics and the longest line's length in characters.
TextPageLayout text_page_layout(const platform::PageMetrics& metrics, std::size_t longest_line_chars);

// The line height: from the measured height of "Hg" when there is one.
int text_line_height(const TextPageLayout& layout, std::optional<int> measured_height);

// The text's lines: split at LF, each without the CRs at its end.
std::vector<std::string_view> text_lines(std::string_view text);

// Draws `text` on the printer's pages in a fixed-pitch font sized to the
// longest line; nothing, or the error text.
Result<void> print_text_gdi(platform::PrintSystem& system, std::string_view text,
                            const std::optional<std::string>& printer_name);

// ESC @, the text's bytes, LF LF LF, GS V 0.
std::string raw_text_frame(std::string_view text);

// The text job, then the raw frame of the same text when that fails.
Result<void> print_receipt_text(platform::PrintSystem& system, std::string_view text,
                                const std::optional<std::string>& printer_name);

}  // namespace brasvel::print
