/*
 * Tests how the print commands read their JSON arguments and how the desktop dispatcher routes
 * them to a spool folder. run and error_of call run_print_command against a folder that does not
 * exist, so only argument errors and refusals can appear. The dispatch_command tests use a
 * SpoolFolder whose printers take the jobs. Expected error messages name the argument, the command
 * and the reason, and successful commands reply with the JSON text null.
 */
#include "commands/print/print_commands.h"

#include <gtest/gtest.h>

#include "app/commands.h"
#include "commands/print/receipt_layout.h"
#include "commands/print/text_jobs.h"
#include "print_test_support.h"

namespace brasvel::print {
namespace {

using testing::SpoolFolder;

Json sample_payload_json() {
  return Json::parse(R"({
    "business_name": "Café", "address": "", "phone": "", "datetime": "13:05", "table_number": 4,
    "items": [{"name": "Thé", "qty": 2, "price": 3}], "subtotal": 6, "tax": 0, "tax_percent": 0,
    "total": 6, "currency": "MAD", "footer": "", "extra": {"ignored": true}
  })");
}

// Runs a command on an empty spool folder: argument errors come before any
// printing, so no printer is needed to see them.
PrintCommandResult run(std::string_view name, const Json& args) {
  // A missing folder means there are no printers, so any error seen here must arise before a
  // printer is looked up.
  auto system = platform::make_spool_print_system("/nonexistent-brasvel-spool");
  auto result = run_print_command(name, args, *system);
  EXPECT_TRUE(result.has_value()) << name;
  // An unhandled name becomes a failure so that the caller's checks still have a result to read.
  return result ? std::move(*result) : PrintCommandResult(fail(Error{"not handled"}));
}

std::string error_of(std::string_view name, const Json& args) {
  auto result = run(name, args);
  EXPECT_FALSE(result.ok());
  return result.ok() ? std::string() : result.error().message;
}

TEST(PrintArguments, PayloadObjectAndArrayFormsReadAlike) {
  const Json object = sample_payload_json();
  // The positional form holds 14 values in field order: items as [name, qty, price] triples, and
  // nulls for the two trailing fields the object does not give.
  Json array = Json::array({"Café", "", "", "13:05", 4, Json::array({Json::array({"Thé", 2, 3.0})}), 6, 0, 0, 6,
                            "MAD", "", nullptr, nullptr});
  auto from_object = read_receipt_payload_arg(Json{{"payload", object}}, "print_receipt");
  auto from_array = read_receipt_payload_arg(Json{{"payload", array}}, "print_receipt");
  ASSERT_TRUE(from_object.ok()) << from_object.error().message;
  ASSERT_TRUE(from_array.ok()) << from_array.error().message;
  // Both forms must build the same ESC/POS stream; the "extra" key in the object is ignored.
  EXPECT_EQ(build_escpos_receipt(*from_object, 32), build_escpos_receipt(*from_array, 32));
  // The integer price 3 reads as the double 3.0.
  EXPECT_EQ(from_object->items.at(0).price, 3.0);

  // Dropping the last value leaves 13 elements, but the array form needs exactly 14.
  array.erase(array.size() - 1);
  EXPECT_EQ(read_receipt_payload_arg(Json{{"payload", array}}, "print_receipt").error().message,
            "invalid args `payload` for command `print_receipt`: invalid length 13, expected struct ReceiptPayload "
            "with 14 elements");
}

TEST(PrintArguments, ArgumentErrorsNameTheArgumentAndTheReason) {
  Json payload = sample_payload_json();
  const struct {
    const char* command;
    Json args;
    std::string error;
  } cases[] = {
      {"print_receipt", Json{{"payload", payload}},
       "invalid args `paperWidthMm` for command `print_receipt`: command print_receipt missing required key "
       "paperWidthMm"},
      {"print_receipt", Json{{"payload", payload}, {"paperWidthMm", 256}},
       "invalid args `paperWidthMm` for command `print_receipt`: invalid value: integer `256`, expected u8"},
      {"print_text_fallback", Json{{"payload", payload}, {"paperWidthMm", 57.5}},
       "invalid args `paperWidthMm` for command `print_text_fallback`: invalid type: floating point `57.5`, "
       "expected u8"},
      {"print_receipt", Json{{"payload", payload}, {"printerName", 5}, {"paperWidthMm", 58}},
       "invalid args `printerName` for command `print_receipt`: invalid type: integer `5`, expected a string"},
      {"print_receipt", Json{{"paperWidthMm", 58}},
       "invalid args `payload` for command `print_receipt`: command print_receipt missing required key payload"},
      {"print_receipt", Json{{"payload", "text"}, {"paperWidthMm", 58}},
       "invalid args `payload` for command `print_receipt`: invalid type: string \"text\", expected struct "
       "ReceiptPayload"},
      {"print_receipt_text", Json::object(),
       "invalid args `text` for command `print_receipt_text`: command print_receipt_text missing required key text"},
      {"print_html_fallback", Json{{"printerName", "x"}},
       "invalid args `html` for command `print_html_fallback`: command print_html_fallback missing required key "
       "html"},
      {"print_html_fallback", Json{{"html", "<p>x</p>"}},
       "HTML fallback via IE is not supported. Use print_text_fallback."},
  };
  // paperWidthMm must be an integer from 0 to 255, so 256 and 57.5 are refused. A payload given as
  // a string fails on its type. print_html_fallback refuses even when html is present.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.command, c.args), c.error) << c.args.dump();
}

TEST(PrintArguments, PayloadFieldRules) {
  const auto read = [](const Json& payload) { return read_receipt_payload_arg(Json{{"payload", payload}}, "x"); };
  Json p = sample_payload_json();
  // qty is read as an unsigned 32-bit count, so a negative or a fractional value fails.
  p["items"][0]["qty"] = -1;
  EXPECT_EQ(read(p).error().message,
            "invalid args `payload` for command `x`: invalid value: integer `-1`, expected u32");
  p["items"][0]["qty"] = 1.5;
  EXPECT_EQ(read(p).error().message,
            "invalid args `payload` for command `x`: invalid type: floating point `1.5`, expected u32");
  p = sample_payload_json();
  p["items"] = Json::array();
  p["table_number"] = nullptr;
  // Bank details without show_qr are accepted and leave it unset.
  p["bank_transfer_details"] = {{"bank_name", "B"}, {"account_holder", "H"}, {"rib", "R"}};
  // An empty items array and a null table_number are both accepted.
  auto ok = read(p);
  ASSERT_TRUE(ok.ok()) << ok.error().message;
  EXPECT_TRUE(ok->items.empty());
  EXPECT_FALSE(ok->table_number.has_value());
  EXPECT_FALSE(ok->bank_transfer_details->show_qr.has_value());
  p.erase("currency");
  p.erase("footer");
  // With both currency and footer gone, only currency is named in the error.
  EXPECT_EQ(read(p).error().message, "invalid args `payload` for command `x`: missing field `currency`");
  p = sample_payload_json();
  p["items"][0] = Json{{"name", "x"}, {"qty", 1}};
  // An item needs a price; name and qty alone fail.
  EXPECT_EQ(read(p).error().message, "invalid args `payload` for command `x`: missing field `price`");
  // An item that is not an object fails on its type.
  p["items"][0] = 3;
  EXPECT_EQ(read(p).error().message,
            "invalid args `payload` for command `x`: invalid type: integer `3`, expected struct LineItem");
}

TEST(PrintCommands, OnlyTheFivePrintingNamesAreHandled) {
  // Names match exactly, case included; any other name returns no value, meaning it was not
  // handled.
  EXPECT_FALSE(run_print_command("Print_receipt", Json::object()).has_value());
  EXPECT_FALSE(run_print_command("print", Json::object()).has_value());
  // The desktop dispatcher likewise leaves upper-case names unhandled.
  EXPECT_FALSE(app::dispatch_command("LIST_PRINTERS", Json::object()).has_value());
}

TEST(PrintCommands, DesktopDispatcherPrintsThroughTheSpoolFolder) {
  SpoolFolder spool;
  spool.add_printer("Caisse");
  spool.add_printer("Cuisine");
  spool.set_default("Caisse");

  // SpoolFolder points VELMOR_PRINT_SPOOL at its folder, so the dispatcher's print system sees
  // these two printers.
  auto listed = app::dispatch_command("list_printers", Json::object());
  ASSERT_TRUE(listed && listed->ok());
  // Printers come in name order, each flagged by whether it is the default.
  EXPECT_EQ(listed->value(), R"([{"name":"Caisse","is_default":true},{"name":"Cuisine","is_default":false}])");

  const Json payload = sample_payload_json();
  auto printed = app::dispatch_command("print_receipt",
                                       Json{{"payload", payload}, {"printerName", " Cuisine "}, {"paperWidthMm", 58}});
  ASSERT_TRUE(printed && printed->ok()) << (printed && !printed->ok() ? printed->error().message : "");
  // A successful print replies with the JSON text null.
  EXPECT_EQ(printed->value(), "null");
  const auto expected = read_receipt_payload_arg(Json{{"payload", payload}}, "print_receipt");
  // printerName " Cuisine " is trimmed, and 58 mm gives 32 columns; print_receipt sends the
  // ESC/POS stream as a raw job.
  EXPECT_EQ(spool.only_job("Cuisine", ".raw"), build_escpos_receipt(*expected, 32));

  // No printer name: the default printer; the text receipt as a text job.
  printed = app::dispatch_command("print_text_fallback", Json{{"payload", payload}, {"paperWidthMm", 80}});
  ASSERT_TRUE(printed && printed->ok());
  const std::string page = spool.only_job("Caisse", ".txt");
  // At 80 mm (48 columns), padding counts bytes: "2x Thé" is 7 bytes and "6.00 MAD" is 8, leaving
  // 33 spaces. The leading space ends the position prefix of the text job line.
  EXPECT_NE(page.find(" 2x Thé" + std::string(33, ' ') + "6.00 MAD\n"), std::string::npos) << page;

  // A null printerName counts as absent, so the plain text goes to the default printer as a second
  // text job.
  printed = app::dispatch_command("print_receipt_text", Json{{"text", "hello"}, {"printerName", nullptr}});
  ASSERT_TRUE(printed && printed->ok());
  EXPECT_EQ(spool.jobs("Caisse", ".txt").size(), 2u);

  printed = app::dispatch_command("print_receipt", Json{{"payload", payload}, {"printerName", "Bar"}, {"paperWidthMm", 80}});
  // A name with no folder in the spool fails before anything is written.
  ASSERT_TRUE(printed && !printed->ok());
  EXPECT_EQ(printed->error().message,
            "Could not open printer 'Bar': No printer of that name in the spool folder (os error 2)");
}

}  // namespace
}  // namespace brasvel::print
