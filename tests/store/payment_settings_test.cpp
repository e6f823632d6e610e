/*
 * Tests loading the single merchant payment settings row (id 1), its row reader and its JSON form.
 * Opening a database writes a default row. load_payment_settings returns the stored row only when
 * every column has the expected type. A missing row or table, or any column of another type, gives
 * a default stamped with the current UTC time. The row reader maps the thirteen columns in struct
 * order and names the first bad one, and the JSON writer emits the keys sorted by byte.
 */
#include "store/payment_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "common/time.h"
#include "store/open.h"
#include "store/sql_probe.h"
#include "store/store_test.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::query_value;
using brasvel::testing::TempDir;

class PaymentSettingsTest : public brasvel::testing::StoreTest {
 protected:
  void SetUp() override {
    // The time is taken before the base SetUp opens the database, so the default row that opening
    // writes must carry a created_at no earlier than it.
    before_open_ = now_utc();
    StoreTest::SetUp();
  }
  // A filled-in row: enabled, every text set, both switches on.
  void fill_row() {
    run_sql(
        "UPDATE merchant_payment_settings SET payment_enabled = 1, bank_name = 'Attijariwafa', "
        "account_holder = 'Café Zellige', rib = '007 780 0001234567890123 45', iban = 'MA64 0077 8000', "
        "swift = 'BCMAMAMC', payment_note = 'Ref: table', whatsapp_number = '+212600000000', "
        "show_on_receipt = 1, show_qr = 1, created_at = '2024-01-02T03:04:05+00:00', "
        "updated_at = '2024-02-03T04:05:06.5+00:00' WHERE id = 1");
  }

  SysTime before_open_;
};

// True when `text` is an RFC 3339 time within [from, to].
bool is_time_between(const std::string& text, SysTime from, SysTime to) {
  const auto t = parse_rfc3339(text);
  // The text must also end in +00:00, so the same instant written with Z or another offset fails.
  return t && *t >= from && *t <= to && text.ends_with("+00:00");
}

