#pragma once

#include <optional>

#include "base/Value.h"

namespace vemble::plat {

// A property list in any of its formats (XML or binary); none when the bytes are not one.
// [any thread]
std::optional<Value> parsePropertyList(const Bytes& bytes);

}  // namespace vemble::plat
