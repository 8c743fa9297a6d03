// The switch display on the simulated desktop: the card each route of a switch shows, the move
// card and its ring, the morph of a second switch, per-display placement, hiding at a click, and
// the card following a recorded swipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "pie/NameCards.h"
#include "pie/OverlayLook.h"
#include "pie/draw/CardView.h"
#include "pies/Pies.h"
#include "pies/SwitchHUD.h"
#include "platform/Image.h"
#include "platform/Panels.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/painter/QtCanvas.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimInputDevices.h"
#include "platform/sim/SimPanels.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/World.h"
#include "store/SettingsManager.h"
#include "support/KeyScript.h"
#include "support/SimTest.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::test {
namespace hud_test {

using Touch = plat::sim::SimMultitouch;

// The whole program launched with workspaces Main, Two and Three and a trackpad.
class SwitchHUDTest : public SimTest {
 protected:
  void SetUp() override {
    trackpad_ = touch().addDevice(0);
    AppDelegate& delegate = AppDelegate::shared();
    plat::mainLoop().post([&delegate] { delegate.applicationDidFinishLaunching(); }, "launch");
    advance(1);
    wm().createWorkspace("Two");
    wm().createWorkspace("Three");
    advance(3);  // past any card of the launch
  }
  WorkspaceManager& wm() { return WorkspaceManager::shared(); }
  SwitchHUD& hud() { return SwitchHUD::shared(); }
  Touch& touch() { return desk().touch(); }
  const Workspace& named(const std::string& name) {
    for (const Workspace& w : wm().workspaces())
      if (w.name == name) return w;
    throw std::runtime_error("no workspace " + name);
  }
  int indexOf(const std::string& name) {
    const auto& list = wm().workspaces();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == name) return static_cast<int>(i);
    return -1;
  }
  // What the card reads now, "" when no card is up.
  std::string card() {
    std::optional<CardModel> m = hud().shown();
    return m ? m->name : "";
  }
  bool panelUp() {
    plat::Panel* p = hud().panel();
    return p && p->visible() && desk().panels().presented(p->number()).alpha > 0;
  }
  ScreenRect presentedFrame() { return desk().panels().presented(hud().panel()->number()).frame; }
  void keys(std::string_view steps) {
    KeyScript(desk().input(), [this](double s) { advance(s); }).run(steps);
  }
  Touch::DeviceRef trackpad_ = 0;
};

// ---- A switch by each route ----

class SwitchHUDRouteTest : public SwitchHUDTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Switches to Two by the named route.
  void run() {
    const std::string& route = GetParam();
    if (route == "url") {
      AppDelegate::shared().handleURL("vemble://switch?name=Two");
    } else if (route == "menu") {
      world().statusItem().chooseNext("Two");
      world().statusItem().click();
      advance(0.05);
    } else if (route == "hotkey") {
      keys("⌃+ 2 ⌃-");
    } else if (route == "pie") {
      Pies::appsCache.reset();
      PieContent c = Pies::workspacePie();
      for (PieItem& i : c.items)
        if (i.label.string() == "Two" && i.onSelect) i.onSelect(PieAction::plain);
    } else if (route == "swipe") {
      touch().swipe(trackpad_, 3, -0.2f, 0.2);
      advance(0.6);
    } else if (route == "jump") {
      const WindowID wid = open(launchReady("com.example.notes"), "Notes");
      advance(1);
      wm().moveWindow(wid, named("Two").id, false, false);
      advance(2.5);
      desk().clickWindow(wid);
      advance(0.3);
    }
  }
};

