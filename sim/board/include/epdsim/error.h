// Errors of the simulator's library code, as values: an Error holds a message that says what
// went wrong and what to check; a Result<T> holds a T or the Error. Nothing in the library
// prints or exits on an error; its callers decide.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace epdsim {

class [[nodiscard]] Error {
 public:
  Error() = default;  // success
  explicit Error(std::string message) : message_(std::move(message)), failed_(true) {}

  bool ok() const { return !failed_; }
  const std::string &message() const { return message_; }

 private:
  std::string message_;
  bool failed_ = false;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}      // NOLINT: implicit, so `return value;` works
  Result(Error error) : error_(std::move(error)) {}  // NOLINT: implicit, so `return error;` works

  bool ok() const { return value_.has_value(); }
  const Error &error() const { return error_; }
  T &operator*() { return *value_; }
  const T &operator*() const { return *value_; }
  T *operator->() { return &*value_; }
  const T *operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace epdsim
