/*
 * Tests kitchen_ticket_text, center_in_width and the kitchen printer. Tickets are checked against
 * golden files and line by line for header, width and time, and print_kitchen_ticket is run
 * against a spool folder of printers. The order helper builds a PendingOrder with a fixed id and a
 * UTC timestamp, and only the table and the items JSON vary. UtcClock pins TZ so that the 12:30
 * timestamp prints as 12:30, and each test that reads ticket times builds one first.
 */
#include "commands/print/kitchen_ticket.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "print_test_support.h"

namespace brasvel::print {
namespace {

using testing::expect_golden;
using testing::SpoolFolder;

// Local time is UTC while it lives, so ticket times are fixed.
class UtcClock {
 public:
  // tzset makes the C library reread TZ after ScopedEnv sets it; without it, local time could keep
  // the zone the process already loaded.
  UtcClock() : tz_("TZ", std::string("UTC0")) { tzset(); }
  ~UtcClock() { tzset(); }

 private:
  brasvel::testing::ScopedEnv tz_;
};

store::PendingOrder order(std::int32_t table, std::string items_json) {
  store::PendingOrder o;
  o.id = "po-1765717500123";
  o.table_number = table;
  o.items_json = std::move(items_json);
  o.datetime = "2026-12-14T12:30:00.123+00:00";
  o.status = "new";
  o.source = "table";
  return o;
}

// Two items: two tajines carrying two modifiers (the second priced 5.0), and one tea with no
// modifiers.
const char* kItems =
    R"([{"name":"Tajine d'agneau","qty":2,"price":95.0,"modifiers":[{"choice":"Sans olives","price":0.0},)"
    R"({"choice":"Pruneaux en plus","price":5.0}],"product_id":"p1"},{"name":"Thé à la menthe","qty":1,"price":12.5}])";

TEST(KitchenTicket, GoldenTicketsForTableAndCounterInBothWidths) {
  UtcClock utc;
  const Json narrow{{"kitchenPaperWidth", 58}};
  const Json wide{{"kitchenPaperWidth", 80}};
  expect_golden("kitchen_table_32.txt", kitchen_ticket_text(order(12, kItems), narrow));
  expect_golden("kitchen_counter_48.txt", kitchen_ticket_text(order(0, kItems), wide));
  // Table -1 and items that are not JSON still yield a ticket, which is compared with its own
  // golden file.
  expect_golden("kitchen_unreadable_32.txt", kitchen_ticket_text(order(-1, "not json"), narrow));
}

TEST(KitchenTicket, HeaderLinesAndWidths) {
  UtcClock utc;
  const auto lines_of = [](const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
  };
  // Only the integer 58 selects 32 columns. 58.0, the string "58", 80, a missing key and
  // non-object settings all give 48.
  const struct {
    Json settings;
    std::size_t width;
  } widths[] = {{Json{{"kitchenPaperWidth", 58}}, 32}, {Json{{"kitchenPaperWidth", 58.0}}, 48},
                {Json{{"kitchenPaperWidth", "58"}}, 48}, {Json{{"kitchenPaperWidth", 80}}, 48},
                {Json::object(), 48},                    {Json::array(), 48}};
  for (const auto& w : widths) {
    const auto lines = lines_of(kitchen_ticket_text(order(12, "[]"), w.settings));
    // Centring pads on the left only: CUISINE has 7 characters, so 32 columns give (32-7)/2 = 12
    // spaces and 48 columns give 20.
    const std::string pad((w.width - 7) / 2, ' ');
    EXPECT_EQ(lines.at(0), pad + "CUISINE") << w.settings.dump();
    EXPECT_EQ(lines.at(1), std::string((w.width - 8) / 2, ' ') + "TABLE 12");
    EXPECT_EQ(lines.at(2), std::string(w.width, '-'));
    EXPECT_EQ(lines.at(3), "Heure: 12:30");
    EXPECT_EQ(lines.at(4), "Cmd: po-1765717500123");
    // An empty items array prints this line in place of any article.
    EXPECT_EQ(lines.at(6), "Aucun article");
  }
  const auto counter = lines_of(kitchen_ticket_text(order(0, "[]"), Json{{"kitchenPaperWidth", 58}}));
  // Table 0 prints COMPTOIR in place of a table number; its 8 characters in 32 columns give 12
  // spaces.
  EXPECT_EQ(counter.at(1), std::string(12, ' ') + "COMPTOIR");
}

TEST(KitchenTicket, TimeIsLocalAndFallsBackToNow) {
  {
    brasvel::testing::ScopedEnv tz("TZ", std::string("XXX-1"));  // one hour ahead of UTC
    tzset();
    // 12:30 UTC in the order shows as 13:30 in this zone, so the time is converted to local time
    // rather than cut from the string.
    EXPECT_NE(kitchen_ticket_text(order(1, "[]"), Json::object()).find("\nHeure: 13:30\n"), std::string::npos);
  }
  // The scope has restored TZ; this rereads it before the next ticket.
  tzset();
  auto unreadable = order(1, "[]");
  unreadable.datetime = "yesterday";
  const std::string text = kitchen_ticket_text(unreadable, Json::object());
  // An unparsable datetime falls back to the current time, so only the HH:MM shape is checked.
  EXPECT_TRUE(std::regex_search(text, std::regex("\nHeure: ([01][0-9]|2[0-3]):[0-5][0-9]\n"))) << text;
}

TEST(KitchenTicket, CentringTrimsAndCuts) {
  // Surrounding spaces are trimmed first, leaving 7 characters in 32 columns: 12 spaces on the
  // left and none on the right.
  EXPECT_EQ(center_in_width("  CUISINE  ", 32), std::string(12, ' ') + "CUISINE");
  EXPECT_EQ(center_in_width("TABLE 12", 48), std::string(20, ' ') + "TABLE 12");
  // Text wider than the width is cut to it, not wrapped.
  EXPECT_EQ(center_in_width(std::string(40, 'x'), 32), std::string(32, 'x'));
  EXPECT_EQ(center_in_width("ééééé", 5), "ééééé");  // 10 bytes, cut to 5 characters
  // Empty text still yields half the width in spaces.
  EXPECT_EQ(center_in_width("", 32), std::string(16, ' '));
}

TEST(KitchenTicket, PrintsOnTheKitchenPrinterOrTheDefault) {
  UtcClock utc;
  SpoolFolder spool;
  spool.add_printer("Caisse");
  spool.add_printer("Cuisine");
  spool.set_default("Caisse");
  auto printer = make_kitchen_printer();

  // The kitchenPrinter setting is trimmed, so "  Cuisine " reaches the Cuisine folder as a text
  // job.
  ASSERT_TRUE(printer->print_kitchen_ticket(order(3, kItems), Json{{"kitchenPrinter", "  Cuisine "}}).ok());
  const std::string job = spool.only_job("Cuisine", ".txt");
  EXPECT_NE(job.find(" 2 x Tajine d'agneau\n"), std::string::npos) << job;
  EXPECT_NE(job.find("   - Sans olives\n"), std::string::npos) << job;

  // A blank name, a non-string value and an absent key each fall back to the default Caisse,
  // giving three jobs there.
  for (const Json& settings : {Json{{"kitchenPrinter", "   "}}, Json{{"kitchenPrinter", 5}}, Json::object()}) {
    ASSERT_TRUE(printer->print_kitchen_ticket(order(3, kItems), settings).ok());
  }
  EXPECT_EQ(spool.jobs("Caisse", ".txt").size(), 3u);

  // With no default file, both the text path and the raw fallback fail, and their errors are
  // joined into one message.
  std::filesystem::remove(spool.path() / "default");
  auto failed = printer->print_kitchen_ticket(order(3, kItems), Json::object());
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message,
            "Text printing failed. System driver: No default printer is configured in CUPS. ESC/POS fallback: No "
            "default printer is configured in CUPS.");
}

}  // namespace
}  // namespace brasvel::print
