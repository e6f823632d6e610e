// The Telegram link row, its writers, and the day's sales totals.
#include "store/telegram_link.h"

#include <gtest/gtest.h>

#include "store/store_test.h"

namespace brasvel::store {
namespace {

// Adds nothing to the store fixture; each test starts from a freshly opened store whose link row
// has id 1.
class TelegramLinkStoreTest : public testing::StoreTest {};

TEST_F(TelegramLinkStoreTest, ReadingRulesOfTheRow) {
  // A fresh row reads as an empty chat id, no connection time, code or expiry, offset 0 and no
  // linked chat.
  const auto fresh = load_telegram_connection(db());
  EXPECT_EQ(fresh.chat_id, "");
  EXPECT_FALSE(fresh.connected_at || fresh.link_code || fresh.link_expires);
  EXPECT_EQ(fresh.update_offset, 0);
  EXPECT_EQ(load_linked_chat_id(db()), std::nullopt);

  // Values of another type (blobs: the TEXT columns turn numbers into text):
  // chat_id and username read as empty, a NULL-able column of another type
  // gives the defaults, a bad offset reads as 0.
  run_sql("UPDATE telegram_connection SET chat_id = X'3432', username = X'00', connected_at = 'then', "
          "link_code = 'C', update_offset = 'x' WHERE id = 1");
  // A blob chat_id and username read as empty strings, a text connected_at is kept as it stands,
  // and a text offset reads as 0.
  auto odd = load_telegram_connection(db());
  EXPECT_EQ(odd.chat_id, "");
  EXPECT_EQ(odd.username, "");
  EXPECT_EQ(odd.connected_at, "then");
  EXPECT_EQ(odd.link_code, "C");
  EXPECT_EQ(odd.update_offset, 0);
  // One blob in link_expires is expected to drop connected_at and link_code too, so the nullable
  // fields read together or not at all.
  run_sql("UPDATE telegram_connection SET link_expires = X'35' WHERE id = 1");
  odd = load_telegram_connection(db());
  EXPECT_FALSE(odd.connected_at || odd.link_code);

  // A chat id without connected_at is no link.
  run_sql("UPDATE telegram_connection SET chat_id = '42', connected_at = NULL WHERE id = 1");
  // load_linked_chat_id needs both a chat id and connected_at: "42" alone gives nothing.
  EXPECT_EQ(load_linked_chat_id(db()), std::nullopt);
  run_sql("UPDATE telegram_connection SET connected_at = 'now' WHERE id = 1");
  EXPECT_EQ(load_linked_chat_id(db()), "42");
}

TEST_F(TelegramLinkStoreTest, WritersTouchOnlyWhatIsTheirs) {
  ASSERT_TRUE(save_link_code(db(), "CODE1234", "2999-01-01T00:00:00+00:00").ok());
  ASSERT_TRUE(save_update_offset(db(), 9).ok());
  // The offset only moves forward: after 9, saving 4 leaves 9.
  ASSERT_TRUE(save_update_offset(db(), 4).ok());  // never backwards
  EXPECT_EQ(load_telegram_connection(db()).update_offset, 9);

  // Clearing with a code other than the stored one keeps it, and linking with the wrong code
  // returns false and writes no chat id.
  ASSERT_TRUE(clear_link_code(db(), "OTHER123").ok());
  EXPECT_EQ(load_telegram_connection(db()).link_code, "CODE1234");
  EXPECT_EQ(save_linked_chat(db(), "OTHER123", "1", "@a", "t", 12).value(), false);
  EXPECT_EQ(load_telegram_connection(db()).chat_id, "");

  // The matching code returns true, stores the chat, drops the code and expiry and sets the offset
  // to 12.
  EXPECT_EQ(save_linked_chat(db(), "CODE1234", "-5", "@a", "t", 12).value(), true);
  auto linked = load_telegram_connection(db());
  EXPECT_EQ(linked.chat_id, "-5");
  EXPECT_EQ(linked.username, "@a");
  EXPECT_EQ(linked.connected_at, "t");
  EXPECT_FALSE(linked.link_code || linked.link_expires);
  EXPECT_EQ(linked.update_offset, 12);

  ASSERT_TRUE(save_link_code(db(), "NEXT2345", "2999-01-01T00:00:00+00:00").ok());
  // Clearing the link wipes chat, username, connection time and a pending code, but keeps the
  // offset at 12.
  ASSERT_TRUE(clear_telegram_link(db()).ok());
  const auto cleared = load_telegram_connection(db());
  EXPECT_EQ(cleared.chat_id, "");
  EXPECT_EQ(cleared.username, "");
  EXPECT_FALSE(cleared.connected_at || cleared.link_code || cleared.link_expires);
  EXPECT_EQ(cleared.update_offset, 12);
}

// Of the five orders only 'a', 'b' and 'e' count: 'c' has a total that is not a number and 'd' is
// the next day, while 'b' with its space-separated time still counts; 10 + 20 + 30.5 = 60.5 over 3
// orders. A missing table gives zeros rather than an error.
TEST_F(TelegramLinkStoreTest, DailyTotalsCountTheSalesOfTheDay) {
  EXPECT_EQ(load_daily_totals(db(), "2026-12-14").count, 0u);
  run_sql("INSERT INTO orders (id, datetime, items_json, subtotal, total) VALUES "
          "('a', '2026-12-14T08:00:00+00:00', '[]', 10, 10), ('b', '2026-12-14 09:00', '[]', 20, 20), "
          "('c', '2026-12-14T10:00:00+00:00', '[]', 0, 'n/a'), ('d', '2026-12-15T00:00:00+00:00', '[]', 5, 5), "
          "('e', '2026-12-14T11:00:00+00:00', '[]', 30, 30.5)");
  const auto totals = load_daily_totals(db(), "2026-12-14");
  EXPECT_EQ(totals.count, 3u);
  EXPECT_DOUBLE_EQ(totals.sum, 60.5);
  EXPECT_DOUBLE_EQ(totals.average, 60.5 / 3);

  run_sql("DROP TABLE orders");
  const auto none = load_daily_totals(db(), "2026-12-14");
  EXPECT_EQ(none.count, 0u);
  EXPECT_EQ(none.sum, 0);
  EXPECT_EQ(none.average, 0);
}

}  // namespace
}  // namespace brasvel::store
