// Each back-office write tells every screen once what changed.
#include <gtest/gtest.h>

#include "backoffice/backoffice_host.h"

namespace brasvel::backoffice {
namespace {

class LiveMessagesTest : public BackofficeTest {};

TEST_F(LiveMessagesTest, EachWriteSendsItsDomains) {
  // The screen connects before any write, so every message read below belongs to a write in this
  // test; the handshake must answer 101 or there is no socket to read.
  testing::TestWebSocket screen(host.port());
  ASSERT_EQ(screen.handshake_status(), 101);
  struct Step {
    std::string method, target, body, domains;
  };
  // Each step pairs one write with the exact domain list its single message must carry, written as
  // comma-joined JSON strings; the import and reset come last because they replace the whole
  // store.
  const Step steps[] = {
      {"POST", "/api/products", R"({"id":"x","name":"X","price":1,"category":"c","image":""})", R"("products")"},
      {"POST", "/api/products/full", R"({"product":{"id":"x","name":"X","price":1,"category":"c","image":""}})",
       R"("products","modifier_groups")"},
      {"DELETE", "/api/products/x", "", R"("products","modifier_groups")"},
      {"POST", "/api/modifier-groups", R"({"product_id":"p1","groups":[]})", R"("modifier_groups")"},
      {"POST", "/api/stock/adjust", R"({"product_id":"p1","delta":1,"reason":"r"})", R"("products")"},
      {"PUT", "/api/floor/areas/a1", R"({"id":"a1","name":"Hall","pins":[]})", R"("floor")"},
      {"DELETE", "/api/floor/areas/a1", "", R"("floor")"},
      {"PATCH", "/api/settings", R"({"theme":"dark"})", R"("settings")"},
      {"PUT", "/api/payment-settings",
       R"({"payment_enabled":false,"bank_name":"","account_holder":"","rib":"","show_on_receipt":true,"show_qr":false})",
       R"("payment_settings")"},
      {"POST", "/api/onboarding/complete", R"({"settings":{}})", R"("settings")"},
      {"POST", "/api/backup/import", R"({"version":2,"settings":{}})", R"("full")"},
      {"POST", "/api/reset", "", R"("full")"},
  };
  for (const auto& step : steps) {
    // The session is made anew: an import or reset may have replaced u1.
    const std::string token = host.add_session("u1", "admin");
    // A step with no body goes out as a bare call that carries only the auth header, since the
    // DELETEs and the reset send nothing.
    const auto reply = step.body.empty() ? host.request(testing::HttpCall{step.method, step.target, auth(token), {}})
                                         : send(step.method, step.target, step.body, token);
    ASSERT_EQ(reply.status, 200) << step.method << " " << step.target << ": " << reply.body;
    // Exactly one message is read per write and compared with the revision taken after that write,
    // so each write must send one message, with its own revision and its own domains.
    EXPECT_EQ(screen.read_text(), changed(revision(), step.domains)) << step.method << " " << step.target;
  }
  // Uploads and reads send nothing: the next message is the next write's.
  ASSERT_EQ(host.request(testing::HttpCall{"POST", "/api/floor/images",
                                           {testing::bearer(host.add_session("u1", "admin")), {"x-area-id", "a"}}, "x"})
                .status,
            200);
  // The picture upload and the cashier's read are expected to send nothing, so the message read at
  // the end must be the PATCH's.
  ASSERT_EQ(get("/api/state", cashier).status, 200);
  ASSERT_EQ(send("PATCH", "/api/settings", "{}", host.add_session("u1", "admin")).status, 200);
  // revision() is read after the PATCH, so a message left over from the upload or the read would
  // be read here instead and fail the comparison.
  EXPECT_EQ(screen.read_text(), changed(revision(), R"("settings")"));
}

}  // namespace
}  // namespace brasvel::backoffice
