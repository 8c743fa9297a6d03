#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "workspaces/core/SessionMatch.h"

namespace vemble {
namespace {

using SessionMatch::Pair;
using SessionMatch::Rule;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

WindowPrint print(std::string bundle, std::string title, Rect frame) {
  return {std::move(bundle), std::move(title), frame};
}

// A window of the application "a", 800 × 600 unless said otherwise.
WindowPrint a(std::string title, double x, double y = 100, double w = 800, double h = 600) {
  return print("a", std::move(title), {x, y, w, h});
}

TEST(SessionMatchTest, RulesHaveTheirRawValuesAndNames) {
  EXPECT_EQ(SessionMatch::rule(1), Rule::title);
  EXPECT_EQ(SessionMatch::rule(2), Rule::frame);
  EXPECT_EQ(SessionMatch::rule(3), Rule::onlyOne);
  EXPECT_EQ(SessionMatch::rule(4), Rule::size);
  EXPECT_EQ(SessionMatch::rule(0), std::nullopt);
  EXPECT_EQ(SessionMatch::rule(5), std::nullopt);
  std::vector<std::string> names;
  for (Rule r : SessionMatch::allRules) names.emplace_back(SessionMatch::name(r));
  EXPECT_THAT(names, ElementsAre("title", "frame", "only one", "size"));
}

TEST(SessionMatchTest, PrintsAreEqualByStringsAndRectangles) {
  EXPECT_EQ(a("T", 0), a("T", 0));
  EXPECT_NE(a("T", 0), a("t", 0));
  EXPECT_NE(a("T", 0), print("b", "T", {0, 100, 800, 600}));
  EXPECT_NE(a("T", 0), a("T", 1));
  // The same rectangle written with a negative width.
  EXPECT_EQ(a("T", 0), print("a", "T", {800, 100, -800, 600}));
}

TEST(SessionMatchTest, EqualTitlesPairByNearestFrame) {
  // The example: one title on two windows each side; the nearest frames pair up.
  std::vector<WindowPrint> saved = {a("Doc", 0), a("Doc", 500)};
  std::vector<WindowPrint> live = {a("Doc", 497), a("Doc", 3)};
  EXPECT_THAT(SessionMatch::match(saved, live),
              UnorderedElementsAre(Pair{0, 1, Rule::title}, Pair{1, 0, Rule::title}));
  // In whatever order the live list gives them.
  std::vector<WindowPrint> reversed = {a("Doc", 3), a("Doc", 497)};
  EXPECT_THAT(SessionMatch::match(saved, reversed),
              UnorderedElementsAre(Pair{0, 0, Rule::title}, Pair{1, 1, Rule::title}));
}

TEST(SessionMatchTest, TitlePassNeedsTheSameApplicationAndANonEmptyTitle) {
  // Different applications never pair, whatever the title.
  EXPECT_THAT(SessionMatch::match({a("Doc", 0)}, {print("b", "Doc", {0, 100, 800, 600})}),
              ::testing::IsEmpty());
  // Empty titles never pair by title; far apart and unequal in size, two windows of one
  // application each side leave no rule that pairs them.
  std::vector<WindowPrint> saved = {a("", 0, 0, 300, 300), a("", 0, 0, 310, 300)};
  std::vector<WindowPrint> live = {a("", 900, 500, 500, 400), a("", 900, 500, 500, 400)};
  EXPECT_THAT(SessionMatch::match(saved, live), ::testing::IsEmpty());
  // An empty saved title still pairs by frame.
  EXPECT_THAT(SessionMatch::match({a("", 0)}, {a("", 2)}), ElementsAre(Pair{0, 0, Rule::frame}));
}

TEST(SessionMatchTest, EqualDistancesPairTheLowerIndicesFirst) {
  // Both saved windows are as far from both live ones: saved 0 takes live 0.
  std::vector<WindowPrint> saved = {a("T", 100), a("T", 100)};
  std::vector<WindowPrint> live = {a("T", 110), a("T", 90)};
  EXPECT_THAT(SessionMatch::match(saved, live),
              ElementsAre(Pair{0, 0, Rule::title}, Pair{1, 1, Rule::title}));
}

struct Moved {
  const char* what;
  Rect live;
  std::optional<Rule> rule;  // with a second, unrelated window of the same app on each side
};

TEST(SessionMatchTest, FramePassToleratesEightPointsOnEachEdge) {
  const Rect saved{100, 100, 800, 600};
  const Moved cases[] = {
      {"unchanged", {100, 100, 800, 600}, Rule::frame},
      {"x + 8", {108, 100, 800, 600}, Rule::frame},
      {"y − 8", {100, 92, 800, 600}, Rule::frame},
      {"w + 8 and h − 8", {100, 100, 808, 592}, Rule::frame},
      {"all four by 8", {108, 108, 808, 608}, Rule::frame},
      {"x + 9: by size", {109, 100, 800, 600}, Rule::size},
      {"w + 9: nothing", {100, 100, 809, 600}, std::nullopt},
      {"moved far: by size", {700, 400, 800, 600}, Rule::size},
  };
  for (const Moved& c : cases) {
    // A second window on each side, far away and of another size, keeps the only-one pass out.
    std::vector<WindowPrint> s = {a("", saved.x, saved.y, saved.w, saved.h), a("", 0, 0, 200, 150)};
    std::vector<WindowPrint> l = {a("x", c.live.x, c.live.y, c.live.w, c.live.h),
                                  a("y", 1000, 700, 260, 190)};
    auto pairs = SessionMatch::match(s, l);
    auto found =
        std::find_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.saved == 0; });
    if (c.rule) {
      ASSERT_NE(found, pairs.end()) << c.what;
      EXPECT_EQ(found->live, 0) << c.what;
      EXPECT_EQ(found->rule, *c.rule) << c.what;
    } else {
      EXPECT_EQ(found, pairs.end()) << c.what;
    }
  }
}

