// The kept snapshots against the store: after every kind of write, each
// snapshot route, in its default and its lean form (?images=url), answers
// exactly the bytes a fresh read of the store gives;
// a reader never gets a state older than a write already answered; and a
// client that takes gzip gets those same bytes compressed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "backoffice/backoffice_host.h"
#include "backoffice/product_pictures.h"
#include "store/order_rows.h"
#include "store/redaction.h"
#include "store/snapshots.h"
#include "support/gzip_decompress.h"

namespace brasvel::backoffice {
namespace {

// Fixture that compares the bodies the host serves for each snapshot route with a direct read of
// the store, written as the routes write them; `host`, `get`, `sql`, `revision` and `admin` come
// from BackofficeTest.
class SnapshotFreshnessTest : public BackofficeTest {
 protected:
  // The snapshot routes' replies, read through the host.
  struct Replies {
    // Each field holds one route's body; the admin and staff fields hit the same route with
    // different sessions, so comparing both checks that each role gets its own variant.
    std::string admin_state, staff_state, bootstrap, data, table_data, active_orders;
    // The lean variants, asked for with ?images=url; fresh() builds them by passing the products
    // array through use_picture_addresses.
    std::string lean_admin_state, lean_staff_state, lean_data, lean_table_data;
  };

  // Reads every snapshot route once through the host. Besides giving the bytes to compare, a call
  // made before a write has the host hold each snapshot, so the write that follows must make them
  // be read anew.
  Replies served() {
    // Fresh sessions each time: an import or a reset may have replaced the users.
    const std::string admin_token = host.add_session("u1", "admin");
    // A cashier session, so the staff form of /api/state, which fresh() builds from redacted
    // settings, is the one compared.
    const std::string staff_token = host.add_session("u2", "cashier");
    // Bootstrap, data, table data and open orders are asked for with no token, as a public reader
    // would.
    return Replies{body_of(get("/api/state", admin_token)),
                   body_of(get("/api/state", staff_token)),
                   body_of(get("/api/bootstrap")),
                   body_of(get("/api/data")),
                   body_of(get("/api/table-data")),
                   body_of(get("/api/orders/active")),
                   body_of(get("/api/state?images=url", admin_token)),
                   body_of(get("/api/state?images=url", staff_token)),
                   body_of(get("/api/data?images=url")),
                   body_of(get("/api/table-data?images=url"))};
  }

  // A non-200 reply fails the test and logs its body, but the body is still returned, so one
  // broken route does not stop the other comparisons.
  static std::string body_of(const testing::HttpReply& reply) {
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.body;
  }

  // The same read from the store directly, written as the routes write it.
  Replies fresh() {
    // Holds the store's connection lock for the whole read, so every expected body comes from the
    // same state with no other use of the connection in between.
    auto lock = host.state().db.lock();
    sqlite3* db = lock.db();
    Replies out;
    server::DigestMemo memo;
    // Takes the document by value and rewrites only its products array; one memo is shared by the
    // four lean forms of this read.
    auto lean = [&](Json json) {
      use_picture_addresses(json["products"], memo);
      return write_json(json);
    };
    // A failed full load throws with the store's message; the later loaders are dereferenced
    // without a check.
    auto state = store::load_full_state(db);
    if (!state) throw std::runtime_error(state.error().message);
    out.admin_state = write_json(store::state_snapshot_to_json(*state));
    out.lean_admin_state = lean(store::state_snapshot_to_json(*state));
    // The Telegram secrets are redacted only after both admin forms are written: the admin forms
    // need the full settings and the staff forms the redacted ones, so this order matters.
    state->settings = store::redact_telegram_secrets(std::move(state->settings));
    out.staff_state = write_json(store::state_snapshot_to_json(*state));
    out.lean_staff_state = lean(store::state_snapshot_to_json(*state));
    out.bootstrap = write_json(store::bootstrap_to_json(*store::load_bootstrap_info(db)));
    out.data = write_json(store::data_snapshot_to_json(*store::load_data_snapshot(db)));
    out.lean_data = lean(store::data_snapshot_to_json(*store::load_data_snapshot(db)));
    out.table_data = write_json(*store::load_table_data(db));
    out.lean_table_data = lean(*store::load_table_data(db));
    // The open-orders route wraps the pending-order list in an object under "orders", so the
    // expected body is built the same way.
    out.active_orders = write_json(Json{{"orders", store::pending_orders_to_json(*store::load_active_orders(db))}});
    return out;
  }

