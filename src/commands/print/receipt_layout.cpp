/*
 * Lays out the customer receipt from a ReceiptPayload in a given column width, in two forms with
 * the same section order. build_text_receipt gives lines joined by CR LF for a driver text job,
 * and build_escpos_receipt gives an ESC/POS stream with formatting sequences for a raw job. Both
 * use the same helpers for amounts, centring, two-sided rows and item rows. Widths are measured in
 * bytes, except that the ESC/POS form decides and cuts item names by UTF-8 characters. The
 * sections run header, items, totals with optional tax lines, optional bank transfer block, footer
 * and barcode value, then the paper feed.
 */
#include "commands/print/receipt_layout.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/utf8.h"

namespace brasvel::print {
namespace {

using namespace std::string_view_literals;

// These sequences are appended as they stand by build_escpos_receipt only; the text receipt
// carries none of them.
constexpr std::string_view kInit = "\x1b\x40"sv;
constexpr std::string_view kAlignCentre = "\x1b\x61\x01"sv;
constexpr std::string_view kAlignLeft = "\x1b\x61\x00"sv;
constexpr std::string_view kBoldOn = "\x1b\x45\x01"sv;
constexpr std::string_view kBoldOff = "\x1b\x45\x00"sv;
constexpr std::string_view kDoubleSize = "\x1d\x21\x11"sv;
constexpr std::string_view kNormalSize = "\x1d\x21\x00"sv;
constexpr std::string_view kFullCut = "\x1d\x56\x00"sv;

using Length = std::ptrdiff_t;

// The byte length is signed, so width arithmetic can go below zero without wrapping.
Length length_of(std::string_view text) { return static_cast<Length>(text.size()); }

// Zero or negative counts give an empty string, so row_text adds no padding when its two parts
// overflow the width.
std::string spaces(Length count) { return count > 0 ? std::string(static_cast<std::size_t>(count), ' ') : ""; }

// A double with `decimals` decimals, as the receipt prints numbers.
std::string fixed(double value, int decimals) {
  // NaN and infinities are handled before snprintf with texts of their own.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The first snprintf only measures. The second writes into a string of that size, where size + 1
  // counts the terminating null that lands in the string's own trailing slot.
  const int size = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string out(static_cast<std::size_t>(size), '\0');
  std::snprintf(out.data(), out.size() + 1, "%.*f", decimals, value);
  return out;
}

std::string separator(int width) { return std::string(static_cast<std::size_t>(width > 0 ? width : 0), '-'); }

// The tax lines show when either the rate or the amount is positive: a tax of 0 at a 10% rate
// still shows them.
bool has_tax_lines(const ReceiptPayload& payload) { return payload.tax_percent > 0 || payload.tax > 0; }

// The rate is printed without decimals, so 5.5 prints as "Tax (6%)".
std::string tax_label(const ReceiptPayload& payload) { return "Tax (" + fixed(payload.tax_percent, 0) + "%)"; }

bool present_not_empty(const std::optional<std::string>& text) { return text && !text->empty(); }

// An absent, zero or negative table number leaves the table line out.
bool shows_table(const ReceiptPayload& payload) { return payload.table_number && *payload.table_number > 0; }

// An item row. The left part is cut to fit in front of the amount: by
// bytes for the text receipt, by characters for the ESC/POS stream.
enum class CutBy { Bytes, Chars };

// Example: at width 32 with the amount "24.00 EUR" (9 bytes), avail = 32 - 10 = 22. A longer left
// part keeps 19 units and gains "...", which fills 22 and leaves one space before the amount.
std::string item_row(const LineItem& item, std::string_view currency, int width, CutBy cut) {
  // The amount is quantity times unit price, worked out here rather than taken from the payload.
  const std::string right = format_amount(static_cast<double>(item.qty) * item.price, currency);
  std::string left = std::to_string(item.qty) + "x " + item.name;
  const Length avail = std::max<Length>(0, width - (length_of(right) + 1));
  // Three units are held back for the "..." that marks a cut name.
  const Length keep = std::max<Length>(avail - 3, 0);
  if (cut == CutBy::Bytes) {
    if (length_of(left) > avail) left = std::string(utf8_prefix_bytes(left, static_cast<std::size_t>(keep))) + "...";
  } else {
    // In character mode, the character count decides whether to cut, and the kept prefix is taken
    // in whole characters.
    if (static_cast<Length>(utf8_char_count(left)) > avail) {
      left = std::string(utf8_prefix_chars(left, static_cast<std::size_t>(keep))) + "...";
    }
  }
  return row_text(left, right, width);
}

}  // namespace

std::string format_amount(double value, std::string_view currency) {
  std::string out = fixed(value, 2);
  out.push_back(' ');
  out.append(currency);
  return out;
}

std::string centre_text(std::string_view text, int width) {
  const Length length = length_of(text);
  // A text at or beyond the width passes through uncut.
  if (length >= width) return std::string(text);
  return spaces((width - length) / 2) + std::string(text);
}

std::string row_text(std::string_view left, std::string_view right, int width) {
  std::string out(left);
  // Example: "TOTAL" and "24.00 EUR" in 48 columns get 48 - 5 - 9 = 34 spaces; when the parts
  // exceed the width they touch with no space.
  out.append(spaces(width - length_of(left) - length_of(right)));
  out.append(right);
  return out;
}

std::string build_text_receipt(const ReceiptPayload& p, int width) {
  std::vector<std::string> lines;
  lines.push_back(centre_text(p.business_name, width));
  // Only the text form frames the table number with dashes; the ESC/POS form prints it in bold
  // instead.
  if (shows_table(p)) lines.push_back(centre_text("--- Table " + std::to_string(*p.table_number) + " ---", width));
  if (!p.address.empty()) lines.push_back(centre_text(p.address, width));
  if (!p.phone.empty()) lines.push_back(centre_text(p.phone, width));
  // The datetime line is always present, even when the text is empty.
  lines.push_back(centre_text(p.datetime, width));
  lines.push_back(separator(width));
  for (const auto& item : p.items) lines.push_back(item_row(item, p.currency, width, CutBy::Bytes));
  lines.push_back(separator(width));
  if (has_tax_lines(p)) {
    lines.push_back(row_text("Subtotal", format_amount(p.subtotal, p.currency), width));
    lines.push_back(row_text(tax_label(p), format_amount(p.tax, p.currency), width));
  }
  lines.push_back(row_text("TOTAL", format_amount(p.total, p.currency), width));
  lines.push_back(separator(width));
  if (const auto& bank = p.bank_transfer_details) {
    lines.emplace_back("Paiement par virement:");
    lines.push_back("Banque: " + bank->bank_name);
    lines.push_back("Titulaire: " + bank->account_holder);
    lines.push_back("RIB: " + bank->rib);
    if (present_not_empty(bank->payment_note)) lines.push_back("Note: " + *bank->payment_note);
    // show_qr adds only the words "QR: active"; no code is drawn.
    if (bank->show_qr.value_or(false)) lines.emplace_back("QR: active");
    lines.push_back(separator(width));
  }
  if (!p.footer.empty()) lines.push_back(centre_text(p.footer, width));
  if (present_not_empty(p.barcode_value)) lines.push_back(centre_text(*p.barcode_value, width));
  // Three empty elements make the join leave three CR LF after the last line of text.
  for (int i = 0; i < 3; ++i) lines.emplace_back();

  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.append("\r\n");
    text.append(lines[i]);
  }
  return text;
}

