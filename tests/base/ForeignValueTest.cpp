// Reading numbers from other programs' preference domains, where a boolean is a number, beside
// the strict readers of the program's own settings, where it is not.

#include <gtest/gtest.h>

#include <optional>

#include "base/Value.h"

namespace vemble {
namespace {

TEST(ForeignValueTest, ABooleanIsANumberOnlyForForeignReaders) {
  struct Case {
    const char* what;
    Value value;
    std::optional<int64_t> foreignInt, ownInt;
    std::optional<double> foreignDouble, ownDouble;
  } cases[] = {
      {"true", true, 1, std::nullopt, 1.0, std::nullopt},
      {"false", false, 0, std::nullopt, 0.0, std::nullopt},
      {"an integer", int64_t{2}, 2, 2, 2.0, 2.0},
      {"an integral double", 3.0, 3, 3, 3.0, 3.0},
      {"a fraction", 0.5, std::nullopt, std::nullopt, 0.5, 0.5},
      {"text", "1", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"nothing", Value(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(asForeignInt(c.value), c.foreignInt);
    EXPECT_EQ(asForeignDouble(c.value), c.foreignDouble);
    EXPECT_EQ(asInt(c.value), c.ownInt);
    EXPECT_EQ(asDouble(c.value), c.ownDouble);
  }
}

}  // namespace
}  // namespace vemble
