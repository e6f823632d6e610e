// The pull reader's byte level: one pass over the text with whitespace,
// literals, strings, numbers, separators and skipped values, the nesting
// allowance, the path of the value being read, and failures with their
// message and position (line, and the column at which reading stopped).
//
// Every reading step returns false after recording its failure; the first
// failure ends the reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_read.h"

namespace brasvel::json {

// A JSON number as met in the text.
struct Number {
  enum class Kind {
    Unsigned,    // an integer >= 0 within 64 bits: `magnitude`
    Negative,    // an integer < 0 (or "-0") down to -2^63: minus `magnitude`
    BigInteger,  // an integer beyond 64 bits: only `text`
    Float,       // with fraction or exponent: `value`
  };
  Kind kind = Kind::Unsigned;
  std::uint64_t magnitude = 0;
  double value = 0;
  std::string_view text;  // the literal as written
};

class PullReader {
 public:
  static constexpr int kNestingAllowance = 128;

  explicit PullReader(std::string_view text) : text_(text) {}

  // The byte in view, or -1 at the end of the text.
  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
  void eat() { ++index_; }
  // The offset of the byte in view.
  std::size_t position() const { return index_; }
  std::string_view text() const { return text_; }
  // Skips space, tab, line feed and carriage return; returns the byte in view.
  int skip_whitespace();

  // Failures. `*_here` reports the position after the bytes read so far,
  // `*_peek` the position after the byte in view (the end at most).
  bool syntax_here(std::string_view message);
  bool syntax_peek(std::string_view message);
  bool data_here(std::string message);
  bool failed() const { return failed_; }
  ReadFailure take_failure() { return std::move(failure_); }

  // Nesting allowance: enter() is called with '[' or '{' in view.
  bool enter();
  void leave() { ++remaining_depth_; }

  // The path of the value being read.
  void push_key(std::string_view key) { path_.emplace_back(std::string(key)); }
  void push_index(std::size_t index) { path_.emplace_back(index); }
  void pop_step() { path_.pop_back(); }

  // The rest of a literal after its first byte ("ull" after 'n').
  bool parse_ident(std::string_view rest);
  // A string after its opening quote: unescaped, well-formed UTF-8.
  bool parse_string(std::string& out);
  // A number with '-' or a digit in view; fractions and exponents are
  // converted at once ("number out of range" for an infinite value).
  bool parse_number(Number& out);
  // The number as a double (a big integer is converted here).
  bool number_value(const Number& number, double& out);

  // Separators of an object: true with `end` set when '}' is in view, or with
  // the opening quote of the next key in view.
  bool next_key(bool& first, bool& end);
  // Separators of an array: true with `end` set when ']' is in view, or with
  // the next element in view.
  bool next_element(bool& first, bool& end);
  bool object_colon();
  // The closing bracket after the last member or element.
  bool end_object();
  bool end_list();
  // After a failure raised for a whole record: skips whitespace and the
  // record's closing bracket when it is in view, so that the failure reports
  // the position after the record.
  void settle_record_end(char closer);

  // Skips one well-formed value of any depth without using the allowance.
  bool skip_value();
  // The type failure against `expected` for the value in view (the value is
  // read to describe it).
  bool invalid_type(std::string_view expected);
  // Only whitespace may follow.
  bool expect_end();

 private:
  struct Members;
  // next_key and next_element: the separators of an object or a list.
  bool next_member(const Members& members, bool& first, bool& end);
  bool fail(ReadFailure::Class kind, std::string message, std::size_t at);
  int next_byte() { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_++]) : -1; }
  bool decode_hex_escape(std::uint16_t& out);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool skip_string();
  bool skip_number();
  bool literal_to_double(std::string_view literal, double& out);

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = kNestingAllowance;
  std::vector<PathStep> path_;
  bool failed_ = false;
  ReadFailure failure_;
};

// A number literal as JavaScript reads it: the nearest double, an infinity
// past the largest one (where parse_number fails), a zero below the smallest.
double literal_value(std::string_view literal);

// The description of a value met, as failures word it.
std::string describe_number(const Number& number);
std::string describe_string(std::string_view text);
// A double in shortest round-trip digits, plain decimal notation, whole
// values with ".0": "2.0", "100.0", "1e16" as "10000000000000000.0".
std::string describe_double(double value);

}  // namespace brasvel::json