TEST_P(SwitchHUDRouteTest, ShowsTheTargetsNameAndColourForOneAndAHalfSeconds) {
  const double t0 = now();
  run();
  ASSERT_EQ(wm().activeWorkspaceID(), named("Two").id) << GetParam();
  // When the card came up: the switch display's log line of it.
  const auto lines = world().log().find(std::string(kHUDLog), "card Two for 1.5 s");
  ASSERT_EQ(lines.size(), 1u) << GetParam();
  const double shownAt = lines.front().time;
  std::optional<CardModel> m = hud().shown();
  ASSERT_TRUE(m) << GetParam();
  EXPECT_EQ(m->name, "Two");
  EXPECT_EQ(m->number, 2);
  EXPECT_EQ(m->color, Pies::paletteColor(named("Two").colorIndex));
  (void)t0;
  advance(std::max(0.0, shownAt + 0.3 - now()));
  EXPECT_TRUE(panelUp());
  EXPECT_EQ(desk().panels().presented(hud().panel()->number()).alpha, 1);
  // Centred on the screen, 40 points above its visible frame's bottom.
  const plat::ScreenInfo screen = plat::screens().screens().front();
  const ScreenRect f = presentedFrame();
  EXPECT_NEAR(f.midX(), screen.visibleFrame.midX(), 1);
  EXPECT_EQ(f.y, screen.visibleFrame.minY() + 40);
  // Gone 1.5 s after it showed (and a 0.25 s fade).
  advance(shownAt + 1.4 - now());
  EXPECT_EQ(card(), "Two");
  advance(0.4);
  EXPECT_FALSE(panelUp());
  EXPECT_FALSE(hud().panel()->visible());
}

INSTANTIATE_TEST_SUITE_P(Routes, SwitchHUDRouteTest,
                         ::testing::Values("url", "menu", "hotkey", "pie", "swipe", "jump"),
                         [](const auto& info) { return info.param; });

// ---- What shows nothing ----

TEST_F(SwitchHUDTest, NoticesThatAreNoSwitchShowNothing) {
  EXPECT_EQ(card(), "");
  wm().renameWorkspace(named("Two").id, "Second");
  wm().setColor(named("Second").id, 3);
  plat::notes().post(std::string(activeWorkspaceChanged));
  advance(0.5);
  EXPECT_EQ(card(), "");
  EXPECT_FALSE(hud().panel() && hud().panel()->visible());
}

TEST_F(SwitchHUDTest, AClickAnywhereHidesTheCard) {
  AppDelegate::shared().handleURL("vemble://switch?name=Three");
  advance(0.3);
  ASSERT_EQ(card(), "Three");
  keys("click");
  advance(0.15);
  EXPECT_FALSE(panelUp());
  // The next card comes up again and a click hides it again.
  AppDelegate::shared().handleURL("vemble://switch?name=Two");
  advance(0.3);
  ASSERT_EQ(card(), "Two");
  keys("right");
  advance(0.15);
  EXPECT_FALSE(panelUp());
}

TEST_F(SwitchHUDTest, ASecondSwitchWithinTheTimeMorphsTheCardAndRestartsItsTime) {
  AppDelegate::shared().handleURL("vemble://switch?name=Two");
  advance(1.0);
  const ScreenRect before = presentedFrame();
  // The next workspace: the cards slide and the panel morphs to the new card's frame.
  wm().switchRelative(1);
  ASSERT_EQ(card(), "Three");
  std::vector<double> widths;
  for (int i = 0; i < 4; ++i) {
    advance(0.05);
    widths.push_back(presentedFrame().w);
  }
  advance(0.3);
  const ScreenRect target = presentedFrame();
  EXPECT_EQ(hud().panel()->frame(), target);
  EXPECT_EQ(target.y, before.y);
  EXPECT_NE(before.w, target.w);
  // In between, the width moved from the old card's towards the new one's.
  for (double w : widths) {
    EXPECT_GE(w, std::min(before.w, target.w));
    EXPECT_LE(w, std::max(before.w, target.w));
  }
  EXPECT_NE(widths.front(), target.w);
  EXPECT_TRUE(std::is_sorted(widths.begin(), widths.end()) ||
              std::is_sorted(widths.rbegin(), widths.rend()));
  // The old card slid out and is hidden once the slide is over.
  EXPECT_TRUE(hud().container()->cardLayer(1 - hud().container()->current()).hidden());
  // The hide is due 1.5 s after the second card (0.5 s have passed).
  advance(0.9);
  EXPECT_EQ(card(), "Three");
  advance(0.2);
  EXPECT_EQ(card(), "");
}

