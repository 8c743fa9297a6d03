#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace vemble {

// A UUID. Its text form is canonical: 36 characters, upper-case hexadecimal in groups 8-4-4-4-12.
class Uuid {
 public:
  using Bytes = std::array<uint8_t, 16>;

  Uuid() = default;  // the nil UUID
  explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

  // A random version-4 UUID from the current source.
  static Uuid random();
  // Accepts either case; nothing else (no braces, no missing hyphens).
  static std::optional<Uuid> parse(std::string_view text);
  // Replaces the random source (a seeded one makes simulated runs repeatable); null restores the
  // system's.
  static void setSource(std::function<Bytes()> source);

  std::string string() const;  // upper case
  const Bytes& bytes() const { return bytes_; }
  bool isNil() const;

  friend auto operator<=>(const Uuid&, const Uuid&) = default;
  friend bool operator==(const Uuid&, const Uuid&) = default;

 private:
  Bytes bytes_{};
};

inline std::ostream& operator<<(std::ostream& os, const Uuid& u) {
  return os << u.string();
}

}  // namespace vemble

template <>
struct std::hash<vemble::Uuid> {
  size_t operator()(const vemble::Uuid& u) const noexcept {
    size_t h = 1469598103934665603ull;
    for (uint8_t b : u.bytes()) h = (h ^ b) * 1099511628211ull;
    return h;
  }
};
