// The CUPS backend of the printing layer. Raw jobs go to the queue in the
// raw format, untouched; text pages are drawn with Pango and Cairo (which
// shape and order right-to-left scripts) on a PDF page as wide as the
// printer's paper and sent as one PDF document.
#include <cups/cups.h>

#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/print_system.h"

namespace brasvel::platform {
namespace {

// The text pages' resolution: that of thermal receipt printers.
constexpr int kDotsPerInch = 203;
constexpr double kDefaultPaperWidthMm = 80.0;
constexpr double kPageHeightMm = 297.0;

// Rounds to the nearest dot: 80 mm gives 80 / 25.4 * 203 ≈ 639.37, plus 0.5 truncated to 639 dots,
// and the 297 mm page gives 2374.
int mm_to_dots(double mm) { return static_cast<int>(mm / 25.4 * kDotsPerInch + 0.5); }

// Pairs the status of the last CUPS call with its message; a missing or empty message becomes a
// fixed text, so the error always has words.
PrintSystemError last_cups_error() {
  const char* text = cupsLastErrorString();
  return {static_cast<long>(cupsLastError()), text != nullptr && *text != '\0' ? text : "Unknown CUPS error"};
}

// IPP statuses up to the "successful, conflicting attributes" one count as success; anything above
// is an error.
bool ipp_ok() { return cupsLastError() <= IPP_STATUS_OK_CONFLICTING; }

// Lets unique_ptr close a CUPS connection with httpClose when it goes out of scope.
struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpConnection = std::unique_ptr<http_t, HttpCloser>;

// A connection of its own to the CUPS server of the current settings.
PrintResult<HttpConnection> connect_to_cups() {
  cupsSetServer(nullptr);  // read CUPS_SERVER and the client settings anew
  // Cleared so that a failed connect is reported with the errno it set itself, not with an earlier
  // one.
  errno = 0;
  // Blocking connection to the current server and IPP port with the configured encryption and a
  // 30-second timeout; AF_UNSPEC allows IPv4 or IPv6.
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
  if (http == nullptr) {
    // When httpConnect2 fails without setting errno, ECONNREFUSED is reported instead.
    const int code = errno != 0 ? errno : ECONNREFUSED;
    return fail(PrintSystemError{code, std::string("Could not connect to the CUPS server: ") + std::strerror(code)});
  }
  return HttpConnection(http);
}

// One job on a queue: created, one document streamed, finished or cancelled.
class CupsJob {
 public:
  // Copies are deleted because the destructor cancels the job: two owners of one job id would
  // cancel it twice.
  explicit CupsJob(std::string printer) : printer_(std::move(printer)) {}
  CupsJob(const CupsJob&) = delete;
  CupsJob& operator=(const CupsJob&) = delete;
  // Destroying a job that was created but not finished cancels it on the server, so an early
  // return in a caller leaves no half-sent job queued.
  ~CupsJob() { cancel(); }

  // Uses a connection of its own for the whole job. If a step after cupsCreateJob fails, job_id_
  // stays set, so cancel() or the destructor removes the created job.
  PrintResult<void> start(const std::string& title, const char* format) {
    auto http = connect_to_cups();
    if (!http) return fail(std::move(http).error());
    http_ = std::move(*http);
    job_id_ = cupsCreateJob(http_.get(), printer_.c_str(), title.c_str(), 0, nullptr);
    if (job_id_ == 0) return fail(last_cups_error());
    // HTTP_STATUS_CONTINUE means the server is waiting for the document bytes; the 1 marks this as
    // the job's last document.
    if (cupsStartDocument(http_.get(), printer_.c_str(), job_id_, title.c_str(), format, 1) != HTTP_STATUS_CONTINUE) {
      return fail(last_cups_error());
    }
    // sending_ is true only between a successful start and finish or cancel; write and finish
    // refuse to run otherwise.
    sending_ = true;
    return {};
  }

  bool sending() const { return sending_; }

