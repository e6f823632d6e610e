// The receipt the page hands to the printing commands, and the reading of
// the commands' arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_write.h"
#include "common/result.h"

namespace brasvel::print {

struct LineItem {
  std::string name;
  std::uint32_t qty = 0;
  double price = 0;  // unit price
};

struct BankTransferDetails {
  std::string bank_name;
  std::string account_holder;
  std::string rib;
  std::optional<std::string> payment_note;
  std::optional<bool> show_qr;
};

struct ReceiptPayload {
  std::string business_name;
  std::string address;
  std::string phone;
  std::string datetime;
  std::optional<std::int32_t> table_number;
  std::vector<LineItem> items;
  double subtotal = 0;
  double tax = 0;
  double tax_percent = 0;
  double total = 0;
  std::string currency;
  std::string footer;
  std::optional<std::string> barcode_value;
  std::optional<BankTransferDetails> bank_transfer_details;
};

// 32 columns on 58 mm paper, 48 on any other.
inline int column_width(std::uint8_t paper_width_mm) { return paper_width_mm == 58 ? 32 : 48; }

// "invalid args `{arg}` for command `{command}`: {reason}"
std::string invalid_args(std::string_view arg, std::string_view command, std::string_view reason);

// The command's argument `key` read as T, or the argument error text. An
// absent key is "command {command} missing required key {key}"; for the
// optional kinds absent means none.
Result<ReceiptPayload> read_receipt_payload_arg(const Json& args, std::string_view command);
Result<std::string> read_text_arg(const Json& args, std::string_view key, std::string_view command);
Result<std::optional<std::string>> read_optional_text_arg(const Json& args, std::string_view key,
                                                          std::string_view command);
Result<std::uint8_t> read_u8_arg(const Json& args, std::string_view key, std::string_view command);

}  // namespace brasvel::print
