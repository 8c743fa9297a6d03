/*
 * Checks a printf-like log formatter that renders one call in two ways: with private values
 * replaced by <private>, and with them kept. Most tests hand a table of cases to expectRendering,
 * which asks for each text separately and then for both at once, and expects the same texts and
 * the same malformed flag. Plain numbers are compared with what snprintf writes for the same
 * value, and the parser is also tested without any arguments.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace vemble::plat {
namespace {

using Args = std::vector<LogArg>;
// These helpers fix the kind of an argument whatever the literal's own type. The kind matters: the
// largest unsigned value keeps its full digits even under %d.
LogArg i(int64_t v) {
  return v;
}
LogArg u(uint64_t v) {
  return v;
}
LogArg d(double v) {
  return v;
}
LogArg s(std::string v) {
  return v;
}

struct Case {
  std::string format;
  Args args;
  std::string redacted;  // as the system log shows it
  std::string kept;      // with private values kept (the test sink)
  // Holds for both renderings: hiding a value does not hide that its conversion failed.
  bool malformed = false;
};

void expectRendering(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("format: " + c.format);
    // Each flag starts as the opposite of what is expected, so a renderer that forgets to write it
    // fails the case instead of passing by luck.
    bool malformedRedacted = !c.malformed, malformedKept = !c.malformed;
    EXPECT_EQ(renderLog(c.format, c.args, true, &malformedRedacted), c.redacted);
    EXPECT_EQ(renderLog(c.format, c.args, false, &malformedKept), c.kept);
    EXPECT_EQ(malformedRedacted, c.malformed);
    EXPECT_EQ(malformedKept, c.malformed);
    // The simulated log renders both at once.
    RenderedLog both = renderLogBoth(c.format, c.args);
    EXPECT_EQ(both.redacted, c.redacted);
    EXPECT_EQ(both.text, c.kept);
    EXPECT_EQ(both.malformed, c.malformed);
  }
}

// Unmarked text conversions (%@, %s) are private and unmarked numeric ones public. A marker
// overrides that, private wins when both are given, and empty braces count as no marker.
TEST(LogFormat, PrivacyFollowsTheMarkersAndTheKindOfConversion) {
  expectRendering({
      {"switched to %{private}@", {s("Mail")}, "switched to <private>", "switched to Mail"},
      {"switched to %{public}@", {s("Mail")}, "switched to Mail", "switched to Mail"},
      {"title %@", {s("Inbox")}, "title <private>", "title Inbox"},
      {"title %s", {s("Inbox")}, "title <private>", "title Inbox"},
      {"title %{public}s", {s("Inbox")}, "title Inbox", "title Inbox"},
      {"pid %d", {i(412)}, "pid 412", "pid 412"},
      {"pid %{private}d", {i(412)}, "pid <private>", "pid 412"},
      {"ratio %.2f", {d(0.5)}, "ratio 0.50", "ratio 0.50"},
      {"ratio %{private}.2f", {d(0.5)}, "ratio <private>", "ratio 0.50"},
      {"%{ public }@", {s("x")}, "x", "x"},
      {"%{public,private}@", {s("x")}, "<private>", "x"},
      {"%{public, mask.hash}@", {s("x")}, "x", "x"},  // other decorations are ignored
      {"%{}@", {s("x")}, "<private>", "x"},
      // A number given for an unmarked object stays private: the conversion decides, not the value.
      {"%@", {i(5)}, "<private>", "5"},
      {"%{public}@ moved %{private}@ to %{public}u",
       {s("Mail"), s("Draft"), u(3)},
       "Mail moved <private> to 3",
       "Mail moved Draft to 3"},
  });
}

// A length modifier cuts the value to its size: 300 as %hhd is 300 - 256 = 44, and 70000 as %hd is
// 70000 - 65536 = 4464. Without one, all 64 bits are kept, so -1 under %u shows the largest 64-bit
// number. %c takes a code point, not a byte, hence é for 0xE9.
TEST(LogFormat, ConversionsRenderAsPrintfWould) {
  const int64_t minI = std::numeric_limits<int64_t>::min();
  char big[128];
  // No double equals 1e70 exactly, so its 71 digits are not a one and zeros; snprintf supplies
  // them.
  std::snprintf(big, sizeof big, "%.0f", 1e70);
  const std::string kBig = big;
  expectRendering({
      {"%d|%i", {i(-7), i(8)}, "-7|8", "-7|8"},
      {"%lld", {i(minI)}, "-9223372036854775808", "-9223372036854775808"},
      {"%u", {u(4294967295u)}, "4294967295", "4294967295"},
      {"%{public}lu", {u(18446744073709551615u)}, "18446744073709551615", "18446744073709551615"},
      {"%u", {i(-1)}, "18446744073709551615", "18446744073709551615"},
      {"%llx|%X|%o|%#x", {u(255), i(255), i(8), i(255)}, "ff|FF|10|0xff", "ff|FF|10|0xff"},
      {"%llx", {i(-1)}, "ffffffffffffffff", "ffffffffffffffff"},
      {"%hhd|%hd|%hhu", {i(300), i(70000), i(-1)}, "44|4464|255", "44|4464|255"},
      {"%zu|%qd|%ld", {u(3), i(-4), i(5)}, "3|-4|5", "3|-4|5"},
      {"[%5d][%-5d][%05d][%+d]",
       {i(42), i(42), i(42), i(42)},
       "[   42][42   ][00042][+42]",
       "[   42][42   ][00042][+42]"},
      {"%.3d", {i(7)}, "007", "007"},
      // Wider than the usual number: the whole text, not a cut one.
      {"%70d|%-66.2f|",
       {i(5), d(1.5)},
       std::string(69, ' ') + "5|1.50" + std::string(62, ' ') + "|",
       std::string(69, ' ') + "5|1.50" + std::string(62, ' ') + "|"},
      {"%.0f", {d(1e70)}, kBig, kBig},
      {"%.0f|%.1f|%f", {d(2.6), d(0.25), d(1.5)}, "3|0.2|1.500000", "3|0.2|1.500000"},
      {"%{public}.2f", {d(3.14159)}, "3.14", "3.14"},
      {"%8.3f|%-8.1f|", {d(3.14159), d(2.0)}, "   3.142|2.0     |", "   3.142|2.0     |"},
      {"%e|%g|%g",
       {d(12345.678), d(0.0001), d(1e20)},
       "1.234568e+04|0.0001|1e+20",
       "1.234568e+04|0.0001|1e+20"},
      {"%c%c", {i(65), i(0xE9)}, "Aé", "Aé"},
      {"%3c|", {i('x')}, "  x|", "  x|"},
      {"100%% done%%", {}, "100% done%", "100% done%"},
      {"", {}, "", ""},
      {"no conversions", {i(1)}, "no conversions", "no conversions"},  // extra arguments ignored
  });
}

// Plain conversions are made without printf: their text must still be printf's, digit for digit,
// at the edges of rounding and of the number types.
TEST(LogFormat, PlainNumbersMatchPrintfExactly) {
  // Includes exact ties, which go to the even digit (%.0f gives 0, 2 and 2 for 0.5, 1.5 and 2.5),
  // a negative zero that keeps its sign, the smallest subnormal, and values whose rounding carries
  // into a new digit: 999999.5 under %g becomes 1e+06.
  std::vector<double> doubles = {
      0.0,           -0.0,      0.5,     1.5,     2.5,     0.125,
      0.05,          1e-7,      9.9995,  99.95,   -3.75,   1e15,
      1e16,          1e22,      1e300,   -1e300,  5e-324,  2.2250738585072014e-308,
      123456789.125, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 999999.5};
  uint64_t state = 0x9E3779B97F4A7C15u;  // a fixed sequence of assorted magnitudes
  for (int k = 0; k < 300; ++k) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The shift leaves 53 bits, as many as a double holds, so the division is exact and the result
    // lies in [0, 1).
    double mantissa = static_cast<double>(state >> 11) / 0x1p53;
    // The exponent runs from -12 to 12. As 25 is odd and the sign alternates, each exponent occurs
    // with both signs.
    doubles.push_back((k % 2 ? -1 : 1) * mantissa * std::pow(10.0, k % 25 - 12));
  }
  for (const char* conversion : {"%f", "%.0f", "%.1f", "%.3f", "%.17f", "%e", "%.0e", "%.2e", "%g",
                                 "%.0g", "%.1g", "%.3g", "%.12g"}) {
    for (double v : doubles) {
      // Room for the longest text: -1e300 under %.17f takes a sign, 301 digits, a point and 17
      // decimals, 320 characters.
      char want[512];
      std::snprintf(want, sizeof want, conversion, v);
      EXPECT_EQ(renderLog(conversion, Args{d(v)}, false), want) << conversion << " of " << v;
    }
  }
  const std::vector<int64_t> integers = {0,
                                         1,
                                         -1,
                                         9,
                                         10,
                                         -10,
                                         255,
                                         4096,
                                         2147483647,
                                         -2147483648LL,
                                         std::numeric_limits<int64_t>::max(),
                                         std::numeric_limits<int64_t>::min()};
  for (int64_t v : integers) {
    for (const char* conversion : {"%d", "%i", "%u", "%x", "%X", "%o", "%hd", "%hhu"}) {
      std::string format = conversion;
      char want[64];
      // snprintf needs an argument of the type its conversion names, so the short forms get a
      // narrowed value and the others an ll: "%x" becomes "%llx". Negative numbers are therefore
      // expected in their 64-bit form.
      if (format == "%hd")
        std::snprintf(want, sizeof want, "%hd", static_cast<short>(v));
      else if (format == "%hhu")
        std::snprintf(want, sizeof want, "%hhu", static_cast<unsigned char>(v));
      else if (format == "%d" || format == "%i")
        std::snprintf(want, sizeof want, "%lld", static_cast<long long>(v));
      else
        std::snprintf(want, sizeof want, ("%ll" + format.substr(1)).c_str(),
                      static_cast<unsigned long long>(v));
      EXPECT_EQ(renderLog(format, Args{i(v)}, false), want) << format << " of " << v;
    }
  }
}

// Doubles lose their fraction toward zero under %d, so -3.9 gives -3. In the last case é is two
// bytes but one character: width 4 adds three spaces.
TEST(LogFormat, ArgumentsConvertBetweenNumbersAndText) {
  expectRendering({
      {"%{public}.1f", {i(3)}, "3.0", "3.0"},
      {"%.0f", {u(10)}, "10", "10"},
      {"%d", {d(3.9)}, "3", "3"},
      {"%d", {d(-3.9)}, "-3", "-3"},
      {"%u", {d(4e9)}, "4000000000", "4000000000"},
      {"%d", {u(18446744073709551615u)}, "18446744073709551615", "18446744073709551615"},
      {"%{public}@|%{public}@|%{public}@", {i(-5), u(7), d(0.5)}, "-5|7|0.5", "-5|7|0.5"},
      {"%{public}@", {d(2.0)}, "2", "2"},
      {"%{public}s", {s("text")}, "text", "text"},
      {"[%{public}5s][%{public}-5s][%{public}.2s]",
       {s("ab"), s("ab"), s("abcdef")},
       "[   ab][ab   ][ab]",
       "[   ab][ab   ][ab]"},
      // Width and precision count characters, and never cut one.
      {"[%{public}.2@][%{public}4@]", {s("héllo"), s("é")}, "[hé][   é]", "[hé][   é]"},
  });
}

// Text is not parsed as a number, even when it reads "12". NaN and 1e300 have no 64-bit integer
// value, and %c refuses zero, negatives and surrogates such as 0xD800.
TEST(LogFormat, ArgumentsThatCannotServeTheirConversionShowAsUnknown) {
  expectRendering({
      {"%d", {s("12")}, "<?>", "<?>", true},
      {"%{public}.2f", {s("0.5")}, "<?>", "<?>", true},
      {"%x", {d(std::numeric_limits<double>::quiet_NaN())}, "<?>", "<?>", true},
      {"%d", {d(1e300)}, "<?>", "<?>", true},
      {"%c", {i(0xD800)}, "<?>", "<?>", true},
      {"%c", {i(-1)}, "<?>", "<?>", true},
      {"%c", {i(0)}, "<?>", "<?>", true},
      // A private argument is hidden whatever it is.
      {"%{private}d", {s("12")}, "<private>", "<?>", true},
  });
}

// Rendering goes on after the bad spot. In "%*d" the star ends the conversion, so the d is plain
// text and neither argument is used. 2147483648 is one more than a 32-bit int holds, so reading
// the width must cope with overflow. A missing private argument shows <?>, as there is no value to
// hide.
TEST(LogFormat, MalformedFormatsNeverCrashAndMarkThePlace) {
  expectRendering({
      {"%", {}, "<?>", "<?>", true},
      {"abc %", {i(1)}, "abc <?>", "abc <?>", true},
      {"%{public", {s("x")}, "<?>", "<?>", true},
      {"%{public}", {s("x")}, "<?>", "<?>", true},
      {"%.", {i(1)}, "<?>", "<?>", true},
      {"%ll", {i(1)}, "<?>", "<?>", true},
      // An unknown conversion takes no argument: the next one still gets its own.
      {"%k then %d", {i(5)}, "<?> then 5", "<?> then 5", true},
      {"%5% off", {}, "<?> off", "<?> off", true},
      {"%*d", {i(3), i(4)}, "<?>d", "<?>d", true},
      {"%Lf", {d(1)}, "<?>f", "<?>f", true},
      {"%é!", {}, "<?>!", "<?>!", true},
      {"%99999d|%.99999f", {i(1), d(1)}, "<?>|<?>", "<?>|<?>", true},
      {"%2147483648d", {i(1)}, "<?>", "<?>", true},
      // Missing arguments.
      {"%d and %d", {i(1)}, "1 and <?>", "1 and <?>", true},
      {"%{private}@", {}, "<?>", "<?>", true},
  });
}

TEST(LogFormat, RedactedTextNeverHoldsAPrivateValue) {
  const std::string secret = "Project Falcon – budget.xlsx";
  for (const char* format : {"%@", "%s", "%{private}@", "%{private}s", "%{private}10@",
                             "a %@ b %{public}d", "%{private}.3@"}) {
    Args args{s(secret), i(1)};
    std::string text = renderLog(format, args, true);
    EXPECT_EQ(text.find("Falcon"), std::string::npos) << format << " -> " << text;
    // Catches a precision applied before hiding: "%{private}.3@" would then leak the first three
    // letters, which the search for the longer word misses.
    EXPECT_EQ(text.find("Pro"), std::string::npos) << format << " -> " << text;
    EXPECT_NE(text.find("<private>"), std::string::npos) << format;
  }
}

TEST(LogFormat, ParsingListsTheConversionsInOrder) {
  // Starts true, so the check below proves that the parser clears it.
  bool malformed = true;
  // The %% yields no entry, and the ll of %llx is not part of the conversion letter.
  std::vector<LogSpec> specs =
      parseLogFormat("%{public}@ %d %@ %{private}d %s %% %{public}.2f %llx %c", &malformed);
  EXPECT_FALSE(malformed);
  std::vector<std::pair<bool, char>> got;
  for (const LogSpec& spec : specs) got.emplace_back(spec.isPrivate, spec.conversion);
  EXPECT_EQ(got, (std::vector<std::pair<bool, char>>{{false, '@'},
                                                     {false, 'd'},
                                                     {true, '@'},
                                                     {true, 'd'},
                                                     {true, 's'},
                                                     {false, 'f'},
                                                     {false, 'x'},
                                                     {false, 'c'}}));

  specs = parseLogFormat("%d %k %{public", &malformed);
  EXPECT_TRUE(malformed);
  // Neither the unknown %k nor the unclosed brace yields an entry. The assertion stops the test
  // before specs[0] is read from an empty list.
  ASSERT_EQ(specs.size(), 1u);
  EXPECT_EQ(specs[0].conversion, 'd');
  EXPECT_TRUE(parseLogFormat("plain").empty());
}

}  // namespace
}  // namespace vemble::plat
