// Request records read from JSON bodies: staff sign-in and users, orders,
// catalogue, stock and the merchant's payment details. Member names are the
// JSON keys. Each record is read with json::read_record<T>.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brasvel::store {

// Both keys are Required. pin is a string rather than a number, so a value such as "0042" keeps
// its leading zeros.
struct AuthRequest {
  std::string user_id;
  std::string pin;
};

struct UserCreateRequest {
  std::string name;
  std::string pin;
  std::string role;
};

// Takes the same three keys as UserCreateRequest, but each is a std::optional, so a patch can
// carry any subset of name, pin and role.
struct UserPatchRequest {
  std::optional<std::string> name;
  std::optional<std::string> pin;
  std::optional<std::string> role;
};

struct StatusUpdateRequest {
  std::string status;
};

struct PayOrderRequest {
  std::string payment_method;
  std::optional<std::string> user_id;
};

// product_id and qty are Required. modifier_option_ids becomes the empty list when its key is
// absent.
struct CanonicalOrderLineInput {
  std::string product_id;
  std::int32_t qty = 0;
  std::vector<std::string> modifier_option_ids;
};

struct SubmitOrderRequest {
  std::int32_t table_number = 0;
  std::vector<CanonicalOrderLineInput> items;
  std::optional<std::string> client_order_id;
  std::optional<std::string> source;
  std::optional<std::string> created_by;
  std::optional<std::string> payment_method;
};

// Differs from SubmitOrderRequest: id and datetime are added, table_number is optional, and
// payment_method is required. The last three optionals are read as OptionalMayBeLeftOff here,
// where SubmitOrderRequest reads them as Optional.
struct RecordOrderRequest {
  std::string id;
  std::string datetime;
  std::optional<std::string> user_id;
  std::optional<std::int32_t> table_number;
  std::vector<CanonicalOrderLineInput> items;
  std::string payment_method;
  std::optional<std::string> client_order_id;
  std::optional<std::string> source;
  std::optional<std::string> created_by;
};

// The camelCase member names are the JSON keys as written. trackStock, stockQty and lowStockAt
// take false, 0 and 0 when absent; the other five are Required.
struct ProductUpsertRequest {
  std::string id;
  std::string name;
  double price = 0;
  std::string category;
  std::string image;
  bool trackStock = false;
  std::int32_t stockQty = 0;
  std::int32_t lowStockAt = 0;
};

struct ModifierOptionInput {
  std::string id;
  std::string name;
  double price_delta = 0;
};

struct ModifierGroupInput {
  std::string id;
  std::string name;
  std::string type;
  bool required = false;
  std::vector<ModifierOptionInput> options;
};

struct ProductFullRequest {
  ProductUpsertRequest product;
  std::vector<ModifierGroupInput> modifier_groups;
};

struct SaveModifierGroupsRequest {
  std::string product_id;
  std::vector<ModifierGroupInput> groups;
};

struct StockAdjustRequest {
  std::string product_id;
  std::int32_t delta = 0;
  std::string reason;
};

// The bank details bank_name, account_holder and rib are required, while iban and swift are
// optional. The two display flags are required booleans.
struct MerchantPaymentSettingsUpsert {
  bool payment_enabled = false;
  std::string bank_name;
  std::string account_holder;
  std::string rib;
  std::optional<std::string> iban;
  std::optional<std::string> swift;
  std::optional<std::string> payment_note;
  std::optional<std::string> whatsapp_number;
  bool show_on_receipt = false;
  bool show_qr = false;
};

}  // namespace brasvel::store
