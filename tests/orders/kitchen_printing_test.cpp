// Kitchen tickets end to end: the order routes print with the host's real
// kitchen printer into a spool folder of printers.
#include <gtest/gtest.h>

#include "commands/print/kitchen_ticket.h"
#include "commands/print/print_test_support.h"
#include "orders/order_host.h"

namespace brasvel::orders {
namespace {

using testing::bearer;
using testing::HttpCall;
using testing::HttpReply;
using testing::TestHost;

// This fixture installs the real kitchen printer from make_kitchen_printer, so tickets become
// files in the spool folder.
class KitchenPrintingTest : public ::testing::Test {
 protected:
  KitchenPrintingTest() : host(options()) {
    staff = host.add_session("u2", "cashier");
    spool.add_printer("Caisse");
    spool.add_printer("Cuisine");
    spool.set_default("Caisse");
    // The name is padded with spaces, yet tickets still land in Cuisine, so the setting is trimmed
    // before use.
    set_setting("kitchenPrinter", " Cuisine ");
  }

  static testing::TestHostOptions options() {
    auto opts = testing::pos_database_options();
    opts.prepare_state = [](server::ApiState& state) { state.kitchen_printer = print::make_kitchen_printer(); };
    return opts;
  }

  void set_setting(const std::string& key, const Json& setting) {
    // The settings are one JSON document in the 'main' row. A key is changed by loading the
    // document, setting the key and writing it back while the database lock is held.
    auto lock = host.state().db.lock();
    Json doc = store::load_main_settings(lock.db());
    doc[key] = setting;
    ASSERT_TRUE(store::execute(lock.db(), "UPDATE settings SET value = ?1 WHERE key = 'main'", write_json(doc)).ok());
  }

  std::string submit_id(const std::string& body) {
    const auto reply = host.post_json("/api/orders/submit", body);
    EXPECT_EQ(reply.status, 200) << reply.body;
    // An empty id is returned on failure so the test can go on after the EXPECT has reported it.
    return reply.status == 200 ? Json::parse(reply.body)["order"]["id"].get<std::string>() : "";
  }

  HttpReply print_ticket(const std::string& id) {
    return host.request(HttpCall{"POST", "/api/orders/" + id + "/kitchen-ticket", {bearer(staff)}, {}});
  }

  // Automatic tickets are printed in the background, so this wait is needed before the spool
  // folder is inspected.
  void drain_blocking_pool() { testing::drain_background_work(host.state()); }

  // spool is declared before host, so it is built before the host starts and destroyed after the
  // host.
  print::testing::SpoolFolder spool;
  TestHost host;
  std::string staff;
};

TEST_F(KitchenPrintingTest, TheRoutePrintsTheTicketOnTheKitchenPrinter) {
  // At a 58 mm width, the expected lines centre their headings with 12 spaces and end with a rule
  // of 32 dashes.
  set_setting("kitchenPaperWidth", 58);
  const std::string id = submit_id(R"({"table_number":12,"items":[{"product_id":"p4","qty":2}]})");
  const std::int64_t revision = testing::stored_revision(host);

  const auto reply = print_ticket(id);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true})");
  const std::string job = spool.only_job("Cuisine", ".txt");
  const std::vector<std::string> lines = {" " + std::string(12, ' ') + "CUISINE\n",
                                         " " + std::string(12, ' ') + "TABLE 12\n", " Cmd: " + id + "\n",
                                         " 2 x Cappuccino\n", " " + std::string(32, '-') + "\n"};
  for (const auto& line : lines) {
    EXPECT_NE(job.find(line), std::string::npos) << line << "\n" << job;
  }
  // The default printer, Caisse, receives nothing while a kitchen printer is set.
  EXPECT_TRUE(spool.jobs("Caisse", ".txt").empty());
  // Printing a ticket does not change the stored revision.
  EXPECT_EQ(testing::stored_revision(host), revision);
}

TEST_F(KitchenPrintingTest, WithoutAnyPrinterTheRouteAnswersBothErrors) {
  const std::string id = submit_id(R"({"table_number":0,"items":[]})");
  set_setting("kitchenPrinter", "");
  // With no kitchen printer and the spool's default removed, the system driver and the ESC/POS
  // fallback both fail, and the body joins their two messages.
  std::filesystem::remove(spool.path() / "default");
  const auto reply = print_ticket(id);
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body,
            R"({"error":"Text printing failed. System driver: No default printer is configured in CUPS. )"
            R"(ESC/POS fallback: No default printer is configured in CUPS."})");
}

TEST_F(KitchenPrintingTest, NewOrdersPrintThemselvesWhenTheSwitchIsTrue) {
  set_setting("autoPrintKitchenTicket", true);
  const std::string first = submit_id(R"({"table_number":3,"client_order_id":"c-1","items":[{"product_id":"p5","qty":1}]})");
  // The repeat shares client_order_id c-1 and prints no second ticket, which is why exactly two
  // jobs are expected.
  submit_id(R"({"table_number":3,"client_order_id":"c-1","items":[{"product_id":"p5","qty":1}]})");  // a repeat
  const std::string second = submit_id(R"({"table_number":0,"items":[{"product_id":"p2","qty":1}]})");
  drain_blocking_pool();
  const auto jobs = spool.jobs("Cuisine", ".txt");
  ASSERT_EQ(jobs.size(), 2u);
  std::string both = print::testing::read_file(jobs[0]) + print::testing::read_file(jobs[1]);
  EXPECT_NE(both.find(" Cmd: " + first + "\n"), std::string::npos) << both;
  EXPECT_NE(both.find(" Cmd: " + second + "\n"), std::string::npos) << both;
  // The order for table 0 prints COMPTOIR as its heading.
  EXPECT_NE(both.find("COMPTOIR\n"), std::string::npos) << both;
}

TEST_F(KitchenPrintingTest, NoAutomaticTicketUnlessTheSwitchIsJsonTrue) {
  // Only a JSON true turns printing on; the string "true", the number 1, null and false all leave
  // it off.
  for (const Json& off : {Json(false), Json("true"), Json(1), Json(nullptr)}) {
    set_setting("autoPrintKitchenTicket", off);
    submit_id(R"({"table_number":4,"items":[{"product_id":"p5","qty":1}]})");
  }
  drain_blocking_pool();
  EXPECT_TRUE(std::filesystem::is_empty(spool.path() / "Cuisine"));
  EXPECT_TRUE(std::filesystem::is_empty(spool.path() / "Caisse"));
}

}  // namespace
}  // namespace brasvel::orders
