#pragma once

// Result<T, E>: a value or an error, never both. Errors are values in this code base; exceptions
// are reserved for programmer errors and are caught at task boundaries.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/app_error.hpp"

namespace zelqor {

// Wraps an error so that Result<T, E> can be built from it even when T and E are convertible.
template <typename E>
struct Failure {
  E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

template <typename T, typename E = AppError>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) requires(!std::is_convertible_v<E, T>)                  // NOLINT
      : data_(std::in_place_index<1>, std::move(error)) {}
  template <typename F>
  Result(Failure<F> failure) : data_(std::in_place_index<1>, E(std::move(failure.error))) {}  // NOLINT

  [[nodiscard]] bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(data_); }
  const T& value() const& { assert(ok()); return std::get<0>(data_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(data_)); }

  E& error() & { assert(!ok()); return std::get<1>(data_); }
  const E& error() const& { assert(!ok()); return std::get<1>(data_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(data_)); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <typename U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

 private:
  std::variant<T, E> data_;
};

// Result<void, E>: success carries nothing.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  using value_type = void;
  using error_type = E;

  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}  // NOLINT: implicit by design
  template <typename F>
  Result(Failure<F> failure) : error_(E(std::move(failure.error))), failed_(true) {}  // NOLINT

  [[nodiscard]] bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }

  E& error() & { assert(failed_); return error_; }
  const E& error() const& { assert(failed_); return error_; }
  E&& error() && { assert(failed_); return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

template <typename E = AppError>
using Status = Result<void, E>;

inline Status<> ok_status() { return {}; }

}  // namespace zelqor

// ZQ_TRY(expr): evaluates a Result; returns its error from the enclosing function on failure,
// otherwise yields the value. ZQ_TRY_STATUS does the same for Result<void>.
#define ZQ_TRY(expr)                                        \
  ({                                                        \
    auto&& zq_try_result_ = (expr);                         \
    if (!zq_try_result_.ok()) {                             \
      return ::zelqor::fail(std::move(zq_try_result_).error()); \
    }                                                       \
    std::move(zq_try_result_).value();                      \
  })

#define ZQ_TRY_STATUS(expr)                                 \
  do {                                                      \
    auto&& zq_try_status_ = (expr);                         \
    if (!zq_try_status_.ok()) {                             \
      return ::zelqor::fail(std::move(zq_try_status_).error()); \
    }                                                       \
  } while (false)
