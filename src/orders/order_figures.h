// The figures of a period of sales (takings, payment and source mix, daily
// takings, best sellers), worked out from the sales in store order exactly as
// the page works them out from the same list: sums are plain additions of
// doubles in that order, from 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/json_write.h"
#include "store/order_rows.h"

namespace brasvel::orders {

// When a sale was created and when it was paid (the page's order time), as
// store/sale_instants.h reads them; nothing when the text cannot be read.
std::optional<std::int64_t> created_instant(const store::CompletedOrder& order);
std::optional<std::int64_t> order_time_instant(const store::CompletedOrder& order);

// Unix milliseconds from <= t < to, for the bounds given. Without bounds every
// sale is in it, also one without an instant; with a bound, none without.
struct InstantWindow {
  std::optional<std::int64_t> from;
  std::optional<std::int64_t> to;

  bool contains(std::optional<std::int64_t> instant) const;
};

// One line of a sale as the best sellers count it.
struct CountedLine {
  std::string name;
  double qty = 0;
};

// The lines of `items_json` as the page reads them: a text that is not JSON
// or not an array (an empty text included) gives none; elements that are not
// objects are dropped. `name`: a string as is, missing or null as "", another
// value as its compact JSON text (numbers as JavaScript writes them); `qty`:
// a finite number, else 0. A repeated key: the last one counts.
std::vector<CountedLine> counted_lines(std::string_view items_json);

struct Tally {
  std::int64_t count = 0;
  double total = 0;

  void add(double amount) {
    ++count;
    total += amount;
  }
};

// The summary of GET /api/orders/summary, fed with the sales in store order
// (every sale of the period and of the day buckets at least), and with the
// lines of each sale of the period as it comes.
class PeriodFigures {
 public:
  static constexpr std::size_t kBestSellers = 5;

  // `day_bounds`: ascending Unix milliseconds; one bucket per consecutive pair.
  PeriodFigures(InstantWindow period, std::vector<std::int64_t> day_bounds);

  // Tallies the sale; true when it is in the period.
  bool add(const store::CompletedOrder& order);
  // Counts the lines of a sale of the period for the best sellers.
  void count_lines(std::string_view items_json);

  // {"best_sellers":[{"name","qty"}...],"card","cash","counter","days":[...],
  //  "orders","revenue","table","tax"}; tallies as {"count","total"}.
  Json to_json() const;

 private:
  InstantWindow period_;
  std::vector<std::int64_t> day_bounds_;
  std::vector<Tally> days_;
  std::int64_t orders_ = 0;
  double revenue_ = 0;
  double tax_ = 0;
  Tally cash_, card_, table_, counter_;
  // Names in the order first met, with their quantities.
  std::vector<CountedLine> sold_;
  std::unordered_map<std::string, std::size_t> sold_index_;
};

}  // namespace brasvel::orders
