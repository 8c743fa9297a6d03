// The pie's value types: badge pills, rich texts and their equality.
#include "pie/core/PieModel.h"

#include <gtest/gtest.h>

#include <memory>

#include "pie/core/PieGeometry.h"

namespace vemble {
namespace {

// The buttons have a fixed order, whatever the order of badgeKeys: minimize before hide in the
// input still gives hide before minimize. The close key and onDelete share one delete button, so
// having both does not show it twice.
TEST(PieModelTest, BadgeButtonsFollowTheClosuresAndKeysInPillOrder) {
  struct Case {
    const char* what;
    bool rename, del;
    std::vector<PieKey> keys;
    std::vector<BadgeButton> buttons;
  };
  const Case cases[] = {
      {"everything",
       true,
       true,
       {PieKey::minimize, PieKey::hide},
       {BadgeButton::rename, BadgeButton::hide, BadgeButton::minimize, BadgeButton::delete_}},
      {"close alone is a delete button", false, false, {PieKey::close}, {BadgeButton::delete_}},
      {"delete and close give one button", false, true, {PieKey::close}, {BadgeButton::delete_}},
      {"other keys make no button", false, false, {PieKey::quit, PieKey::pin}, {}},
      {"nothing: no pill", false, false, {}, {}},
  };
  for (const Case& c : cases) {
    PieItem item;
    if (c.rename) item.onRename = [](ScreenPoint) {};
    if (c.del) item.onDelete = [](bool) {};
    item.badgeKeys = c.keys;
    EXPECT_EQ(item.badgeButtons(), c.buttons) << c.what;
  }
}

TEST(PieModelTest, TextsFromLiteralsAndInterpolations) {
  // The constructor keeps an empty literal as one empty run, while of() drops it and leaves no
  // runs. Both read as the same empty string, yet they differ in structure.
  PieText empty("");
  ASSERT_EQ(empty.runs.size(), 1u);
  EXPECT_EQ(empty.runs[0].text, "");
  EXPECT_EQ(PieText::of("").runs.size(), 0u);
  EXPECT_EQ(PieText::of(std::string()).string(), "");
  EXPECT_EQ(empty.string(), "");

  // Each argument becomes a run of its own and numbers turn into decimal text, so these four
  // arguments give four runs.
  PieText page = PieText::of("Page ", 2, " of ", 13);
  ASSERT_EQ(page.runs.size(), 4u);
  EXPECT_EQ(page.runs[1].text, "2");
  EXPECT_EQ(page.runs[3].text, "13");
  EXPECT_EQ(page.string(), "Page 2 of 13");
  EXPECT_FALSE(page.letter);
  EXPECT_EQ(PieText::of("a", 7, "b").runs.size(), 3u);
}

TEST(PieModelTest, RunsCompareByKindTextAndMark) {
  // Both point to an int of value 0, so only the pointers differ. That lets the test show that
  // images compare by identity and not by content.
  auto icon = std::make_shared<const int>(0);
  auto other = std::make_shared<const int>(0);
  PieColor red{0xFFFF0000};
  EXPECT_NE(PieText::name("Mail", PieText::Mark::image(icon)), PieText::name("Mail"));
  EXPECT_EQ(PieText::name("Mail", PieText::Mark::image(icon)),
            PieText::name("Mail", PieText::Mark::image(icon)));
  EXPECT_NE(PieText::name("Mail", PieText::Mark::image(icon)),
            PieText::name("Mail", PieText::Mark::image(other)))
      << "images are equal only when they are the same object";
  EXPECT_EQ(PieText::name("W", PieText::Mark::badge(2, red)),
            PieText::name("W", PieText::Mark::badge(2, red)));
  EXPECT_NE(PieText::name("W", PieText::Mark::badge(2, red)),
            PieText::name("W", PieText::Mark::badge(3, red)));
  // A plain text and a name read the same but are different kinds of run, so equality keeps them
  // apart although string() does not.
  EXPECT_NE(PieText("Mail"), PieText::name("Mail"));
  EXPECT_EQ(PieText("Mail").string(), PieText::name("Mail").string());
  PieText lettered("Mail");
  // The letter takes part in equality even though the runs are identical.
  lettered.letter = 2;
  EXPECT_NE(lettered, PieText("Mail"));
}

TEST(PieModelTest, CaseNamesTellTheKindsApart) {
  // The argument is part of the name, which keeps the forward and backward window pies apart.
  EXPECT_EQ(caseName(PieKind::window(false)), "window(false)");
  EXPECT_EQ(caseName(PieKind::window(true)), "window(true)");
  EXPECT_EQ(caseName(PieKind::app()), "app");
  EXPECT_EQ(caseName(PieKind::workspace()), "workspace");
  EXPECT_EQ(caseName(PieAction::moveAndStay), "moveAndStay");
  EXPECT_EQ(caseName(BadgeButton::delete_), "delete");
  EXPECT_EQ(caseName(PieKey::minimize), "minimize");
}

}  // namespace
}  // namespace vemble