TEST(SessionMatchTest, FramesAreComparedByTheirMinimumCorner) {
  // A frame stored with a negative width is the same rectangle.
  EXPECT_THAT(SessionMatch::match({a("", 0, 0, 800, 600)}, {print("a", "", {800, 0, -800, 600})}),
              ElementsAre(Pair{0, 0, Rule::frame}));
}

TEST(SessionMatchTest, SizePairsAreUniqueBothWays) {
  // Two saved windows of one size, one live window of that size: it is claimed twice, so no size
  // pair; two saved windows stay free, so no only-one pair either.
  EXPECT_THAT(SessionMatch::match({a("", 0), a("", 300)}, {a("", 1000)}), ::testing::IsEmpty());
  // One saved window of that size, two live ones: two candidates, no pair.
  EXPECT_THAT(SessionMatch::match({a("", 0)}, {a("", 1000), a("", 1200)}), ::testing::IsEmpty());
  // One each way: a size pair (and the two left over are each the only one of the app).
  EXPECT_THAT(SessionMatch::match({a("", 0), a("", 0, 0, 300, 200)},
                                  {a("", 1000), a("", 0, 500, 500, 500)}),
              ElementsAre(Pair{0, 0, Rule::size}, Pair{1, 1, Rule::onlyOne}));
}

TEST(SessionMatchTest, SizeUniquenessCountsOnlyWindowsFreeWhenThePassBegins) {
  // Saved 0 and 1 share a size; saved 1 pairs by title first, so saved 0 is the only free one of
  // that size when the size pass begins and pairs with the moved live window.
  std::vector<WindowPrint> saved = {a("", 0), a("Doc", 10)};
  std::vector<WindowPrint> live = {a("Doc", 600), a("", 1000, 300)};
  EXPECT_THAT(SessionMatch::match(saved, live),
              ElementsAre(Pair{1, 0, Rule::title}, Pair{0, 1, Rule::size}));
}

TEST(SessionMatchTest, AWindowOfZeroWidthNeverPairsBySize) {
  std::vector<WindowPrint> saved = {a("", 0, 0, 0, 600), a("", 0, 0, 300, 300)};
  std::vector<WindowPrint> live = {a("", 900, 500, 0, 600), a("", 900, 500, 500, 500)};
  EXPECT_THAT(SessionMatch::match(saved, live), ::testing::IsEmpty());
}

TEST(SessionMatchTest, TheOnlyFreeWindowOfAnApplicationPairsWhateverItsPrint) {
  std::vector<WindowPrint> saved = {a("Old", 0, 0, 300, 200), print("b", "B", {0, 0, 10, 10})};
  std::vector<WindowPrint> live = {print("b", "B2", {900, 900, 500, 500}),
                                   a("New", 700, 500, 1000, 700)};
  EXPECT_THAT(SessionMatch::match(saved, live),
              UnorderedElementsAre(Pair{0, 1, Rule::onlyOne}, Pair{1, 0, Rule::onlyOne}));
}

