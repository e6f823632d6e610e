/*
 * Tests the receipt layouts built from a ReceiptPayload: the CR LF text receipt and the ESC/POS
 * byte stream, each at 32 and 48 columns, plus the helpers for amounts, rows and centring. The
 * full sample receipt is compared with golden files. bare_receipt, which sets only the currency,
 * isolates single rules such as item cutting, optional lines, tax labels and table lines.
 */
#include "commands/print/receipt_layout.h"

#include <gtest/gtest.h>

#include "print_test_support.h"

namespace brasvel::print {
namespace {

using namespace std::string_literals;

using testing::expect_golden;
using testing::sample_receipt;

ReceiptPayload bare_receipt() {
  ReceiptPayload p;
  p.currency = "MAD";
  return p;
}

// The text receipt's lines, without the CR LF between them.
std::vector<std::string> text_lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find("\r\n", start);
    // The piece after the last CR LF is kept, so text ending in CR LF gives a final empty line.
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

TEST(ReceiptGolden, SampleReceiptInBothWidths) {
  const auto payload = sample_receipt();
  expect_golden("receipt_text_32.txt", build_text_receipt(payload, 32));
  expect_golden("receipt_text_48.txt", build_text_receipt(payload, 48));
  expect_golden("receipt_escpos_32.bin", build_escpos_receipt(payload, 32));
  expect_golden("receipt_escpos_48.bin", build_escpos_receipt(payload, 48));
}

TEST(ReceiptRules, AmountsRoundToEvenAndRowsPadToTheWidth) {
  EXPECT_EQ(format_amount(120, "MAD"), "120.00 MAD");
  EXPECT_EQ(format_amount(0.125, "MAD"), "0.12 MAD");  // an exact tie goes to the even digit
  // 0.375 is also an exact tie and goes up to the even 8.
  EXPECT_EQ(format_amount(0.375, "€"), "0.38 €");
  // Negative zero keeps its sign.
  EXPECT_EQ(format_amount(-0.0, "X"), "-0.00 X");
  // Padding goes between the label and the amount up to the width: 8 + 14 + 10 = 32.
  EXPECT_EQ(row_text("2x Pizza", "120.00 MAD", 32), "2x Pizza" + std::string(14, ' ') + "120.00 MAD");
  // When the two parts exceed the width, they are joined with no space: 30 + 8 = 38.
  EXPECT_EQ(row_text(std::string(30, 'a'), "1.00 MAD", 32), std::string(30, 'a') + "1.00 MAD");
}

TEST(ReceiptRules, CentringNeverPadsATextWiderThanTheColumns) {
  EXPECT_EQ(centre_text("", 32), std::string(16, ' '));
  // Padding goes on the left only: (32 - 15) / 2 = 8.
  EXPECT_EQ(centre_text("--- Table 5 ---", 32), std::string(8, ' ') + "--- Table 5 ---");
  EXPECT_EQ(centre_text(std::string(32, 'x'), 32), std::string(32, 'x'));
  // Wider text stays whole, unlike center_in_width on the kitchen ticket, which cuts it.
  EXPECT_EQ(centre_text(std::string(200, 'x'), 32), std::string(200, 'x'));
  // A width of 0 leaves the text unchanged.
  EXPECT_EQ(centre_text("abc", 0), "abc");
}

TEST(TextReceipt, ItemLinesAreCutInBytesBetweenCharacters) {
  auto p = bare_receipt();
  p.items = {{"Pizza", 2, 60},
             {"Grande assiette de fruits de mer", 1, 250},
             // "1x " and 14 ASCII bytes, then an é across bytes 18 and 19.
             {"Soupes harira épicées", 1, 250}};
  const auto lines = text_lines_of(build_text_receipt(p, 32));
  EXPECT_EQ(lines[3], "2x Pizza" + std::string(14, ' ') + "120.00 MAD");
  // The amount takes 10 bytes plus one space, leaving 21: 18 bytes of the name line and "...".
  EXPECT_EQ(lines[4], "1x Grande assiette... 250.00 MAD");
  // At most 18 bytes may stay; the cut falls just before the é.
  EXPECT_EQ(lines[5], "1x Soupes harira ...  250.00 MAD");
}

TEST(TextReceipt, OptionalLinesFollowThePayload) {
  auto p = bare_receipt();
  p.table_number = 5;
  p.tax_percent = 12.5;
  p.tax = 1;
  p.barcode_value = "";
  p.bank_transfer_details = BankTransferDetails{"B", "H", "R", std::string(), false};
  const auto lines = text_lines_of(build_text_receipt(p, 32));
  // Empty header fields still print as centred blank lines, and 12.5% shows as 12%. An empty
  // barcode, an empty note and a false QR flag print nothing, and three empty lines end the
  // receipt.
  const std::vector<std::string> expected = {
      std::string(16, ' '),
      std::string(8, ' ') + "--- Table 5 ---",
      std::string(16, ' '),
      std::string(32, '-'),
      std::string(32, '-'),
      "Subtotal" + std::string(16, ' ') + "0.00 MAD",
      "Tax (12%)" + std::string(15, ' ') + "1.00 MAD",
      "TOTAL" + std::string(19, ' ') + "0.00 MAD",
      std::string(32, '-'),
      "Paiement par virement:",
      "Banque: B",
      "Titulaire: H",
      "RIB: R",
      std::string(32, '-'),
      "",
      "",
      "",
  };
  EXPECT_EQ(lines, expected);
}

TEST(TextReceipt, TaxLabelsRoundTheRate) {
  // Rates round half to even: 12.5 goes to 12 and 7.5 to 8.
  for (const auto& [rate, label] : std::vector<std::pair<double, std::string>>{
           {12.5, "Tax (12%)"}, {7.5, "Tax (8%)"}, {10, "Tax (10%)"}}) {
    auto p = bare_receipt();
    p.tax_percent = rate;
    EXPECT_NE(build_text_receipt(p, 48).find(label), std::string::npos) << rate;
  }
  auto none = bare_receipt();
  none.tax = std::nan("");
  // A NaN tax leaves out the whole subtotal and tax block.
  EXPECT_EQ(build_text_receipt(none, 48).find("Subtotal"), std::string::npos);
}

TEST(TextReceipt, NoTableLineForZeroNegativeOrAbsentTables) {
  for (const std::optional<std::int32_t> table : {std::optional<std::int32_t>(0), std::optional<std::int32_t>(-3),
                                                   std::optional<std::int32_t>()}) {
    auto p = bare_receipt();
    p.table_number = table;
    // Only a positive table number prints a table line.
    EXPECT_EQ(build_text_receipt(p, 32).find("Table"), std::string::npos);
  }
}

TEST(EscPosReceipt, TheEmptyReceiptIsExactlyTheFixedFrame) {
  const std::string dashes(32, '-');
  const std::string expected = "\x1b\x40\x1b\x61\x01\x1b\x45\x01\x1d\x21\x11\x0a\x1d\x21\x00\x1b\x45\x00\x0a\x1b\x61\x00"s +
                               dashes + "\n" + dashes + "\n" + "\x1b\x45\x01"s + "TOTAL" +
                               std::string(19, ' ') + "0.00 MAD\n" + "\x1b\x45\x00"s + dashes + "\n" +
                               "\x1b\x61\x01\n\n\n\x1d\x56\x00"s;
  // With no items or options, only the frame, the separators and TOTAL remain: 5 + 19 + 8 = 32
  // columns.
  EXPECT_EQ(build_escpos_receipt(bare_receipt(), 32), expected);
}

TEST(EscPosReceipt, TableBarcodeAndWidth) {
  auto p = bare_receipt();
  p.table_number = 7;
  p.barcode_value = "7305";
  const std::string stream = build_escpos_receipt(p, 48);
  EXPECT_NE(stream.find("\x1d\x21\x00\x1b\x45\x00\x1b\x45\x01Table 7\n\x1b\x45\x00"s), std::string::npos);
  // The barcode value prints as plain text before the closing bytes.
  EXPECT_NE(stream.find("\x1b\x61\x01\n7305\n\n\n\n\x1d\x56\x00"s), std::string::npos);
  EXPECT_NE(stream.find(std::string(48, '-') + "\n"), std::string::npos);
  // Separators are exactly the width: 48 dashes, never 49.
  EXPECT_EQ(stream.find(std::string(49, '-')), std::string::npos);
}

TEST(EscPosReceipt, ItemsAreCutInCharactersAndLineBreaksSplitRows) {
  auto p = bare_receipt();
  // 18 characters, 3 of them accented: L has 21 characters (= avail) and 24 bytes.
  p.items = {{"Thé glacé à menthe", 1, 250}, {"Deux\r\nlignes", 1, 1}, {"Crème brûlée maison du chef", 1, 250}};
  const std::string stream = build_escpos_receipt(p, 32);
  // ESC/POS cuts in characters. The 21-character line fills the available space exactly, so no
  // space precedes the amount.
  EXPECT_NE(stream.find("1x Thé glacé à menthe250.00 MAD\n"), std::string::npos);
  // CR LF inside a name becomes a bare line feed, which splits the row.
  EXPECT_NE(stream.find("\n1x Deux\nlignes"), std::string::npos);
  EXPECT_EQ(stream.find("Deux\r"), std::string::npos);
  // avail 21: the first 18 characters, then "...".
  EXPECT_NE(stream.find("1x Crème brûlée ma...250.00 MAD\n"), std::string::npos);
}

TEST(EscPosReceipt, BankBlockLeavesOutEmptyNoteAndQr) {
  auto p = bare_receipt();
  p.bank_transfer_details = BankTransferDetails{"B", "H", "R", std::string(), std::nullopt};
  const std::string stream = build_escpos_receipt(p, 32);
  EXPECT_NE(stream.find("\x1b\x61\x00Paiement par virement:\nBanque: B\nTitulaire: H\nRIB: R\n"s +
                        std::string(32, '-') + "\n\x1b\x61\x01"),
            std::string::npos);
  // An absent QR flag and an empty note print nothing.
  EXPECT_EQ(stream.find("QR: active"), std::string::npos);
  EXPECT_EQ(stream.find("Note:"), std::string::npos);
}

}  // namespace
}  // namespace brasvel::print
