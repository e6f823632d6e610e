// The customer receipt laid out in W columns: as lines of plain text for a
// driver text job, or as an ESC/POS byte stream for a raw job.
#pragma once

#include <string>
#include <string_view>

#include "commands/print/receipt_payload.h"

namespace brasvel::print {

// "{:.2} {currency}": two decimals, a tie going to the even digit.
std::string format_amount(double value, std::string_view currency);

// `text` preceded by (width - byte length) / 2 spaces when it is shorter
// than `width`; otherwise unchanged. Lengths are signed: a text longer than
// the width is never padded.
std::string centre_text(std::string_view text, int width);

// `left`, max(0, width - len(left) - len(right)) spaces, `right`.
std::string row_text(std::string_view left, std::string_view right, int width);

// The receipt text: CR LF between lines, ending with three CR LF.
std::string build_text_receipt(const ReceiptPayload& payload, int width);

// The ESC/POS byte stream, ending with the full cut.
std::string build_escpos_receipt(const ReceiptPayload& payload, int width);

}  // namespace brasvel::print
