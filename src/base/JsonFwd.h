#pragma once

#include <nlohmann/json_fwd.hpp>

// What a header needs to declare a record's coder (json::Coder<T> with encode and decode defined
// in a source file). The coding rules themselves are in base/Json.h, which only sources include:
// it is among the heaviest headers there are.
namespace vemble::json {

using Json = nlohmann::ordered_json;

class Writer;

template <class T>
struct Coder;

}  // namespace vemble::json
