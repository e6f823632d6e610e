/*
 * Exercises json::read_record and json::read_json_body on the request record types, checking both
 * the accepted values and the exact failure text. Each record reads either as an object keyed by
 * field name or as an array taken in field order. A failure carries a path of field names and
 * indices, a message, a line and column, and a class. The body-level tests at the end show how
 * that class becomes an HTTP status, alongside the content-type and size rejections.
 */
#include "store/request_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json_body.h"
#include "common/json_read.h"
#include "store/floor_records.h"

namespace brasvel::store {
namespace {

using json::ReadFailure;
// The two failure classes asserted below; read_json_body turns Syntax into a 400 and Data into a
// 422, as RequestBodyReading shows.
constexpr auto kData = ReadFailure::Class::Data;
constexpr auto kSyntax = ReadFailure::Class::Syntax;

// One expected rejection: the body, the full detail() text and its class, which defaults to Data
// so only Syntax cases need to name it.
struct FailureCase {
  std::string body;
  std::string detail;
  ReadFailure::Class kind = kData;
};

// Reads every body as T and requires each to fail with exactly the given detail and class;
// ASSERT_FALSE returns from this helper at the first body that unexpectedly succeeds, so later
// cases in that list go unchecked.
template <class T>
void expect_failures(const std::vector<FailureCase>& cases) {
  for (const auto& c : cases) {
    auto record = json::read_record<T>(c.body);
    ASSERT_FALSE(record) << c.body;
    EXPECT_EQ(record.error().detail(), c.detail) << c.body;
    EXPECT_EQ(record.error().kind, c.kind) << c.body;
  }
}

// Reads a body that must succeed and hands back the record, printing the failure detail when it
// does not.
template <class T>
T read_ok(std::string_view body) {
  auto record = json::read_record<T>(body);
  EXPECT_TRUE(record) << body << ": " << (record ? "" : record.error().detail());
  // Falling back to a default T keeps the caller's checks running after a failed read; those
  // checks then fail against default values instead of touching an empty result.
  return record ? std::move(record).value() : T{};
}

// Sign-in.

TEST(AuthRequestReading, ObjectForm) {
  // The object form matches keys exactly as written and fills each field from its key.
  const auto auth = read_ok<AuthRequest>(R"({"user_id":"u1","pin":"1234"})");
  EXPECT_EQ(auth.user_id, "u1");
  EXPECT_EQ(auth.pin, "1234");

  const auto spaced = read_ok<AuthRequest>(" \n{ \"pin\" : \"\" ,\r\n\t\"user_id\":\"\\u00e9\" } ");
  EXPECT_EQ(spaced.user_id, "\xC3\xA9");
  EXPECT_EQ(spaced.pin, "");
}

TEST(AuthRequestReading, TextAfterTheRecordIsNotExamined) {
  // read_record stops after the first complete value, so a second object, a stray word or an extra
  // closing bracket after it is never looked at; "trailing characters" only arises inside the
  // record itself.
  EXPECT_EQ(read_ok<AuthRequest>(R"({"user_id":"u","pin":"1"}{"user_id":"v"})").user_id, "u");
  EXPECT_EQ(read_ok<AuthRequest>(R"({"user_id":"u","pin":"1"} word)").user_id, "u");
  EXPECT_EQ(read_ok<AuthRequest>(R"(["u","1"]])").pin, "1");
}

TEST(AuthRequestReading, UnknownKeysAreSkipped) {
  const auto auth = read_ok<AuthRequest>(
      R"({"foo":{"a":[1,{"b":null}],"c":"\ud800"},"foo":2,"user_id":"u","bar":[[[]]],"pin":"p","baz":-1.5e3})");
  EXPECT_EQ(auth.user_id, "u");
  EXPECT_EQ(auth.pin, "p");
}

TEST(AuthRequestReading, Failures) {
  expect_failures<AuthRequest>({
      {R"({"user_id":"u1"})", "missing field `pin` at line 1 column 16"},
      {R"({"user_id":"u1"} )", "missing field `pin` at line 1 column 16"},
      {"{\"user_id\":\"u1\"\n}", "missing field `pin` at line 2 column 1"},
      {"{}", "missing field `user_id` at line 1 column 2"},
      {R"({"pin":"1"})", "missing field `user_id` at line 1 column 11"},
      {R"({"User_Id":"u1","pin":"1"})", "missing field `user_id` at line 1 column 26"},
      {R"({"user_id":"u1","pin":1234})", "pin: invalid type: integer `1234`, expected a string at line 1 column 26"},
      {R"({"user_id":"u1","pin":null})", "pin: invalid type: null, expected a string at line 1 column 26"},
      {R"({"user_id":"u1","pin":["1"]})", "pin: invalid type: sequence, expected a string at line 1 column 22"},
      {R"({"user_id":"u1","pin":{}})", "pin: invalid type: map, expected a string at line 1 column 22"},
      {R"({"user_id":"u1","pin":12.5})", "pin: invalid type: floating point `12.5`, expected a string at line 1 column 26"},
      {R"({"user_id":false,"pin":"1"})", "user_id: invalid type: boolean `false`, expected a string at line 1 column 16"},
      {"null", "invalid type: null, expected struct AuthRequest at line 1 column 4"},
      {R"("x\"y")", "invalid type: string \"x\\\"y\", expected struct AuthRequest at line 1 column 6"},
      {"-3", "invalid type: integer `-3`, expected struct AuthRequest at line 1 column 2"},
      {"true", "invalid type: boolean `true`, expected struct AuthRequest at line 1 column 4"},
      {"2.0", "invalid type: floating point `2.0`, expected struct AuthRequest at line 1 column 3"},
      {R"({"user_id":"u1","user_id":"u1","pin":"1"})", "duplicate field `user_id` at line 1 column 25"},
      {R"({"user_id":"u1","user_id" :1})", "duplicate field `user_id` at line 1 column 26"},
      {R"(["u1"])", "invalid length 1, expected struct AuthRequest with 2 elements at line 1 column 6"},
      {"[]", "invalid length 0, expected struct AuthRequest with 2 elements at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0", kSyntax},
      {R"({"user_id":"u1","pin":"1",})", "trailing comma at line 1 column 27", kSyntax},
      {R"(["u1","1",])", "trailing comma at line 1 column 11", kSyntax},
      {R"(["u1","1","x"])", "trailing characters at line 1 column 11", kSyntax},
      {R"(["u1","1")", "EOF while parsing a list at line 1 column 9", kSyntax},
      {R"({"user_id":"u1")", "EOF while parsing an object at line 1 column 15", kSyntax},
      {R"({"user_id":)", "user_id: EOF while parsing a value at line 1 column 11", kSyntax},
      {R"({"user_id" "u1"})", "expected `:` at line 1 column 12", kSyntax},
      {R"({"user_id":"u1" "pin":"1"})", "expected `,` or `}` at line 1 column 17", kSyntax},
      {R"({user_id:"u1"})", "key must be a string at line 1 column 2", kSyntax},
      {R"({"foo":[1,],"user_id":"u","pin":"p"})", "foo: expected value at line 1 column 11", kSyntax},
      {R"({"foo":{"a":1,},"user_id":"u","pin":"p"})", "foo: key must be a string at line 1 column 15", kSyntax},
      {R"({"foo":"\q","user_id":"u","pin":"p"})", "foo: invalid escape at line 1 column 10", kSyntax},
      {R"({"user_id":"\ud800","pin":"p"})", "user_id: unexpected end of hex escape at line 1 column 19", kSyntax},
      {"{\"user_id\":\"\xFF\",\"pin\":\"p\"}", "user_id: invalid unicode code point at line 1 column 14", kSyntax},
      {R"({"user_id":nul})", "user_id: expected ident at line 1 column 15", kSyntax},
  });
}

// Two million unclosed brackets test deep nesting. Read positionally, the first element must be
// the user_id string, so the read stops at once with a Data failure.
TEST(AuthRequestReading, DeepNestingNeverReachesTheCallStack) {
  const std::string brackets(2 * 1024 * 1024, '[');

  auto as_record = json::read_record<AuthRequest>(brackets);
  ASSERT_FALSE(as_record);
  EXPECT_EQ(as_record.error().detail(), "[0]: invalid type: sequence, expected a string at line 1 column 1");

  // Under an unknown key the same brackets are skipped all the way to the end of input and give a
  // Syntax EOF error instead of exhausting the call stack.
  auto under_unknown_key = json::read_record<AuthRequest>(R"({"foo":)" + brackets);
  ASSERT_FALSE(under_unknown_key);
  EXPECT_EQ(under_unknown_key.error().message, "EOF while parsing a list");
  EXPECT_EQ(under_unknown_key.error().kind, kSyntax);

  // One hundred thousand balanced levels are skipped whole, and the fields after them are still
  // read.
  std::string closed = R"({"foo":)" + std::string(100000, '[') + std::string(100000, ']') + R"(,"user_id":"u","pin":"p"})";
  EXPECT_EQ(read_ok<AuthRequest>(closed).user_id, "u");

  // Each order line in items also reads positionally here, so a bracket where product_id's string
  // belongs fails the same way.
  auto in_a_list = json::read_record<SubmitOrderRequest>(R"({"table_number":1,"items":)" + brackets);
  ASSERT_FALSE(in_a_list);
  EXPECT_EQ(in_a_list.error().message, "invalid type: sequence, expected a string");
}

// Staff users.

TEST(UserRecordsReading, CreateTakesTextsAsSent) {
  // Texts are taken as sent: an empty name and any role string pass, since reading checks only
  // types and presence.
  const auto user = read_ok<UserCreateRequest>(R"({"name":"","pin":"12","role":"chef"})");
  EXPECT_EQ(user.name, "");
  EXPECT_EQ(user.role, "chef");
  // The array form needs all three fields; the length error is reported at the closing bracket,
  // column 9.
  expect_failures<UserCreateRequest>({
      {R"(["a","1"])", "invalid length 2, expected struct UserCreateRequest with 3 elements at line 1 column 9"},
  });
}

TEST(UserRecordsReading, PatchFieldsAreOptional) {
  // Every patch field is optional, and an empty object leaves all three unset.
  const auto empty = read_ok<UserPatchRequest>("{}");
  EXPECT_FALSE(empty.name);
  EXPECT_FALSE(empty.pin);
  EXPECT_FALSE(empty.role);

  // An explicit null leaves a field unset just as absence does.
  const auto with_null = read_ok<UserPatchRequest>(R"({"name":null,"role":"admin"})");
  EXPECT_FALSE(with_null.name);
  EXPECT_EQ(with_null.role, "admin");

  // In array form all three positions must still be given, with null standing for an unset field.
  const auto array = read_ok<UserPatchRequest>(R"([null,"1234",null])");
  EXPECT_FALSE(array.name);
  EXPECT_EQ(array.pin, "1234");
  EXPECT_FALSE(array.role);

  // A first value of null still counts for duplicate detection, and a present value keeps its type
  // check.
  expect_failures<UserPatchRequest>({
      {R"(["a"])", "invalid length 1, expected struct UserPatchRequest with 3 elements at line 1 column 5"},
      {R"({"name":null,"name":"x"})", "duplicate field `name` at line 1 column 19"},
      {R"({"pin":1234})", "pin: invalid type: integer `1234`, expected a string at line 1 column 11"},
  });
}

// Orders.

TEST(OrderRecordsReading, StatusAndPayment) {
  // A one-field record still reads from a one-element array, and the length message uses the
  // singular "1 element".
  EXPECT_EQ(read_ok<StatusUpdateRequest>(R"(["ready"])").status, "ready");
  expect_failures<StatusUpdateRequest>({
      {"[]", "invalid length 0, expected struct StatusUpdateRequest with 1 element at line 1 column 2"},
  });

  // user_id may be absent or null in object form, but the array form still requires both
  // positions.
  EXPECT_FALSE(read_ok<PayOrderRequest>(R"({"payment_method":"cash"})").user_id);
  EXPECT_FALSE(read_ok<PayOrderRequest>(R"({"payment_method":"cash","user_id":null})").user_id);
  EXPECT_EQ(read_ok<PayOrderRequest>(R"(["card","u2"])").user_id, "u2");
  expect_failures<PayOrderRequest>({
      {R"(["cash"])", "invalid length 1, expected struct PayOrderRequest with 2 elements at line 1 column 8"},
  });
}

TEST(OrderRecordsReading, SubmitOrder) {
  // Missing optional fields come back empty and an absent modifier_option_ids as an empty list;
  // the unknown total and note keys are skipped.
  const auto order = read_ok<SubmitOrderRequest>(
      R"({"table_number":3,"items":[{"product_id":"p1","qty":2,"modifier_option_ids":["o1","o2"]},)"
      R"({"product_id":"p2","qty":1}],"total":99.5,"note":"x"})");
  EXPECT_EQ(order.table_number, 3);
  ASSERT_EQ(order.items.size(), 2u);
  EXPECT_EQ(order.items[0].product_id, "p1");
  EXPECT_EQ(order.items[0].qty, 2);
  EXPECT_EQ(order.items[0].modifier_option_ids, (std::vector<std::string>{"o1", "o2"}));
  EXPECT_TRUE(order.items[1].modifier_option_ids.empty());
  EXPECT_FALSE(order.client_order_id);
  EXPECT_FALSE(order.source);
  EXPECT_FALSE(order.created_by);
  EXPECT_FALSE(order.payment_method);

  // Zero is an accepted table number and an empty items list is accepted.
  EXPECT_TRUE(read_ok<SubmitOrderRequest>(R"({"table_number":0,"items":[]})").items.empty());

  // In array form an order line may omit its trailing modifier list (["p1",2]), and the order may
  // stop after its fifth element, leaving payment_method empty.
  const auto array = read_ok<SubmitOrderRequest>(R"([7,[["p1",2]],"c1","web",null])");
  EXPECT_EQ(array.table_number, 7);
  ASSERT_EQ(array.items.size(), 1u);
  EXPECT_EQ(array.items[0].qty, 2);
  EXPECT_EQ(array.client_order_id, "c1");
  EXPECT_EQ(array.source, "web");
  EXPECT_FALSE(array.created_by);
  EXPECT_FALSE(array.payment_method);

  // A sixth element fills payment_method.
  const auto six = read_ok<SubmitOrderRequest>(R"([7,[],null,null,null,"cash"])");
  EXPECT_EQ(six.payment_method, "cash");
}

TEST(OrderRecordsReading, SubmitOrderFailures) {
  // Integer fields refuse floats even when whole (5.0), numeric strings and null. The array form
  // takes five or six elements: four is a Data length error naming six, while a seventh is a
  // Syntax trailing-characters error at its first character (27). Nested failures carry the full
  // path, as in items[1].qty, so the index identifies the failing line.
  expect_failures<SubmitOrderRequest>({
      {R"({"table_number":3})", "missing field `items` at line 1 column 18"},
      {R"({"source":"web"})", "missing field `table_number` at line 1 column 16"},
      {R"({"table_number":5.0,"items":[]})",
       "table_number: invalid type: floating point `5.0`, expected i32 at line 1 column 19"},
      {R"({"table_number":"5","items":[]})",
       "table_number: invalid type: string \"5\", expected i32 at line 1 column 19"},
      {R"({"table_number":null,"items":[]})", "table_number: invalid type: null, expected i32 at line 1 column 20"},
      {R"({"table_number":1,"table_number":1,"items":[]})", "duplicate field `table_number` at line 1 column 32"},
      {R"([1,[],null,null])",
       "invalid length 4, expected struct SubmitOrderRequest with 6 elements at line 1 column 16"},
      {R"([1,[],null,null,null,null,null])", "trailing characters at line 1 column 27", kSyntax},
      {R"({"table_number":1,"items":null})", "items: invalid type: null, expected a sequence at line 1 column 30"},
      {R"({"table_number":1,"items":[{"product_id":"p1"}]})", "items[0]: missing field `qty` at line 1 column 46"},
      {R"({"table_number":1,"items":[{"product_id":"a","qty":1},{"product_id":"b","qty":1.5}]})",
       "items[1].qty: invalid type: floating point `1.5`, expected i32 at line 1 column 81"},
      {R"({"table_number":1,"items":[{"product_id":"a","qty":1},{"product_id":"b"}]})",
       "items[1]: missing field `qty` at line 1 column 72"},
      {R"({"table_number":1,"items":[{"product_id":"p","qty":1,"modifier_option_ids":null}]})",
       "items[0].modifier_option_ids: invalid type: null, expected a sequence at line 1 column 79"},
      {R"({"table_number":1,"items":[{"product_id":"p","qty":1,"modifier_option_ids":["o",5]}]})",
       "items[0].modifier_option_ids[1]: invalid type: integer `5`, expected a string at line 1 column 81"},
      {R"({"table_number":1,"items":[["p"]]})",
       "items[0]: invalid length 1, expected struct CanonicalOrderLineInput with 3 elements at line 1 column 32"},
      {R"({"table_number":1,"items":["p"]})",
       "items[0]: invalid type: string \"p\", expected struct CanonicalOrderLineInput at line 1 column 30"},
      {R"({"table_number":1,"items":[{"product_id":"p","qty":1},]})", "items: trailing comma at line 1 column 55",
       kSyntax},
  });
}

TEST(OrderRecordsReading, QuantityRange) {
  // Every case puts its quantity straight after this prefix, which is 51 characters long, so an
  // error reported after the number sits at column 51 plus the number's length.
  const std::string prefix = R"({"table_number":1,"items":[{"product_id":"p","qty":)";
  struct Accepted {
    const char* qty;
    std::int32_t value;
  };
  // The i32 bounds are accepted exactly and -0 reads as 0. The minimum is written as -2147483647 -
  // 1 so the expression stays an int, since 2147483648 on its own is not an int literal.
  const Accepted accepted[] = {{"0", 0}, {"-1", -1}, {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1},
                               {"-0", 0}};
  for (const auto& c : accepted) {
    const auto order = read_ok<SubmitOrderRequest>(prefix + c.qty + "}]}");
    ASSERT_EQ(order.items.size(), 1u) << c.qty;
    EXPECT_EQ(order.items[0].qty, c.value) << c.qty;
  }
  struct Refused {
    std::string qty;
    std::string message;  // reported after the number
    ReadFailure::Class kind = kData;
  };
  // Values one past either bound, and far beyond, are Data range failures; any fraction or
  // exponent makes the number a float even when its value is whole (2.0, 1e2 shown as 100.0,
  // -0.0), while 1e999 cannot be held at all and is a Syntax failure.
  const Refused refused[] = {
      {"2147483648", "invalid value: integer `2147483648`, expected i32"},
      {"-2147483649", "invalid value: integer `-2147483649`, expected i32"},
      {"99999999999999999999", "invalid value: integer `99999999999999999999`, expected i32"},
      {"1.5", "invalid type: floating point `1.5`, expected i32"},
      {"2.0", "invalid type: floating point `2.0`, expected i32"},
      {"1e2", "invalid type: floating point `100.0`, expected i32"},
      {"1E16", "invalid type: floating point `10000000000000000.0`, expected i32"},
      {"-0.0", "invalid type: floating point `-0.0`, expected i32"},
      {"\"2\"", "invalid type: string \"2\", expected i32"},
      {"true", "invalid type: boolean `true`, expected i32"},
      {"1e999", "number out of range", kSyntax},
  };
  for (const auto& c : refused) {
    const std::string body = prefix + c.qty + "}]}";
    auto order = json::read_record<SubmitOrderRequest>(body);
    ASSERT_FALSE(order) << c.qty;
    // For "1.5" this expects column 51 + 3 = 54, the position of its last digit.
    EXPECT_EQ(order.error().detail(), "items[0].qty: " + c.message + " at line 1 column " +
                                          std::to_string(prefix.size() + c.qty.size()));
    EXPECT_EQ(order.error().kind, c.kind) << c.qty;
  }
  // A leading zero is refused as soon as the next digit appears, so the column is 53, the 1 of 01,
  // not the end of the number.
  auto leading_zero = json::read_record<SubmitOrderRequest>(prefix + "01}]}");
  ASSERT_FALSE(leading_zero);
  EXPECT_EQ(leading_zero.error().detail(), "items[0].qty: invalid number at line 1 column 53");
}

TEST(OrderRecordsReading, RecordOrder) {
  // Six of the nine positions are enough in array form; the three after payment_method come back
  // empty, and null leaves user_id and table_number empty.
  const auto six = read_ok<RecordOrderRequest>(R"(["o1","2024-05-01T10:00:00Z",null,null,[],"cash"])");
  EXPECT_EQ(six.id, "o1");
  EXPECT_FALSE(six.user_id);
  EXPECT_FALSE(six.table_number);
  EXPECT_EQ(six.payment_method, "cash");
  EXPECT_FALSE(six.client_order_id);
  EXPECT_FALSE(six.source);
  EXPECT_FALSE(six.created_by);

  // table_number may be null in object form, and the order lines inside may use the array form,
  // here with a modifier list.
  const auto object = read_ok<RecordOrderRequest>(
      R"({"id":"o2","datetime":"t","table_number":null,"items":[["p",1,["m"]]],"payment_method":"card","source":"pos"})");
  EXPECT_FALSE(object.table_number);
  ASSERT_EQ(object.items.size(), 1u);
  EXPECT_EQ(object.items[0].modifier_option_ids, std::vector<std::string>{"m"});
  EXPECT_EQ(object.source, "pos");

  EXPECT_EQ(read_ok<RecordOrderRequest>(R"({"id":"o","datetime":"t","table_number":4,"items":[],"payment_method":"c"})")
                .table_number,
            4);

  // Five elements is too short for the array form, and payment_method is required in object form
  // even though user_id and table_number may be left out.
  expect_failures<RecordOrderRequest>({
      {R"(["o1","t",null,null,[]])",
       "invalid length 5, expected struct RecordOrderRequest with 9 elements at line 1 column 23"},
      {R"({"id":"o","datetime":"t","items":[]})", "missing field `payment_method` at line 1 column 36"},
      {R"({"id":"o","datetime":"t","table_number":2.5,"items":[],"payment_method":"c"})",
       "table_number: invalid type: floating point `2.5`, expected i32 at line 1 column 43"},
  });
}

// Catalogue.

constexpr const char* kProduct = R"({"id":"p1","name":"Tea","price":12,"category":"drinks","image":""})";

TEST(CatalogueRecordsReading, ProductDefaults) {
  // With the optional keys absent, trackStock is false and both stock counts are 0; price accepts
  // the integer 12 as 12.0.
  const auto product = read_ok<ProductUpsertRequest>(kProduct);
  EXPECT_EQ(product.id, "p1");
  EXPECT_EQ(product.price, 12.0);
  EXPECT_FALSE(product.trackStock);
  EXPECT_EQ(product.stockQty, 0);
  EXPECT_EQ(product.lowStockAt, 0);

  // Keys may come in any order and a negative stockQty is accepted; selectionCount is not checked
  // here.
  const auto written = read_ok<ProductUpsertRequest>(
      R"({"category":"food","id":"p2","image":"i.png","lowStockAt":2,"name":"Soup","price":8.5,)"
      R"("selectionCount":14,"stockQty":-3,"trackStock":true})");
  EXPECT_TRUE(written.trackStock);
  EXPECT_EQ(written.stockQty, -3);
  EXPECT_EQ(written.lowStockAt, 2);
  EXPECT_EQ(written.price, 8.5);

  // The array form may stop after the five required positions or part way through the three stock
  // fields, which then keep their defaults.
  const auto five = read_ok<ProductUpsertRequest>(R"(["p3","Cake",4.25,"desserts","c.png"])");
  EXPECT_EQ(five.category, "desserts");
  EXPECT_FALSE(five.trackStock);
  EXPECT_EQ(five.stockQty, 0);

  const auto seven = read_ok<ProductUpsertRequest>(R"(["p3","Cake",4,"d","",true,9])");
  EXPECT_TRUE(seven.trackStock);
  EXPECT_EQ(seven.stockQty, 9);
  EXPECT_EQ(seven.lowStockAt, 0);
}

TEST(CatalogueRecordsReading, ProductFailures) {
  // An absent stock field takes its default, but an explicit null is a type error. Booleans refuse
  // 1, i32 fields refuse 2.5 and 2147483648, and price refuses a string. In array form, a null at
  // position 5 fails with the bare path [5].
  expect_failures<ProductUpsertRequest>({
      {R"({"id":"p","name":"n","price":1,"category":"c","image":"","trackStock":null})",
       "trackStock: invalid type: null, expected a boolean at line 1 column 74"},
      {R"({"id":"p","name":"n","price":1,"category":"c","image":"","stockQty":null})",
       "stockQty: invalid type: null, expected i32 at line 1 column 72"},
      {R"({"id":"p","name":"n","price":1,"category":"c","image":"","stockQty":2.5})",
       "stockQty: invalid type: floating point `2.5`, expected i32 at line 1 column 71"},
      {R"({"id":"p","name":"n","price":1,"category":"c","image":"","stockQty":2147483648})",
       "stockQty: invalid value: integer `2147483648`, expected i32 at line 1 column 78"},
      {R"({"id":"p","name":"n","price":1,"category":"c","image":"","trackStock":1})",
       "trackStock: invalid type: integer `1`, expected a boolean at line 1 column 71"},
      {R"({"id":7,"name":"n","price":1,"category":"c","image":""})",
       "id: invalid type: integer `7`, expected a string at line 1 column 7"},
      {R"({"id":"p","name":"n","price":"1","category":"c","image":""})",
       "price: invalid type: string \"1\", expected f64 at line 1 column 32"},
      {R"({"price":1,"category":"c","image":""})", "missing field `id` at line 1 column 37"},
      {R"({"id":"p","name":"a","name":"b","price":1,"category":"c","image":""})",
       "duplicate field `name` at line 1 column 27"},
      {R"(["p","n",1,"c"])",
       "invalid length 4, expected struct ProductUpsertRequest with 8 elements at line 1 column 15"},
      {R"(["p","n",1,"c","",null])",
       "[5]: invalid type: null, expected a boolean at line 1 column 22"},
  });
}

TEST(CatalogueRecordsReading, ProductFull) {
  // modifier_groups may be absent, in both the object form and the one-element array form, and
  // then comes back empty.
  const auto bare = read_ok<ProductFullRequest>(std::string(R"({"product":)") + kProduct + "}");
  EXPECT_EQ(bare.product.name, "Tea");
  EXPECT_TRUE(bare.modifier_groups.empty());

  const auto one = read_ok<ProductFullRequest>(std::string("[") + kProduct + "]");
  EXPECT_EQ(one.product.id, "p1");
  EXPECT_TRUE(one.modifier_groups.empty());

  // Options in one list may mix the object and array forms; ["o2","Small",-0.5] fills id, name and
  // price_delta in that order.
  const auto groups = read_ok<ProductFullRequest>(
      std::string(R"({"modifier_groups":[{"id":"g1","name":"Size","type":"single","required":true,)"
                  R"("options":[{"id":"o1","name":"Large","price_delta":1.5},["o2","Small",-0.5]],"product_id":"p1"}],)"
                  R"("product":)") +
      kProduct + "}");
  ASSERT_EQ(groups.modifier_groups.size(), 1u);
  const auto& group = groups.modifier_groups[0];
  EXPECT_EQ(group.type, "single");
  EXPECT_TRUE(group.required);
  ASSERT_EQ(group.options.size(), 2u);
  EXPECT_EQ(group.options[0].price_delta, 1.5);
  EXPECT_EQ(group.options[1].name, "Small");
  EXPECT_EQ(group.options[1].price_delta, -0.5);

  // Failures inside the nested product carry the product: prefix; a product given as a number is
  // reported at its last character, column 12.
  expect_failures<ProductFullRequest>({
      {std::string(R"({"product":)") + kProduct + R"(,"modifier_groups":null})",
       "modifier_groups: invalid type: null, expected a sequence at line 1 column 100"},
      {R"({"product":{"id":"p"}})", "product: missing field `name` at line 1 column 21"},
      {R"({"modifier_groups":[]})", "missing field `product` at line 1 column 22"},
      {R"({"product":5})", "product: invalid type: integer `5`, expected struct ProductUpsertRequest at line 1 column 12"},
  });
}

TEST(CatalogueRecordsReading, ModifierGroupsAndStock) {
  // An empty groups list is accepted, but the groups key itself is required.
  const auto empty = read_ok<SaveModifierGroupsRequest>(R"({"product_id":"p1","groups":[]})");
  EXPECT_EQ(empty.product_id, "p1");
  EXPECT_TRUE(empty.groups.empty());

  // Paths through array forms use bare indices: groups[0][4][0] is the first option in the fifth
  // position of the first group, too short at two elements.
  expect_failures<SaveModifierGroupsRequest>({
      {R"({"product_id":"p1"})", "missing field `groups` at line 1 column 19"},
      {R"({"product_id":"p1","groups":[{"id":"g","name":"n","type":"t","required":"yes","options":[]}]})",
       "groups[0].required: invalid type: string \"yes\", expected a boolean at line 1 column 77"},
      {R"({"product_id":"p1","groups":[["g","n","t",false,[["o","n"]]]]})",
       "groups[0][4][0]: invalid length 2, expected struct ModifierOptionInput with 3 elements at line 1 column 58"},
  });

  // delta may be negative and reason empty, but delta must be a JSON integer, not a numeric
  // string.
  const auto stock = read_ok<StockAdjustRequest>(R"({"product_id":"p","delta":-4,"reason":""})");
  EXPECT_EQ(stock.delta, -4);
  expect_failures<StockAdjustRequest>({
      {R"({"product_id":"p","delta":"3","reason":"r"})",
       "delta: invalid type: string \"3\", expected i32 at line 1 column 29"},
  });
}

// Floor plan.

constexpr const char* kPin =
    R"({"id":"t1","areaId":"a1","tableNumber":4,"x":40,"y":12.5,"seatCapacity":2,"zone":"","notes":"",)"
    R"("smoking":false,"vip":true,"wheelchair":false,"reserved":false})";

TEST(FloorRecordsReading, Area) {
  // imageId is absent here and comes back empty; the pin's x accepts the integer 40 as 40.0.
  const auto area = read_ok<FloorArea>(std::string(R"({"id":"a1","name":"Main","pins":[)") + kPin + "]}");
  EXPECT_FALSE(area.imageId);
  ASSERT_EQ(area.pins.size(), 1u);
  EXPECT_EQ(area.pins[0].tableNumber, 4);
  EXPECT_EQ(area.pins[0].x, 40.0);
  EXPECT_EQ(area.pins[0].y, 12.5);
  EXPECT_TRUE(area.pins[0].vip);

  // null and absence both leave imageId empty, but an empty string is kept as a present value, so
  // "" and no image stay distinguishable.
  EXPECT_FALSE(read_ok<FloorArea>(R"({"id":"a","name":"n","imageId":null,"pins":[]})").imageId);
  const auto empty_image = read_ok<FloorArea>(R"({"id":"a","name":"n","imageId":"","pins":[]})");
  ASSERT_TRUE(empty_image.imageId);
  EXPECT_EQ(*empty_image.imageId, "");
  // In array form imageId is the third position, before pins.
  EXPECT_EQ(read_ok<FloorArea>(R"(["a","n","img",[]])").imageId, "img");

  // The first case fails at [2] because a list arrives where imageId's string belongs. Pin
  // booleans refuse 0, a pin missing notes is named within pins[0], and a thirteenth pin element
  // is a Syntax failure.
  expect_failures<FloorArea>({
      {R"(["a1","Main",[]])", "[2]: invalid type: sequence, expected a string at line 1 column 13"},
      {R"({"id":"a","name":"n","pins":[{"id":"t1","areaId":"a1","tableNumber":4,"x":40,"y":12.5,)"
       R"("seatCapacity":2,"zone":"","smoking":false,"vip":true,"wheelchair":false,"reserved":false}]})",
       "pins[0]: missing field `notes` at line 1 column 176"},
      {R"({"id":"a","name":"n","pins":[["t","a",1,0,0,2,"","",0,false,false,false]]})",
       "pins[0][8]: invalid type: integer `0`, expected a boolean at line 1 column 53"},
      {R"({"id":"a","name":"n","pins":[["t","a",1,0,0,2,"","",true,false,false,false,1]]})",
       "pins[0]: trailing characters at line 1 column 76", kSyntax},
  });
}

// Merchant payment details.

constexpr const char* kPayment =
    R"({"payment_enabled":true,"bank_name":"B","account_holder":"H","rib":"123","iban":"FR76",)"
    R"("swift":null,"payment_note":"n","whatsapp_number":"+212","show_on_receipt":true,"show_qr":false,"foo":[1]})";

TEST(PaymentSettingsReading, Upsert) {
  // Unknown keys such as foo are skipped, and swift given as null comes back empty.
  const auto settings = read_ok<MerchantPaymentSettingsUpsert>(kPayment);
  EXPECT_TRUE(settings.payment_enabled);
  EXPECT_EQ(settings.iban, "FR76");
  EXPECT_FALSE(settings.swift);
  EXPECT_EQ(settings.whatsapp_number, "+212");
  EXPECT_TRUE(settings.show_on_receipt);
  EXPECT_FALSE(settings.show_qr);

  // iban, swift, payment_note and whatsapp_number may be left out entirely, while bank_name and
  // show_qr are required, as the failures below show.
  const auto no_iban = read_ok<MerchantPaymentSettingsUpsert>(
      R"({"payment_enabled":false,"bank_name":"","account_holder":"","rib":"","show_on_receipt":true,"show_qr":true})");
  EXPECT_FALSE(no_iban.iban);

  // The array form must still give all ten positions, using null for the texts that are left
  // empty.
  const auto array =
      read_ok<MerchantPaymentSettingsUpsert>(R"([true,"B","H","R",null,null,null,null,false,true])");
  EXPECT_EQ(array.rib, "R");
  EXPECT_FALSE(array.payment_note);
  EXPECT_TRUE(array.show_qr);

  expect_failures<MerchantPaymentSettingsUpsert>({
      {R"({"payment_enabled":false,"bank_name":"","account_holder":"","rib":"","show_on_receipt":true})",
       "missing field `show_qr` at line 1 column 92"},
      {R"({"payment_enabled":false,"account_holder":"","rib":"","show_on_receipt":true})",
       "missing field `bank_name` at line 1 column 77"},
      {R"([true,"B","H","R",null,null,null,null])",
       "invalid length 8, expected struct MerchantPaymentSettingsUpsert with 10 elements at line 1 column 38"},
  });
}

// Whole bodies: the checks before reading and the rejections.

json::ReceivedBody complete(std::string_view bytes) {
  // Builds a received body holding only the given bytes, leaving every other member at its
  // default.
  json::ReceivedBody body;
  body.bytes = bytes;
  return body;
}

TEST(RequestBodyReading, RejectionsOfAuthRequestBodies) {
  // Syntax failures become 400 with the "Failed to parse" prefix and Data failures become 422 with
  // the "Failed to deserialize" prefix; the detail after the colon matches read_record's text.
  const std::optional<std::string_view> json_type = "application/json";
  struct Case {
    std::string body;
    int status;
    std::string text;
  };
  const Case cases[] = {
      {"", 400, "Failed to parse the request body as JSON: EOF while parsing a value at line 1 column 0"},
      {"null", 422,
       "Failed to deserialize the JSON body into the target type: invalid type: null, expected struct AuthRequest at "
       "line 1 column 4"},
      {R"({"user_id":"u1"})", 422,
       "Failed to deserialize the JSON body into the target type: missing field `pin` at line 1 column 16"},
      {R"({"user_id":"u1","pin":"1",})", 400,
       "Failed to parse the request body as JSON: trailing comma at line 1 column 27"},
      {R"(["u1","1","x"])", 400, "Failed to parse the request body as JSON: trailing characters at line 1 column 11"},
      {R"(["u1"])", 422,
       "Failed to deserialize the JSON body into the target type: invalid length 1, expected struct AuthRequest with 2 "
       "elements at line 1 column 6"},
  };
  for (const auto& c : cases) {
    auto read = json::read_json_body<AuthRequest>(json_type, complete(c.body));
    ASSERT_FALSE(read) << c.body;
    EXPECT_EQ(json::rejection_status(read.error()), c.status) << c.body;
    EXPECT_EQ(read.error().message, c.text) << c.body;
  }

  const std::string login = R"({"user_id":"u1","pin":"1234"})";
  // text/json, text/plain, application/xml and an empty value all give 415 for an otherwise valid
  // login, as does a missing header below.
  for (const char* type : {"text/json", "text/plain", "application/xml", ""}) {
    auto read = json::read_json_body<AuthRequest>(type, complete(login));
    ASSERT_FALSE(read) << type;
    EXPECT_EQ(json::rejection_status(read.error()), 415);
    EXPECT_EQ(read.error().message, "Expected request with `Content-Type: application/json`");
  }
  auto without = json::read_json_body<AuthRequest>(std::nullopt, complete(login));
  ASSERT_FALSE(without);
  EXPECT_EQ(json::rejection_status(without.error()), 415);

  // Parameters after a semicolon, upper case and a +json suffix are all accepted as JSON.
  for (const char* type : {"application/json; charset=utf-8", "APPLICATION/JSON", "application/vnd.api+json"}) {
    auto read = json::read_json_body<AuthRequest>(type, complete(login));
    ASSERT_TRUE(read) << type;
    EXPECT_EQ(read->pin, "1234");
  }
}

TEST(RequestBodyReading, BodyLimit) {
  // Spaces after the record pad the body to exactly kBodyLimit bytes, which reading ignores, so
  // the limit itself is accepted.
  std::string body = R"({"user_id":"u1","pin":"1234"})";
  body.resize(json::kBodyLimit, ' ');
  auto at_limit = json::read_json_body<AuthRequest>("application/json", complete(body));
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->user_id, "u1");

  // One byte more is refused with 413 even though the record inside is still valid.
  body.push_back(' ');
  auto over = json::read_json_body<AuthRequest>("application/json", complete(body));
  ASSERT_FALSE(over);
  EXPECT_EQ(json::rejection_status(over.error()), 413);
  EXPECT_EQ(over.error().message, "Failed to buffer the request body: length limit exceeded");
}

}  // namespace
}  // namespace brasvel::store