  // `after` names the write just made and only labels failures. Each field is its own non-fatal
  // check, so one stale snapshot still lets every other one be reported.
  void expect_fresh(const std::string& after) {
    const Replies got = served();
    const Replies want = fresh();
    EXPECT_EQ(got.admin_state, want.admin_state) << "the administrator's state after " << after;
    EXPECT_EQ(got.staff_state, want.staff_state) << "the cashier's state after " << after;
    EXPECT_EQ(got.bootstrap, want.bootstrap) << "the bootstrap after " << after;
    EXPECT_EQ(got.data, want.data) << "the data after " << after;
    EXPECT_EQ(got.table_data, want.table_data) << "the table data after " << after;
    EXPECT_EQ(got.active_orders, want.active_orders) << "the open orders after " << after;
    EXPECT_EQ(got.lean_admin_state, want.lean_admin_state) << "the administrator's lean state after " << after;
    EXPECT_EQ(got.lean_staff_state, want.lean_staff_state) << "the cashier's lean state after " << after;
    EXPECT_EQ(got.lean_data, want.lean_data) << "the lean data after " << after;
    EXPECT_EQ(got.lean_table_data, want.lean_table_data) << "the lean table data after " << after;
  }

  // Sends a request as administrator, with a new session each time because a user delete, import
  // or reset may drop an older one. The bearer is appended to the caller's headers. An empty body
  // sends no body; any other body goes through send_json.
  testing::HttpReply call(const std::string& method, const std::string& target, const std::string& body,
                          testing::HeaderList headers = {}) {
    headers.emplace_back(testing::bearer(host.add_session("u1", "admin")));
    if (body.empty()) return host.request(testing::HttpCall{method, target, headers, {}});
    return testing::send_json(host, method, target, body, headers);
  }

