/*
 * Checks text helpers that work on what a reader sees rather than on bytes: splitting into and
 * clipping by user-perceived characters, lower-casing, comparing, sorting, joining and trimming
 * UTF-8 strings. Most tests walk a table of inputs and expected results. The sorting tests instead
 * change Qt's default locale, which is shared by the whole process, so their fixture puts it back
 * after each test.
 */
#include "base/Text.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>

namespace vemble::text {
namespace {

// Family (man, woman, girl, boy joined by zero-width joiners), a thumbs-up with a skin tone,
// the rainbow flag (white flag, variation selector, joiner, rainbow), two regional-indicator flags.
const std::string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
const std::string kThumb = "\U0001F44D\U0001F3FD";
const std::string kRainbow = "\U0001F3F3\uFE0F\u200D\U0001F308";
// Regional indicators pair up from the left, so these four code points are two characters, and
// clipping to 1 must keep two code points.
const std::string kFlags = "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA";
const std::string kEAcute = "e\u0301";  // e + combining acute

TEST(Text, GraphemesAreUserPerceivedCharacters) {
  struct Case {
    std::string text;
    std::vector<std::string> graphemes;
  } cases[] = {
      {"", {}},
      {"abc", {"a", "b", "c"}},
      {"caf" + kEAcute, {"c", "a", "f", kEAcute}},
      {kFamily, {kFamily}},
      {"a" + kThumb + "b", {"a", kThumb, "b"}},
      {kRainbow, {kRainbow}},
      {kFlags, {"\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA"}},
      {"a\r\nb", {"a", "\r\n", "b"}},
      {"\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},  // one Hangul syllable from jamo
      {"\u0928\u093F", {"\u0928\u093F"}},              // Devanagari consonant + vowel sign
      {"a\u0308\u0301x", {"a\u0308\u0301", "x"}},      // two combining marks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(graphemes(c.text), c.graphemes);
    // The count must agree with the split, down to 0 for empty text.
    EXPECT_EQ(graphemeCount(c.text), c.graphemes.size());
  }
}

// Here n counts copies, not bytes: 18 copies of the three-byte U+0915 make 54 bytes. Zero or less
// gives an empty string.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The limit counts characters, not bytes or code points. "ab" plus the rainbow flag is 16 bytes
// and six code points, yet fits whole in a limit of 3.
TEST(Text, ClippingNeverSplitsACharacter) {
  struct Case {
    std::string text;
    size_t max;
    std::string expected;
  } cases[] = {
      {"hello", 3, "hel"},
      {"hello", 5, "hello"},
      {"hello", 99, "hello"},
      {"hello", 0, ""},
      {"", 4, ""},
      {"caf" + kEAcute + "!", 4, "caf" + kEAcute},
      {kFamily + kFamily + "x", 1, kFamily},
      {kFamily + kFamily + "x", 2, kFamily + kFamily},
      {"ab" + kRainbow, 3, "ab" + kRainbow},
      {kFlags, 1, "\U0001F1EB\U0001F1F7"},
      {"a" + kThumb, 1, "a"},
      // An emoji after an Indic consonant is a character of its own, never half of one.
      {repeat("\u0915", 18) + "\U0001F600xx", 19, repeat("\u0915", 18) + "\U0001F600"},
      {repeat("\u0915", 18) + "\U0001F600xx", 18, repeat("\u0915", 18)},
      {"\u0915\u094D\u0937\U0001F600x", 2, "\u0915\u094D\u0937\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " to " + std::to_string(c.max));
    std::string clipped = clipGraphemes(c.text, c.max);
    EXPECT_EQ(clipped, c.expected);
    // Recounting the result shows that clipping and counting agree on where characters end.
    EXPECT_LE(graphemeCount(clipped), c.max);
  }
}

// Lower-casing may change the byte length, so callers can't reuse offsets: "İ" grows from two
// bytes to three, and "ẞ" shrinks from three to two.
TEST(Text, LowerCasingCoversUnicode) {
  struct Case {
    const char* text;
    const char* lower;
  } cases[] = {
      {"Main", "main"}, {"ÀÉÎÕÜ", "àéîõü"},
      {"ÆØÅ", "æøå"},   {"ΑΒΓ", "αβγ"},
      {"ДОМ", "дом"},   {"ẞ", "ß"},
      {"İ", "i\u0307"},  // capital I with dot keeps its dot as a combining mark
      {"ǅ", "ǆ"},       {"日本 Work 2", "日本 work 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(lowercased(c.text), c.lower) << c.text;
}

// Comparing lower-cased forms is narrower than full case folding. "Straße" becomes "straße" and
// "STRASSE" becomes "strasse", so the two stay different.
TEST(Text, EqualityIgnoringCaseComparesLowerCasedForms) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Mail", "mail", true},       {"WORK 2", "work 2", true}, {"ÉCOLE", "école", true},
      {"Ärger", "äRGER", true},     {"Σοφία", "ΣΟΦΊΑ", true},   {"", "", true},
      {"mail", "mails", false},     {"école", "ecole", false},  // accents are not case
      {"Straße", "STRASSE", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(equalsIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

// A default-constructed QLocale takes the default in force at that moment. As saved_ is built with
// the fixture, before the test body runs, it holds the locale to restore.
class LocalizedOrder : public testing::Test {
 protected:
  void TearDown() override { QLocale::setDefault(saved_); }
  static std::vector<std::string> sorted(std::vector<std::string> names) {
    // The comparator is built anew for each sort, after the test has chosen its locale.
    std::stable_sort(names.begin(), names.end(), LocalizedLess());
    return names;
  }

 private:
  QLocale saved_;
};

TEST_F(LocalizedOrder, IgnoresCaseAndPlacesAccentsWithTheirLetters) {
  QLocale::setDefault(QLocale("en_US"));
  EXPECT_EQ(sorted({"gamma", "Beta", "alpha"}),
            (std::vector<std::string>{"alpha", "Beta", "gamma"}));
  // With case and accent set aside, the second letters decide among the three E names: a, m, v.
  EXPECT_EQ(sorted({"Zebra", "émile", "Apple", "eagle", "Eve"}),
            (std::vector<std::string>{"Apple", "eagle", "émile", "Eve", "Zebra"}));
  // Names equal but for case compare equal, so a stable sort keeps their order.
  EXPECT_EQ(localizedCompare("Notes", "notes"), 0);
  EXPECT_EQ(sorted({"notes", "Mail", "Notes", "NOTES"}),
            (std::vector<std::string>{"Mail", "notes", "Notes", "NOTES"}));
  // Unlike case, an accent does make two names differ, even though it sorts beside its base
  // letter.
  EXPECT_NE(localizedCompare("e", "é"), 0);
  // Plain byte order would fail here, since 'B' is 66 and 'a' is 97.
  EXPECT_LT(localizedCompare("a", "B"), 0);
  EXPECT_GT(localizedCompare("b", "A"), 0);
}

TEST_F(LocalizedOrder, FollowsTheLocale) {
  // Swedish treats ä as a letter of its own after z, while German sorts it with a. Switching
  // within one test also shows that a later change of the default takes effect.
  QLocale::setDefault(QLocale("sv_SE"));
  EXPECT_EQ(sorted({"ärlig", "zebra", "apa"}), (std::vector<std::string>{"apa", "zebra", "ärlig"}));
  QLocale::setDefault(QLocale("de_DE"));
  EXPECT_EQ(sorted({"ärlig", "zebra", "apa"}), (std::vector<std::string>{"apa", "ärlig", "zebra"}));
}

TEST_F(LocalizedOrder, TheCLocaleStillSortsAccentsWithTheirLetters) {
  // Byte order would put "émile" last, because the first UTF-8 byte of é is above 'Z'.
  QLocale::setDefault(QLocale::c());
  EXPECT_EQ(sorted({"Zoe", "émile", "Anna"}), (std::vector<std::string>{"Anna", "émile", "Zoe"}));
  EXPECT_EQ(localizedCompare("MAIL", "mail"), 0);
}

TEST(Text, JoiningPutsTheSeparatorBetweenEachTwoParts) {
  using Parts = std::vector<std::string>;
  EXPECT_EQ(joined(Parts{}, ", "), "");
  EXPECT_EQ(joined(Parts{"a"}, ", "), "a");
  EXPECT_EQ(joined(Parts{"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(joined(Parts{"", "b"}, "+"), "+b");  // an empty part keeps its place
  // Without a separator argument the parts simply run together.
  EXPECT_EQ(joined(Parts{"x", "y"}), "xy");
}

// Only the ends are trimmed, so inner runs of spaces survive. White space here goes beyond ASCII
// and can take several bytes, such as the two of U+00A0, which must go together.
TEST(Text, TrimmingRemovesWhiteSpaceAndLineBreaksAtBothEnds) {
  struct Case {
    const char* text;
    const char* trimmed;
  } cases[] = {
      {"  Mail  ", "Mail"},
      {"\t\n Mail\r\n", "Mail"},
      {"\u00A0Mail\u2028", "Mail"},  // no-break space, line separator
      {"\u3000Mail\u2003", "Mail"},  // ideographic space, em space
      {" two  words ", "two  words"},
      {"", ""},
      {" \n\t ", ""},
      {"\u200BMail", "\u200BMail"},  // a zero-width space is not white space
  };
  for (const Case& c : cases) EXPECT_EQ(trimmed(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace vemble::text