// Every default must show these values: payments off, all seven texts empty, receipt display on,
// QR off, and both stamps the same instant within [from, to].
void expect_default(const MerchantPaymentSettings& s, SysTime from, SysTime to) {
  EXPECT_EQ(s.id, 1);
  EXPECT_FALSE(s.payment_enabled);
  for (const auto* text : {&s.bank_name, &s.account_holder, &s.rib, &s.iban, &s.swift, &s.payment_note,
                           &s.whatsapp_number}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_TRUE(s.show_on_receipt);
  EXPECT_FALSE(s.show_qr);
  EXPECT_TRUE(is_time_between(s.created_at, from, to)) << s.created_at;
  EXPECT_EQ(s.updated_at, s.created_at);
}

TEST_F(PaymentSettingsTest, NewDatabaseReadsTheOpeningsRow) {
  const auto s = load_payment_settings(db());
  expect_default(s, before_open_, now_utc());
  // The loaded created_at is the stored row's value, not a new clock reading.
  EXPECT_EQ(s.created_at, query_value(db(), "SELECT created_at FROM merchant_payment_settings"));
}

TEST_F(PaymentSettingsTest, ReadsAStoredRow) {
  fill_row();
  const auto s = load_payment_settings(db());
  EXPECT_EQ(s, (MerchantPaymentSettings{1, true, "Attijariwafa", "Café Zellige", "007 780 0001234567890123 45",
                                        "MA64 0077 8000", "BCMAMAMC", "Ref: table", "+212600000000", true, true,
                                        "2024-01-02T03:04:05+00:00", "2024-02-03T04:05:06.5+00:00"}));
}

TEST_F(PaymentSettingsTest, MissingRowOrTableGivesAFreshDefault) {
  fill_row();
  run_sql("DELETE FROM merchant_payment_settings");
  // Each of the two loads is checked against a window opened just before it, so its stamps must
  // come from that call's own clock reading.
  for (int i = 0; i < 2; ++i) {
    const auto from = now_utc();
    const auto s = load_payment_settings(db());
    expect_default(s, from, now_utc());
  }
  // With the table dropped, the query itself fails, and the loader still answers with a default
  // rather than an error.
  run_sql("DROP TABLE merchant_payment_settings");
  const auto from = now_utc();
  const auto s = load_payment_settings(db());
  expect_default(s, from, now_utc());
}

TEST_F(PaymentSettingsTest, FlagsAreTrueOnlyForExactlyOne) {
  struct Case {
    const char* value;
    bool expected;
  };
  // The columns' INTEGER affinity stores '1' and 1.0 as the integer 1.
  const Case cases[] = {{"1", true},  {"'1'", true}, {"1.0", true},         {"0", false},
                        {"2", false}, {"-1", false}, {"4294967297", false}};
  for (const auto& c : cases) {
    // Each case runs in its own transaction, rolled back when tx leaves scope, so the next case
    // starts from the opening's row.
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    run_sql(std::string("UPDATE merchant_payment_settings SET payment_enabled = ") + c.value + ", show_on_receipt = " +
            c.value + ", show_qr = " + c.value);
    const auto s = load_payment_settings(db());
    EXPECT_EQ(s.payment_enabled, c.expected) << c.value;
    EXPECT_EQ(s.show_on_receipt, c.expected) << c.value;
    EXPECT_EQ(s.show_qr, c.expected) << c.value;
  }  // rolled back
}

TEST_F(PaymentSettingsTest, AColumnOfAnotherTypeGivesTheWholeDefault) {
  // Each entry gives one column a value of the wrong storage type: text or a real in a flag, a
  // blob in a flag, a text column or updated_at, or text that is not UTF-8. Any one of them makes
  // the loader drop the whole row.
  const char* updates[] = {
      "show_qr = 'yes'",   "payment_enabled = 1.5", "show_on_receipt = x'01'", "bank_name = x'41'",
      "updated_at = x''",  "iban = CAST(x'ff' AS TEXT)",  // not UTF-8
  };
  for (const char* update : updates) {
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    // The filled row differs from the default, so a default result can only come from the fallback
    // on the broken column.
    fill_row();
    run_sql(std::string("UPDATE merchant_payment_settings SET ") + update);
    const auto from = now_utc();
    const auto s = load_payment_settings(db());
    SCOPED_TRACE(update);
    expect_default(s, from, now_utc());
  }
}

TEST_F(PaymentSettingsTest, RowReaderTakesNullTextsAsEmpty) {
  auto stmt = Statement::prepare(
      db(), "SELECT 1, 0, NULL, 'Holder', NULL, NULL, NULL, NULL, NULL, 1, 0, NULL, '2024-01-01T00:00:00+00:00'");
  ASSERT_TRUE(stmt.ok());
  ASSERT_EQ(*stmt->step(), Statement::Step::Row);
  auto s = read_payment_settings_row(*stmt);
  ASSERT_TRUE(s.ok()) << s.error().message;
  EXPECT_EQ(*s, (MerchantPaymentSettings{1, false, "", "Holder", "", "", "", "", "", true, false, "",
                                         "2024-01-01T00:00:00+00:00"}));
}

TEST_F(PaymentSettingsTest, RowReaderReportsTheFirstBrokenColumn) {
  // Column 0 is NULL and column 1 is text where integers belong; only the first is reported, with
  // its index and its SQL name, here NULL.
  auto stmt = Statement::prepare(db(), "SELECT NULL, 'x', 1, 2, 3, 4, 5, 6, 7, 1, 0, '', ''");
  ASSERT_TRUE(stmt.ok());
  ASSERT_EQ(*stmt->step(), Statement::Step::Row);
  auto s = read_payment_settings_row(*stmt);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "Invalid column type Null at index: 0, name: NULL");
}

TEST_F(PaymentSettingsTest, JsonHasTheThirteenKeysInByteOrder) {
  // The quote and newline show the writer's escaping, and the expected output has its keys sorted
  // by byte, not in struct order.
  const MerchantPaymentSettings s{1,     true,  "Bank \"B\"", "Holder", "RIB", "", "SW", "Note\n", "+212",
                                  false, true,  "2024-01-02T03:04:05+00:00", "2024-01-02T03:04:06.25+00:00"};
  EXPECT_EQ(write_json(payment_settings_to_json(s)),
            R"({"account_holder":"Holder","bank_name":"Bank \"B\"","created_at":"2024-01-02T03:04:05+00:00",)"
            R"("iban":"","id":1,"payment_enabled":true,"payment_note":"Note\n","rib":"RIB",)"
            R"("show_on_receipt":false,"show_qr":true,"swift":"SW","updated_at":"2024-01-02T03:04:06.25+00:00",)"
            R"("whatsapp_number":"+212"})");
}

}  // namespace
}  // namespace brasvel::store