  // The id of the only open order the reply of a submission names.
  static std::string order_id(const testing::HttpReply& reply) {
    // Reads order.id from a submission's reply; the status, accept and pay steps use it.
    return Json::parse(reply.body)["order"]["id"].get<std::string>();
  }
};

// Runs each kind of write in turn. Each one follows a full read and is followed by a check that
// every snapshot the host serves equals a fresh store read.
TEST_F(SnapshotFreshnessTest, EveryWriteIsSeenByTheNextReadOfEachSnapshot) {
  // Writes Telegram credentials straight into the settings row, past the routes, so the admin and
  // staff states differ from here on and every later step also compares the redaction.
  sql(R"(UPDATE settings SET value = json_set(value, '$.telegram.botToken', 'bot', '$.telegram.chatId', 'chat'))"
      R"( WHERE key = 'main')");
  expect_fresh("a change made with the connection lent out");
  // State the steps share: the user creation sets user_id for the patch and delete, the submission
  // sets order for status, accept and pay, and area names the floor area that the put, image and
  // delete steps use.
  std::string user_id, order, area = "hall";

  struct Step {
    std::string name;
    std::function<void()> run;
  };
  // An ASSERT inside a lambda returns only from the lambda, so a failed write is reported and
  // expect_fresh still runs for that step.
  auto expect_ok = [](const testing::HttpReply& reply, const std::string& what) {
    ASSERT_EQ(reply.status, 200) << what << ": " << reply.body;
  };
  // The steps depend on this order: ids set by earlier steps are used by later ones, and product
  // "x" is created, sent again in full, given groups and then deleted.
  const std::vector<Step> steps = {
      {"PATCH /api/settings", [&] { expect_ok(call("PATCH", "/api/settings", R"({"businessName":"Café Neuf"})"), "settings"); }},
      {"PUT /api/payment-settings",
       [&] {
         expect_ok(call("PUT", "/api/payment-settings",
                        R"({"payment_enabled":false,"bank_name":"Banque","account_holder":"","rib":"",)"
                        R"("show_on_receipt":true,"show_qr":false})"),
                   "payment");
       }},
      {"POST /api/users",
       [&] {
         const auto reply = call("POST", "/api/users", R"({"name":"Sara","pin":"1357","role":"cashier"})");
         expect_ok(reply, "user");
         user_id = Json::parse(reply.body)["user"]["id"].get<std::string>();
       }},
      {"PATCH /api/users/:id", [&] { expect_ok(call("PATCH", "/api/users/" + user_id, R"({"name":"Sara B"})"), "user"); }},
      {"DELETE /api/users/:id", [&] { expect_ok(call("DELETE", "/api/users/" + user_id, ""), "user"); }},
      {"POST /api/products",
       [&] {
         expect_ok(call("POST", "/api/products", R"({"id":"x","name":"X","price":1,"category":"c","image":""})"),
                   "product");
       }},
      {"POST /api/products/full",
       [&] {
         // Sends product "x" again with new fields and one modifier group, so the modifier-group
         // data changes along with the product.
         expect_ok(call("POST", "/api/products/full",
                        R"({"product":{"id":"x","name":"X2","price":2,"category":"c","image":""},"modifier_groups":[)"
                        R"({"id":"g1","name":"Size","type":"single","required":true,"options":[)"
                        R"({"id":"o1","name":"Big","price_delta":1}]}]})"),
                   "product");
       }},
      {"POST /api/products with a picture",
       [&] {
         // Gives product "pic" a picture as a data URL, so its default and lean forms differ.
         expect_ok(call("POST", "/api/products",
                        R"({"id":"pic","name":"P","price":1,"category":"c","image":"data:image/png;base64,iVBORw0KGgo="})"),
                   "picture");
       }},
      {"POST /api/products with another picture",
       [&] {
         // The same product with only its picture changed; every lean form must follow a change
         // that touches nothing but the image.
         expect_ok(call("POST", "/api/products",
                        R"({"id":"pic","name":"P","price":1,"category":"c","image":"data:image/gif;base64,R0lGODlh"})"),
                   "picture");
       }},
      {"POST /api/modifier-groups",
       [&] { expect_ok(call("POST", "/api/modifier-groups", R"({"product_id":"x","groups":[]})"), "groups"); }},
      {"POST /api/stock/adjust",
       [&] { expect_ok(call("POST", "/api/stock/adjust", R"({"product_id":"p1","delta":3,"reason":"count"})"), "stock"); }},
      {"DELETE /api/products/:id", [&] { expect_ok(call("DELETE", "/api/products/x", ""), "product"); }},
      {"POST /api/orders/submit",
       [&] {
         // Submits an open order for table 4; its id is taken from the reply.
         const auto reply = call("POST", "/api/orders/submit", R"({"table_number":4,"items":[{"product_id":"p2","qty":2}]})");
         expect_ok(reply, "submit");
         order = order_id(reply);
       }},
      {"POST /api/orders/:id/status",
       [&] { expect_ok(call("POST", "/api/orders/" + order + "/status", R"({"status":"ready"})"), "status"); }},
      {"POST /api/orders/accept/:id", [&] { expect_ok(call("POST", "/api/orders/accept/" + order, ""), "accept"); }},
      {"POST /api/orders/:id/pay",
       [&] { expect_ok(call("POST", "/api/orders/" + order + "/pay", R"({"payment_method":"card"})"), "pay"); }},
      {"POST /api/orders/record",
       [&] {
         // Records a sale that carries its own id and timestamp.
         expect_ok(call("POST", "/api/orders/record",
                        R"({"id":"s1","datetime":"2026-12-14T12:00:00+00:00","items":[{"product_id":"p2","qty":1}],)"
                        R"("payment_method":"cash"})"),
                   "record");
       }},
      {"PUT /api/floor/areas/:id",
       [&] {
         // Replaces the "hall" area with one table pin.
         expect_ok(call("PUT", "/api/floor/areas/" + area,
                        R"({"id":"hall","name":"Hall","pins":[{"id":"t1","areaId":"hall","tableNumber":1,"x":0.5,"y":0.5,)"
                        R"("seatCapacity":4,"zone":"","notes":"","smoking":false,"vip":false,"wheelchair":false,)"
                        R"("reserved":false}]})"),
                   "area");
       }},
      {"POST /api/floor/images",
       [&] {
         // A raw image upload rather than JSON: the area travels in the x-area-id header and the
         // body is sent as is under image/png. call() would send a non-empty body as JSON, so it
         // can't be used here.
         expect_ok(host.request(testing::HttpCall{"POST", "/api/floor/images",
                                                  {testing::bearer(host.add_session("u1", "admin")),
                                                   {"x-area-id", area},
                                                   {"content-type", "image/png"}},
                                                  "png bytes"}),
                   "image");
       }},
      {"DELETE /api/floor/areas/:id", [&] { expect_ok(call("DELETE", "/api/floor/areas/" + area, ""), "area"); }},
      {"POST /api/backup/import",
       [&] {
         // Exports, changes one setting and imports the result, so the import is a real change
         // that stale snapshots would show.
         const auto exported = call("GET", "/api/backup/export", "");
         expect_ok(exported, "export");
         Json document = Json::parse(exported.body);
         document["settings"]["businessName"] = "Café Restauré";
         expect_ok(call("POST", "/api/backup/import", write_json(document)), "import");
       }},
      {"DELETE /api/telegram/link", [&] { expect_ok(call("DELETE", "/api/telegram/link", ""), "unlink"); }},
      {"POST /api/reset", [&] { expect_ok(call("POST", "/api/reset", ""), "reset"); }},
      {"POST /api/onboarding/complete",
       [&] {
         expect_ok(call("POST", "/api/onboarding/complete", R"({"settings":{"businessName":"Café Zéro"}})"),
                   "onboarding");
       }},
  };
  for (const auto& step : steps) {
    // Every snapshot is kept before the write.
    served();
    // Runs the write, which also asserts its status, then compares every route under the step's
    // name.
    step.run();
    expect_fresh(step.name);
  }
}

// An emptied catalogue is refilled by each target read. The revision stays the same, so
// expect_fresh shows whether the other snapshots were refreshed without a revision change.
TEST_F(SnapshotFreshnessTest, AReadRouteThatSeedsTheCatalogueIsSeenByTheOthers) {
  // Each of these reads refills an empty catalogue, without a new revision;
  // every other snapshot must then be read anew.
  for (const std::string target : {"/api/table-data", "/api/data", "/api/state", "/api/backup/export"}) {
    // Deletes all six seeded products, leaving the catalogue empty before each target is read.
    for (const std::string id : {"p1", "p2", "p3", "p4", "p5", "p6"}) {
      ASSERT_EQ(call("DELETE", "/api/products/" + id, "").status, 200) << target;
    }
    // Kept with the empty catalogue: the routes that do not seed.
    ASSERT_EQ(get("/api/bootstrap").status, 200);
    // Bootstrap and open orders are read with the catalogue empty, so the host holds those
    // snapshots from before the seeding read.
    ASSERT_EQ(get("/api/orders/active").status, 200);
    const auto revision_before = revision();
    ASSERT_EQ(get(target, admin).status, 200) << target;
    // The seeding read must leave the revision unchanged.
    EXPECT_EQ(revision(), revision_before) << target;
    expect_fresh(target + " seeded the catalogue");
    // The catalogue is back to six products after the seeding read.
    EXPECT_EQ(Json::parse(get("/api/state", admin).body)["products"].size(), 6u) << target;
  }
}

// Concurrent readers must never see a state older than a write whose reply has already come back.
TEST_F(SnapshotFreshnessTest, AReaderNeverGetsAStateOlderThanAWriteAlreadyAnswered) {
  // Readers keep the snapshots busy (builds under way, snapshots kept) while
  // writes are answered one after another.
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  // Four readers: even i uses an admin session and odd i a cashier one, so both forms of the state
  // are built while writes land.
  for (int i = 0; i < 4; ++i) {
    // Captures i by value and the rest by reference, so every reader shares `stop` and the host.
    readers.emplace_back([&, i] {
      const std::string token = host.add_session(i % 2 == 0 ? "u1" : "u2", i % 2 == 0 ? "admin" : "cashier");
      // `stop` is atomic, so the loop sees the store made after the writes without a data race.
      while (!stop) {
        (void)get("/api/state", token);
        (void)get("/api/bootstrap");
      }
    });
  }
  for (int n = 0; n < 25; ++n) {
    const auto written = call("PATCH", "/api/settings", R"({"businessName":"Café )" + std::to_string(n) + R"("})");
    ASSERT_EQ(written.status, 200);
    // The revision the write's reply reports. The readers never write, so the reads that follow
    // must show exactly this revision and name: an older one means a stale snapshot was served.
    const auto revision = Json::parse(written.body)["revision"].get<std::int64_t>();
    const Json state = Json::parse(get("/api/state", admin).body);
    EXPECT_EQ(state["revision"], revision);
    EXPECT_EQ(state["settings"]["businessName"], "Café " + std::to_string(n));
    const Json bootstrap = Json::parse(get("/api/bootstrap").body);
    EXPECT_EQ(bootstrap["revision"], revision);
    EXPECT_EQ(bootstrap["business_name"], "Café " + std::to_string(n));
  }
  // Stop and join before the fixture is torn down, since the threads use the host.
  stop = true;
  for (auto& reader : readers) reader.join();
}

TEST_F(SnapshotFreshnessTest, AClientThatTakesGzipGetsTheSameBytesCompressed) {
  const std::string token = host.add_session("u1", "admin");
  for (const std::string target :
       {"/api/state", "/api/data", "/api/table-data", "/api/bootstrap", "/api/state?images=url", "/api/data?images=url"}) {
    // Without Accept-Encoding this reply is the reference body.
    const auto plain = host.get(target, {testing::bearer(token)});
    const auto packed = host.get(target, {testing::bearer(token), {"Accept-Encoding", "gzip"}});
    ASSERT_EQ(packed.status, 200) << target;
    EXPECT_EQ(packed.header("cache-control"), "no-store") << target;
    EXPECT_FALSE(plain.header("content-encoding")) << target;
    // Bodies under 1024 bytes must come back uncompressed even when gzip is accepted. A 1023-byte
    // body is sent as is, and one of 1024 bytes or more must be gzip.
    if (plain.body.size() < 1024) {
      EXPECT_FALSE(packed.header("content-encoding")) << target;
      EXPECT_EQ(packed.body, plain.body) << target;
      continue;
    }
    EXPECT_EQ(packed.header("content-encoding"), "gzip") << target;
    // The vary header must list accept-encoding as well as origin, since the body depends on it.
    EXPECT_EQ(packed.header("vary"), "origin, accept-encoding") << target;
    // Decompressing must give exactly the plain bytes.
    EXPECT_EQ(gzip_decompress(packed.body), plain.body) << target;
  }
}

}  // namespace
}  // namespace brasvel::backoffice
