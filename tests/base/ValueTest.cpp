/*
 * Checks how a Value is read as plain C++ types, how its kinds compare, how a Dict keeps its
 * entries and what text describe produces. The tables build their values straight from literals,
 * so they also fix which kind a literal becomes: 1 an integer, 1.0 a double, "1" a string. A
 * reader answers a kind it does not accept with an empty optional or a null pointer, and the tests
 * treat that as a normal result. Each test makes its own values, so their order does not matter.
 */
#include "base/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vemble::plat {

// Readable failures.
void PrintTo(const Value& v, std::ostream* os) {
  *os << describe(v);
}

namespace {

// The double rows mark the edges of the integer range. -2^63 is exactly the smallest int64_t and
// reads as an integer, while 2^63 is one past the largest and must not. 3.0 has no fraction and
// reads as 3, but 0.2 is not rounded.
TEST(ValueReaders, EachKindReadsOnlyAsWhatItIs) {
  const auto none = std::nullopt;
  struct Case {
    const char* what;
    Value value;
    std::optional<bool> asBool;
    std::optional<int64_t> asInt;
    std::optional<double> asDouble;
    std::optional<std::string> asString;
    // Differs from asInt in the string rows: "42" gives nothing there and 42 here.
    std::optional<int64_t> asIntLenient;
  } cases[] = {
      {"true", true, true, none, none, none, none},
      {"false", false, false, none, none, none, none},
      {"int 0", 0, none, 0, 0.0, none, 0},
      {"int 3", 3, none, 3, 3.0, none, 3},
      {"int -1", -1, none, -1, -1.0, none, -1},
      {"double 3.0", 3.0, none, 3, 3.0, none, 3},
      {"double -2.0", -2.0, none, -2, -2.0, none, -2},
      {"double 0.2", 0.2, none, none, 0.2, none, none},
      {"double 1e19", 1e19, none, none, 1e19, none, none},
      {"double -2^63", -0x1p63, none, std::numeric_limits<int64_t>::min(), -0x1p63, none,
       std::numeric_limits<int64_t>::min()},
      {"double 2^63", 0x1p63, none, none, 0x1p63, none, none},
      {"string 0.2", "0.2", none, none, none, "0.2", none},
      {"string 42", "42", none, none, none, "42", 42},
      {"string -5", "-5", none, none, none, "-5", -5},
      {"string +7", "+7", none, none, none, "+7", 7},
      {"string 99999999999", "99999999999", none, none, none, "99999999999", 99999999999},
      {"string true", "true", none, none, none, "true", none},
      {"empty string", "", none, none, none, "", none},
      {"data", Bytes{1, 2}, none, none, none, none, none},
      {"date", Date{5}, none, none, none, none, none},
      {"array", Array{1, 2}, none, none, none, none, none},
      {"dict", Dict{{"a", 1}}, none, none, none, none, none},
      {"none", Value(), none, none, none, none, none},
  };
  for (const Case& c : cases) {
    // Five checks share each row, so the trace is what tells which row failed.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(asBool(c.value), c.asBool);
    EXPECT_EQ(asInt(c.value), c.asInt);
    EXPECT_EQ(asDouble(c.value), c.asDouble);
    EXPECT_EQ(asString(c.value), c.asString);
    EXPECT_EQ(asIntLenient(c.value), c.asIntLenient);
  }
}

TEST(ValueReaders, UndefinedAndInfiniteDoublesAreNoIntegers) {
  // NaN compares false with everything, so a range check that looks for values outside the limits
  // would let it through to the cast.
  for (double d : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(asInt(Value(d)), std::nullopt);
    EXPECT_EQ(asIntLenient(Value(d)), std::nullopt);
    // Tests presence alone, because NaN is unequal to itself and comparing the values would fail.
    EXPECT_TRUE(asDouble(Value(d)));
  }
}

TEST(ValueReaders, LenientIntegersAcceptPlainDecimalTextOnly) {
  // The whole text must be one optional sign and ASCII digits that fit int64_t. Spaces, a
  // fraction, a prefix, an exponent, a second sign, a sign alone, trailing letters, overflow and a
  // non-ASCII digit each make it no integer.
  for (const char* text : {" 7", "7 ", "7.0", "0x10", "1e3", "+-1", "-+1", "++1", "-", "+", "12abc",
                           "99999999999999999999", "٣"}) {
    EXPECT_EQ(asIntLenient(Value(text)), std::nullopt) << text;
  }
  // The digits without the sign are one more than the largest int64_t, so parsing them as positive
  // and negating afterwards would overflow.
  EXPECT_EQ(asIntLenient(Value("-9223372036854775808")), std::numeric_limits<int64_t>::min());
  // Leading zeros do not switch to octal.
  EXPECT_EQ(asIntLenient(Value("007")), 7);
}

TEST(ValueReaders, ContainersAndData) {
  Value data = Bytes{1, 2, 3};
  Value array = Array{"a", "b"};
  Value mixed = Array{"a", 1};
  Value dict = Dict{{"k", true}};
  // ASSERT rather than EXPECT, since the next line dereferences the pointer.
  ASSERT_TRUE(asBytes(data));
  EXPECT_EQ(*asBytes(data), (Bytes{1, 2, 3}));
  EXPECT_EQ(asBytes(Value("abc")), nullptr);
  ASSERT_TRUE(asArray(array));
  EXPECT_EQ(asArray(array)->size(), 2u);
  EXPECT_EQ(asArray(dict), nullptr);
  ASSERT_TRUE(asDict(dict));
  EXPECT_EQ(asDict(array), nullptr);

  EXPECT_EQ(asStringArray(array), (std::vector<std::string>{"a", "b"}));
  // An empty array is a present, empty list, which differs from the nullopt of a value that is no
  // string array.
  EXPECT_EQ(asStringArray(Value(Array{})), std::vector<std::string>{});
  // One element of another kind rejects the whole array; the strings before it are not returned.
  EXPECT_EQ(asStringArray(mixed), std::nullopt);
  EXPECT_EQ(asStringArray(Value("a")), std::nullopt);
}

TEST(ValueReaders, ReadWithPassesAbsentThrough) {
  std::optional<Value> stored(std::in_place, 3);
  EXPECT_EQ(readWith(asInt, stored), 3);
  EXPECT_EQ(readWith(asInt, std::optional<Value>()), std::nullopt);
  // A stored value of the wrong kind gives the same nullopt as an absent one, so callers cannot
  // tell the two apart.
  EXPECT_EQ(readWith(asBool, stored), std::nullopt);
}

TEST(ValueKinds, NamesAndDistinctness) {
  struct Case {
    Value value;
    std::string_view kind;
  } cases[] = {
      {Value(), "none"}, {true, "bool"},   {1, "int"},         {1.0, "double"},  {"1", "string"},
      {Bytes{}, "data"}, {Date{}, "date"}, {Array{}, "array"}, {Dict{}, "dict"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.kind(), c.kind);
  // Bool, integer and double of the "same" value are different values.
  EXPECT_NE(Value(true), Value(1));
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_TRUE(Value().isNone());
}

TEST(Dict, KeepsInsertionOrderAndReplacesInPlace) {
  Dict d{{"b", 1}, {"a", 2}};
  d.set("c", 3);
  // Setting an existing key may change the kind of its value but not its place: "b" stays first.
  d.set("b", "one");
  std::vector<std::string> keys;
  for (const DictEntry& e : d) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "c"}));
  ASSERT_TRUE(d.find("b"));
  EXPECT_EQ(*d.find("b"), Value("one"));
  EXPECT_EQ(d.size(), 3u);

  EXPECT_TRUE(d.erase("a"));
  EXPECT_FALSE(d.erase("a"));
  EXPECT_FALSE(d.contains("a"));
  EXPECT_EQ(d.find("zz"), nullptr);

  *d.find("c") = 30;
  EXPECT_EQ(*d.find("c"), Value(30));
  // A repeated key in the initializer keeps the later value at the first place.
  Dict twice{{"x", 1}, {"y", 2}, {"x", 3}};
  EXPECT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice.begin()->value, Value(3));
}

