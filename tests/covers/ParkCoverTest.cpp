// The covers over parked windows' slivers on the simulated desktop: what they show, where they
// stack, the windows raised in front of them, and when they go.
#include <algorithm>

#include "covers/CoverFixture.h"
#include "platform/Defaults.h"

namespace vemble::test {
namespace {

TEST_F(CoverTest, ASwitchCoversEachSliverWithTheWallpaperAtThatPlace) {
  startProgram();
  Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox", {100, 100, 800, 600})});
  WindowID inbox = mail.windows[0];
  switchTo(other());
  advance(1.0);

  Rect parked = desk().window(inbox)->frame;
  ASSERT_GE(parked.x, 1437) << "parked at the bottom-right corner";
  auto frame = coverFrame();
  ASSERT_TRUE(frame) << "a cover is shown";
  EXPECT_TRUE(frame->contains(Rect{parked.x, parked.y, 1440 - parked.x, 900 - parked.y}))
      << *frame << " covers the sliver at " << parked;
  // Over the core the cover is the wallpaper itself, block for block.
  for (Point p : {Point{1430, 896}, Point{1420, 896}, Point{1437, 899}}) {
    auto got = probe(p);
    ASSERT_TRUE(got) << p;
    EXPECT_EQ(*got, wallpaperAt(p.x, p.y)) << "at " << p;
  }
  // It stands directly above the parked window.
  auto order = stack();
  auto cover = std::find(order.begin(), order.end(), *covers().coverWindow(kDisplay));
  ASSERT_NE(cover, order.end());
  ASSERT_NE(cover + 1, order.end());
  EXPECT_EQ(*(cover + 1), inbox);
  EXPECT_EQ(logged("covering 1 parked windows at"), 1u);

  // Back on Main the window is out of the corner and the cover goes.
  switchTo(*wm().mainWorkspaceID());
  advance(1.0);
  EXPECT_FALSE(covers().coverWindow(kDisplay));
  EXPECT_EQ(logged("hidden: no parked slivers"), 1u);

  // Away again: the same cover, once hidden, is reported again, once.
  switchTo(other());
  advance(1.0);
  EXPECT_TRUE(covers().coverWindow(kDisplay));
  EXPECT_EQ(logged("covering 1 parked windows at"), 2u);
}

TEST_F(CoverTest, TurningTheOptionOffRemovesTheCoversAndOnBringsThemBack) {
  startProgram();
  launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  switchTo(other());
  advance(1.0);
  ASSERT_TRUE(covers().coverWindow(kDisplay));

  ParkCover::setEnabled(false);
  EXPECT_FALSE(covers().coverWindow(kDisplay));
  EXPECT_EQ(stored("parkCoverOn"), Value(false));
  advance(5.0);
  EXPECT_FALSE(covers().coverWindow(kDisplay)) << "no refresh runs while off";

  ParkCover::setEnabled(true);
  advance(0.1);
  EXPECT_TRUE(covers().coverWindow(kDisplay));
}

TEST_F(CoverTest, TheOptionReadsAsOnUnlessStoredAsABoolFalse) {
  struct Case {
    std::optional<Value> stored;
    bool on;
  };
  const Case cases[] = {{std::nullopt, true},
                        {Value(true), true},
                        {Value(false), false},
                        {Value(0), true},
                        {Value("no"), true}};
  for (const Case& c : cases) {
    if (c.stored)
      plat::defaults().set("parkCoverOn", *c.stored);
    else
      plat::defaults().remove("parkCoverOn");
    EXPECT_EQ(ParkCover::enabled(), c.on) << (c.stored ? describe(*c.stored) : "absent");
  }
}

TEST_F(CoverTest, CoversFollowADisplayChange) {
  startProgram();
  launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  switchTo(other());
  advance(1.0);
  auto before = coverFrame();
  ASSERT_TRUE(before);

  // A second display to the right: the corner and its cover stay on the first one; removing the
  // first display's picture hides it.
  desk().addDisplay({.id = 2, .bounds = {1440, 0, 1920, 1080}});
  advance(1.0);
  world().wallpapers().setPicture(kDisplay, std::nullopt);
  desk().setDisplayScale(kDisplay, 1);
  advance(1.5);
  EXPECT_FALSE(covers().coverWindow(kDisplay)) << "no wallpaper to match: hidden";
  EXPECT_GE(logged("hidden: no wallpaper file to match"), 1u);

  world().wallpapers().setPicture(kDisplay, plat::DesktopPicture{.path = kPicture});
  desk().setDisplayScale(kDisplay, 2);
  advance(1.5);
  auto after = coverFrame();
  ASSERT_TRUE(after) << "the cover is back once the display shows a picture again";
}

TEST_F(CoverTest, AWindowOfTheWorkspaceBehindTheCoverIsHoledAndRaisedWithBackOff) {
  startProgram();
  Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  WindowID inbox = mail.windows[0];
  switchTo(other());
  Launched notes =
      launchWith(appSpec("com.test.notes"), {windowSpec("Note", {1200, 700, 400, 300})});
  WindowID note = notes.windows[0];
  advance(1.0);
  ASSERT_TRUE(coverFrame());
  auto inFront = [&](WindowID a, WindowID b) {
    auto order = stack();
    return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
  };
  ASSERT_TRUE(inFront(note, *covers().coverWindow(kDisplay)));
  Point holePoint{1430, 890};  // the note's part of the corner (it reaches out of the display)

  // The parked window comes to the front: the cover follows it, cuts a hole where the note lies
  // behind it and raises the note.
  desk().windows().raise(inbox);
  covers().refreshNow();
  auto hole = probe(holePoint);
  ASSERT_TRUE(hole);
  EXPECT_EQ(*hole >> 24, 0u) << "the note shows through a hole";
  advance(0.1);
  EXPECT_TRUE(inFront(note, *covers().coverWindow(kDisplay))) << "raised in front of the cover";
  EXPECT_EQ(logged("brought 1 windows forward"), 1u);

  // Once its application stops answering, the note stays behind: it is asked again only after a
  // back-off, and holed meanwhile.
  // Each raise now costs the whole 1 s Accessibility time-out.
  desk().profile(notes.pid).hung = true;
  size_t raises = logged("brought 1 windows forward");
  desk().windows().raise(inbox);
  covers().refreshNow();
  advance(0.3);
  covers().refreshNow();
  EXPECT_EQ(*probe(holePoint) >> 24, 0u) << "holed while the raise is on its way";
  EXPECT_EQ(logged("stays behind"), 0u) << "a raise 0.3 s old is still on its way";
  advance(0.9);
  EXPECT_EQ(logged("brought 1 windows forward"), raises + 1);
  EXPECT_EQ(logged("stays behind after being raised; holed, retried in 0.5s"), 1u);
  covers().refreshNow();
  EXPECT_EQ(logged("brought 1 windows forward"), raises + 1) << "backed off";
  advance(0.4);
  covers().refreshNow();
  advance(1.1);
  EXPECT_EQ(logged("brought 1 windows forward"), raises + 2)
      << "asked once more: after the back-off, 1.5 s after the last ask";
  EXPECT_EQ(logged("stays behind after being raised; holed, retried in 1.0s"), 1u)
      << "the second failure doubles the back-off";
  EXPECT_EQ(*probe(holePoint) >> 24, 0u);
}

TEST_F(CoverTest, ALeftMouseUpAnywhereBringsTheCoversUpToDate) {
  startProgram();
  EXPECT_EQ(world().journal().countOf({"input", "monitor", "global mask=0x4 added"}), 1u)
      << "the covers watch the left button's release";
  Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  WindowID inbox = mail.windows[0];
  switchTo(other());
  advance(1.0);
  auto coverRightAboveInbox = [&] {
    auto order = stack();
    auto cover = std::find(order.begin(), order.end(), covers().coverWindow(kDisplay));
    return cover != order.end() && cover + 1 != order.end() && *(cover + 1) == inbox;
  };
  ASSERT_TRUE(coverRightAboveInbox());

  // The parked window comes in front of its cover without anything the covers hear of.
  desk().windows().raise(inbox);
  advance(0.05);
  ASSERT_FALSE(coverRightAboveInbox()) << "nothing refreshed the covers yet";
  desk().input().click({700, 400});
  advance(0.01);
  EXPECT_TRUE(coverRightAboveInbox()) << "the release of the button refreshed them";

  ParkCover::setEnabled(false);
  EXPECT_EQ(world().journal().countOf({"input", "monitor", "global mask=0x4 removed"}), 1u)
      << "stopped covers stop watching";
  EXPECT_EQ(desk().input().globalMonitors(), 0u);
}

// A window of the workspace behind the cover that stays there, in a corner where it reaches below
// the parked window's sliver: its hole is cut, and shaded where the desktop composites.
class CoverShadowTest : public CoverTest {
 protected:
  // The window ends 4 pt above the cover's opaque part (from y 887), which its shadow reaches.
  static constexpr Rect kNote{1240, 824, 200, 60};
  static constexpr Point kBelow{1430, 890}, kInHole{1430, 880};

