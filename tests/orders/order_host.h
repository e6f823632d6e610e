// A host over the real store for the order routes, with a kitchen printer and
// a notifier that record their calls, and helpers that shape the catalogue
// and the settings from the test thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/json_write.h"
#include "server/blocking.h"
#include "server/live_updates.h"
#include "server/order_services.h"
#include "store/database.h"
#include "store/settings.h"
#include "support/pos_database_host.h"

namespace brasvel::testing {

// Waits for the work already given to the database (which may hand work on
// to the blocking pool, as the automatic kitchen ticket does), then for the
// blocking pool. The pool runs nothing afterwards.
inline void drain_background_work(server::ApiState& state) {
  { auto turn = state.db.lock(); }
  state.blocking->join();
}

// Records every ticket; fails each with `failure` when set.
class FakeKitchenPrinter final : public server::KitchenPrinter {
 public:
  Result<void> print_kitchen_ticket(const store::PendingOrder& order, const Json& settings) override {
    std::lock_guard lock(mutex_);
    printed_.push_back(order);
    settings_.push_back(settings);
    changed_.notify_all();
    if (failure_) return fail(Error{*failure_});
    return {};
  }

  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(text);
  }

  // Waits until `count` tickets were printed (a generous deadline ends a
  // broken test instead of hanging it).
  std::vector<store::PendingOrder> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(20), [&] { return printed_.size() >= count; });
    return printed_;
  }

  std::vector<store::PendingOrder> printed() {
    std::lock_guard lock(mutex_);
    return printed_;
  }
  std::vector<Json> settings_seen() {
    std::lock_guard lock(mutex_);
    return settings_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<store::PendingOrder> printed_;
  std::vector<Json> settings_;
  std::optional<std::string> failure_;
};

// Each call as one line of text, e.g. "order_event po1 orderCreated".
class FakeNotifier final : public server::OrderNotifier {
 public:
  void order_event(const std::string& order_id, const std::string& event) override {
    add("order_event " + order_id + " " + event);
  }
  void low_stock(const std::string& product_name, std::int32_t stock_left) override {
    add("low_stock " + product_name + " " + std::to_string(stock_left));
  }
  void recorded_payment(const std::string& payment_method, double total, std::int32_t table_number) override {
    add("recorded_payment " + payment_method + " " + format_json_double(total) + " " + std::to_string(table_number));
  }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // The calls made since the last take.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(calls_, {});
  }

 private:
  void add(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class OrderHostTest : public ::testing::Test {
 protected:
  OrderHostTest() : host(options()) {
    staff = host.add_session("u2", "cashier");
  }

  TestHostOptions options() {
    auto opts = pos_database_options();
    opts.prepare_state = [this](server::ApiState& state) {
      state.kitchen_printer = printer;
      state.notifier = notifier;
    };
    return opts;
  }

  HttpReply submit(const std::string& body, HeaderList headers = {}) {
    return host.post_json("/api/orders/submit", body, std::move(headers));
  }
  HttpReply post(const std::string& target, const std::string& body, const std::string& token) {
    HeaderList headers;
    if (!token.empty()) headers.push_back(bearer(token));
    return host.post_json(target, body, std::move(headers));
  }
  HttpReply post_empty(const std::string& target, const std::string& token) {
    HeaderList headers;
    if (!token.empty()) headers.push_back(bearer(token));
    return host.request(HttpCall{"POST", target, std::move(headers), {}});
  }
  HttpReply set_status(const std::string& id, const std::string& status, const std::string& token) {
    return post("/api/orders/" + id + "/status", write_json(Json{{"status", status}}), token);
  }

  // Submits a table order and returns its id (fails the test otherwise).
  std::string submit_id(const std::string& body, HeaderList headers = {}) {
    auto reply = submit(body, std::move(headers));
    EXPECT_EQ(reply.status, 200) << reply.body;
    if (reply.status != 200) return "";
    return Json::parse(reply.body)["order"]["id"];
  }

  void sql(std::string_view text) { run_sql(host, text); }
  std::vector<Row> rows(const std::string& text) { return sql_rows(host, text); }
  std::string value(const std::string& text) {
    auto lock = host.state().db.lock();
    return query_value(lock.db(), text);
  }
  std::vector<Row> dump() {
    auto lock = host.state().db.lock();
    return dump_database(lock.db());
  }
  std::int64_t revision() { return stored_revision(host); }

  // Sets one key of the settings document.
  void set_setting(const std::string& key, const Json& setting) {
    auto lock = host.state().db.lock();
    Json doc = store::load_main_settings(lock.db());
    doc[key] = setting;
    auto done = store::execute(lock.db(), "UPDATE settings SET value = ?1 WHERE key = 'main'", write_json(doc));
    ASSERT_TRUE(done.ok());
  }

  // Runs every queued blocking task to its end; the host then serves no
  // further database work, so call it last.
  void drain_blocking_pool() { drain_background_work(host.state()); }

  std::shared_ptr<FakeKitchenPrinter> printer = std::make_shared<FakeKitchenPrinter>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  TestHost host;
  std::string staff;
};

// {"domains":[...],"revision":n,"type":"state_changed"}
inline std::string state_changed(std::int64_t revision, const std::vector<std::string>& domains) {
  return write_json(Json{{"domains", domains}, {"revision", revision}, {"type", "state_changed"}});
}

}  // namespace brasvel::testing