TEST(Dict, EqualityIgnoresOrderButNotKindsOrValues) {
  EXPECT_EQ(Value(Dict{{"a", 1}, {"b", 2}}), Value(Dict{{"b", 2}, {"a", 1}}));
  EXPECT_NE(Value(Dict{{"a", 1}}), Value(Dict{{"a", 1.0}}));
  // The right side holds everything the left does, so looking up just the left entries would call
  // them equal.
  EXPECT_NE(Value(Dict{{"a", 1}}), Value(Dict{{"a", 1}, {"b", 2}}));
  // Equal sizes and values do not suffice; the keys must match too.
  EXPECT_NE(Value(Dict{{"a", 1}, {"b", 2}}), Value(Dict{{"a", 1}, {"c", 2}}));
  EXPECT_EQ(Value(Dict{{"n", Dict{{"x", Array{1, "y"}}}}}),
            Value(Dict{{"n", Dict{{"x", Array{1, "y"}}}}}));
}

// The text keeps kinds apart: 3.0 retains its fraction so it does not look like the integer 3, and
// strings are quoted and escaped. Two bytes are written as hex while a hundred are given as a
// count, and a dict prints in insertion order.
TEST(ValueDescribe, CompactAndKindPreserving) {
  struct Case {
    Value value;
    std::string text;
  } cases[] = {
      {Value(), "none"},
      {true, "true"},
      {-42, "-42"},
      {3.0, "3.0"},
      {0.25, "0.25"},
      {1e21, "1e+21"},
      {std::nan(""), "nan"},
      {"a \"q\"\n", "\"a \\\"q\\\"\\n\""},
      {Bytes{0x0A, 0xFF}, "<0aff>"},
      {Bytes(100, 0), "<100 bytes>"},
      {Date{12.5}, "date(12.5)"},
      {Array{1, "x", Array{}}, "[1, \"x\", []]"},
      {Dict{{"b", 1}, {"a", Dict{{"c", false}}}}, "{\"b\": 1, \"a\": {\"c\": false}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(c.value), c.text);
}

}  // namespace
}  // namespace vemble::plat