TEST(SessionMatchTest, EveryWindowPairsAtMostOnceAcrossPasses) {
  // Title, frame, size and only-one pairs in one run, each window used once.
  std::vector<WindowPrint> saved = {a("Doc", 0), a("", 400, 400, 500, 300), a("", 0, 0, 200, 700),
                                    print("b", "x", {0, 0, 50, 50})};
  std::vector<WindowPrint> live = {print("b", "y", {5, 5, 60, 60}), a("", 1000, 50, 200, 700),
                                   a("", 404, 396, 500, 300), a("Doc", 900)};
  auto pairs = SessionMatch::match(saved, live);
  EXPECT_THAT(pairs, ElementsAre(Pair{0, 3, Rule::title}, Pair{1, 2, Rule::frame},
                                 Pair{2, 1, Rule::size}, Pair{3, 0, Rule::onlyOne}));
}

std::vector<SessionMatch::SavedTitle> savedTitles(
    std::initializer_list<std::pair<std::optional<WindowID>, std::string>> l) {
  std::vector<SessionMatch::SavedTitle> out;
  for (const auto& [id, title] : l) out.push_back({id, title});
  return out;
}

std::vector<SessionMatch::LiveTitle> liveTitles(
    std::initializer_list<std::pair<WindowID, std::string>> l) {
  std::vector<SessionMatch::LiveTitle> out;
  for (const auto& [id, title] : l) out.push_back({id, title});
  return out;
}

TEST(SessionMatchTest, OrderPairsFollowCreationOrder) {
  // The example: saved 12 with live 300, 25 with 305, 40 with 310.
  auto pairs = SessionMatch::orderPairs(savedTitles({{40, ""}, {12, ""}, {25, ""}}),
                                        liveTitles({{300, ""}, {310, ""}, {305, ""}}));
  ASSERT_TRUE(pairs);
  EXPECT_EQ(*pairs, (std::map<int, int>{{0, 1}, {1, 0}, {2, 2}}));
}