  PrintResult<void> write(std::string_view bytes) {
    if (!sending_) return fail(PrintSystemError{EBADF, "No document is being sent"});
    // The bytes are either all sent on the open request or the call fails; there is no partial
    // count.
    if (cupsWriteRequestData(http_.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      return fail(last_cups_error());
    }
    return {};
  }

  PrintResult<void> finish() {
    if (!sending_) return fail(PrintSystemError{EBADF, "No document is being sent"});
    sending_ = false;
    job_id_ = 0;  // handed over to the queue: a failed end is not cancelled
    // Reads the server's reply to the document; as in ipp_ok, a "conflicting" success still counts
    // as success.
    const ipp_status_t status = cupsFinishDocument(http_.get(), printer_.c_str());
    if (status > IPP_STATUS_OK_CONFLICTING) return fail(last_cups_error());
    return {};
  }

  // Cancels a created job that has not been handed over. The request being
  // sent, if any, is cut off by closing its connection.
  void cancel() {
    sending_ = false;
    // Closing the connection first cuts off a request in mid-stream; the cancel itself goes over a
    // fresh connection.
    http_.reset();
    if (job_id_ == 0) return;
    // If no connection can be made, the cancel is dropped silently; job_id_ is cleared either way,
    // so a second cancel sends nothing.
    if (auto http = connect_to_cups()) cupsCancelJob2(http->get(), printer_.c_str(), job_id_, 0);
    job_id_ = 0;
  }

 private:
  std::string printer_;
  HttpConnection http_;
  int job_id_ = 0;
  bool sending_ = false;
};

// Maps a raw job onto one CupsJob. Pages mean nothing to CUPS, so start_page and end_page only
// check that a document is being sent.
class CupsRawPrinter final : public RawPrinter {
 public:
  explicit CupsRawPrinter(std::string printer) : job_(std::move(printer)) {}

  PrintResult<void> start_document(const std::string& document_name, const std::string& datatype) override {
    // Only the datatype "RAW" sends the bytes untouched; any other value lets CUPS detect the
    // format and filter it.
    const char* format = datatype == "RAW" ? CUPS_FORMAT_RAW : CUPS_FORMAT_AUTO;
    return job_.start(document_name, format);
  }
  PrintResult<void> start_page() override { return state(); }
  PrintResult<std::size_t> write(std::string_view bytes) override {
    auto written = job_.write(bytes);
    if (!written) return fail(std::move(written).error());
    // CupsJob::write sends everything or fails, so a success always reports the full size.
    return bytes.size();
  }
  PrintResult<void> end_page() override { return state(); }
  PrintResult<void> end_document() override { return job_.finish(); }
  void abort() override { job_.cancel(); }

 private:
  PrintResult<void> state() const {
    if (!job_.sending()) return fail(PrintSystemError{EBADF, "No document is being sent"});
    return {};
  }