TEST_F(SwitchHUDTest, WithLessMotionNothingSlidesOrMorphs) {
  desk().look().setReduceMotion(true);
  AppDelegate::shared().handleURL("vemble://switch?name=Two");
  advance(0.5);
  keys("⌃+ 3 ⌃-");
  ASSERT_EQ(card(), "Three");
  EXPECT_EQ(presentedFrame(), hud().panel()->frame());
}

// A card shown while one is up changes the panel only where it must: the look and the shadow
// stay, the frame moves once to the new card's, the alpha is already full. Quick switches in a
// row show one card after another.
TEST_F(SwitchHUDTest, ACardShownWhileOneIsUpTellsThePanelOnlyWhatChanged) {
  desk().look().setReduceMotion(true);
  AppDelegate::shared().handleURL("vemble://switch?name=Two");
  advance(0.5);
  ASSERT_TRUE(panelUp());
  plat::Panel& panel = *hud().panel();
  const std::optional<plat::PanelShadow> shadow = panel.shadow();
  const ScreenRect before = panel.frame();
  const std::string win = "win=" + std::to_string(panel.number());
  auto calls = [&](const std::string& verb) {
    return world().journal().countOf({"panel", verb, win});
  };
  for (const std::string name : {"Three", "Main", "Three"}) {
    SCOPED_TRACE(name);
    const ScreenRect shownAt = panel.frame();
    world().journal().clear();
    wm().switchToWorkspace(named(name).id, true, std::nullopt);
    ASSERT_EQ(card(), name);
    EXPECT_EQ(calls("dark"), 0u);
    EXPECT_EQ(calls("shadow"), 0u);
    EXPECT_EQ(calls("alpha"), 0u);
    EXPECT_EQ(calls("frame"), panel.frame() == shownAt ? 0u : 1u);
    EXPECT_EQ(calls("display"), 1u);
    advance(0.5);
    EXPECT_TRUE(panelUp());
    EXPECT_EQ(presentedFrame(), panel.frame());
    EXPECT_EQ(panel.alpha(), 1);
    EXPECT_EQ(panel.shadow(), shadow);
  }
  EXPECT_NE(before, panel.frame()) << "the cards are of different widths";
}

TEST_F(SwitchHUDTest, AMovedWindowShowsTheMoveCardForTwoSecondsAndItsRing) {
  const Pid pid = launchReady("com.example.notes");
  const WindowID wid = open(pid, "Notes", {200, 200, 600, 400});
  advance(1);
  // Following: the new workspace's card tells of the move, and the ring flashes around the
  // window.
  const double h = plat::screens().screens().front().frame.maxY();
  const Rect at = desk().window(wid)->frame;
  wm().moveWindow(wid, named("Three").id, true, true);
  advance(0.1);
  ASSERT_EQ(wm().activeWorkspaceID(), named("Three").id);
  std::optional<CardModel> m = hud().shown();
  ASSERT_TRUE(m && m->rich);
  EXPECT_EQ(m->rich->string(),
            "Moved " + plat::apps().byPid(pid)->name.value_or("window") + " to Three");
  EXPECT_EQ(m->number, indexOf("Three") + 1);
  ASSERT_NE(hud().ring(), nullptr);
  plat::Panel& ring = hud().ring()->panel();
  EXPECT_TRUE(ring.visible());
  EXPECT_EQ(ring.frame(), (ScreenRect{at.x - 6, h - at.maxY() - 6, at.w + 12, at.h + 12}));
  advance(1.0);
  EXPECT_FALSE(ring.visible());  // 0.15 + 0.35 + 0.45 s
  advance(0.7);
  EXPECT_NE(card(), "");  // 2.0 s for a move
  advance(0.3);
  EXPECT_EQ(card(), "");

  // Not following: no switch, the move card alone, no new ring.
  wm().moveWindow(wid, named("Two").id, false, true);
  advance(0.1);
  EXPECT_EQ(wm().activeWorkspaceID(), named("Three").id);
  m = hud().shown();
  ASSERT_TRUE(m && m->rich);
  EXPECT_EQ(m->rich->string(),
            "Moved " + plat::apps().byPid(pid)->name.value_or("window") + " to Two");
  EXPECT_FALSE(ring.visible());
  advance(1.8);
  EXPECT_NE(card(), "");
  advance(0.2);
  EXPECT_EQ(card(), "");
}

