/*
 * Prints receipt text by drawing it on printer pages, and if that fails, by sending the same text
 * as a raw ESC/POS frame. The drawing path splits the text into lines and sizes a fixed-pitch font
 * from the page metrics and the longest line. It then walks the lines top to bottom, starting a
 * new page whenever the next line would pass the bottom margin. The printer calls run in a fixed
 * order: font before measuring, document before pages, each page ended before the next starts.
 * Once the document has started, any failure aborts it.
 */
#include "commands/print/text_jobs.h"

#include <algorithm>

#include "commands/print/printers.h"
#include "common/utf8.h"

namespace brasvel::print {
namespace {

constexpr const char* kTextDocumentName = "Brasvel POS Receipt";
constexpr const char* kFontFace = "Consolas";

}  // namespace

// Example: a 576 by 2000 pixel page at 203 dpi with a 42-character longest line gives margins 12
// and 20 and 552 usable pixels. That makes 42 cells of 13 pixels and a font height of 26, inside
// the 19 to 31 range that 7 to 11 points allow.
TextPageLayout text_page_layout(const platform::PageMetrics& m, std::size_t longest_line_chars) {
  TextPageLayout l;
  l.pw = m.horz_res < 2 ? 1 : m.horz_res;
  l.ph = m.vert_res < 2 ? 1 : m.vert_res;
  const int dxr = m.logpixels_x;
  l.dx = std::max(dxr, 96);
  l.dy = std::max(m.logpixels_y, 96);
  // Below 128 dpi the margin is a fixed 8 pixels; above, it is a sixteenth of an inch, capped at
  // an eighth of the page width but never under 8.
  l.mx = dxr < 128 ? 8 : std::min(l.dx / 16, std::max(8, l.pw / 8));
  l.my = std::min(l.dy / 10, std::max(8, l.ph / 8));
  const int usable = std::max(1, l.pw - 2 * l.mx);
  // A line shorter than 32 characters still sizes the font as if it were 32 long, and one longer
  // than 80 sizes it as if 80.
  l.cpl = static_cast<int>(std::clamp<std::size_t>(longest_line_chars, 32, 80));
  l.cw = std::max(1, usable / l.cpl);
  const int lo = std::max(8, 7 * l.dy / 72);
  const int hi = std::max(lo, 11 * l.dy / 72);
  l.h = std::clamp(2 * l.cw, lo, hi);
  return l;
}

int text_line_height(const TextPageLayout& l, std::optional<int> measured_height) {
  // With the 26-pixel font at 203 dpi and a measured 24, this gives max(26, 24 + 2) = 26; with no
  // measurement it gives 26 + 8 = 34.
  if (measured_height) return std::max(l.h, *measured_height + std::max(2, l.dy / 96));
  return l.h + std::max(2, l.h / 3);
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  for (;;) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // A final LF leaves one empty last line, and empty text gives a single empty line; empty lines
    // are not drawn but still advance the pen.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

Result<void> print_text_gdi(platform::PrintSystem& system, std::string_view text,
                            const std::optional<std::string>& printer_name) {
  auto opened = open_printer(system, printer_name, &platform::PrintSystem::open_text);
  if (!opened) return fail(std::move(opened).error());
  platform::TextDevice& device = **opened;  // released when `opened` goes

  const auto lines = text_lines(text);
  std::size_t longest = 0;
  for (const auto line : lines) longest = std::max(longest, utf8_char_count(line));
  const TextPageLayout layout = text_page_layout(device.metrics(), longest);

  if (auto font = device.select_font(layout.h, kFontFace); !font) {
    return fail(printer_error("Could not create printer font", font.error()));
  }
  std::optional<int> measured;
  if (auto extent = device.measure("Hg")) measured = extent->cy;
  const int lh = text_line_height(layout, measured);
  // Keeping the bottom at least one line below the top margin means every new page takes at least
  // one line, so a tall font cannot loop on empty pages.
  const int bottom = std::max(layout.ph - layout.my, layout.my + lh);

  if (auto started = device.start_document(kTextDocumentName); !started) {
    return fail(printer_error("Could not start CUPS print job", started.error()));
  }
  // From here on a failure cancels the document.
  const auto cancel = [&device](Error error) -> Result<void> {
    device.abort_document();
    return fail(std::move(error));
  };
  if (auto page = device.start_page(); !page) return cancel(printer_error("Could not start printer page", page.error()));
  int y = layout.my;
  for (const auto line : lines) {
    if (y + lh > bottom) {
      if (auto ended = device.end_page(); !ended) {
        return cancel(printer_error("Could not finish printer page", ended.error()));
      }
      if (auto page = device.start_page(); !page) {
        return cancel(printer_error("Could not start printer page", page.error()));
      }
      y = layout.my;
    }
    if (!line.empty()) {
      if (auto drawn = device.draw_text(layout.mx, y, line); !drawn) {
        auto error = printer_error("Could not write text to printer page", drawn.error());
        (void)device.end_page();
        return cancel(std::move(error));
      }
    }
    y += lh;
  }
  if (auto ended = device.end_page(); !ended) {
    return cancel(printer_error("Could not finish printer page", ended.error()));
  }
  if (auto ended = device.end_document(); !ended) {
    return fail(printer_error("Could not finish CUPS print job", ended.error()));
  }
  return {};
}

std::string raw_text_frame(std::string_view text) {
  std::string out("\x1b\x40");
  out.append(text);
  out.append("\n\n\n\x1d\x56", 5);
  out.push_back('\0');
  return out;
}

Result<void> print_receipt_text(platform::PrintSystem& system, std::string_view text,
                                const std::optional<std::string>& printer_name) {
  auto driver = print_text_gdi(system, text, printer_name);
  if (driver) return {};
  // This is reached only when the drawing path failed; that error is kept for the combined
  // message.
  auto raw = write_raw_print_job(system, raw_text_frame(text), printer_name);
  if (raw) return {};
  return fail(Error{"Text printing failed. System driver: " + driver.error().message +
                    ". ESC/POS fallback: " + raw.error().message + "."});
}

}  // namespace brasvel::print