  CupsJob job_;
};

// Cairo's stream callback for the PDF surface: each chunk is appended to the std::string passed as
// closure, so the whole PDF collects in memory.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Cairo's status number becomes the code and its fixed description the text.
PrintSystemError cairo_error(cairo_status_t status) {
  return {static_cast<long>(status), cairo_status_to_string(status)};
}

// A text line is columns padded with spaces, read left to right. Each column
// (the text between runs of two or more spaces) becomes a bidi isolate, so
// right-to-left text keeps its padding where the layout put it and a number
// after it stays in its own column instead of joining the right-to-left run.
std::string isolate_columns(std::string_view line) {
  constexpr std::string_view kFirstStrongIsolate = "\xE2\x81\xA8";     // U+2068, in UTF-8
  constexpr std::string_view kPopDirectionalIsolate = "\xE2\x81\xA9";  // U+2069
  std::string out;
  // Single spaces are copied as they are. Each other run is taken up to the next double space or
  // the line end and wrapped in an isolate. "Tea  3.50" becomes isolate("Tea"), two spaces,
  // isolate("3.50"); "Green tea  2" keeps "Green tea" as one column.
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      out.push_back(' ');
      ++at;
      continue;
    }
    // find returns npos when no double space follows; min clamps that to the line end.
    const std::size_t end = std::min(line.find("  ", at), line.size());
    out.append(kFirstStrongIsolate).append(line.substr(at, end - at)).append(kPopDirectionalIsolate);
    at = end;
  }
  return out;
}

// Lines run left to right whatever their first letter.
void set_left_to_right(PangoLayout* layout) {
  // Fixes the base direction and turns off Pango's guess from the first strong letter;
  // context_changed makes the layout take up the changed context.
  pango_context_set_base_dir(pango_layout_get_context(layout), PANGO_DIRECTION_LTR);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_context_changed(layout);
}

// Text pages are drawn into a PDF held in memory. Only end_document creates a CUPS job and sends
// the whole PDF at once, so an aborted or failed document never reaches the queue.
class CupsTextDevice final : public TextDevice {
 public:
  CupsTextDevice(std::string printer, double paper_width_mm)
      : printer_(std::move(printer)), width_mm_(paper_width_mm) {
    // A scratch surface for measuring before the document exists.
    scratch_surface_ = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    // A 1x1 A8 surface is enough because it is only used for measuring. This lets measure work
    // before start_document and between documents.
    scratch_ = cairo_create(scratch_surface_);
    scratch_layout_ = pango_cairo_create_layout(scratch_);
  }
  ~CupsTextDevice() override {
    // An unfinished document is dropped here, not sent.
    close_document();
    g_object_unref(scratch_layout_);
    cairo_destroy(scratch_);
    cairo_surface_destroy(scratch_surface_);
    if (font_ != nullptr) pango_font_description_free(font_);
  }

  PageMetrics metrics() const override {
    // The width comes from the queue's paper and the height is always the fixed page: on 80 mm
    // paper this is 639 x 2374 dots at 203 dpi both ways.
    return {mm_to_dots(width_mm_), mm_to_dots(kPageHeightMm), kDotsPerInch, kDotsPerInch};
  }

  PrintResult<void> select_font(int height, const std::string& face) override {
    if (height <= 0) return fail(PrintSystemError{EINVAL, "Invalid font height"});
    // The face asked for first, then the fixed-pitch faces every Debian has.
    PangoFontDescription* font = pango_font_description_from_string((face + ", DejaVu Sans Mono, Monospace").c_str());
    if (font == nullptr) return fail(PrintSystemError{EINVAL, "Invalid font description"});
    // The size is absolute, in Pango units per user unit, and user units are dots in the PDF (see
    // start_document) and pixels on the scratch surface, so measuring and drawing agree.
    pango_font_description_set_absolute_size(font, static_cast<double>(height) * PANGO_SCALE);
    // Overrides any weight named in the face string.
    pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
    // The old description is freed only after the new one has parsed. Both layouts get the font; a
    // document started later picks font_ up in start_document.
    if (font_ != nullptr) pango_font_description_free(font_);
    font_ = font;
    pango_layout_set_font_description(scratch_layout_, font_);
    if (layout_ != nullptr) pango_layout_set_font_description(layout_, font_);
    return {};
  }

  PrintResult<TextExtent> measure(std::string_view text) override {
    if (font_ == nullptr) return fail(PrintSystemError{EINVAL, "No font selected"});
    pango_layout_set_text(scratch_layout_, text.data(), static_cast<int>(text.size()));
    int width = 0;
    int height = 0;
    // The logical extent of the laid-out text, rounded to whole pixels.
    pango_layout_get_pixel_size(scratch_layout_, &width, &height);
    return TextExtent{width, height};
  }

