// Result<T, E>: a value or an error, returned instead of throwing across
// module borders. The error is `Error` unless it carries data that a caller
// reads: the database's (store::DbError, its SQLite code), a submission's
// (orders::SubmitFailure), the Bot API's (telegram::BotFailure), a JSON
// reading's (json::ReadFailure, its path and position) and the printing
// system's (platform::PrintSystemError, its code).
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace brasvel {

// The failure of an operation: a message for logs and replies, and its kind
// where a caller answers differently by kind (each route family turns a
// failure into its reply in one function).
struct Error {
  enum class Kind {
    Failed,       // it could not be done; the message says why
    NotFound,     // what was asked for is not there
    Refused,      // a rule refuses it; the message says which
    Unsupported,  // input of a type that is not taken (a body that is not JSON)
    TooLarge,     // input over its limit
    Malformed,    // input that cannot be read (JSON syntax, a broken transfer)
    Invalid,      // input that reads but does not fit (a wrong type, a missing field)
  };
  std::string message;
  Kind kind = Kind::Failed;
};

template <class E>
struct Failure {
  E error;
};

// Wraps an error so that it converts to any Result<T, E>, also where T and E
// could be confused: `return fail(Error{"..."});`.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  template <class F, class = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Failure<F> f) : v_(std::in_place_index<1>, std::move(f.error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

 private:
  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  template <class F, class = std::enable_if_t<std::is_convertible_v<F, E>>>
  Result(Failure<F> f) : failed_(true), error_(std::move(f.error)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  bool failed_ = false;
  E error_{};
};

// The message of a failure in a task's outcome around its work's own result
// (run_db, run_blocking): the task's, else the work's; nothing when both
// succeeded.
template <class T, class E>
std::optional<std::string> failure_message(const Result<Result<T, E>>& outcome) {
  if (!outcome) return outcome.error().message;
  if (!outcome.value()) return outcome.value().error().message;
  return std::nullopt;
}

}  // namespace brasvel
