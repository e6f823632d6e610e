/*
 * Turns client order lines into priced items using the catalogue and the modifier groups read from
 * the database, and turns priced items into totals under the tax settings.
 * canonicalize_order_lines checks each line in turn (quantity, product, stock, size, modifiers)
 * and stops at the first refusal; choose_modifiers does the per-line option checks. order_totals
 * wraps compute_order_totals with overflow checks. It shares the tax_rule, totals_of and
 * line_amount helpers, so both paths compute the same figures.
 */
#include "orders/order_pricing.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "store/modifier_groups.h"
#include "store/products.h"

namespace brasvel::orders {

namespace {

using LineResult = Result<store::OrderItem>;

// The running quantity per product is summed in 64 bits and refused once it passes this value, so
// it still fits a 32-bit count.
constexpr std::int64_t kMaxQuantity = std::numeric_limits<std::int32_t>::max();

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// A line the catalogue refuses.
Failure<Error> refused(std::string message) { return fail(Error{std::move(message), Error::Kind::Refused}); }

// The options chosen for one line, checked against the product's groups
// (given in load order), as its modifiers in group order.
Result<std::vector<store::ItemModifier>> choose_modifiers(const std::vector<const store::ModifierGroup*>& groups,
                                                          const store::CanonicalOrderLineInput& line) {
  struct Place {
    std::size_t group;
    const store::ModifierOption* option;
  };
  // Maps each option id to its group's position and the option. Because of insert_or_assign, if
  // two of the product's groups list the same id, the later group wins.
  std::unordered_map<std::string_view, Place> index;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const auto& option : groups[g]->options) index.insert_or_assign(option.id, Place{g, &option});
  }

  std::vector<std::vector<const store::ModifierOption*>> chosen(groups.size());
  // Tracks ids already taken from the line, so the same option sent twice is refused rather than
  // counted twice.
  std::unordered_set<std::string_view> seen;
  for (const auto& id : line.modifier_option_ids) {
    if (!seen.insert(id).second) return refused("Duplicate modifier option " + in_quotes(id));
    const auto found = index.find(id);
    if (found == index.end()) {
      return refused("Modifier option " + in_quotes(id) + " does not belong to product " + in_quotes(line.product_id));
    }
    // Options gather per group in the order the client sent them, so the final list is ordered by
    // group first and by request order within each group.
    chosen[found->second.group].push_back(found->second.option);
  }

  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g]->required && chosen[g].empty()) {
      return refused("Missing required modifier group " + in_quotes(groups[g]->name));
    }
    // Only the type word "single" limits a group to one option; a group of any other type takes
    // several.
    if (groups[g]->type == "single" && chosen[g].size() > 1) {
      return refused("Modifier group " + in_quotes(groups[g]->name) + " only accepts one option");
    }
  }

  std::vector<store::ItemModifier> modifiers;
  for (const auto& options : chosen) {
    for (const auto* option : options) modifiers.push_back(store::ItemModifier{option->name, option->price_delta});
  }
  return modifiers;
}

}  // namespace

Result<std::vector<store::OrderItem>> canonicalize_order_lines(
    sqlite3* db, const std::vector<store::CanonicalOrderLineInput>& lines) {
  const auto groups = store::load_modifier_groups(db);
  std::vector<store::OrderItem> items;
  items.reserve(lines.size());
  std::unordered_map<std::string, std::int64_t> ordered;  // running quantity per product

  for (const auto& line : lines) {
    if (line.qty < 1) return refused("qty must be at least 1");

    auto product = store::find_order_product(db, line.product_id);
    if (!product) {
      // A missing product is a refusal. Any other database error keeps its message with the
      // default kind of Error.
      if (product.error().is_no_rows()) return refused("Unknown product " + in_quotes(line.product_id));
      return fail(Error{std::move(product).error().message});
    }

    // The total runs across the whole order. Example: with stock 5, a line of product A with qty 3
    // and then another with qty 4 gives requested 7 on the second line, which is refused even
    // though each line alone fits.
    const std::int64_t requested = ordered[line.product_id] += line.qty;
    if (product->track_stock != 0 && product->stock_qty < requested) {
      return refused(in_quotes(product->name) + " is out of stock (available: " + std::to_string(product->stock_qty) +
                     ", requested: " + std::to_string(requested) + ")");
    }
    // This is checked after stock, so a tracked product that is short reports the stock message
    // first.
    if (requested > kMaxQuantity) {
      return refused("Quantity of " + in_quotes(product->name) + " is too large (requested: " + std::to_string(requested) +
                     ")");
    }

    // The groups are loaded once for the whole order and filtered per line by product id, which
    // keeps their load order.
    std::vector<const store::ModifierGroup*> own_groups;
    for (const auto& group : groups) {
      if (group.product_id == line.product_id) own_groups.push_back(&group);
    }
    auto modifiers = choose_modifiers(own_groups, line);
    if (!modifiers) return fail(std::move(modifiers).error());

    // The unit price is the base price plus every chosen option's delta; qty is applied only
    // later, in line_amount.
    double price = product->price;
    for (const auto& modifier : *modifiers) price += modifier.price;
    items.push_back(store::OrderItem{std::move(product->name), line.qty, price, std::move(modifiers).value(),
                                     line.product_id});
  }
  return items;
}

