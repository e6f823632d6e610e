/*
 * Tests for the revision counter, which is kept as text in the app_meta row whose key is
 * 'revision'. read_revision turns that text into a number, bump_revision writes back one more, and
 * parse_revision decides which text counts as a number. Each fixture test opens a new SQLite file
 * in a temporary directory and runs the schema creation script, then writes the row directly. Text
 * that cannot be read gives 0, so a bump that follows stores 1.
 */
#include "store/revision.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "store/schema.h"
#include "store/sql_probe.h"
#include "support/temp_dir.h"

namespace brasvel::store {
namespace {

using brasvel::testing::query_value;
using brasvel::testing::TempDir;

// The int64 bounds, used to check where parsing stops accepting a value.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

class RevisionTest : public ::testing::Test {
 protected:
  // ASSERT inside SetUp stops the test when the file cannot be opened or the script fails. store()
  // only updates an existing row, so every case depends on the creation script having inserted the
  // revision row.
  void SetUp() override {
    auto opened = Connection::open(dir_ / "rev.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(opened.ok());
    conn_ = std::move(opened).value();
    ASSERT_TRUE(run_batch(db(), schema::kInitScript).ok());
  }
  sqlite3* db() { return conn_.get(); }
  void store(const std::string& value) {
    ASSERT_TRUE(execute(db(), "UPDATE app_meta SET value = ?1 WHERE key = 'revision'", value).ok());
  }
  std::string stored() { return query_value(db(), "SELECT value FROM app_meta WHERE key = 'revision'"); }

  // dir_ is declared before conn_, so it is destroyed after it. The database is closed before the
  // temporary directory goes away.
  TempDir dir_;
  Connection conn_;
};

// Each case stores raw text, then checks the number read, the number the bump returns and the text
// it leaves. For example, "007" reads as 7 and the bump stores "8", not "008", so the written form
// is plain decimal rather than the original text.
TEST_F(RevisionTest, ReadsAndBumpsStoredTexts) {
  struct Case {
    std::string value;
    std::int64_t read;
    std::string after_bump;
  };
  const Case cases[] = {
      {"1", 1, "2"},
      {"41", 41, "42"},
      {"+7", 7, "8"},
      {"-3", -3, "-2"},
      {"-1", -1, "0"},
      {"007", 7, "8"},
      {"abc", 0, "1"},
      {"", 0, "1"},
      {" 41", 0, "1"},
      {"41 ", 0, "1"},
      {"41.0", 0, "1"},
      {"4e1", 0, "1"},
      {"+", 0, "1"},
      {"-", 0, "1"},
      {"+-1", 0, "1"},
      {"--1", 0, "1"},
      {"12345678901234567890", 0, "1"},
      {"9223372036854775806", kMax - 1, "9223372036854775807"},
      // The largest value would overflow when bumped: it counts as unreadable.
      {"9223372036854775807", 0, "1"},
      {"9223372036854775808", 0, "1"},
      {"-9223372036854775808", kMin, "-9223372036854775807"},
      {"-9223372036854775809", 0, "1"},
      {"\xd9\xa4\xd9\xa1", 0, "1"},  // Arabic-Indic digits
  };
  // All cases share one row. Each case overwrites the value before reading, so an earlier bump
  // cannot leak into the next case.
  for (const auto& c : cases) {
    store(c.value);
    EXPECT_EQ(read_revision(db()), c.read) << "'" << c.value << "'";
    auto bumped = bump_revision(db());
    ASSERT_TRUE(bumped.ok()) << c.value;
    EXPECT_EQ(std::to_string(*bumped), c.after_bump) << "'" << c.value << "'";
    EXPECT_EQ(stored(), c.after_bump) << "'" << c.value << "'";
  }
}

// Bumping kMax - 1 returns kMax. That value no longer reads, so the next bump starts again at 1
// instead of overflowing.
TEST_F(RevisionTest, CounterAtTheLargestValueStartsAgainAtOne) {
  store("9223372036854775806");
  auto top = bump_revision(db());
  ASSERT_TRUE(top.ok());
  EXPECT_EQ(*top, kMax);
  EXPECT_EQ(read_revision(db()), 0);
  auto next = bump_revision(db());
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(*next, 1);
  EXPECT_EQ(stored(), "1");
}

TEST_F(RevisionTest, ValueThatIsNotTextReadsAsZero) {
  // The value is written as a blob literal instead of text.
  ASSERT_TRUE(run_batch(db(), "UPDATE app_meta SET value = X'3431' WHERE key = 'revision'").ok());
  EXPECT_EQ(read_revision(db()), 0);
}

// With the row gone, read gives 0 and the bump inserts a new row holding 1 instead of updating
// nothing.
TEST_F(RevisionTest, MissingRowIsInsertedByTheBump) {
  ASSERT_TRUE(run_batch(db(), "DELETE FROM app_meta").ok());
  EXPECT_EQ(read_revision(db()), 0);
  auto bumped = bump_revision(db());
  ASSERT_TRUE(bumped.ok());
  EXPECT_EQ(*bumped, 1);
  EXPECT_EQ(stored(), "1");
}

// read_revision hides the SQLite error and returns 0, while bump_revision passes SQLite's message
// back to the caller.
TEST_F(RevisionTest, MissingTableFailsOnlyTheBump) {
  ASSERT_TRUE(run_batch(db(), "DROP TABLE app_meta").ok());
  EXPECT_EQ(read_revision(db()), 0);
  auto bumped = bump_revision(db());
  ASSERT_FALSE(bumped.ok());
  EXPECT_EQ(bumped.error().message, "no such table: app_meta");
}

// The bump runs inside whatever transaction the connection has open. Dropping the first
// transaction without a commit leaves "41", and only the committed one stores "42".
TEST_F(RevisionTest, FollowsTheCallersTransaction) {
  store("41");
  {
    auto tx = Transaction::begin(db());
    ASSERT_TRUE(tx.ok());
    auto bumped = bump_revision(db());
    ASSERT_TRUE(bumped.ok());
    EXPECT_EQ(*bumped, 42);
  }  // dropped: rolled back
  EXPECT_EQ(stored(), "41");
  auto tx = Transaction::begin(db());
  ASSERT_TRUE(tx.ok());
  ASSERT_TRUE(bump_revision(db()).ok());
  ASSERT_TRUE(tx->commit().ok());
  EXPECT_EQ(stored(), "42");
}

// "-0" gives 0 and kMin is accepted, but kMax is refused, matching read_revision. Hex is refused.
// The three-byte view with a NUL in the middle is checked in full, not only up to the NUL.
TEST(ParseRevision, AcceptsOnlySignedDecimalDigits) {
  EXPECT_EQ(parse_revision("0"), 0);
  EXPECT_EQ(parse_revision("-0"), 0);
  EXPECT_EQ(parse_revision("+41"), 41);
  EXPECT_EQ(parse_revision("9223372036854775806"), kMax - 1);
  EXPECT_EQ(parse_revision("9223372036854775807"), std::nullopt);
  EXPECT_EQ(parse_revision("-9223372036854775808"), kMin);
  EXPECT_EQ(parse_revision("0x10"), std::nullopt);
  EXPECT_EQ(parse_revision(std::string_view("4\0" "1", 3)), std::nullopt);
}

}  // namespace
}  // namespace brasvel::store
