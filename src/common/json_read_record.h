// Typed records for the pull reader. A record is described by data: its name
// and its fields in declaration order, each with key, presence and member.
// One procedure reads every record from its object form or its array form;
// the kind of a field follows from its member's type:
//
//   std::string -> text            std::int32_t -> 32-bit signed integer
//   std::uint32_t, std::uint8_t -> unsigned integers of 32 and 8 bits
//   double      -> double          bool         -> boolean
//   std::vector<X> -> list of X    std::optional<X> -> optional X
//   a declared record -> nested record
//
// Declaring a record (inside namespace brasvel::json, nested records before
// the records that hold them):
//
//   BRASVEL_JSON_RECORD(store::AuthRequest, "AuthRequest",
//                       BRASVEL_JSON_FIELD(user_id, Required),
//                       BRASVEL_JSON_FIELD(pin, Required))
//
// and then instantiating read_record<T> for each top-level record:
//
//   template Result<store::AuthRequest, ReadFailure> read_record<store::AuthRequest>(std::string_view);
//
// Only the files that declare records include this header; every other user
// of read_record<T> includes common/json_read.h and links to the instances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/json_read.h"
#include "common/result.h"

namespace brasvel::json {

class PullReader;

enum class Presence : std::uint8_t {
  Required,              // absent: missing-key failure; null: type failure
  Optional,              // absent or null: none; the array form must hold it
  OptionalMayBeLeftOff,  // as Optional, and may be left off the end of the array form
  DefaultWhenAbsent,     // absent or left off: the member keeps its initial value; null: type failure
};

struct FieldDecl {
  std::string_view key;
  Presence presence;
  bool (*read)(PullReader& reader, void* record);  // reads the value into the member
};

struct RecordDecl {
  std::string_view name;  // "AuthRequest": "struct AuthRequest" in failures
  const FieldDecl* fields;
  std::size_t field_count;  // at most 64
};

// The declaration of record R, given by BRASVEL_JSON_RECORD.
template <class R>
const RecordDecl& record_decl();

namespace reading {

bool read_value(PullReader& reader, std::string& out);
bool read_value(PullReader& reader, std::int32_t& out);
bool read_value(PullReader& reader, std::uint32_t& out);
bool read_value(PullReader& reader, std::uint8_t& out);
bool read_value(PullReader& reader, double& out);
bool read_value(PullReader& reader, bool& out);
template <class X>
bool read_value(PullReader& reader, std::optional<X>& out);
template <class X>
bool read_value(PullReader& reader, std::vector<X>& out);
template <class R>
  requires std::is_class_v<R>
bool read_value(PullReader& reader, R& out);

enum class NullCheck { Null, Value, Failed };
// Reads a `null` in view (a misspelt one fails); Value when another value is in view.
NullCheck read_null(PullReader& reader);
// A list: `append_element` adds one element to `list` and reads it.
bool read_list(PullReader& reader, void* list, bool (*append_element)(PullReader& reader, void* list));
// The record procedure.
bool read_record_value(PullReader& reader, const RecordDecl& decl, void* record);
// Reads the first value of `text` with `read`; with `whole`, only whitespace
// may follow it.
Result<void, ReadFailure> read_text(std::string_view text, bool (*read)(PullReader& reader, void* target),
                                    void* target, bool whole);

template <class X>
bool read_value(PullReader& reader, std::optional<X>& out) {
  switch (read_null(reader)) {
    case NullCheck::Null: out.reset(); return true;
    case NullCheck::Failed: return false;
    case NullCheck::Value: break;
  }
  return read_value(reader, out.emplace());
}

template <class X>
bool append_element(PullReader& reader, void* list) {
  return read_value(reader, static_cast<std::vector<X>*>(list)->emplace_back());
}

template <class X>
bool read_value(PullReader& reader, std::vector<X>& out) {
  return read_list(reader, &out, &append_element<X>);
}

template <class R>
  requires std::is_class_v<R>
bool read_value(PullReader& reader, R& out) {
  return read_record_value(reader, record_decl<R>(), &out);
}

template <class T>
bool read_target(PullReader& reader, void* target) {
  return read_value(reader, *static_cast<T*>(target));
}

template <class M>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Class = C;
  using Type = M;
};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <auto Member>
bool read_member(PullReader& reader, void* record) {
  using Class = typename MemberOf<decltype(Member)>::Class;
  return read_value(reader, static_cast<Class*>(record)->*Member);
}

}  // namespace reading

// One field: the member, its presence, and its key.
template <auto Member, Presence P>
constexpr FieldDecl field(std::string_view key) {
  using Type = typename reading::MemberOf<decltype(Member)>::Type;
  static_assert((P == Presence::Optional || P == Presence::OptionalMayBeLeftOff) == reading::kIsOptional<Type>,
                "a field of either optional presence is a std::optional, and only such a field");
  return {key, P, &reading::read_member<Member>};
}

namespace reading {

// A value of type T from the start of `text`; with `whole`, only whitespace
// may follow it.
template <class T>
Result<T, ReadFailure> read_typed_text(std::string_view text, bool whole) {
  T value{};
  auto read = read_text(text, &read_target<T>, &value, whole);
  if (!read) return fail(std::move(read).error());
  return value;
}

}  // namespace reading

template <class T>
Result<T, ReadFailure> read_record(std::string_view text) {
  return reading::read_typed_text<T>(text, false);
}

// Reads `text` as exactly one value of type T: only whitespace may follow.
template <class T>
Result<T, ReadFailure> read_whole_text(std::string_view text) {
  return reading::read_typed_text<T>(text, true);
}

}  // namespace brasvel::json

// A field of the record being declared: its key is the member's name.
#define BRASVEL_JSON_FIELD(member, presence) \
  ::brasvel::json::field<&Record::member, ::brasvel::json::Presence::presence>(#member)

// The declaration of record `Type`, named `name` in failures; the fields in
// declaration order. Used inside namespace brasvel::json.
#define BRASVEL_JSON_RECORD(Type, name, ...)                                    \
  template <>                                                                   \
  const ::brasvel::json::RecordDecl& record_decl<Type>() {                      \
    using Record = Type;                                                        \
    static constexpr ::brasvel::json::FieldDecl kFields[] = {__VA_ARGS__};      \
    static constexpr ::brasvel::json::RecordDecl kDecl{name, kFields, std::size(kFields)}; \
    return kDecl;                                                               \
  }
