// The hooks a switch calls on the covers: the windows that land in a covered corner and must come
// in front of it, those coming back after focus was handed back, the windows that went to the
// corner, and the holes cut where windows come back.
#include <algorithm>

#include "covers/CoverFixture.h"

namespace vemble::test {
namespace {

class CoverHooks : public CoverTest {
 protected:
  // Inbox (Main) parked in the corner under a cover, and Other shown.
  void parkInbox() {
    startProgram();
    Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
    inbox_ = mail.windows[0];
    switchTo(other());
    advance(1.0);
    ASSERT_TRUE(covers().coverWindow(kDisplay));
  }
  bool inFront(WindowID a, WindowID b) {
    auto order = stack();
    auto pa = std::find(order.begin(), order.end(), a);
    return pa != order.end() && pa < std::find(order.begin(), order.end(), b);
  }

  // Frames reaching into the corner's area (1397,871 43x29), and one far from it.
  static constexpr Rect kInCorner{1300, 800, 200, 150}, kOverlapping{1200, 700, 200, 150},
      kFar{100, 100, 300, 200};
  WindowID inbox_ = 0;
};

TEST_F(CoverHooks, WindowsLandingInACoveredCornerAreRaisedBackFirstWithThoseInFrontOfThem) {
  parkInbox();
  Launched notes = launchWith(appSpec("com.test.notes"),
                              {windowSpec("A", kFar), windowSpec("B", kFar), windowSpec("C")});
  const WindowID a = notes.windows[0], b = notes.windows[1], c = notes.windows[2];
  // A lands in the corner; B lands over A; C lands far away.
  const std::vector<std::pair<WindowID, Rect>> landing{
      {a, kInCorner}, {b, kOverlapping}, {c, kFar}};
  // B is to get focus: it stands in front of A, overlaps it and comes along, raised last.
  EXPECT_EQ(covers().cornerIncoming(landing, b), (std::vector<WindowID>{a, b}));
  // A is to get focus: B stands behind it and stays where it is.
  EXPECT_EQ(covers().cornerIncoming(landing, a), std::vector<WindowID>{a});
  // The first frame of a window listed twice is where it lands.
  EXPECT_EQ(covers().cornerIncoming({{c, kFar}, {c, kInCorner}}, std::nullopt),
            std::vector<WindowID>{});
  EXPECT_EQ(covers().cornerIncoming({{c, kInCorner}, {c, kFar}}, std::nullopt),
            std::vector<WindowID>{c});

  // Without a cover on screen nothing is raised by the moves.
  world().wallpapers().setPicture(kDisplay, std::nullopt);
  advance(1.5);
  ASSERT_FALSE(covers().coverWindow(kDisplay));
  EXPECT_TRUE(covers().cornerIncoming(landing, b).empty());
}

TEST_F(CoverHooks, WindowsHandedToTheMovesAreNotRaisedAgainByTheCover) {
  parkInbox();
  Launched notes = launchWith(appSpec("com.test.notes"), {windowSpec("A", kInCorner)});
  const WindowID a = notes.windows[0];
  advance(1.0);
  ASSERT_EQ(covers().cornerIncoming({{a, kInCorner}}, a), std::vector<WindowID>{a});
  // The parked window comes in front: A is behind the cover, holed, and left to the moves that
  // were given it rather than raised by the cover.
  desk().windows().raise(inbox_);
  covers().refreshNow();
  advance(0.3);
  EXPECT_EQ(logged("brought 1 windows forward"), 0u);
  advance(1.5);
  covers().refreshNow();
  advance(0.1);
  EXPECT_EQ(logged("brought 1 windows forward"), 1u) << "the cover raises it once the ask is old";
  EXPECT_TRUE(inFront(a, *covers().coverWindow(kDisplay)));
}

TEST_F(CoverHooks, WindowsComingBackAfterTheHandBackAreRaisedInTheirOrder) {
  parkInbox();
  Launched notes = launchWith(appSpec("com.test.notes"),
                              {windowSpec("A", kInCorner), windowSpec("B", kOverlapping)});
  const WindowID a = notes.windows[0], b = notes.windows[1];
  advance(1.0);
  // Nothing was handed to the moves: after focus the covers raise what came into the corner,
  // back first.
  covers().willShow({{a, kInCorner}, {b, kOverlapping}}, {}, false);
  covers().raiseIncoming();
  EXPECT_EQ(logged("raising 2 windows coming back into the corner (" + std::to_string(a) + " " +
                   std::to_string(b) + ")"),
            1u);
  advance(0.1);
  const WindowID cover = *covers().coverWindow(kDisplay);
  EXPECT_TRUE(inFront(b, a));
  EXPECT_TRUE(inFront(a, cover));

  // Once the switch's record has run out, nothing more is raised.
  advance(2.1);
  covers().raiseIncoming();
  EXPECT_EQ(logged("raising"), 1u);
}

TEST_F(CoverHooks, ParkedWindowsRefreshOnceWhenFreshAndAgainAMomentLater) {
  parkInbox();
  Launched notes = launchWith(appSpec("com.test.notes"), {windowSpec("Note")});
  const WindowID note = notes.windows[0];
  covers().willShow({}, {note}, false);
  advance(2.0);  // past the watches of the launch and of willShow
  // The parked window comes in front of its cover without anything the covers hear of; only a
  // refresh puts the cover back directly above it.
  auto coverAboveInbox = [&] {
    auto order = stack();
    auto cover = std::find(order.begin(), order.end(), covers().coverWindow(kDisplay));
    return cover != order.end() && cover + 1 != order.end() && *(cover + 1) == inbox_;
  };
  desk().windows().raise(inbox_);
  ASSERT_FALSE(coverAboveInbox());
  covers().parked({note});
  EXPECT_TRUE(coverAboveInbox()) << "a window seen going to the corner refreshes at once";
  advance(0.01);
  desk().windows().raise(inbox_);
  advance(0.1);
  EXPECT_FALSE(coverAboveInbox());
  advance(0.02);
  EXPECT_TRUE(coverAboveInbox()) << "and again 0.122 s later";

  // Seen already in this switch, or no window at all: nothing.
  desk().windows().raise(inbox_);
  covers().parked({note});
  covers().parked({});
  advance(0.2);
  EXPECT_FALSE(coverAboveInbox());

  // A new switch forgets what went before: the same window is fresh again.
  covers().willShow({}, {note}, false);
  desk().windows().raise(inbox_);
  covers().parked({note});
  EXPECT_TRUE(coverAboveInbox());
}

TEST_F(CoverHooks, WhereAWindowComingBackLandsInTheCornerTheCoverIsHoled) {
  startProgram();
  Launched mail = launchWith(appSpec("com.test.mail"),
                             {windowSpec("Inbox"), windowSpec("Outbox", {200, 150, 700, 500})});
  const WindowID outbox = mail.windows[1];
  switchTo(other());
  advance(1.0);
  ASSERT_TRUE(covers().coverWindow(kDisplay));
  ASSERT_GE(desk().window(outbox)->frame.x, 1437) << "parked";
  const Point landingPoint{1430, 897}, besidePoint{1430, 889};
  ASSERT_EQ(probe(landingPoint), wallpaperAt(landingPoint.x, landingPoint.y));
  // Outbox, behind Inbox, is about to come back with its top edge across the corner's area;
  // Inbox stays.
  desk().windows().raise(mail.windows[0]);
  covers().willShow({{outbox, {1380, 893, 300, 200}}}, {}, false);
  auto hole = probe(landingPoint);
  ASSERT_TRUE(hole);
  EXPECT_EQ(*hole >> 24, 0u) << "the cover is holed where Outbox lands";
  EXPECT_EQ(probe(besidePoint), wallpaperAt(besidePoint.x, besidePoint.y)) << "and only there";
}

}  // namespace
}  // namespace vemble::test