  PrintResult<void> start_document(const std::string& document_name) override {
    // Starting a document drops any unfinished one.
    close_document();
    // Page size in points: 80 mm is about 226.77 pt wide and 297 mm about 841.89 pt high.
    const double width_pt = width_mm_ / 25.4 * 72.0;
    const double height_pt = kPageHeightMm / 25.4 * 72.0;
    // Cleared so that the bytes of an earlier document are not sent again.
    pdf_.clear();
    surface_ = cairo_pdf_surface_create_for_stream(&append_to_string, &pdf_, width_pt, height_pt);
    if (const auto status = cairo_surface_status(surface_); status != CAIRO_STATUS_SUCCESS) {
      // Cairo returns an error surface rather than null, and that surface still has to be
      // destroyed.
      close_document();
      return fail(cairo_error(status));
    }
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, document_name.c_str());
    // Kept for the CUPS job that end_document creates.
    title_ = document_name;
    cr_ = cairo_create(surface_);
    // 203 user units make 72 pt, one inch, so the pixel positions given to draw_text match
    // metrics().
    cairo_scale(cr_, 72.0 / kDotsPerInch, 72.0 / kDotsPerInch);  // user units are device pixels
    cairo_set_source_rgb(cr_, 0, 0, 0);
    // Created after the scale, so the layout's context carries the dot transform.
    layout_ = pango_cairo_create_layout(cr_);
    set_left_to_right(layout_);
    if (font_ != nullptr) pango_layout_set_font_description(layout_, font_);
    return {};
  }

  PrintResult<void> start_page() override {
    // Cairo has no explicit page start: drawing goes on the current page until end_page.
    if (cr_ == nullptr) return fail(PrintSystemError{EBADF, "No document is open"});
    return {};
  }

  PrintResult<void> draw_text(int x, int y, std::string_view text) override {
    if (cr_ == nullptr) return fail(PrintSystemError{EBADF, "No document is open"});
    const std::string columns = isolate_columns(text);
    pango_layout_set_text(layout_, columns.data(), static_cast<int>(columns.size()));
    // Pango draws the layout with its top left corner at the current point, which matches
    // draw_text's (x, y).
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout_);
    if (const auto status = cairo_status(cr_); status != CAIRO_STATUS_SUCCESS) return fail(cairo_error(status));
    return {};
  }

  PrintResult<void> end_page() override {
    if (cr_ == nullptr) return fail(PrintSystemError{EBADF, "No document is open"});
    // Emits the current page; later drawing goes on a new page.
    cairo_show_page(cr_);
    if (const auto status = cairo_status(cr_); status != CAIRO_STATUS_SUCCESS) return fail(cairo_error(status));
    return {};
  }

  PrintResult<void> end_document() override {
    if (cr_ == nullptr) return fail(PrintSystemError{EBADF, "No document is open"});
    // The layout and context are released before cairo_surface_finish. Finishing writes the rest
    // of the PDF through append_to_string, and its status is read before the surface is destroyed.
    g_object_unref(layout_);
    layout_ = nullptr;
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const auto status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (status != CAIRO_STATUS_SUCCESS) return fail(cairo_error(status));

    // The job is created only now. If a step fails, the local CupsJob cancels the job as it goes
    // out of scope; on success, finish hands it to the queue.
    CupsJob job(printer_);
    auto started = job.start(title_, "application/pdf");
    if (!started) return started;
    auto written = job.write(pdf_);
    if (!written) return written;
    return job.finish();
  }

  // Nothing has reached the server yet, so dropping the drawing state is the whole abort.
  void abort_document() override { close_document(); }

 private:
  // Nulls every pointer, so a later call, or the destructor after end_document, releases nothing
  // twice. pdf_ is left as it is.
  void close_document() {
    if (layout_ != nullptr) g_object_unref(layout_);
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    layout_ = nullptr;
    cr_ = nullptr;
    surface_ = nullptr;
  }

  std::string printer_;
  double width_mm_;
  std::string title_;
  // The PDF bytes of the current or last document, written by Cairo.
  std::string pdf_;
  cairo_surface_t* scratch_surface_ = nullptr;
  cairo_t* scratch_ = nullptr;
  PangoLayout* scratch_layout_ = nullptr;
  // Owned by the device and shared by both layouts.
  PangoFontDescription* font_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  PangoLayout* layout_ = nullptr;
};

