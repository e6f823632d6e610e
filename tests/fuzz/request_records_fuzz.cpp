// Every request record read from a body by the JSON body reader, with the
// content type and the body limit checked first.
//
// The first byte of an input picks the record, the second the content type
// and the limit; the rest is the body. Properties: a refused body gets the
// status of its kind with the reader's text; a record that was read, written
// back in its object form and in its array form, reads back the same; what
// follows the first value is not looked at.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json_body.h"
#include "common/json_read.h"
#include "common/json_write.h"
#include "fuzz_check.h"
#include "store/floor_records.h"
#include "store/request_records.h"

using namespace brasvel;
using namespace brasvel::store;

namespace {

// A record's fields in declaration order, as JSON values.
using Fields = std::vector<std::pair<std::string, Json>>;

// Each field type maps to its JSON value, and an empty optional becomes null, so both written
// forms keep a slot for every field.
Json value_of(const std::string& v) { return v; }
Json value_of(std::int32_t v) { return v; }
template <class T>
Json value_of(const std::optional<T>& v) {
  return v ? value_of(*v) : Json(nullptr);
}
// These are declared before the fields_of overloads that call them and defined after them, so that
// their bodies can see every fields_of overload.
template <class T>
Json value_of(const std::vector<T>& list);
template <class R>
  requires std::is_class_v<R>
Json value_of(const R& record);

// Field order matters beyond readability: array_form drops the keys and keeps only this order, so
// each list must match the order the positional reader expects.
Fields fields_of(const AuthRequest& r) { return {{"user_id", r.user_id}, {"pin", r.pin}}; }
Fields fields_of(const UserCreateRequest& r) { return {{"name", r.name}, {"pin", r.pin}, {"role", r.role}}; }
Fields fields_of(const UserPatchRequest& r) {
  return {{"name", value_of(r.name)}, {"pin", value_of(r.pin)}, {"role", value_of(r.role)}};
}
Fields fields_of(const StatusUpdateRequest& r) { return {{"status", r.status}}; }
Fields fields_of(const PayOrderRequest& r) {
  return {{"payment_method", r.payment_method}, {"user_id", value_of(r.user_id)}};
}
Fields fields_of(const CanonicalOrderLineInput& r) {
  return {{"product_id", r.product_id}, {"qty", r.qty}, {"modifier_option_ids", value_of(r.modifier_option_ids)}};
}
// The order lines are written as a list of objects, one for each CanonicalOrderLineInput, through
// the record overload of value_of.
Fields fields_of(const SubmitOrderRequest& r) {
  return {{"table_number", r.table_number},
          {"items", value_of(r.items)},
          {"client_order_id", value_of(r.client_order_id)},
          {"source", value_of(r.source)},
          {"created_by", value_of(r.created_by)},
          {"payment_method", value_of(r.payment_method)}};
}
Fields fields_of(const RecordOrderRequest& r) {
  return {{"id", r.id},
          {"datetime", r.datetime},
          {"user_id", value_of(r.user_id)},
          {"table_number", value_of(r.table_number)},
          {"items", value_of(r.items)},
          {"payment_method", r.payment_method},
          {"client_order_id", value_of(r.client_order_id)},
          {"source", value_of(r.source)},
          {"created_by", value_of(r.created_by)}};
}
Fields fields_of(const ProductUpsertRequest& r) {
  return {{"id", r.id},           {"name", r.name},           {"price", r.price},
          {"category", r.category}, {"image", r.image},       {"trackStock", r.trackStock},
          {"stockQty", r.stockQty}, {"lowStockAt", r.lowStockAt}};
}
Fields fields_of(const ModifierOptionInput& r) {
  return {{"id", r.id}, {"name", r.name}, {"price_delta", r.price_delta}};
}
Fields fields_of(const ModifierGroupInput& r) {
  return {{"id", r.id}, {"name", r.name}, {"type", r.type}, {"required", r.required}, {"options", value_of(r.options)}};
}
Fields fields_of(const ProductFullRequest& r) {
  return {{"product", value_of(r.product)}, {"modifier_groups", value_of(r.modifier_groups)}};
}
Fields fields_of(const SaveModifierGroupsRequest& r) {
  return {{"product_id", r.product_id}, {"groups", value_of(r.groups)}};
}
Fields fields_of(const StockAdjustRequest& r) {
  return {{"product_id", r.product_id}, {"delta", r.delta}, {"reason", r.reason}};
}
// FloorTablePin has no entry in kRecords, and it is reached only through the pins of a FloorArea.
Fields fields_of(const FloorTablePin& r) {
  return {{"id", r.id},     {"areaId", r.areaId},   {"tableNumber", r.tableNumber},
          {"x", r.x},       {"y", r.y},             {"seatCapacity", r.seatCapacity},
          {"zone", r.zone}, {"notes", r.notes},     {"smoking", r.smoking},
          {"vip", r.vip},   {"wheelchair", r.wheelchair}, {"reserved", r.reserved}};
}
Fields fields_of(const FloorArea& r) {
  return {{"id", r.id}, {"name", r.name}, {"imageId", value_of(r.imageId)}, {"pins", value_of(r.pins)}};
}
Fields fields_of(const MerchantPaymentSettingsUpsert& r) {
  return {{"payment_enabled", r.payment_enabled},
          {"bank_name", r.bank_name},
          {"account_holder", r.account_holder},
          {"rib", r.rib},
          {"iban", value_of(r.iban)},
          {"swift", value_of(r.swift)},
          {"payment_note", value_of(r.payment_note)},
          {"whatsapp_number", value_of(r.whatsapp_number)},
          {"show_on_receipt", r.show_on_receipt},
          {"show_qr", r.show_qr}};
}

template <class T>
Json value_of(const std::vector<T>& list) {
  Json out = Json::array();
  for (const auto& element : list) out.push_back(value_of(element));
  return out;
}

// Nested records in their object form.
template <class R>
  requires std::is_class_v<R>
Json value_of(const R& record) {
  Json out = Json::object();
  // Keys within one fields_of list are distinct, so no assignment overwrites an earlier field.
  for (auto& [key, value] : fields_of(record)) out[key] = std::move(value);
  return out;
}

template <class R>
Json array_form(const R& record) {
  // Only the values are kept, in field order, so reading this text back exercises the reader's
  // positional form of a record.
  Json out = Json::array();
  for (auto& field : fields_of(record)) out.push_back(std::move(field.second));
  return out;
}

// The first four entries are the content types that must be accepted as JSON, and json_type
// depends on that exact split at index 4.
const std::string_view kContentTypes[] = {
    "application/json", "application/json; charset=utf-8", "APPLICATION/JSON", "application/vnd.shop+json",
    "text/json",        "text/plain",                      "application/json; charset", "application/jsonx",
};

template <class R>
void check_record(std::string_view body, std::uint8_t options) {
  // For example, options 0x85 picks index 5, text/plain, which is not a JSON type, so the read
  // must fail with 415 before the limit is even compared.
  const std::string_view content_type = kContentTypes[options % std::size(kContentTypes)];
  const bool json_type = (options % std::size(kContentTypes)) < 4;
  json::ReceivedBody received;
  received.bytes = body;
  // Now and then a limit the body may exceed.
  if (options & 0x80) received.limit = (options & 0x40) ? body.size() : body.size() / 2;

  const auto read = json::read_json_body<R>(content_type, received);
  // The content type is judged before the size, so a body that is both over the limit and of the
  // wrong type gets 415.
  if (!json_type) {
    FUZZ_CHECK(!read && json::rejection_status(read.error()) == 415, content_type);
    return;
  }
  if (body.size() > received.limit) {
    FUZZ_CHECK(!read && json::rejection_status(read.error()) == 413, "over the limit");
    return;
  }
  // The direct reader applies no content-type or limit check, so once those pass, the two readers
  // must succeed or fail together.
  const auto direct = json::read_record<R>(body);
  FUZZ_CHECK(read.ok() == direct.ok(), "the body reader and the record reader disagree");
  if (!read) {
    const auto& failure = direct.error();
    const bool syntax = failure.kind == json::ReadFailure::Class::Syntax;
    // A syntax failure maps to 400, and any other failure class, such as a value of the wrong
    // shape, maps to 422.
    FUZZ_CHECK(json::rejection_status(read.error()) == (syntax ? 400 : 422), read.error().message);
    const std::string prefix = syntax ? "Failed to parse the request body as JSON: "
                                      : "Failed to deserialize the JSON body into the target type: ";
    FUZZ_CHECK(read.error().message == prefix + failure.detail(), read.error().message);
    return;
  }

  // The record written in its object form must read again and be written identically, which pins
  // down the writer's output as a fixed point.
  const std::string object_text = write_json(value_of(*read));
  const auto from_object = json::read_record<R>(object_text);
  FUZZ_CHECK(from_object.ok(), object_text);
  FUZZ_CHECK(write_json(value_of(*from_object)) == object_text, object_text);

  const std::string array_text = write_json(array_form(*read));
  const auto from_array = json::read_record<R>(array_text);
  FUZZ_CHECK(from_array.ok(), array_text);
  // The positional text must yield the same record as the keyed text, compared through its object
  // form.
  FUZZ_CHECK(write_json(value_of(*from_array)) == object_text, array_text);

  // The body alone already read, so the reader has to stop after its first value and ignore the
  // trailing bytes.
  const auto followed = json::read_record<R>(std::string(body) + "}x");
  FUZZ_CHECK(followed.ok() && write_json(value_of(*followed)) == object_text, object_text);
}

using Check = void (*)(std::string_view, std::uint8_t);
// Thirteen entries: data[0] modulo 13 picks one, so data[0] = 13 lands on AuthRequest again.
const Check kRecords[] = {
    check_record<AuthRequest>,          check_record<UserCreateRequest>,
    check_record<UserPatchRequest>,     check_record<StatusUpdateRequest>,
    check_record<PayOrderRequest>,      check_record<SubmitOrderRequest>,
    check_record<RecordOrderRequest>,   check_record<ProductUpsertRequest>,
    check_record<ProductFullRequest>,   check_record<SaveModifierGroupsRequest>,
    check_record<StockAdjustRequest>,   check_record<FloorArea>,
    check_record<MerchantPaymentSettingsUpsert>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Two leading bytes choose the record and the options, and the body that follows them may be
  // empty.
  if (size < 2) return 0;
  kRecords[data[0] % std::size(kRecords)](fuzz::text_of(data + 2, size - 2), data[1]);
  return 0;
}
