// Totals of priced lines.
#include "orders/order_pricing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brasvel::orders {
namespace {

// Builds one item per (qty, price) pair; the other fields are fixed, since only qty and price
// enter the totals.
std::vector<store::OrderItem> lines(std::initializer_list<std::pair<std::int32_t, double>> qty_price) {
  std::vector<store::OrderItem> items;
  for (const auto& [qty, price] : qty_price) items.push_back(store::OrderItem{"x", qty, price, {}, "p"});
  return items;
}

// Inclusive 20%: subtotal 2 × 12.5 = 25, the tax is the part inside it, 25 − 25/1.2 =
// 4.166666666666664 in doubles, and the total stays 25. Added 20%: tax 5, total 30.
TEST(ComputeOrderTotals, TheDoublesOfTheWorkedExample) {
  const auto items = lines({{2, 12.5}});
  const auto inclusive = compute_order_totals(items, Json{{"taxRate", 20}, {"taxInclusive", true}});
  EXPECT_EQ(inclusive.subtotal, 25.0);
  EXPECT_EQ(inclusive.tax, 25.0 - 25.0 / 1.2);
  EXPECT_EQ(format_json_double(inclusive.tax), "4.166666666666664");
  EXPECT_EQ(inclusive.total, 25.0);
  const auto added = compute_order_totals(items, Json{{"taxRate", 20}});
  EXPECT_EQ(added.tax, 5.0);
  EXPECT_EQ(added.total, 30.0);
}

// Lines are summed in order from 0.0 as qty × price, with no rounding, so the expectation repeats
// the same additions; 7.5% gives tax 0.075 × subtotal. No items give a total of 0.
TEST(ComputeOrderTotals, SumsLineByLineUnrounded) {
  const auto totals = compute_order_totals(lines({{1, 0.1}, {1, 0.2}, {3, 1.15}}), Json{{"taxRate", 7.5}});
  const double subtotal = ((0.0 + 0.1) + 0.2) + 3.0 * 1.15;
  EXPECT_EQ(totals.subtotal, subtotal);
  EXPECT_EQ(totals.tax, 0.075 * subtotal);
  EXPECT_EQ(totals.total, subtotal + 0.075 * subtotal);
  EXPECT_EQ(compute_order_totals({}, Json{{"taxRate", 20}}).total, 0.0);
}

// Non-object settings, a string rate, a boolean rate and a missing rate all give no tax. Only JSON
// true is inclusive, so "true" adds 10%: 10 + 1 = 11. A rate of −10 lowers 10 to 9.
TEST(ComputeOrderTotals, OnlyNumbersAreRatesAndOnlyTrueIsInclusive) {
  const auto items = lines({{1, 10.0}});
  for (const Json& settings : {Json::array({20}), Json(nullptr), Json{{"taxRate", "20"}}, Json{{"taxRate", false}},
                               Json::object()}) {
    const auto totals = compute_order_totals(items, settings);
    EXPECT_EQ(totals.tax, 0.0) << settings;
    EXPECT_EQ(totals.total, 10.0) << settings;
  }
  EXPECT_EQ(compute_order_totals(items, Json{{"taxRate", 10}, {"taxInclusive", "true"}}).total, 11.0);
  EXPECT_EQ(compute_order_totals(items, Json{{"taxRate", -10}}).total, 9.0);
}

// An inclusive −100 would divide by 1 + (−100/100) = 0; instead the tax is 0 and finite, for one
// line and for none.
TEST(ComputeOrderTotals, AnInclusiveRateOfMinus100GivesNoTax) {
  for (const auto& items : {lines({{1, 10.0}}), lines({})}) {
    const auto totals = compute_order_totals(items, Json{{"taxRate", -100}, {"taxInclusive", true}});
    EXPECT_EQ(totals.tax, 0.0);
    EXPECT_EQ(totals.total, totals.subtotal);
    EXPECT_TRUE(std::isfinite(totals.tax));
  }
}

}  // namespace
}  // namespace brasvel::orders
