/*
 * Checks what the menu bar button shows as plain values, with nothing drawn: its picture, title,
 * tooltip, spoken label and update dot. The small functions for clipping, digit size and picture
 * tags are tested directly. The button itself is tested through a table, where in() builds the
 * inputs, StatusLook::button turns them into a Button, and look() builds the one expected. The two
 * are compared whole, so a change to any compared field shows up in every case it touches.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/StatusLook.h"

namespace vemble {
// Named: the folder compiles as one unit, and its neighbours use the same short names.
namespace status_look_test {
namespace {

using StatusLook::Art;
using StatusLook::Button;
using StatusLook::ButtonInputs;
using StatusLook::WorkspaceRow;

// The first two are listed by rows() and kGone is not, which makes it the active workspace that
// can't be found. Each parse result is dereferenced unchecked, so the text has to be a valid UUID.
const Uuid kMain = *Uuid::parse("00000000-0000-0000-0000-000000000001");
const Uuid kMail = *Uuid::parse("00000000-0000-0000-0000-000000000002");
const Uuid kGone = *Uuid::parse("00000000-0000-0000-0000-000000000009");

// The order matters: a workspace's number is its place in this list, so Mail is 2. The last value
// is the colour that comes back in the badge, -1 for Main and 3 for Mail.
std::vector<WorkspaceRow> rows() {
  return {{kMain, "Main", -1}, {kMail, "Mail", 3}};
}

// Up to 20 characters pass unchanged. From 21 on, the first 19 are kept and the ellipsis makes the
// twentieth.
TEST(StatusLookTest, ClippedName) {
  EXPECT_EQ(StatusLook::clippedName("Mail"), "Mail");
  EXPECT_EQ(StatusLook::clippedName("12345678901234567890"), "12345678901234567890");
  EXPECT_EQ(StatusLook::clippedName("123456789012345678901"), "1234567890123456789…");
  // 25 characters: the first 19, trimmed of the blank they end with, then "…".
  EXPECT_EQ(StatusLook::clippedName("Projects and more 2025 Q1"), "Projects and more 2…");
  // Here the first 19 characters end in three blanks, and all of them go before the ellipsis is
  // added, leaving 16 characters and the mark.
  EXPECT_EQ(StatusLook::clippedName("Projects for the   big launch"), "Projects for the…");
  // Characters, not bytes: 21 accented letters.
  std::string accents;
  // Each letter is an e followed by a combining accent: three bytes and two code points, but one
  // character. Counting either of the smaller units would clip at the wrong place or split a
  // letter from its accent.
  for (int i = 0; i < 21; ++i) accents += "e\xCC\x81";
  std::string expected;
  for (int i = 0; i < 19; ++i) expected += "e\xCC\x81";
  EXPECT_EQ(StatusLook::clippedName(accents), expected + "…");
}

TEST(StatusLookTest, GlyphDigitsShrinkFromTen) {
  EXPECT_EQ(StatusLook::glyphFontSize(1), 10.5);
  EXPECT_EQ(StatusLook::glyphFontSize(9), 10.5);
  EXPECT_EQ(StatusLook::glyphFontSize(10), 8.0);
  EXPECT_EQ(StatusLook::glyphFontSize(123), 8.0);
}

TEST(StatusLookTest, ArtTagsRoundTrip) {
  for (const Art& a : {Art::glyph(std::nullopt), Art::glyph(3), Art::glyph(12),
                       Art::badge(2, 3, true, true, false), Art::badge(1, -1, false, false, true),
                       Art::badge(20, 7, false, true, true)}) {
    EXPECT_EQ(Art::fromTag(a.tag()), a) << a.tag();
  }
  EXPECT_EQ(Art::glyph(3).tag(), "vemble-glyph:3");
  // The fields follow the order of badge()'s arguments: number, colour, then the three flags as 1
  // or 0.
  EXPECT_EQ(Art::badge(2, 3, true, true, false).tag(), "vemble-badge:2:3:1:1:0");
  // These fail in turn for being empty, having a foreign prefix, a number that isn't one, too few
  // fields, a flag of 2, and one field too many.
  for (const char* other : {"", "icon:com.apple.Safari", "vemble-glyph:x", "vemble-badge:1:2:3",
                            "vemble-badge:1:2:2:0:0", "vemble-glyph:1:2"})
    EXPECT_EQ(Art::fromTag(other), std::nullopt) << other;
  EXPECT_EQ(Art::glyph(1).side(), 18);
  EXPECT_EQ(Art::badge(1, 0, false, true, false).side(), 20.88);
  EXPECT_EQ(Art::badge(1, 0, false, false, false).side(), 17);
}

// The name becomes the end of the test's name, so it must be unique in the table and keep to
// letters, digits and underscores.
struct ButtonCase {
  const char* name;
  ButtonInputs in;
  Button expected;
};

class StatusButtonTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(StatusButtonTest, Look) {
  EXPECT_EQ(StatusLook::button(GetParam().in), GetParam().expected);
}

// The defaults describe the plainest button, so a case names just what it varies. The dark look
// isn't among the arguments; darkBadge sets it afterwards.
ButtonInputs in(std::optional<Uuid> active, bool colored = false, bool showName = false,
                std::vector<std::string> caps = {}, std::optional<std::string> pending = {},
                std::vector<WorkspaceRow> list = rows()) {
  ButtonInputs i;
  i.workspaces = std::move(list);
  i.active = active;
  i.colored = colored;
  i.showName = showName;
  i.pieKeycaps = std::move(caps);
  i.pendingVersion = std::move(pending);
  return i;
}

Button look(Art image, bool isTemplate, std::string title, std::string tip, std::string label,
            bool dot = false) {
  Button b;
  b.image = image;
  b.isTemplate = isTemplate;
  b.title = std::move(title);
  // Reads b.title because the argument has already been moved from. Deriving the flag here ties it
  // to the title in every expected button.
  b.imageOnly = b.title.empty();
  b.toolTip = std::move(tip);
  b.accessibilityLabel = std::move(label);
  b.dot = dot;
  return b;
}

ButtonInputs darkBadge() {
  ButtonInputs i = in(kMail, true);
  i.dark = true;
  return i;
}

// A missing or unlisted active workspace falls back to number 1 and the name "Vemble". Glyphs are
// templates and coloured badges are not. A shown title starts with a blank to stand clear of the
// image, and a long name is clipped there while the tooltip and label keep it whole. A pending
// version adds the dot and a phrase to the label, leaving the tooltip alone.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusButtonTest,
    ::testing::Values(
        ButtonCase{"glyphOfSecond", in(kMail),
                   look(Art::glyph(2), true, "", "Vemble: Mail", "Vemble, workspace 2: Mail")},
        ButtonCase{"noActiveShowsOneAndVemble", in(std::nullopt),
                   look(Art::glyph(1), true, "", "Vemble: Vemble", "Vemble, workspace 1: Vemble")},
        ButtonCase{"activeNotListed", in(kGone),
                   look(Art::glyph(1), true, "", "Vemble: Vemble", "Vemble, workspace 1: Vemble")},
        ButtonCase{"colouredBadge", in(kMail, true),
                   look(Art::badge(2, 3, false, false, false), false, "", "Vemble: Mail",
                        "Vemble, workspace 2: Mail")},
        ButtonCase{"colouredMainIsGrey", in(kMain, true),
                   look(Art::badge(1, -1, false, false, false), false, "", "Vemble: Main",
                        "Vemble, workspace 1: Main")},
        ButtonCase{"colouredInTheDark", darkBadge(),
                   look(Art::badge(2, 3, false, false, true), false, "", "Vemble: Mail",
                        "Vemble, workspace 2: Mail")},
        ButtonCase{"nameBesideTheImage", in(kMail, false, true),
                   look(Art::glyph(2), true, " Mail", "Vemble: Mail", "Vemble, workspace 2: Mail")},
        ButtonCase{
            "longNameClippedInTitleOnly",
            in(kMail, false, true, {}, {},
               {{kMain, "Main", -1}, {kMail, "Projects and more 2025 Q1", 0}}),
            look(Art::glyph(2), true, " Projects and more 2…", "Vemble: Projects and more 2025 Q1",
                 "Vemble, workspace 2: Projects and more 2025 Q1")},
        ButtonCase{"pieKeyInTooltip", in(kMail, false, false, {"Ctrl", "Space"}),
                   look(Art::glyph(2), true, "", "Vemble: Mail (Ctrl+Space for the workspace pie)",
                        "Vemble, workspace 2: Mail")},
        ButtonCase{"pendingUpdate", in(kMail, false, false, {}, "2.1"),
                   look(Art::glyph(2), true, "", "Vemble: Mail",
                        "Vemble, workspace 2: Mail, update 2.1 available", true)}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace status_look_test
}  // namespace vemble
