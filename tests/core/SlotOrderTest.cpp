// The slot book's order of pie items, as tables.
#include "pie/core/SlotOrder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemble {
namespace {

using Keys = std::vector<std::string>;

// Both ends are included, so numbered(0, 40) gives 41 keys; a start above the end gives none.
Keys numbered(int from, int to, const std::string& prefix = "k") {
  Keys out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST(SlotOrderTest, LayingOutABuildOverTheRememberedOrder) {
  struct Case {
    const char* what;
    // The first two are the input, the last two the expected result: list may hold keys absent
    // from this build, shown holds only built ones.
    Keys remembered, built, list, shown;
  };
  const Case cases[] = {
      {"a first build keeps the builder's order",
       {},
       {"A", "B", "C"},
       {"A", "B", "C"},
       {"A", "B", "C"}},
      {"the remembered order wins within the page",
       {"C", "A", "B"},
       {"B", "C", "A"},
       {"C", "A", "B"},
       {"C", "A", "B"}},
      {"a new item comes after the known ones",
       {"C", "A", "B"},
       {"D", "A", "B", "C"},
       {"C", "A", "B", "D"},
       {"C", "A", "B", "D"}},
      {"absent items keep their place in the list",
       {"X", "C", "A"},
       {"A", "C"},
       {"X", "C", "A"},
       {"C", "A"}},
      {"a list read back with a repeated key counts its first place",
       {"B", "A", "B"},
       {"A", "B"},
       {"B", "A"},
       {"B", "A"}},
  };
  for (const Case& c : cases) {
    auto laid = SlotOrder::lay(c.remembered, c.built);
    EXPECT_EQ(laid.remembered, c.list) << c.what;
    EXPECT_EQ(laid.shown, c.shown) << c.what;
  }
}

TEST(SlotOrderTest, PagesStayWhereTheBuilderPutThem) {
  // 13 items: 12 and 13 stay on page 2 though the book puts them first.
  Keys built = numbered(1, 13);
  // Remembered order works only inside a page. The first page takes 11 items, so k12 and k13 sit
  // at indices 11 and 12 and can only swap with each other, even though they are the only
  // remembered keys.
  Keys remembered = {"k13", "k12"};
  auto laid = SlotOrder::lay(remembered, built);
  Keys page2(laid.shown.begin() + 11, laid.shown.end());
  EXPECT_EQ(page2, (Keys{"k13", "k12"}));
  Keys page1(laid.shown.begin(), laid.shown.begin() + 11);
  EXPECT_EQ(page1, numbered(1, 11));
}

TEST(SlotOrderTest, TheCapForgetsAbsentItemsNearestTheFront) {
  // 41 keys of which one is absent: that one goes.
  Keys remembered = numbered(0, 40);
  Keys built = numbered(1, 40);
  auto laid = SlotOrder::lay(remembered, built);
  EXPECT_EQ(laid.remembered, numbered(1, 40));
  // 45 keys all present: all stay.
  Keys many = numbered(0, 44);
  // Present keys are never dropped to meet the cap, so the list may grow past 40.
  EXPECT_EQ(SlotOrder::lay(many, many).remembered.size(), 45u);
  // Absent keys go from the front only as far as needed.
  Keys mixed = {"x1", "x2", "x3"};
  // Three absent and 39 present keys make 42. Dropping x1 and x2 brings the list to 40, so x3
  // stays although it is absent too.
  Keys present = numbered(1, 39);
  mixed.insert(mixed.end(), present.begin(), present.end());
  Keys expect = {"x3"};
  expect.insert(expect.end(), present.begin(), present.end());
  EXPECT_EQ(SlotOrder::lay(mixed, present).remembered, expect);
}

TEST(SlotOrderTest, RepeatedItemsReachThePieOnce) {
  std::vector<PieItem> items(3);
  items[0].key = "A";
  items[1].key = "B";
  items[2].key = "A";
  // Marks the second A, since the key alone could not show which of the two was kept.
  items[2].dimmed = true;
  auto unique = SlotOrder::unique(items);
  // Stops the test here on a wrong size, because the lines below index both elements.
  ASSERT_EQ(unique.size(), 2u);
  EXPECT_EQ(unique[0].key, "A");
  EXPECT_FALSE(unique[0].dimmed) << "the first of a key is kept";
}

TEST(SlotOrderTest, MovesTakeTheTargetsRememberedPlace) {
  struct Case {
    const char* what;
    Keys list, shown;
    // Indices into shown, while the result is the whole remembered list. Moving 2 to 0 in C, A, B
    // puts B on C's place; in X, C, Y, A, B that gives X, B, C, Y, A, with the absent X and Y
    // keeping their order. A move towards the end lands after the target instead.
    int from, to;
    // Empty when the move is refused, which differs from a move onto itself: that returns the list
    // unchanged.
    std::optional<Keys> result;
  };
  const Case cases[] = {
      {"to the front: before the target",
       {"A", "B", "C"},
       {"A", "B", "C"},
       2,
       0,
       Keys{"C", "A", "B"}},
      {"to the end: after the target", {"A", "B", "C"}, {"A", "B", "C"}, 0, 2, Keys{"B", "C", "A"}},
      {"onto itself: unchanged", {"A", "B", "C"}, {"A", "B", "C"}, 2, 2, Keys{"A", "B", "C"}},
      {"by the shown order, into the remembered one",
       {"X", "C", "Y", "A", "B"},
       {"C", "A", "B"},
       2,
       0,
       Keys{"X", "B", "C", "Y", "A"}},
      {"outside the shown layout", {"A", "B"}, {"A", "B"}, 0, 2, std::nullopt},
      {"negative index", {"A", "B"}, {"A", "B"}, -1, 0, std::nullopt},
      {"a key the list lacks", {"A"}, {"A", "B"}, 1, 0, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SlotOrder::move(c.list, c.shown, c.from, c.to), c.result) << c.what;
}

TEST(SlotOrderTest, OnlyLiveWorkspacesListsAreStoredWithoutPracticeBuilds) {
  SlotOrder::Orders orders = {
      {"workspace", {"w1", "w2"}},
      {"app|LIVE", {"com.a", "com.practice", "pinned:com.practice"}},
      {"app|DEAD", {"com.a"}},
      {"window|LIVE|com.a", {"w1"}},
      {"window|DEAD|com.a", {"w1"}},
      {"other|LIVE", {"x"}},
      {"app", {"x"}},
  };
  // A list is kept only if its name starts with app or window and its second part is a live
  // workspace, so the bare "workspace" and "app" entries go as well. Inside a kept list the
  // practice key is removed both plain and with its pinned: prefix.
  auto stored = SlotOrder::storable(orders, {"LIVE"}, {"com.practice"});
  SlotOrder::Orders expect = {
      {"app|LIVE", {"com.a", "pinned:com.practice"}},
      {"window|LIVE|com.a", {"w1"}},
  };
  EXPECT_EQ(stored, expect);
}

}  // namespace
}  // namespace vemble
