#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "base/Value.h"

namespace vemble::plat {

// What one property list may hold once read: a binary list may name one object from many places,
// and each place becomes a copy, so a few hundred bytes can stand for gigabytes. Real wallpaper
// stores and picture tables stay far below these.
struct PropertyListLimits {
  size_t objects = 100'000;         // objects after every shared one is copied
  size_t bytes = size_t{16} << 20;  // bytes of strings and data after copying
  size_t depth = 256;               // containers within containers
};

// A property list in any of its formats (XML or binary); none when the bytes are not one or hold
// more than `limits` allow. [any thread]
std::optional<Value> parsePropertyList(const Bytes& bytes, const PropertyListLimits& limits = {});

}  // namespace vemble::plat
