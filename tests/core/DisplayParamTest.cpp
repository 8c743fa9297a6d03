/*
 * Checks how a text that names a display is resolved against a list of displays to a display's
 * UUID, or to nothing. Each table row passes its text and its list to DisplayParam::resolve and
 * compares the result with the expected UUID. The lists are shared constants, built so that
 * listing order, position and the main flag disagree, which shows which of them decides. A
 * separate test pins down the number parser on its own, including its range limits.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "workspaces/core/DisplayParam.h"

namespace vemble {
namespace {

using DisplayParam::Entry;

const std::string kMainDisplayUuid = "11111111-1111-1111-1111-111111111111";
// The letters in this UUID give the lower-case row something to differ in; the other two UUIDs
// hold only digits.
const std::string kLeft = "22222222-AAAA-2222-2222-222222222222";
const std::string kRight = "33333333-3333-3333-3333-333333333333";

// The main display at x = 0, others at x = −1920 and x = 2560, listed main, right, left.
std::vector<Entry> threeDisplays() {
  // Numbers go to the main display first and then to the others by left edge, not by listing
  // order: x = -1920 makes the left display "2" and x = 2560 makes the right one "3". Listing
  // right before left makes a lookup by plain list index fail.
  return {{1, kMainDisplayUuid, {0, 0, 2560, 1440}, true},
          {3, kRight, {2560, 0, 1920, 1080}, false},
          {2, kLeft, {-1920, 0, 1920, 1080}, false}};
}

struct Case {
  const char* name;
  std::string param;
  std::vector<Entry> entries;
  std::optional<std::string> expected;
};

class DisplayParamTest : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayParamTest, Resolves) {
  const Case& c = GetParam();
  EXPECT_EQ(DisplayParam::resolve(c.param, c.entries), c.expected);
}

// This copies the UUID strings above during start-up. Constants in one source file are initialised
// from top to bottom, so it must stay below them.
const std::vector<Entry> kThree = threeDisplays();
// No display says it is main: the first listed counts as main.
const std::vector<Entry> kNoMain = {{3, kRight, {2560, 0, 1920, 1080}, false},
                                    {2, kLeft, {-1920, 0, 1920, 1080}, false}};
// Two others at the same left edge keep the window server's order.
const std::vector<Entry> kTie = {{1, kMainDisplayUuid, {0, 0, 100, 100}, true},
                                 {3, kRight, {500, 0, 100, 100}, false},
                                 {2, kLeft, {500, 200, 100, 100}, false}};
// A display listed twice with the same fields as the main one.
const std::vector<Entry> kDuplicateMain = {{1, kMainDisplayUuid, {0, 0, 100, 100}, true},
                                           {1, kMainDisplayUuid, {0, 0, 100, 100}, true}};

// The last argument takes each test's name from Case::name. gtest accepts only letters, digits and
// underscores there and needs the names to be unique, which is why "+3" is called plusThree.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayParamTest,
    ::testing::Values(
        Case{"main", "main", kThree, kMainDisplayUuid},
        Case{"mainAnyCaseAndBlanks", " \tMAIN ", kThree, kMainDisplayUuid},
        Case{"secondaryIsLeftmostOther", "secondary", kThree, kLeft},
        Case{"one", "1", kThree, kMainDisplayUuid}, Case{"two", "2", kThree, kLeft},
        Case{"three", "3", kThree, kRight}, Case{"plusThree", "+3", kThree, kRight},
        Case{"four", "4", kThree, std::nullopt}, Case{"zero", "0", kThree, std::nullopt},
        Case{"minusOne", "-1", kThree, std::nullopt},
        Case{"hugeNumber", "99999999999999999999", kThree, std::nullopt},
        Case{"uuidLowerCase", "22222222-aaaa-2222-2222-222222222222", kThree, kLeft},
        Case{"unknownUuid", "44444444-4444-4444-4444-444444444444", kThree, std::nullopt},
        Case{"empty", "", kThree, std::nullopt}, Case{"onlyBlanks", " \t ", kThree, std::nullopt},
        Case{"lineBreakIsNotTrimmed", "main\n", kThree, std::nullopt},
        Case{"noDisplays", "main", {}, std::nullopt},
        Case{"secondaryAlone",
             "secondary",
             {{1, kMainDisplayUuid, {0, 0, 10, 10}, true}},
             std::nullopt},
        Case{"firstListedIsMainWithoutFlag", "main", kNoMain, kRight},
        Case{"tieKeepsOrder", "2", kTie, kRight}, Case{"tieKeepsOrderThird", "3", kTie, kLeft},
        // Equal entries collapse into main; a number past them names nothing
        // (and never reads past the list).
        Case{"duplicateMainTwo", "2", kDuplicateMain, std::nullopt},
        Case{"duplicateMainOne", "1", kDuplicateMain, kMainDisplayUuid}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(DisplayParamDecimalTest, ParsesSignedDigitsOnly) {
  EXPECT_EQ(DisplayParam::parseDecimal("2"), 2);
  EXPECT_EQ(DisplayParam::parseDecimal("+2"), 2);
  EXPECT_EQ(DisplayParam::parseDecimal("-1"), -1);
  // The lowest 64-bit value must parse although its magnitude, 9223372036854775808, is one more
  // than the highest positive value. Parsing the digits as a positive int64_t and negating
  // afterwards would lose it.
  EXPECT_EQ(DisplayParam::parseDecimal("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(DisplayParam::parseDecimal("9223372036854775808"), std::nullopt);
  // The last text is a digit in Unicode but not in ASCII, so a test for digits that depends on
  // locale or Unicode would wrongly let it through.
  for (const char* bad : {"", "+", "-", "2a", " 2", "2 ", "0x2", "2.0", "++2", "١"})
    EXPECT_EQ(DisplayParam::parseDecimal(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vemble
