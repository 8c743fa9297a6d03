#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"

namespace vemble::plat {

using Task = std::function<void()>;

// A registration (observer, timer, watch, monitor). Destroying it or calling reset() removes the
// registration; an empty token does nothing.
class Token {
 public:
  Token() = default;
  explicit Token(std::function<void()> remove) : remove_(std::move(remove)) {}
  Token(Token&& o) noexcept : remove_(std::exchange(o.remove_, nullptr)) {}
  Token& operator=(Token&& o) noexcept {
    if (this != &o) {
      reset();
      remove_ = std::exchange(o.remove_, nullptr);
    }
    return *this;
  }
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  ~Token() { reset(); }

  void reset() {
    if (auto r = std::exchange(remove_, nullptr)) r();
  }
  explicit operator bool() const { return remove_ != nullptr; }

 private:
  std::function<void()> remove_;
};

// A value or an error (g++ 12 has no std::expected).
template <class T, class E>
class Expected {
 public:
  Expected(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  static Expected failure(E error) { return Expected(std::in_place_index<1>, std::move(error)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  const E& error() const { return std::get<1>(v_); }

 private:
  template <size_t I, class A>
  Expected(std::in_place_index_t<I> i, A&& a) : v_(i, std::forward<A>(a)) {}
  std::variant<T, E> v_;
};

}  // namespace vemble::plat
