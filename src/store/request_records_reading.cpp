// How the request records are read from JSON bodies: per record its name and
// its fields in declaration order (which is also the order of the array form)
// with their presence. Defaults when absent are the members' initial values.
#include "common/json_read_record.h"
#include "store/floor_records.h"
#include "store/request_records.h"

namespace brasvel::json {

// Staff and orders.

BRASVEL_JSON_RECORD(store::AuthRequest, "AuthRequest",
                    BRASVEL_JSON_FIELD(user_id, Required),
                    BRASVEL_JSON_FIELD(pin, Required))

BRASVEL_JSON_RECORD(store::UserCreateRequest, "UserCreateRequest",
                    BRASVEL_JSON_FIELD(name, Required),
                    BRASVEL_JSON_FIELD(pin, Required),
                    BRASVEL_JSON_FIELD(role, Required))

BRASVEL_JSON_RECORD(store::UserPatchRequest, "UserPatchRequest",
                    BRASVEL_JSON_FIELD(name, Optional),
                    BRASVEL_JSON_FIELD(pin, Optional),
                    BRASVEL_JSON_FIELD(role, Optional))

BRASVEL_JSON_RECORD(store::StatusUpdateRequest, "StatusUpdateRequest",
                    BRASVEL_JSON_FIELD(status, Required))

BRASVEL_JSON_RECORD(store::PayOrderRequest, "PayOrderRequest",
                    BRASVEL_JSON_FIELD(payment_method, Required),
                    BRASVEL_JSON_FIELD(user_id, Optional))

BRASVEL_JSON_RECORD(store::CanonicalOrderLineInput, "CanonicalOrderLineInput",
                    BRASVEL_JSON_FIELD(product_id, Required),
                    BRASVEL_JSON_FIELD(qty, Required),
                    BRASVEL_JSON_FIELD(modifier_option_ids, DefaultWhenAbsent))  // the empty list

BRASVEL_JSON_RECORD(store::SubmitOrderRequest, "SubmitOrderRequest",
                    BRASVEL_JSON_FIELD(table_number, Required),
                    BRASVEL_JSON_FIELD(items, Required),
                    BRASVEL_JSON_FIELD(client_order_id, Optional),
                    BRASVEL_JSON_FIELD(source, Optional),
                    BRASVEL_JSON_FIELD(created_by, Optional),
                    BRASVEL_JSON_FIELD(payment_method, OptionalMayBeLeftOff))

BRASVEL_JSON_RECORD(store::RecordOrderRequest, "RecordOrderRequest",
                    BRASVEL_JSON_FIELD(id, Required),
                    BRASVEL_JSON_FIELD(datetime, Required),
                    BRASVEL_JSON_FIELD(user_id, Optional),
                    BRASVEL_JSON_FIELD(table_number, Optional),
                    BRASVEL_JSON_FIELD(items, Required),
                    BRASVEL_JSON_FIELD(payment_method, Required),
                    BRASVEL_JSON_FIELD(client_order_id, OptionalMayBeLeftOff),
                    BRASVEL_JSON_FIELD(source, OptionalMayBeLeftOff),
                    BRASVEL_JSON_FIELD(created_by, OptionalMayBeLeftOff))

// Catalogue.

BRASVEL_JSON_RECORD(store::ProductUpsertRequest, "ProductUpsertRequest",
                    BRASVEL_JSON_FIELD(id, Required),
                    BRASVEL_JSON_FIELD(name, Required),
                    BRASVEL_JSON_FIELD(price, Required),
                    BRASVEL_JSON_FIELD(category, Required),
                    BRASVEL_JSON_FIELD(image, Required),
                    BRASVEL_JSON_FIELD(trackStock, DefaultWhenAbsent),  // false
                    BRASVEL_JSON_FIELD(stockQty, DefaultWhenAbsent),    // 0
                    BRASVEL_JSON_FIELD(lowStockAt, DefaultWhenAbsent))  // 0

BRASVEL_JSON_RECORD(store::ModifierOptionInput, "ModifierOptionInput",
                    BRASVEL_JSON_FIELD(id, Required),
                    BRASVEL_JSON_FIELD(name, Required),
                    BRASVEL_JSON_FIELD(price_delta, Required))

BRASVEL_JSON_RECORD(store::ModifierGroupInput, "ModifierGroupInput",
                    BRASVEL_JSON_FIELD(id, Required),
                    BRASVEL_JSON_FIELD(name, Required),
                    BRASVEL_JSON_FIELD(type, Required),
                    BRASVEL_JSON_FIELD(required, Required),
                    BRASVEL_JSON_FIELD(options, Required))

BRASVEL_JSON_RECORD(store::ProductFullRequest, "ProductFullRequest",
                    BRASVEL_JSON_FIELD(product, Required),
                    BRASVEL_JSON_FIELD(modifier_groups, DefaultWhenAbsent))  // the empty list

BRASVEL_JSON_RECORD(store::SaveModifierGroupsRequest, "SaveModifierGroupsRequest",
                    BRASVEL_JSON_FIELD(product_id, Required),
                    BRASVEL_JSON_FIELD(groups, Required))

BRASVEL_JSON_RECORD(store::StockAdjustRequest, "StockAdjustRequest",
                    BRASVEL_JSON_FIELD(product_id, Required),
                    BRASVEL_JSON_FIELD(delta, Required),
                    BRASVEL_JSON_FIELD(reason, Required))

// Floor plan.

BRASVEL_JSON_RECORD(store::FloorTablePin, "FloorTablePin",
                    BRASVEL_JSON_FIELD(id, Required),
                    BRASVEL_JSON_FIELD(areaId, Required),
                    BRASVEL_JSON_FIELD(tableNumber, Required),
                    BRASVEL_JSON_FIELD(x, Required),
                    BRASVEL_JSON_FIELD(y, Required),
                    BRASVEL_JSON_FIELD(seatCapacity, Required),
                    BRASVEL_JSON_FIELD(zone, Required),
                    BRASVEL_JSON_FIELD(notes, Required),
                    BRASVEL_JSON_FIELD(smoking, Required),
                    BRASVEL_JSON_FIELD(vip, Required),
                    BRASVEL_JSON_FIELD(wheelchair, Required),
                    BRASVEL_JSON_FIELD(reserved, Required))

BRASVEL_JSON_RECORD(store::FloorArea, "FloorArea",
                    BRASVEL_JSON_FIELD(id, Required),
                    BRASVEL_JSON_FIELD(name, Required),
                    BRASVEL_JSON_FIELD(imageId, Optional),
                    BRASVEL_JSON_FIELD(pins, Required))

// Merchant payment details.

BRASVEL_JSON_RECORD(store::MerchantPaymentSettingsUpsert, "MerchantPaymentSettingsUpsert",
                    BRASVEL_JSON_FIELD(payment_enabled, Required),
                    BRASVEL_JSON_FIELD(bank_name, Required),
                    BRASVEL_JSON_FIELD(account_holder, Required),
                    BRASVEL_JSON_FIELD(rib, Required),
                    BRASVEL_JSON_FIELD(iban, Optional),
                    BRASVEL_JSON_FIELD(swift, Optional),
                    BRASVEL_JSON_FIELD(payment_note, Optional),
                    BRASVEL_JSON_FIELD(whatsapp_number, Optional),
                    BRASVEL_JSON_FIELD(show_on_receipt, Required),
                    BRASVEL_JSON_FIELD(show_qr, Required))

// The whole-body readers.
template Result<store::AuthRequest, ReadFailure> read_record<store::AuthRequest>(std::string_view);
// Each explicit instantiation in this list emits read_record<T> for one type in this file, built
// from the record descriptions above. Callers elsewhere can then link to these readers without
// seeing the BRASVEL_JSON_RECORD descriptions. UserCreateRequest needs name, pin and role, all
// Required.
template Result<store::UserCreateRequest, ReadFailure> read_record<store::UserCreateRequest>(std::string_view);
// Reads the same three keys as UserCreateRequest, but each is marked Optional and held in a
// std::optional member, so the two records can share one key set.
template Result<store::UserPatchRequest, ReadFailure> read_record<store::UserPatchRequest>(std::string_view);
// status is the record's one field and Required, so in the array form it is the only position,
// index 0.
template Result<store::StatusUpdateRequest, ReadFailure> read_record<store::StatusUpdateRequest>(std::string_view);
// payment_method is Required and user_id is Optional, in that order, so in the array form the
// method comes first.
template Result<store::PayOrderRequest, ReadFailure> read_record<store::PayOrderRequest>(std::string_view);
// table_number and items are Required. Each element of items is described by the
// CanonicalOrderLineInput record above, so an item without modifier_option_ids gets the empty
// list. payment_method is OptionalMayBeLeftOff, while client_order_id, source and created_by are
// Optional.
template Result<store::SubmitOrderRequest, ReadFailure> read_record<store::SubmitOrderRequest>(std::string_view);
// id, datetime, items and payment_method are Required, and table_number and user_id are Optional.
// client_order_id, source and created_by are OptionalMayBeLeftOff, which reverses
// SubmitOrderRequest, where those three are Optional and payment_method is the
// OptionalMayBeLeftOff one.
template Result<store::RecordOrderRequest, ReadFailure> read_record<store::RecordOrderRequest>(std::string_view);
// A body with only id, name, price, category and image is read with trackStock false, stockQty 0
// and lowStockAt 0, the members' initial values. Supplying any of the three keys overrides its
// default.
template Result<store::ProductUpsertRequest, ReadFailure> read_record<store::ProductUpsertRequest>(std::string_view);
// product is read by the ProductUpsertRequest description. modifier_groups becomes the empty list
// when absent; when present, each group needs all five of its fields, and each option inside it
// needs id, name and price_delta.
template Result<store::ProductFullRequest, ReadFailure> read_record<store::ProductFullRequest>(std::string_view);
// Here groups is Required. In ProductFullRequest the same element type sits in modifier_groups,
// which defaults to the empty list instead.
template Result<store::SaveModifierGroupsRequest, ReadFailure> read_record<store::SaveModifierGroupsRequest>(std::string_view);
// All three fields are Required. delta is a signed 32-bit member, so one record can raise or lower
// a product's stock.
template Result<store::StockAdjustRequest, ReadFailure> read_record<store::StockAdjustRequest>(std::string_view);
// A floor area is read with its pins. Each element of pins follows the FloorTablePin description,
// whose twelve fields are all Required. imageId is the area's only Optional field.
template Result<store::FloorArea, ReadFailure> read_record<store::FloorArea>(std::string_view);
// Ten fields are read: the six booleans and bank texts are Required, and iban, swift, payment_note
// and whatsapp_number are Optional. Because of declaration order, show_on_receipt and show_qr take
// positions 8 and 9 (from 0) in the array form.
template Result<store::MerchantPaymentSettingsUpsert, ReadFailure> read_record<store::MerchantPaymentSettingsUpsert>(std::string_view);

}  // namespace brasvel::json