TEST(SessionMatchTest, OrderPairsAreAbsentWhenTheyCannotHold) {
  struct Case {
    const char* what;
    std::vector<SessionMatch::SavedTitle> saved;
    std::vector<SessionMatch::LiveTitle> live;
  };
  const Case cases[] = {
      {"one window each side", savedTitles({{1, ""}}), liveTitles({{2, ""}})},
      {"more live windows", savedTitles({{1, ""}, {2, ""}}),
       liveTitles({{3, ""}, {4, ""}, {5, ""}})},
      {"fewer live windows", savedTitles({{1, ""}, {2, ""}}), liveTitles({{3, ""}})},
      {"no windows", savedTitles({}), liveTitles({})},
      {"a saved window without a number", savedTitles({{1, ""}, {std::nullopt, ""}}),
       liveTitles({{3, ""}, {4, ""}})},
      {"a unique title on another live window", savedTitles({{1, "Inbox"}, {2, "Draft"}}),
       liveTitles({{3, "Draft"}, {4, "Inbox"}})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SessionMatch::orderPairs(c.saved, c.live), std::nullopt) << c.what;
}

TEST(SessionMatchTest, OrderPairsIgnoreTitlesThatAreNotUniqueOnBothSides) {
  struct Case {
    const char* what;
    std::vector<SessionMatch::SavedTitle> saved;
    std::vector<SessionMatch::LiveTitle> live;
  };
  const Case cases[] = {
      {"titles that agree", savedTitles({{1, "Inbox"}, {2, "Draft"}}),
       liveTitles({{3, "Inbox"}, {4, "Draft"}})},
      {"a title two saved windows hold", savedTitles({{1, "Doc"}, {2, "Doc"}}),
       liveTitles({{3, "Other"}, {4, "Doc"}})},
      {"a title two live windows hold", savedTitles({{1, "Doc"}, {2, "x"}}),
       liveTitles({{3, "Doc"}, {4, "Doc"}})},
      {"a title no live window holds", savedTitles({{1, "Gone"}, {2, "x"}}),
       liveTitles({{3, "y"}, {4, "z"}})},
      {"empty titles", savedTitles({{1, ""}, {2, ""}}), liveTitles({{3, "a"}, {4, ""}})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SessionMatch::orderPairs(c.saved, c.live), (std::map<int, int>{{0, 0}, {1, 1}}))
        << c.what;
}

TEST(SessionMatchTest, RestorePairsPreferCreationOrderThenFallBackToMatching) {
  std::vector<SessionMatch::SavedPrint> saved = {{10, a("Inbox", 0)}, {11, a("Draft", 500)}};
  // Creation order holds.
  std::vector<PrintedWindow> live = {{20, a("Inbox", 3)}, {21, a("Draft", 497)}};
  EXPECT_EQ(SessionMatch::restorePairs(saved, live), (std::map<int, int>{{0, 0}, {1, 1}}));
  // The order contradicts the unique titles: the prints decide.
  std::vector<PrintedWindow> swapped = {{20, a("Draft", 497)}, {21, a("Inbox", 3)}};
  EXPECT_EQ(SessionMatch::restorePairs(saved, swapped), (std::map<int, int>{{0, 1}, {1, 0}}));
  // A saved window without a number: the prints decide; only what matches is paired.
  std::vector<SessionMatch::SavedPrint> unnumbered = {{std::nullopt, a("Inbox", 0)},
                                                      {11, print("a", "Old", {0, 0, 100, 100})},
                                                      {12, print("a", "Older", {0, 0, 120, 100})}};
  std::vector<PrintedWindow> three = {{20, a("Inbox", 600)},
                                      {21, print("a", "x", {700, 700, 400, 400})},
                                      {22, print("a", "y", {700, 700, 400, 400})}};
  EXPECT_EQ(SessionMatch::restorePairs(unnumbered, three), (std::map<int, int>{{0, 0}}));
}

TEST(SessionMatchTest, RestorePairsNeedTheSameNumberOfAtLeastTwoWindows) {
  EXPECT_EQ(SessionMatch::restorePairs({{10, a("A", 0)}}, {{20, a("A", 0)}}), std::nullopt);
  EXPECT_EQ(SessionMatch::restorePairs({{10, a("A", 0)}, {11, a("B", 0)}}, {{20, a("A", 0)}}),
            std::nullopt);
}

TEST(SessionMatchTest, QuitBurstTakesTheLastRunOfCloses) {
  const double now = 1000;
  struct Case {
    const char* what;
    std::vector<double> ago;  // seconds before now
    double keep;
    std::vector<int> burst;
  };
  const Case cases[] = {
      {"a gap of 6 s ends the burst", {9, 3, 1, 0.05}, 60, {1, 2, 3}},
      {"the newest earlier close always starts it", {50}, 60, {0}},
      {"closes older than keep never count", {61, 70}, 60, {}},
      {"exactly keep counts", {60}, 60, {0}},
      {"0.1 s counts as earlier, not recent", {0.1}, 60, {0}},
      {"recent closes come after the earlier ones", {0.01, 2, 0.02, 4}, 60, {1, 3, 0, 2}},
      {"only recent closes", {0.05, 0}, 60, {0, 1}},
      {"a gap just under 4 s continues", {1, 4.99}, 60, {0, 1}},
      {"a gap of exactly 4 s ends it", {1, 5}, 60, {0}},
      {"equal times keep their order", {2, 2, 2}, 60, {0, 1, 2}},
      {"gaps are measured from the last taken close", {1, 4, 7, 10.5, 20}, 60, {0, 1, 2, 3}},
      {"no closes", {}, 60, {}},
  };
  for (const Case& c : cases) {
    std::vector<double> times;
    for (double ago : c.ago) times.push_back(now - ago);
    EXPECT_EQ(SessionMatch::quitBurst(times, now, c.keep), c.burst) << c.what;
  }
}

TEST(SessionMatchTest, ASavedNumberHoldsOnlyForAWindowOfTheSavedOwner) {
  const ProcessStamp xterm{4100, 120, 5000};
  auto owner = [](std::string bundle, std::optional<ProcessStamp> process) {
    return std::optional<WindowOwner>(WindowOwner{std::move(bundle), process});
  };
  struct Case {
    const char* what;
    std::optional<WindowOwner> saved, live;
    bool same;
  };
  const Case cases[] = {
      {"the same application and process", owner("xterm", xterm), owner("xterm", xterm), true},
      {"another application", owner("xterm", xterm), owner("xclock", ProcessStamp{4200, 130, 0}),
       false},
      {"another application, no process known on either side", owner("xterm", std::nullopt),
       owner("xclock", std::nullopt), false},
      {"the same application, a new process", owner("xterm", xterm),
       owner("xterm", ProcessStamp{4300, 900, 1}), false},
      {"the same pid reused by a new process of it", owner("xterm", xterm),
       owner("xterm", ProcessStamp{4100, 900, 1}), false},
      {"the same pid and second, another microsecond", owner("xterm", xterm),
       owner("xterm", ProcessStamp{4100, 120, 5001}), false},
      {"the process unreadable now", owner("xterm", xterm), owner("xterm", std::nullopt), false},
      {"the owner unknown now", owner("xterm", xterm), std::nullopt, false},
      {"no process saved: the application decides", owner("xterm", std::nullopt),
       owner("xterm", ProcessStamp{4300, 900, 1}), true},
      {"nothing saved: the number decides", std::nullopt, owner("xclock", std::nullopt), true},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionMatch::sameOwner(c.saved, c.live), c.same) << c.what;
}

}  // namespace
}  // namespace vemble
