// Order lines checked against the catalogue and priced from it, and the
// totals of priced lines under the tax settings.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/json_write.h"
#include "common/result.h"
#include "store/order_items.h"
#include "store/request_records.h"

namespace brasvel::orders {

// Unrounded.
struct OrderTotals {
  double subtotal = 0;
  double tax = 0;
  double total = 0;
};

// One priced line per client line, in order, each carrying the product's name,
// its unit price with the chosen options' deltas and the options grouped by
// modifier group. The first line that does not pass ends the whole call with
// its message, of kind Refused (or a database error's text, of kind Failed).
// Reads only; the caller holds the connection.
//
// Stock is checked against the order's running total of each product, so an
// order never asks for more than there is; that total must also fit in 32
// bits.
Result<std::vector<store::OrderItem>> canonicalize_order_lines(
    sqlite3* db, const std::vector<store::CanonicalOrderLineInput>& lines);

// Subtotal, tax and total. `taxRate` counts when it is a JSON number (else 0);
// prices include the tax only when `taxInclusive` is JSON true. An inclusive
// rate of -100 would divide by zero: it gives no tax.
OrderTotals compute_order_totals(const std::vector<store::OrderItem>& items, const Json& settings);

// compute_order_totals for an order about to be stored. An order whose line
// amount (qty times unit price), subtotal, tax or total is not a finite
// number is refused (kind Refused) with a line message ("Amount of 'X' is too
// large") naming the first line at which one of them overflows.
Result<OrderTotals> order_totals(const std::vector<store::OrderItem>& items, const Json& settings);

}  // namespace brasvel::orders
