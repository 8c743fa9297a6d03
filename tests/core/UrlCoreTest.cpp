/*
 * Checks how a URL text becomes scheme, host and items, and how those items are then read as
 * numbers, a follow setting and pie requests. These readers take the Url that UrlCore::parse
 * returns, so an error in parse can show up in their tests too; cleanName and parseNumber take
 * plain text instead. The larger groups run from tables whose case names become part of the test
 * names. The locale test changes LC_NUMERIC and perhaps LOCPATH for the whole process and has to
 * reset them before it ends.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/core/UrlCore.h"

namespace vemble {
namespace {

using UrlCore::PieRequest;
using UrlCore::QueryItem;
using Action = PieRequest::Action;

// A scheme or host of nullopt means the URL has none, which is not the same as an empty string.
// Comparing the vectors makes the order of the items part of the check.
struct ParseCase {
  const char* name;
  std::string url;
  std::optional<std::string> scheme, host;
  std::vector<QueryItem> items;
};

class UrlParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UrlParseTest, Parts) {
  const ParseCase& c = GetParam();
  UrlCore::Url u = UrlCore::parse(c.url);
  EXPECT_EQ(u.scheme, c.scheme);
  EXPECT_EQ(u.host, c.host);
  EXPECT_EQ(u.items, c.items);
}

const std::optional<std::string> kNone;

// One escape that can't be decoded costs the URL all its items but not its scheme and host:
// "name=%ZZ&number=2" loses the good number too. A value starts after the first equals sign, and
// an item without one has no value, whereas "app=" has an empty one. The last case gives its
// length, 7 (tab, newline, four letters, NUL), because a string built from the bare literal would
// end before the NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlParseTest,
    ::testing::Values(
        ParseCase{"commandAsWritten",
                  "vemble://SWITCH?name=mail",
                  "vemble",
                  "SWITCH",
                  {{"name", "mail"}}},
        ParseCase{"itemNamesKeepCase",
                  "vemble://switch?Name=Mail",
                  "vemble",
                  "switch",
                  {{"Name", "Mail"}}},
        ParseCase{"percentDecoded",
                  "vemble://new?name=Mail%20Box%E2%9C%93",
                  "vemble",
                  "new",
                  {{"name", "Mail Box✓"}}},
        ParseCase{"plusStaysPlus", "vemble://new?name=a+b", "vemble", "new", {{"name", "a+b"}}},
        ParseCase{
            "brokenEscapeDropsAllItems", "vemble://new?name=%ZZ&number=2", "vemble", "new", {}},
        ParseCase{"shortEscapeDropsAllItems", "vemble://new?name=%4", "vemble", "new", {}},
        ParseCase{"notUtf8DropsAllItems", "vemble://new?name=%C3", "vemble", "new", {}},
        ParseCase{"itemWithoutValue",
                  "vemble://pie?letgo&close=0",
                  "vemble",
                  "pie",
                  {{"letgo", kNone}, {"close", "0"}}},
        ParseCase{"emptyValue",
                  "vemble://assign?app=&number=",
                  "vemble",
                  "assign",
                  {{"app", ""}, {"number", ""}}},
        ParseCase{
            "valueKeepsLaterEquals", "vemble://new?name=a=b", "vemble", "new", {{"name", "a=b"}}},
        ParseCase{"fragmentIgnored", "vemble://new?name=x#frag", "vemble", "new", {{"name", "x"}}},
        ParseCase{"noAuthorityNoHost", "vemble:new?name=x", "vemble", kNone, {{"name", "x"}}},
        ParseCase{"emptyHost", "vemble://?name=x", "vemble", kNone, {{"name", "x"}}},
        ParseCase{"userAndPortLeftOut",
                  "vemble://me@new:80/path?name=x",
                  "vemble",
                  "new",
                  {{"name", "x"}}},
        ParseCase{"noScheme", "new?name=x", kNone, kNone, {{"name", "x"}}},
        ParseCase{"httpsLink", "HTTPS://example.com/a?b=c", "HTTPS", "example.com", {{"b", "c"}}},
        ParseCase{"emptyQuery", "vemble://pie?", "vemble", "pie", {}},
        ParseCase{"controlCharactersEncoded",
                  "vemble://new?name=%09%0AMail%00",
                  "vemble",
                  "new",
                  {{"name", std::string("\t\nMail\0", 7)}}}),
    [](const auto& test) { return std::string(test.param.name); });

// A lookup stops at the first item of that name even if its value is empty. So numberParam gives
// nothing despite "number=2", while anyNumber looks further. A name that doesn't occur gives
// nullopt, not "".
TEST(UrlCoreTest, FirstItemOfANameCounts) {
  UrlCore::Url u = UrlCore::parse("vemble://switch?name=A&name=B&number=&number=2");
  EXPECT_EQ(u.value("name"), "A");
  EXPECT_EQ(u.value("number"), "");
  EXPECT_EQ(UrlCore::numberParam(u), std::nullopt);  // the first "number" is empty
  EXPECT_TRUE(UrlCore::anyNumber(u));                // but some "number" has a value
  EXPECT_EQ(u.value("display"), std::nullopt);
}

struct NameCase {
  const char* name;
  std::string raw, cleaned;
  bool tooLong;
};

class UrlNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(UrlNameTest, CleanedAndMeasured) {
  const NameCase& c = GetParam();
  std::string cleaned = UrlCore::cleanName(c.raw);
  EXPECT_EQ(cleaned, c.cleaned);
  EXPECT_EQ(UrlCore::nameTooLong(cleaned), c.tooLong);
}

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The limit of 64 applies to the cleaned name and to characters as a reader sees them: 64 times e
// plus accent is 192 bytes and 128 code points, yet passes. Controls vanish from inside the name
// too, while blanks go only at its ends. "nulInside" gives its length, 5, or the string would stop
// after "Ma".
INSTANTIATE_TEST_SUITE_P(
    Table, UrlNameTest,
    ::testing::Values(
        NameCase{"plain", "Mail", "Mail", false},
        NameCase{"tabsAndNewlineOnly", "\t\t\n", "", false},
        NameCase{"controlsInside", "Ma\x07il\x1b", "Mail", false},
        NameCase{"nulInside", std::string("Ma\0il", 5), "Mail", false},
        NameCase{"c1Control", "Ma\xC2\x85il", "Mail", false},
        NameCase{"formatCharacters", "\xE2\x80\x8EMail\xE2\x80\x8B", "Mail", false},
        NameCase{"blanksTrimmed", " \t Mail Box \t", "Mail Box", false},
        NameCase{"noBreakSpaceTrimmed", "\xC2\xA0Mail\xC2\xA0", "Mail", false},
        NameCase{"newlineBetweenBlanksGoesFirst", " \nMail", "Mail", false},
        NameCase{"sixtyFour", times("a", 64), times("a", 64), false},
        NameCase{"sixtyFive", times("a", 65), times("a", 65), true},
        NameCase{"sixtyFiveBeforeTrimming", " " + times("a", 64) + " ", times("a", 64), false},
        // "é" as e + combining accent is one character; 64 of them are accepted.
        NameCase{"combiningCharacters", times("e\xCC\x81", 64), times("e\xCC\x81", 64), false},
        NameCase{"flagsCountOnce", times("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 65),
                 times("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 65), true}),
    [](const auto& test) { return std::string(test.param.name); });

// There is no rounding or clamping: "2.5" and a number too large both give nullopt. "%2B2" is
// decoded to "+2", whose sign is accepted. Zero and negative numbers come through, so a caller
// that needs a positive one has to check.
TEST(UrlCoreTest, NumberParameter) {
  auto number = [](const std::string& q) { return UrlCore::numberParam(UrlCore::parse(q)); };
  EXPECT_EQ(number("vemble://switch?number=2"), 2);
  EXPECT_EQ(number("vemble://switch?number=%2B2"), 2);
  EXPECT_EQ(number("vemble://switch?number=-1"), -1);
  EXPECT_EQ(number("vemble://switch?number=0"), 0);
  EXPECT_EQ(number("vemble://switch?number=abc"), std::nullopt);
  EXPECT_EQ(number("vemble://switch?number=2.5"), std::nullopt);
  EXPECT_EQ(number("vemble://switch?number=99999999999999999999"), std::nullopt);
  EXPECT_EQ(number("vemble://switch?number"), std::nullopt);
  EXPECT_EQ(number("vemble://switch?name=x"), std::nullopt);
}

// Sets a locale whose numbers have a decimal comma: an installed German or French one, else one
// built from the German locale's sources when localedef and the sources are there. Built with a
// single-byte character map: only its numbers matter here, and UTF-8's map takes localedef twice
// as long.
bool useCommaDecimalNumbers(const std::filesystem::path& scratch) {
  auto comma = [] { return std::string(std::localeconv()->decimal_point) == ","; };
  // setlocale returns null for a name that isn't installed; the && then keeps comma() from judging
  // the locale that was set before.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
    if (std::setlocale(LC_NUMERIC, name) && comma()) return true;
  std::filesystem::create_directories(scratch);
  const std::string made = (scratch / "de_DE.ISO-8859-1").string();
  // The directory test after || also accepts a run where localedef reports failure but the locale
  // is there.
  const std::string command =
      "localedef -i de_DE -f ISO-8859-1 '" + made + "' >/dev/null 2>&1 || test -d '" + made + "'";
  if (std::system(command.c_str()) != 0) return false;
  ::setenv("LOCPATH", scratch.c_str(), 1);
  // LOCPATH makes the C library look for a directory of this name under scratch, so the name must
  // equal the last part of made, and the variable must be set first.
  return std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") && comma();
}

// A reader that follows LC_NUMERIC would stop at the dot of "50.5" where the decimal sign is a
// comma. The checks run even if no such locale could be set, but the test then counts as skipped.
TEST(UrlCoreTest, NumbersReadTheSameInEveryLocale) {
  const auto scratch = std::filesystem::temp_directory_path() / "vemble-url-locale";
  const bool set = useCommaDecimalNumbers(scratch);
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // The whole text has to be one finite number, so a blank on either side is enough to reject it.
  // Hexadecimal floats are read: "0x1p3" is 1 times 2 to the power of 3, 8.
  const Case cases[] = {
      {"50.5", 50.5},       {"-0.25", -0.25},       {"+1.5", 1.5},          {".5", 0.5},
      {"1e2", 100},         {"0x1p3", 8},           {"50,5", std::nullopt}, {" 1", std::nullopt},
      {"1 ", std::nullopt}, {"--1", std::nullopt},  {"+-1", std::nullopt},  {"inf", std::nullopt},
      {"", std::nullopt},   {"1e999", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(UrlCore::parseNumber(c.text), c.expected) << c.text;
  // Takes the full path from URL to point under the same locale; y is flipped against the height:
  // 900 - 50.5 = 849.5.
  EXPECT_EQ(UrlCore::pieRequest(UrlCore::parse("vemble://pie?open=app&x=100&y=50.5"), 900),
            (PieRequest{Action::open, "app", ScreenPoint{100, 849.5}, true}));
  // The locale belongs to the process, so later tests in the same run would otherwise inherit the
  // comma.
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("LOCPATH");
  std::filesystem::remove_all(scratch);
  // GTEST_SKIP returns from the test, so it has to come after the cleanup.
  if (!set) GTEST_SKIP() << "no locale with a decimal comma could be set";
}

// Only the exact text "0" turns following off. "00" leaves it on, so the value is not compared as
// a number, and in "follow=1&follow=0" the first item decides.
TEST(UrlCoreTest, FollowUnlessZero) {
  auto follows = [](const std::string& q) { return UrlCore::follows(UrlCore::parse(q)); };
  EXPECT_FALSE(follows("vemble://move?follow=0"));
  EXPECT_TRUE(follows("vemble://move"));
  EXPECT_TRUE(follows("vemble://move?follow"));
  EXPECT_TRUE(follows("vemble://move?follow="));
  EXPECT_TRUE(follows("vemble://move?follow=1"));
  EXPECT_TRUE(follows("vemble://move?follow=00"));
  EXPECT_TRUE(follows("vemble://move?follow=1&follow=0"));
}

struct PieCase {
  const char* name;
  std::string url;
  PieRequest expected;
};

PieRequest open(std::string kind, bool sticky, std::optional<ScreenPoint> at = std::nullopt) {
  return {Action::open, std::move(kind), at, sticky};
}
// Requests are compared whole, so the fields that describe an opening need their resting values
// here: no kind, no point, sticky true.
PieRequest act(Action a) {
  return {a, "", std::nullopt, true};
}

class UrlPieTest : public ::testing::TestWithParam<PieCase> {};

TEST_P(UrlPieTest, Request) {
  const PieCase& c = GetParam();
  EXPECT_EQ(UrlCore::pieRequest(UrlCore::parse(c.url), 900), c.expected);
}

// The order in the URL doesn't choose the action: "close&letgo" still gives letGo. An open with a
// value settles the request even if its kind is unknown or empty, so "open=&close" only refreshes,
// while an open without a value is passed over. A 0 switches flip, letgo and close off, but
// "key=0" counts because it has a value. The search for held goes on past a zero, so "held=0&held"
// is not sticky. A y of -10 lands at 910.
INSTANTIATE_TEST_SUITE_P(
    Table, UrlPieTest,
    ::testing::Values(
        PieCase{"noItems", "vemble://pie", act(Action::refreshOnly)},
        PieCase{"emptyQuery", "vemble://pie?", act(Action::refreshOnly)},
        PieCase{"openHeldAnyCase", "vemble://pie?open=App&held", open("app", false)},
        PieCase{"heldWithValue", "vemble://pie?open=workspace&held=1", open("workspace", false)},
        PieCase{"heldZeroIsSticky", "vemble://pie?open=app&held=0", open("app", true)},
        PieCase{"heldZeroPassedOver", "vemble://pie?open=app&held=0&held", open("app", false)},
        PieCase{"windowPie", "vemble://pie?open=WINDOW", open("window", true)},
        PieCase{"onlyXAtPointer", "vemble://pie?open=app&x=100", open("app", true)},
        PieCase{"pointFlipped", "vemble://pie?open=app&x=100&y=50.5",
                open("app", true, ScreenPoint{100, 849.5})},
        PieCase{"exponentNumbers", "vemble://pie?open=app&x=1e2&y=-10",
                open("app", true, ScreenPoint{100, 910})},
        PieCase{"notANumber", "vemble://pie?open=app&x=abc&y=1", open("app", true)},
        PieCase{"nanIsNoPoint", "vemble://pie?open=app&x=nan&y=1", open("app", true)},
        PieCase{"infinityIsNoPoint", "vemble://pie?open=app&x=inf&y=1", open("app", true)},
        PieCase{"blankNumberIsNoPoint", "vemble://pie?open=app&x=%201&y=1", open("app", true)},
        PieCase{"unknownKind", "vemble://pie?open=dock", act(Action::refreshOnly)},
        PieCase{"emptyKind", "vemble://pie?open=&close", act(Action::refreshOnly)},
        PieCase{"openWithoutValueFallsThrough", "vemble://pie?open&close", act(Action::close)},
        PieCase{"letGo", "vemble://pie?letgo", act(Action::letGo)},
        PieCase{"letGoZero", "vemble://pie?letgo=0", act(Action::refreshOnly)},
        PieCase{"flipWinsOverClose", "vemble://pie?flip&close", act(Action::none)},
        PieCase{"flipZeroPassedOver", "vemble://pie?flip=0&close", act(Action::close)},
        PieCase{"letGoBeforeClose", "vemble://pie?close&letgo", act(Action::letGo)},
        PieCase{"keyWithValue", "vemble://pie?key=0&close", act(Action::none)},
        PieCase{"keyWithoutValuePassedOver", "vemble://pie?key&close", act(Action::close)},
        PieCase{"dragWithValue", "vemble://pie?drag=1&close", act(Action::none)},
        PieCase{"closeZero", "vemble://pie?close=0", act(Action::refreshOnly)},
        PieCase{"unknownItem", "vemble://pie?spin", act(Action::refreshOnly)}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vemble