namespace {

// The tax settings: `taxRate` when it is a JSON number (else 0), inclusive
// only when `taxInclusive` is JSON true.
struct TaxRule {
  double rate = 0;
  bool inclusive = false;
};

// A missing or non-number taxRate keeps 0, and a settings value that is not an object gives the
// default rule.
TaxRule tax_rule(const Json& settings) {
  TaxRule rule;
  if (!settings.is_object()) return rule;
  const auto found_rate = settings.find("taxRate");
  if (found_rate != settings.end() && found_rate->is_number()) rule.rate = found_rate->get<double>();
  const auto found_inclusive = settings.find("taxInclusive");
  rule.inclusive = found_inclusive != settings.end() && found_inclusive->is_boolean() && found_inclusive->get<bool>();
  return rule;
}

// In inclusive mode the subtotal already holds the tax: with rate 10 and subtotal 110, the divisor
// is 1.1, the tax is 10 and the total is 110. In exclusive mode, rate 10 and subtotal 100 give tax
// 10 and total 110.
OrderTotals totals_of(double subtotal, const TaxRule& rule) {
  OrderTotals totals;
  totals.subtotal = subtotal;
  if (rule.inclusive) {
    const double divisor = rule.rate / 100 + 1;
    // A rate of -100 makes the divisor zero, and that case gives no tax instead of dividing.
    totals.tax = divisor == 0 ? 0.0 : subtotal - subtotal / divisor;
    totals.total = subtotal;
  } else {
    totals.tax = (rule.rate / 100) * subtotal;
    totals.total = subtotal + totals.tax;
  }
  return totals;
}

double line_amount(const store::OrderItem& item) { return static_cast<double>(item.qty) * item.price; }

bool is_finite(const OrderTotals& totals) {
  return std::isfinite(totals.subtotal) && std::isfinite(totals.tax) && std::isfinite(totals.total);
}

}  // namespace

OrderTotals compute_order_totals(const std::vector<store::OrderItem>& items, const Json& settings) {
  double subtotal = 0;
  for (const auto& item : items) subtotal += line_amount(item);
  return totals_of(subtotal, tax_rule(settings));
}

Result<OrderTotals> order_totals(const std::vector<store::OrderItem>& items, const Json& settings) {
  const auto too_large = [](const store::OrderItem& item) { return refused("Amount of " + in_quotes(item.name) + " is too large"); };
  for (const auto& item : items) {
    // Each line amount is checked on its own first, so a line that overflows by itself is named
    // directly.
    if (!std::isfinite(line_amount(item))) return too_large(item);
  }
  // The rule is parsed here once, so the prefix walk below applies exactly the rule behind the
  // full totals.
  const TaxRule rule = tax_rule(settings);
  const OrderTotals totals = compute_order_totals(items, settings);
  if (is_finite(totals)) return totals;
  // The line named is the one after which the totals so far overflow.
  double subtotal = 0;
  // This walk runs only when the full totals are not finite, so some prefix, at the latest the
  // whole order, fails inside the loop.
  for (const auto& item : items) {
    subtotal += line_amount(item);
    if (!is_finite(totals_of(subtotal, rule))) return too_large(item);
  }
  return too_large(items.back());  // not reached: the last prefix is the whole order
}

}  // namespace brasvel::orders
