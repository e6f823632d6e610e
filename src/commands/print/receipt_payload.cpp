/*
 * Maps the receipt records to JSON with the record macros and reads the printing commands'
 * arguments from the command's JSON object. Each reader finds its key and reports a missing
 * required key through invalid_args. Otherwise it writes the found value back to text and reads it
 * as the wanted type with json::read_whole_text, so an argument value is read the same way as a
 * whole record text.
 */
#include "commands/print/receipt_payload.h"

#include "common/json_read_record.h"

namespace brasvel::json {

// Each record lists its fields as Required or Optional; ReceiptPayload is read through the
// LineItem and BankTransferDetails records for its items and bank details.
BRASVEL_JSON_RECORD(print::LineItem, "LineItem",
                    BRASVEL_JSON_FIELD(name, Required),
                    BRASVEL_JSON_FIELD(qty, Required),
                    BRASVEL_JSON_FIELD(price, Required))

BRASVEL_JSON_RECORD(print::BankTransferDetails, "BankTransferDetails",
                    BRASVEL_JSON_FIELD(bank_name, Required),
                    BRASVEL_JSON_FIELD(account_holder, Required),
                    BRASVEL_JSON_FIELD(rib, Required),
                    BRASVEL_JSON_FIELD(payment_note, Optional),
                    BRASVEL_JSON_FIELD(show_qr, Optional))

BRASVEL_JSON_RECORD(print::ReceiptPayload, "ReceiptPayload",
                    BRASVEL_JSON_FIELD(business_name, Required),
                    BRASVEL_JSON_FIELD(address, Required),
                    BRASVEL_JSON_FIELD(phone, Required),
                    BRASVEL_JSON_FIELD(datetime, Required),
                    BRASVEL_JSON_FIELD(table_number, Optional),
                    BRASVEL_JSON_FIELD(items, Required),
                    BRASVEL_JSON_FIELD(subtotal, Required),
                    BRASVEL_JSON_FIELD(tax, Required),
                    BRASVEL_JSON_FIELD(tax_percent, Required),
                    BRASVEL_JSON_FIELD(total, Required),
                    BRASVEL_JSON_FIELD(currency, Required),
                    BRASVEL_JSON_FIELD(footer, Required),
                    BRASVEL_JSON_FIELD(barcode_value, Optional),
                    BRASVEL_JSON_FIELD(bank_transfer_details, Optional))

}  // namespace brasvel::json

namespace brasvel::print {
namespace {

const Json* find_arg(const Json& args, std::string_view key) {
  // An args value that is not an object is treated as having no keys, so every required key
  // reports as missing.
  if (!args.is_object()) return nullptr;
  const auto it = args.find(std::string(key));
  return it == args.end() ? nullptr : &*it;
}

std::string missing_key(std::string_view command, std::string_view key) {
  // The key appears both in the prefix and in the reason, as in "invalid args `payload` for
  // command `print_receipt`: command print_receipt missing required key payload".
  return invalid_args(key, command,
                      "command " + std::string(command) + " missing required key " + std::string(key));
}

// Reads the argument's value with the record reader; its failure message
// (without the position in the text) is the reason.
template <class T>
Result<T> read_arg_value(const Json& value, std::string_view key, std::string_view command) {
  // The value is written back to text because the record reader works on whole texts; its failure
  // message becomes the reason.
  auto read = json::read_whole_text<T>(write_json(value));
  // The error keeps only the reader's message, wrapped with the argument and command names.
  if (!read) return fail(Error{invalid_args(key, command, read.error().message)});
  return std::move(read).value();
}

}  // namespace

std::string invalid_args(std::string_view arg, std::string_view command, std::string_view reason) {
  std::string out = "invalid args `";
  out.append(arg).append("` for command `").append(command).append("`: ").append(reason);
  return out;
}

Result<ReceiptPayload> read_receipt_payload_arg(const Json& args, std::string_view command) {
  const Json* value = find_arg(args, "payload");
  if (value == nullptr) return fail(Error{missing_key(command, "payload")});
  return read_arg_value<ReceiptPayload>(*value, "payload", command);
}

Result<std::string> read_text_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = find_arg(args, key);
  if (value == nullptr) return fail(Error{missing_key(command, key)});
  return read_arg_value<std::string>(*value, key, command);
}

Result<std::optional<std::string>> read_optional_text_arg(const Json& args, std::string_view key,
                                                          std::string_view command) {
  const Json* value = find_arg(args, key);
  // Only an absent key gives none without reading; a present value still goes through the reader
  // and can fail there.
  if (value == nullptr) return std::optional<std::string>();
  return read_arg_value<std::optional<std::string>>(*value, key, command);
}

Result<std::uint8_t> read_u8_arg(const Json& args, std::string_view key, std::string_view command) {
  const Json* value = find_arg(args, key);
  // Unlike printerName, a missing key fails the command here, so print_receipt and
  // print_text_fallback need paperWidthMm.
  if (value == nullptr) return fail(Error{missing_key(command, key)});
  return read_arg_value<std::uint8_t>(*value, key, command);
}

}  // namespace brasvel::print
