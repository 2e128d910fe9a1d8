// The outcome of an operation that can fail.
//
// Status: ok, or the text of the problem and the system's error number when there is one.
// Result<T>: a value, or the Status that says why there is none (the suite's std::expected).
// Both are [[nodiscard]]: every caller handles the outcome, or drops it on purpose with
// ignoreStatus() and says why.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

struct [[nodiscard]] Status {
  bool ok = true;
  std::string message;  // empty when ok
  int code = 0;         // the system's error number (errno) when known, else 0
  static Status Ok() { return {}; }
  static Status Error(std::string text, int code = 0) { return {false, std::move(text), code}; }
  explicit operator bool() const { return ok; }
};

// The failure for the system's error number `code`, carrying the system's text for it.
Status systemError(int code);

// Drops a status on purpose; `why` says to the reader why its failure changes nothing.
inline void ignoreStatus(const Status& /*status*/, std::string_view /*why*/) {}

// A value, or the failure that stands for it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit, as std::expected
  // `failure` must not be ok.
  Result(Status failure) : status_(std::move(failure)) {}  // NOLINT

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Ok when there is a value.
  const Status& status() const { return status_; }

  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace platform