  void holeAStuckWindow(bool compositing) {
    world().wallpapers().setCompositing(compositing);
    startProgram();
    Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
    WindowID inbox = mail.windows[0];
    switchTo(other());
    Launched notes = launchWith(appSpec("com.test.notes"), {windowSpec("Note", kNote)});
    advance(1.0);
    ASSERT_TRUE(coverFrame());
    ASSERT_EQ(desk().window(notes.windows[0])->frame, kNote);
    // It stops answering, so it stays behind the cover once the parked window comes forward.
    desk().profile(notes.pid).hung = true;
    desk().windows().raise(inbox);
    covers().refreshNow();
    advance(0.5);
    covers().refreshNow();
  }
};

TEST_F(CoverShadowTest, AWindowStuckBehindTheCoverCastsAShadowOnIt) {
  holeAStuckWindow(true);
  auto hole = probe(kInHole);
  ASSERT_TRUE(hole);
  EXPECT_EQ(*hole >> 24, 0u) << "the window shows through its hole";
  auto below = probe(kBelow);
  ASSERT_TRUE(below);
  uint32_t wallpaper = wallpaperAt(kBelow.x, kBelow.y);
  EXPECT_EQ(*below >> 24, 0xffu) << "opaque: the shadow lies on the picture";
  for (int shift : {16, 8, 0}) {
    EXPECT_LT(*below >> shift & 0xff, wallpaper >> shift & 0xff)
        << "darker than the wallpaper, channel " << shift;
  }
  auto further = probe({1430, 899});
  ASSERT_TRUE(further);
  EXPECT_GT(*further >> 16 & 0xff, *below >> 16 & 0xff) << "fading away from the hole";
}

TEST_F(CoverShadowTest, WithoutACompositingManagerTheHoleHasNoShadow) {
  holeAStuckWindow(false);
  EXPECT_EQ(*probe(kInHole) >> 24, 0u);
  EXPECT_EQ(probe(kBelow), wallpaperAt(kBelow.x, kBelow.y));
}

TEST_F(CoverTest, BetweenMoveSlicesTheWatchRefreshesOnlyOnceAWatchedWindowMoved) {
  startProgram();
  Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  WindowID inbox = mail.windows[0];
  switchTo(other());
  advance(1.0);
  ASSERT_TRUE(covers().coverWindow(kDisplay));

  // A switch that parks the window again watches it; while it stays, a slice refreshes nothing.
  covers().willShow({}, {inbox}, false);
  auto lists = [&] { return world().journal().countOf({"ws", "list", ""}); };
  size_t before = lists();
  covers().serviceWatch();
  EXPECT_EQ(lists(), before) << "nothing moved: no refresh";
  // It comes out of the corner: the next slice sees it and the cover goes.
  desk().windows().move(inbox, {300, 300});
  covers().serviceWatch();
  EXPECT_GT(lists(), before);
  EXPECT_FALSE(covers().coverWindow(kDisplay));
}

TEST_F(CoverTest, WindowsRaisedAboveTheCoverKeepTheirStackingAmongThemselves) {
  startProgram();
  Launched mail = launchWith(appSpec("com.test.mail"), {windowSpec("Inbox")});
  WindowID inbox = mail.windows[0];
  switchTo(other());
  // Back to front: B and A in the corner, A over B; C away from the corner but over B.
  Launched notes = launchWith(appSpec("com.test.notes"), {windowSpec("B", {1250, 750, 300, 200}),
                                                          windowSpec("C", {1000, 600, 300, 200}),
                                                          windowSpec("A", {1300, 800, 300, 200})});
  const WindowID b = notes.windows[0], c = notes.windows[1], a = notes.windows[2];
  advance(2.0);
  auto order = [&] {
    std::vector<WindowID> out;
    for (WindowID w : stack())
      if (w == a || w == b || w == c || w == *covers().coverWindow(kDisplay)) out.push_back(w);
    return out;
  };
  // The parked window comes to the front and the cover with it, over all three.
  desk().windows().raise(inbox);
  covers().refreshNow();
  ASSERT_EQ(order().front(), *covers().coverWindow(kDisplay));
  advance(0.1);
  EXPECT_EQ(logged("brought 3 windows forward"), 1u)
      << "A and B lie behind the cover; C over B comes along";
  EXPECT_EQ(order(), (std::vector<WindowID>{a, c, b, *covers().coverWindow(kDisplay)}))
      << "raised from the back, so each keeps its place among the others";
}

}  // namespace
}  // namespace vemble::test