struct DestFree {
  // cupsGetNamedDest yields a single destination, which is freed with a count of 1.
  void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};

// The printer's default paper width; 80 mm when the queue does not say.
double paper_width_mm(http_t* http, cups_dest_t* dest) {
  cups_dinfo_t* info = cupsCopyDestInfo(http, dest);
  if (info == nullptr) return kDefaultPaperWidthMm;
  cups_size_t size{};
  double width = kDefaultPaperWidthMm;
  // cups_size_t widths are in hundredths of a millimetre, so 8000 becomes 80.0. A failed lookup or
  // a zero width keeps 80 mm.
  if (cupsGetDestMediaDefault(http, dest, info, 0, &size) != 0 && size.width > 0) width = size.width / 100.0;
  cupsFreeDestInfo(info);
  return width;
}

class CupsPrintSystem final : public PrintSystem {
 public:
  PrintResult<std::vector<std::string>> printer_names() override {
    auto http = connect_to_cups();
    if (!http) return fail(std::move(http).error());
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    // Asks only for each printer's name.
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    ipp_t* response = cupsDoRequest(http->get(), request, "/");
    std::vector<std::string> names;
    if (response == nullptr || !ipp_ok()) {
      const bool none = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;  // a server without printers
      auto error = last_cups_error();
      ippDelete(response);
      if (none) return names;
      return fail(std::move(error));
    }
    // Each printer-name attribute in the response is one printer, in the server's order; values
    // that cannot be read are skipped.
    for (ipp_attribute_t* attr = ippFindAttribute(response, "printer-name", IPP_TAG_NAME); attr != nullptr;
         attr = ippFindNextAttribute(response, "printer-name", IPP_TAG_NAME)) {
      if (const char* name = ippGetString(attr, 0, nullptr); name != nullptr) names.emplace_back(name);
    }
    ippDelete(response);
    return names;
  }

  std::optional<std::string> default_printer() override {
    auto http = connect_to_cups();
    if (!http) return std::nullopt;
    // The user's default (lpoptions, LPDEST, PRINTER) before the server's.
    std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(http->get(), nullptr, nullptr));
    // A destination without a name counts as no default.
    if (!dest || dest->name == nullptr) return std::nullopt;
    return std::string(dest->name);
  }

  PrintResult<std::unique_ptr<RawPrinter>> open_raw(const std::string& name) override {
    // Only checks that the queue exists now; the job connects anew in start_document.
    auto exists = find_dest(name);
    if (!exists) return fail(std::move(exists).error());
    return std::unique_ptr<RawPrinter>(std::make_unique<CupsRawPrinter>(name));
  }

  PrintResult<std::unique_ptr<TextDevice>> open_text(const std::string& name) override {
    auto http = connect_to_cups();
    if (!http) return fail(std::move(http).error());
    std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(http->get(), name.c_str(), nullptr));
    if (!dest) return fail(last_cups_error());
    // The paper width is read once here; later media changes on the queue are not seen by this
    // device.
    const double width = paper_width_mm(http->get(), dest.get());
    return std::unique_ptr<TextDevice>(std::make_unique<CupsTextDevice>(name, width));
  }

 private:
  PrintResult<void> find_dest(const std::string& name) {
    auto http = connect_to_cups();
    if (!http) return fail(std::move(http).error());
    // Only existence is kept; the connection closes on return.
    std::unique_ptr<cups_dest_t, DestFree> dest(cupsGetNamedDest(http->get(), name.c_str(), nullptr));
    if (!dest) return fail(last_cups_error());
    return {};
  }
};

}  // namespace

std::unique_ptr<PrintSystem> make_cups_print_system() { return std::make_unique<CupsPrintSystem>(); }

}  // namespace brasvel::platform
