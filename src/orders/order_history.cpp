/*
 * Serves the sales summary and the paged sales history. Both handlers check the session, read only
 * the query names they list, and validate them into a search before touching the database, then
 * hand a producer to shared_read together with a read party. The summary walks the matching sales
 * slice by slice into PeriodFigures and walks again when the shop was replaced meanwhile. The
 * history loads one page through a search and a keep predicate and returns a hex cursor that
 * resumes after the page's last key.
 */
#include "orders/order_history.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/time.h"
#include "orders/order_figures.h"
#include "orders/order_replies.h"
#include "server/read_task.h"
#include "server/shared_reads.h"
#include "server/shop_replacement.h"
#include "server/failure_replies.h"
#include "server/query_params.h"
#include "server/sessions.h"
#include "store/order_rows.h"

namespace brasvel::orders {
namespace {

// 400 bounds allow at most 399 day buckets in one summary.
constexpr std::size_t kMaxDayBounds = 400;
constexpr std::size_t kDefaultPageSize = 1000;
constexpr std::size_t kMaxPageSize = 5000;

Error invalid(std::string which) { return Error{std::move(which), Error::Kind::Invalid}; }

server::Response invalid_query(const Error& failure) {
  return server::Response::error(400, "Invalid query: " + failure.message);
}

// A whole number written in decimal, with an optional '-'.
std::optional<std::int64_t> read_integer(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto read = std::from_chars(text.data(), end, value);
  // from_chars accepts a leading '-' but no '+' and no spaces, and the whole text must be
  // consumed, so "12x", "" and values beyond the int64 range are refused.
  if (text.empty() || read.ec != std::errc() || read.ptr != end) return std::nullopt;
  return value;
}

using Params = std::map<std::string, std::string>;

const std::string* param(const Params& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? nullptr : &it->second;
}

Result<InstantWindow> read_window(const Params& params) {
  InstantWindow window;
  for (const char* name : {"from", "to"}) {
    const auto* text = param(params, name);
    if (!text) continue;
    const auto value = read_integer(*text);
    if (!value) return fail(invalid(std::string(name) + " must be a whole number of Unix milliseconds"));
    (std::string_view(name) == "from" ? window.from : window.to) = *value;
  }
  // Equal bounds pass and give an empty window.
  if (window.from && window.to && *window.to < *window.from) return fail(invalid("to is before from"));
  return window;
}

Result<std::vector<std::int64_t>> read_day_bounds(const Params& params) {
  std::vector<std::int64_t> bounds;
  const auto* text = param(params, "days");
  if (!text) return bounds;
  std::string_view rest = *text;
  for (;;) {
    const auto comma = rest.find(',');
    const auto value = read_integer(rest.substr(0, comma));
    // Each bound must be strictly above the one before, so "0,0" and "10,5" fail; an empty part,
    // as in "0,,10" or after a trailing comma, fails to read.
    if (!value || (!bounds.empty() && *value <= bounds.back())) {
      return fail(invalid("days must be ascending Unix milliseconds separated by commas"));
    }
    bounds.push_back(*value);
    // The size is checked after the push, so 400 bounds pass and the 401st fails.
    if (bounds.size() > kMaxDayBounds) return fail(invalid("days has more than 400 bounds"));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return bounds;
}

// "YYYY-MM-DD" naming a real date.
bool is_date(std::string_view text) { return text.size() == 10 && read_date_time_millis(text).has_value(); }

// The cursor: the hex digits of the sort text, '.', the rowid.
std::string write_cursor(const store::HistoryKey& key) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  // The reserve covers two hex digits per byte, the dot, and up to 20 characters of a signed
  // 64-bit rowid.
  out.reserve(key.order_time.size() * 2 + 21);
  for (const unsigned char c : key.order_time) {
    out.push_back(kHex[c >> 4]);
    // Each byte is written high nibble first, so 0x41 becomes "41".
    out.push_back(kHex[c & 15]);
  }
  out.push_back('.');
  out += std::to_string(key.rowid);
  return out;
}

std::optional<store::HistoryKey> read_cursor(std::string_view text) {
  const auto dot = text.find('.');
  // The text before the dot must have an even length to decode into whole bytes.
  if (dot == std::string_view::npos || dot % 2 != 0) return std::nullopt;
  store::HistoryKey key;
  for (std::size_t i = 0; i < dot; i += 2) {
    unsigned byte = 0;
    // Both characters of each pair must be hex digits, so a pair such as "4g" refuses the cursor.
    const auto read = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
    if (read.ptr != text.data() + i + 2) return std::nullopt;
    key.order_time.push_back(static_cast<char>(byte));
  }
  // The rowid follows the same integer rules as the other parameters.
  const auto rowid = read_integer(text.substr(dot + 1));
  if (!rowid) return std::nullopt;
  key.rowid = *rowid;
  return key;
}

struct HistoryQuery {
  store::SaleSearch search;
  // keep is the per-sale test that matches the search, and it is handed to load_history_page with
  // it.
  std::function<bool(const store::CompletedOrder&)> keep;
  std::size_t limit = kDefaultPageSize;
  std::optional<store::HistoryKey> after;
};

Result<HistoryQuery> read_history_query(const Params& params) {
  using By = store::SaleSearch::By;
  HistoryQuery query;
  const auto* day = param(params, "day");
  const auto* time = param(params, "time");
  // time is optional; any value other than paid or created is refused, and further down it is
  // refused without a window.
  const bool paid_time = time && *time == "paid";
  if (time && !paid_time && *time != "created") return fail(invalid("time must be paid or created"));
  auto window = read_window(params);
  if (!window) return fail(std::move(window).error());
  if (day) {
    // day selects a calendar day by the prefix of the stored datetime text, so it cannot be mixed
    // with instant bounds.
    if (time || window->from || window->to) return fail(invalid("day cannot be combined with from, to or time"));
    if (!is_date(*day)) return fail(invalid("day must be a date written YYYY-MM-DD"));
    // The stored datetime text is matched on its first ten characters, not read as an instant.
    query.search = store::SaleSearch{By::DatetimePrefix, std::nullopt, std::nullopt, *day};
    query.keep = [prefix = *day](const store::CompletedOrder& order) { return order.datetime.starts_with(prefix); };
  } else if (window->from || window->to) {
    // time=paid searches and keeps by order time; otherwise the creation instant is used.
    query.search = store::SaleSearch{paid_time ? By::OrderTime : By::Created, window->from, window->to, {}};
    query.keep = [window = *window, paid_time](const store::CompletedOrder& order) {
      return window.contains(paid_time ? order_time_instant(order) : created_instant(order));
    };
  } else {
    if (time) return fail(invalid("time needs from or to"));
    // With no filter every sale is kept and the search stays at its default.
    query.keep = [](const store::CompletedOrder&) { return true; };
  }
  if (const auto* limit = param(params, "limit")) {
    const auto value = read_integer(*limit);
    if (!value || *value < 1 || *value > static_cast<std::int64_t>(kMaxPageSize)) {
      return fail(invalid("limit must be a whole number from 1 to 5000"));
    }
    query.limit = static_cast<std::size_t>(*value);
  }
  if (const auto* cursor = param(params, "cursor")) {
    query.after = read_cursor(*cursor);
    // A cursor that does not decode is refused instead of starting over from the first page.
    if (!query.after) return fail(invalid("cursor is not one that this host gave"));
  }
  return query;
}

}  // namespace

boost::asio::awaitable<server::Response> order_summary_handler(const server::ApiState& state,
                                                               server::Request& request) {
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  auto params = server::read_query(request.target, {"from", "to", "days"});
  if (!params) co_return invalid_query(params.error());
  auto window = read_window(*params);
  if (!window) co_return invalid_query(window.error());
  auto bounds = read_day_bounds(*params);
  if (!bounds) co_return invalid_query(bounds.error());

  // The sales created in the period or in the chart's days: every sale when
  // the period is open at both ends. Each sale of the period has its lines
  // counted as it is read.
  const auto& days = bounds.value();
  store::SaleSearch search;
  // With a window, the search widens to cover the day buckets: with from 100 and days 50,150, it
  // starts at 50. An open end stays open, and a single bound makes no bucket, so it is ignored.
  if (window->from || window->to) {
    search = store::SaleSearch{store::SaleSearch::By::Created, window->from, window->to, {}};
    if (days.size() > 1) {
      if (search.from) search.from = std::min(*search.from, days.front());
      if (search.to) search.to = std::max(*search.to, days.back());
    }
  }
  // The producer captures copies of the window, the bounds and the search; state is captured by
  // reference.
  auto produce = [&state, window = *window, days = std::move(bounds).value(),
                  search](std::shared_ptr<server::ReadParty> party) -> boost::asio::awaitable<server::Response> {
    for (;;) {
      // Read anew when a backup import or a reset came during the walk: the
      // figures are then the new shop's.
      const std::uint64_t seen = server::shop_seen(state);
      // Figures and slices are rebuilt on each pass, so a walk made again starts from zero.
      auto figures = std::make_shared<PeriodFigures>(window, days);
      auto sales = std::make_shared<store::SaleSlices>(search);
      auto slice = [&state, figures, sales, seen](sqlite3* db) -> store::DbResult<bool> {
        // Stopped early once the shop changed; one whose replacement was
        // being committed as the walk began is read through, and the walk
        // made again.
        if (server::shop_seen(state) != seen) return true;
        return sales->next(db, state.read_slice_sales, [&](store::CompletedOrder&& order) {
          if (figures->add(order)) figures->count_lines(order.items_json);
        });
      };
      auto walked = co_await server::run_read_slices(state, party, std::move(slice));
      // A failure ends the walk with its reply, and there is no further pass.
      if (auto failure = server::closure_failure(walked)) co_return std::move(*failure);
      // If the shop changed after seen was read, these figures are dropped and the loop walks
      // again.
      if (server::same_shop(state, seen)) co_return server::Response::json(200, figures->to_json());
    }
  };
  auto reply = server::shared_read(state, request, std::move(produce));
  co_return co_await std::move(reply);
}

boost::asio::awaitable<server::Response> order_history_handler(const server::ApiState& state,
                                                               server::Request& request) {
  if (!server::find_session(state, request.headers)) co_return unauthorized();
  auto params = server::read_query(request.target, {"day", "from", "to", "time", "limit", "cursor"});
  if (!params) co_return invalid_query(params.error());
  auto query = read_history_query(*params);
  if (!query) co_return invalid_query(query.error());

  auto produce = [&state, query = std::move(query).value()](
                     std::shared_ptr<server::ReadParty> party) -> boost::asio::awaitable<server::Response> {
    auto load = [query](sqlite3* db) {
      return store::load_history_page(db, query.search, query.after, query.limit, query.keep);
    };
    auto page = co_await server::run_read(state, std::move(party), std::move(load));
    if (auto failure = server::closure_failure(page)) co_return std::move(*failure);
    const auto& loaded = *page.value();
    // next is null when no further page exists; otherwise its cursor resumes after the last sale
    // shown.
    Json next = loaded.next ? Json(write_cursor(*loaded.next)) : Json(nullptr);
    co_return server::Response::json(200, Json{{"next", std::move(next)},
                                               {"orders", store::completed_orders_to_json(loaded.orders)}});
  };
  auto reply = server::shared_read(state, request, std::move(produce));
  co_return co_await std::move(reply);
}

}  // namespace brasvel::orders