std::string build_escpos_receipt(const ReceiptPayload& p, int width) {
  std::string out;
  const auto line = [&out](std::string_view text) {
    out.append(text);
    out.push_back('\n');
  };
  // The business name is centred, bold and double size, and both settings are turned off right
  // after it.
  out.append(kInit).append(kAlignCentre).append(kBoldOn).append(kDoubleSize);
  line(p.business_name);
  out.append(kNormalSize).append(kBoldOff);
  if (shows_table(p)) {
    out.append(kBoldOn);
    line("Table " + std::to_string(*p.table_number));
    out.append(kBoldOff);
  }
  if (!p.address.empty()) line(p.address);
  if (!p.phone.empty()) line(p.phone);
  line(p.datetime);
  // Everything from the first separator down to the bank block is left aligned.
  out.append(kAlignLeft);
  line(separator(width));
  if (!p.items.empty()) {
    // The rows joined with LF and written line by line: a line break inside
    // a name starts a new printed line, and a CR right before it is dropped.
    std::string rows;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
      if (i > 0) rows.push_back('\n');
      rows.append(item_row(p.items[i], p.currency, width, CutBy::Chars));
    }
    std::string_view rest = rows;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      std::string_view piece = rest.substr(0, end);
      // A CR is dropped only before an LF; a final piece with no LF after it keeps its CR.
      if (end != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      line(piece);
      // The last piece ends the loop, so the item rows end with one LF and no empty line follows
      // them.
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  line(separator(width));
  if (has_tax_lines(p)) {
    line(row_text("Subtotal", format_amount(p.subtotal, p.currency), width));
    line(row_text(tax_label(p), format_amount(p.tax, p.currency), width));
  }
  // Only the TOTAL row is bold.
  out.append(kBoldOn);
  line(row_text("TOTAL", format_amount(p.total, p.currency), width));
  out.append(kBoldOff);
  line(separator(width));
  if (const auto& bank = p.bank_transfer_details) {
    out.append(kAlignLeft);
    line("Paiement par virement:");
    line("Banque: " + bank->bank_name);
    line("Titulaire: " + bank->account_holder);
    line("RIB: " + bank->rib);
    if (present_not_empty(bank->payment_note)) line("Note: " + *bank->payment_note);
    if (bank->show_qr.value_or(false)) line("QR: active");
    line(separator(width));
  }
  // The footer and the barcode value are centred.
  out.append(kAlignCentre);
  if (!p.footer.empty()) line(p.footer);
  if (present_not_empty(p.barcode_value)) {
    // An extra LF leaves an empty line before the barcode value.
    out.push_back('\n');
    line(*p.barcode_value);
  }
  // Three LF feed paper before the full cut that ends the stream.
  out.append("\n\n\n");
  out.append(kFullCut);
  return out;
}

}  // namespace brasvel::print