TEST_F(SwitchHUDTest, TheCardIsDrawnWhenTheProgramInstallsItsDrawing) {
  AppDelegate::shared().handleURL("vemble://switch?name=Two");
  advance(0.5);
  const plat::Image img = desk().panels().render(hud().panel()->number(), 1);
  ASSERT_FALSE(img.isNull());
  size_t painted = 0;
  for (uint32_t px : *img.pixels) painted += (px >> 24) > 0;
  EXPECT_GT(painted, img.pixels->size() / 2);
}

// A card shown again draws what a card made now would draw: whatever changed since it was last
// shown (its workspace's name or colour, the look) shows.
TEST_F(SwitchHUDTest, ACardShownAgainShowsWhatChangedSinceItWasLastShown) {
  const std::string longName =
      "Quarterly planning, budgets, the hiring pipeline and everything else that comes with them";
  struct Case {
    std::string what;
    std::function<void()> before, change;
    bool changes = true;
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}, [] {}, false},
      {"renamed", [] {}, [&] { wm().renameWorkspace(named("Two").id, longName); }},
      {"recoloured", [] {}, [&] { wm().setColor(wm().workspaces()[1].id, 5); }},
      {"dark look", [] {},
       [] { plat::defaults().set("overlayAppearance", Value(std::string("dark"))); }},
      {"light look", [] {},
       [] { plat::defaults().set("overlayAppearance", Value(std::string("light"))); }},
  };
  // The card in front as it is drawn, and as a card laid out and drawn afresh would be.
  auto drawn = [&] {
    HUDContainer& c = *hud().container();
    const plat::Layer& layer = c.cardLayer(c.current());
    const std::shared_ptr<const gfx::View>& view = layer.contents();
    return view ? plat::painter::render(*view, layer.frame().size(), 2) : QImage();
  };
  auto fresh = [&] {
    const CardLayout::Card card = layOutCard(hud().container()->front());
    return plat::painter::render(piedraw::CardView(card, OverlayLook::isDark()), card.size, 2);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Uuid main = wm().workspaces()[0].id, second = wm().workspaces()[1].id;
    wm().switchToWorkspace(main, true, std::nullopt);
    advance(3);
    c.before();
    wm().switchToWorkspace(second, true, std::nullopt);
    advance(3);
    const QImage first = drawn();
    wm().switchToWorkspace(main, true, std::nullopt);
    advance(3);
    c.change();
    wm().switchToWorkspace(second, true, std::nullopt);
    advance(0.5);
    ASSERT_EQ(hud().container()->front().name, wm().workspaces()[1].name);
    const QImage again = drawn();
    EXPECT_EQ(again, fresh());
    EXPECT_EQ(again != first, c.changes);
  }
}

// ---- Per-display switching ----

TEST_F(SwitchHUDTest, PerDisplayTheCardShowsOnTheSwitchedDisplay) {
  desk().setDisplays({{1, {0, 0, 1440, 900}}, {2, {1440, 0, 1920, 1080}}});
  SettingsManager::shared().setPerDisplaySwitching(true);
  advance(2);
  desk().setPointer({100, 100});  // on the left display
  std::string right;
  const auto displays = plat::screens().activeDisplays();
  for (const auto& d : displays.value_or(std::vector<plat::DisplayInfo>{}))
    if (d.id == 2) right = d.uuid.value_or("");
  ASSERT_FALSE(right.empty());
  wm().switchToWorkspace(named("Three").id, true, right);
  advance(0.3);
  ASSERT_EQ(card(), "Three");
  const ScreenRect f = presentedFrame();
  EXPECT_GE(f.x, 1440);
  EXPECT_NEAR(f.midX(), 1440 + 960, 1);
  // A notice with no new switch serial shows nothing, even though the active workspace differs.
  advance(2);
  plat::notes().post(std::string(activeWorkspaceChanged));
  advance(0.3);
  EXPECT_EQ(card(), "");
}

// ---- A recorded swipe ----

