/*
 * Reads sale lines out of stored item JSON with a pull reader and tallies sales into period
 * figures. counted_lines walks the top-level array and keeps object elements through read_line,
 * which reads the name and qty keys and skips the others; a syntax error anywhere empties the
 * whole result. PeriodFigures::add files each sale into a day bucket by its creation instant and,
 * when the sale is in the period, into the totals; count_lines merges lines by name, and to_json
 * picks the best sellers.
 */
#include "orders/order_figures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/json_read.h"
#include "common/json_read_scanner.h"
#include "common/time.h"
#include "store/sale_instants.h"

namespace brasvel::orders {
namespace {

// The text of the value in view, from where it starts to where it ends.
bool skip_and_view(json::PullReader& reader, std::string_view text, std::string_view& literal) {
  reader.skip_whitespace();
  const std::size_t start = reader.position();
  if (!reader.skip_value()) return false;
  literal = text.substr(start, reader.position() - start);
  return true;
}

bool read_name(json::PullReader& reader, std::string_view text, std::string& name) {
  const int c = reader.skip_whitespace();
  if (c == '"') {
    reader.eat();
    name.clear();
    return reader.parse_string(name);
  }
  std::string_view literal;
  if (!skip_and_view(reader, text, literal)) return false;
  // Here c is the first character of the value, so it names the literal's kind; n, for null, gives
  // an empty name.
  if (c == 'n') {
    name.clear();
  } else if (c == '-' || (c >= '0' && c <= '9')) {
    const double value = json::literal_value(literal);
    // A number is rewritten as JavaScript prints it, for example 1.0 as 1, and one that does not
    // read as finite becomes null.
    name = std::isfinite(value) ? javascript_number_text(value) : "null";
  } else if (c == '[' || c == '{') {
    auto value = json::parse_json_document(literal);
    name = value ? write_json(*value) : std::string(literal);
  } else {
    name = std::string(literal);  // true, false
  }
  return true;
}

bool read_qty(json::PullReader& reader, std::string_view text, double& qty) {
  const int c = reader.skip_whitespace();
  std::string_view literal;
  if (!skip_and_view(reader, text, literal)) return false;
  qty = 0;
  if (c == '-' || (c >= '0' && c <= '9')) {
    const double value = json::literal_value(literal);
    if (std::isfinite(value)) qty = value;
  }
  return true;
}

// One object element: its name and quantity.
bool read_line(json::PullReader& reader, std::string_view text, CountedLine& line) {
  reader.eat();  // '{'
  bool first = true;
  for (;;) {
    bool end = false;
    if (!reader.next_key(first, end)) return false;
    if (end) break;
    reader.eat();  // the key's opening quote
    std::string key;
    if (!reader.parse_string(key) || !reader.object_colon()) return false;
    bool read = true;
    if (key == "name") {
      read = read_name(reader, text, line.name);
    } else if (key == "qty") {
      read = read_qty(reader, text, line.qty);
    } else {
      read = reader.skip_value();
    }
    if (!read) return false;
  }
  return reader.end_object();
}

}  // namespace

std::optional<std::int64_t> created_instant(const store::CompletedOrder& order) {
  return store::created_instant(order.datetime);
}

std::optional<std::int64_t> order_time_instant(const store::CompletedOrder& order) {
  return store::order_time_instant(order.datetime, order.paid_at);
}

bool InstantWindow::contains(std::optional<std::int64_t> instant) const {
  if (!from && !to) return true;
  if (!instant) return false;
  // from is inclusive and to is exclusive: with from 100 and to 200, the instant 100 is in and 200
  // is out.
  return (!from || *from <= *instant) && (!to || *instant < *to);
}

std::vector<CountedLine> counted_lines(std::string_view text) {
  json::PullReader reader(text);
  if (reader.skip_whitespace() != '[') return {};  // also "" and JSON that is not an array
  reader.eat();
  std::vector<CountedLine> lines;
  bool first = true;
  for (;;) {
    bool end = false;
    if (!reader.next_element(first, end)) return {};
    if (end) break;
    if (reader.skip_whitespace() == '{') {
      CountedLine line;
      if (!read_line(reader, text, line)) return {};
      lines.push_back(std::move(line));
    } else if (!reader.skip_value()) {
      return {};
    }
  }
  if (!reader.end_list() || !reader.expect_end()) return {};
  return lines;
}

// n bounds make n-1 day buckets, and zero or one bound makes none.
PeriodFigures::PeriodFigures(InstantWindow period, std::vector<std::int64_t> day_bounds)
    : period_(period),
      day_bounds_(std::move(day_bounds)),
      days_(day_bounds_.size() > 1 ? day_bounds_.size() - 1 : 0) {}

bool PeriodFigures::add(const store::CompletedOrder& order) {
  const auto created = created_instant(order);
  // Day buckets are filled before the period check, so a sale outside the period still counts in
  // its day.
  if (created && !days_.empty()) {
    // upper_bound finds the first bound above the instant, and the bucket is the one before it.
    // With bounds 0,10,20, instant 10 lands in bucket 1, while 20 and -1 land in none.
    const auto after = std::upper_bound(day_bounds_.begin(), day_bounds_.end(), *created);
    if (after != day_bounds_.begin() && after != day_bounds_.end()) {
      days_[static_cast<std::size_t>(after - day_bounds_.begin() - 1)].add(order.total);
    }
  }
  if (!period_.contains(created)) return false;
  ++orders_;
  revenue_ += order.total;
  tax_ += order.tax;
  if (order.payment_method == "cash") cash_.add(order.total);
  if (order.payment_method == "card") card_.add(order.total);
  // A missing table or table 0 counts as counter and only a positive table counts as table, so a
  // negative table number counts in neither.
  if (!order.table_number || *order.table_number == 0) counter_.add(order.total);
  if (order.table_number && *order.table_number > 0) table_.add(order.total);
  return true;
}

void PeriodFigures::count_lines(std::string_view items_json) {
  for (auto& line : counted_lines(items_json)) {
    // The index maps a name to its place in sold_, so a repeated name adds to its first entry and
    // sold_ keeps the order names were first met.
    auto [at, added] = sold_index_.try_emplace(line.name, sold_.size());
    if (added) {
      line.qty = 0.0 + line.qty;  // as a count that starts from 0: -0 counts as 0
      sold_.push_back(std::move(line));
    } else {
      sold_[at->second].qty += line.qty;
    }
  }
}

namespace {

Json tally_json(const Tally& tally) { return Json{{"count", tally.count}, {"total", tally.total}}; }

}  // namespace

Json PeriodFigures::to_json() const {
  // Highest first; a name moves above another only when its count is
  // higher, so equal counts keep the order first met.
  std::vector<const CountedLine*> best;
  for (const auto& sold : sold_) {
    // Each name starts at the end and moves up only past strictly smaller quantities; it is
    // inserted only within the top five, and the list is then trimmed to five. For quantities
    // 3,5,3, the 5 goes first and the second 3 stays after the first.
    auto place = best.end();
    while (place != best.begin() && sold.qty > (*(place - 1))->qty) --place;
    if (place - best.begin() < static_cast<std::ptrdiff_t>(kBestSellers)) best.insert(place, &sold);
    if (best.size() > kBestSellers) best.pop_back();
  }
  Json best_sellers = Json::array();
  for (const auto* sold : best) best_sellers.push_back(Json{{"name", sold->name}, {"qty", sold->qty}});
  Json days = Json::array();
  for (const auto& day : days_) days.push_back(tally_json(day));
  return Json{{"best_sellers", std::move(best_sellers)},
              {"card", tally_json(card_)},
              {"cash", tally_json(cash_)},
              {"counter", tally_json(counter_)},
              {"days", std::move(days)},
              {"orders", orders_},
              {"revenue", revenue_},
              {"table", tally_json(table_)},
              {"tax", tax_}};
}

}  // namespace brasvel::orders