TEST_F(SwitchHUDTest, ASwipeDragsTheCardTicksOnceAndSpringsBack) {
  const size_t ticks0 = world().haptics().ticks().size();
  // A short swipe to the left, released before half way: no switch.
  touch().swipe(trackpad_, 3, -0.05f, 0.2);
  advance(0.1);
  ASSERT_TRUE(hud().swipeDrag());
  EXPECT_EQ(card(), "Main");
  const ScreenRect mid = presentedFrame();
  const HUDContainer& c = *hud().container();
  EXPECT_LT(c.offset(c.current()), 0);  // the current card moves left
  EXPECT_GT(c.offset(1 - c.current()), 0);
  EXPECT_EQ(c.model(1 - c.current()).name, "Two");
  advance(0.3);
  EXPECT_FALSE(hud().swipeDrag());
  EXPECT_EQ(hud().springBacks(), 1);
  EXPECT_EQ(world().haptics().ticks().size(), ticks0);
  const auto ended = world().log().find(std::string(kHUDLog), "swipe ended");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended.front().text, "swipe ended: the card springs back and hides in 0.6 s");
  const double at = ended.front().time;
  // The panel returns to the current card's width over 0.42 s, the cards to their places.
  advance(at + 0.45 - now());
  EXPECT_EQ(presentedFrame().w, hud().container()->bounds().w);
  EXPECT_EQ(c.offset(c.current()), 0);
  EXPECT_NE(presentedFrame().w, mid.w);  // the swipe had stretched it toward the neighbour
  // Up until 0.6 s after the release, then it fades.
  advance(at + 0.58 - now());
  EXPECT_EQ(card(), "Main");
  advance(0.3);
  EXPECT_EQ(card(), "");
  EXPECT_FALSE(hud().panel()->visible());
}

TEST_F(SwitchHUDTest, ASwipePastHalfWayTicksOnceAndHandsOffToTheSwitch) {
  const size_t ticks0 = world().haptics().ticks().size();
  touch().swipe(trackpad_, 3, -0.2f, 0.2);
  // Where the neighbour card stood at the last frame the card followed.
  std::optional<double> stood;
  double glidesFrom = 0;
  for (int i = 0; i < 60 && wm().activeWorkspaceID() != named("Two").id; ++i) {
    if (hud().swipeDrag()) {
      const HUDContainer& c = *hud().container();
      stood = c.offset(1 - c.current());
    }
    advance(0.005);
  }
  ASSERT_TRUE(stood);
  {
    // The landing card goes on from there into the centre, without a jump back to the side.
    HUDContainer& c = *hud().container();
    glidesFrom =
        plat::animator().presented(c.cardLayer(c.current()), plat::LayerProp::TranslationX);
    EXPECT_EQ(c.front().name, "Two");
    EXPECT_LE(glidesFrom, *stood + 0.5);
    EXPECT_GE(glidesFrom, 0);
    EXPECT_LT(*stood, 0.55 * c.bounds().w * 0.5);
  }
  advance(0.3);
  EXPECT_EQ(wm().activeWorkspaceID(), named("Two").id);
  EXPECT_EQ(world().haptics().ticks().size() - ticks0, 1u);
  EXPECT_EQ(card(), "Two");
  EXPECT_EQ(hud().springBacks(), 0);
  EXPECT_FALSE(hud().swipeDrag());
  advance(1.0);
  EXPECT_EQ(card(), "Two");
  advance(1.0);
  EXPECT_EQ(card(), "");
}

TEST_F(SwitchHUDTest, AtTheEndOfTheListTheCardGivesTwelvePoints) {
  // Swiping right from Main: there is no previous workspace.
  touch().swipe(trackpad_, 3, 0.3f, 0.3);
  double most = 0;
  for (int i = 0; i < 30; ++i) {
    advance(0.01);
    if (hud().container())
      most = std::max(most, std::abs(hud().container()->offset(hud().container()->current())));
  }
  EXPECT_GT(most, 0);
  EXPECT_LE(most, 12);
  advance(1);
  EXPECT_EQ(wm().activeWorkspaceID(), wm().workspaces().front().id);
  EXPECT_EQ(hud().container()->offset(hud().container()->current()), 0);
}

}  // namespace hud_test
}  // namespace vemble::test
