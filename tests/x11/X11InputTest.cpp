// The hotkeys' input on a real X server: keys typed through XTest reach the tap as virtual key
// codes, the grabbed shortcuts are kept from the focused client or replayed to it as the tap
// decides, every other key reaches it untouched, and a workspace hotkey switches workspaces.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "input/HotkeyManager.h"
#include "input/core/CapsLockCore.h"
#include "platform/EventTaps.h"
#include "platform/KeyLayout.h"
#include "platform/Platform.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/core/KeyCodes.h"
#include "store/Engine.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"
#include "x11/X11Desk.h"
#include "x11/XServer.h"

namespace vemble::test {
namespace {

constexpr uint64_t kCtrl = 0x40000, kOpt = 0x80000, kCmd = 0x100000, kFn = 0x800000;
// X key codes of the keys the tests type (a standard keyboard).
constexpr uint8_t kXControl = 37, kXAlt = 64, kXSuper = 133, kXOne = 10, kXTwo = 11, kXThree = 12,
                  kXA = 38, kXB = 56, kXN = 57, kXP = 33, kXEscape = 9, kXLeft = 113;
// X modifier masks.
constexpr uint16_t kXMaskControl = 4, kXMaskMod1 = 8, kXMaskMod4 = 64;

// A client of the test's own: a window that takes the focus and records the keys it is sent, and
// the XTest keyboard the keys are typed on.
class Typist {
 public:
  explicit Typist(const std::string& display) {
    c_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c_)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    root_ = screen->root;
    window_ = xcb_generate_id(c_);
    uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                         XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, root_, 50, 50, 200, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(c_, window_);
    xcb_flush(c_);
  }
  ~Typist() {
    if (c_) xcb_disconnect(c_);
  }
  bool ok() const { return c_ && !xcb_connection_has_error(c_); }
  xcb_connection_t* c() const { return c_; }

  // Shown and focused, so that typed keys go to it.
  bool focus(X11Desk& desk) {
    int asked = 0;
    bool shown = desk.waitFor(
        [&] {
          auto a =
              xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window_), nullptr);
          bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
          std::free(a);
          // A window manager still starting up can drop the request to show it: asked again now
          // and then.
          if (!viewable && ++asked % 50 == 0) {
            xcb_map_window(c_, window_);
            xcb_flush(c_);
          }
          return viewable;
        },
        10);
    if (!shown) return false;
    // Asked again while waiting: the window manager may still hand the focus to the window it
    // just framed, or back to a client of an earlier test.
    return desk.waitFor(
        [&] {
          xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
          auto f = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
          bool mine = f && f->focus == window_;
          std::free(f);
          return mine;
        },
        5);
  }

  void key(uint8_t code, bool down) {
    xcb_test_fake_input(c_, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, XCB_NONE);
    xcb_flush(c_);
  }
  // The left button pressed and let go where the pointer is.
  void click() {
    for (bool down : {true, false}) {
      xcb_test_fake_input(c_, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME,
                          XCB_NONE, 0, 0, XCB_NONE);
    }
    xcb_flush(c_);
  }
  // Types the key with the modifier keys held around it.
  void type(uint8_t code, const std::vector<uint8_t>& modifiers = {}) {
    for (uint8_t m : modifiers) key(m, true);
    key(code, true);
    key(code, false);
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) key(*m, false);
  }

  // The key presses the window has been sent so far, as X key codes.
  const std::vector<uint8_t>& pressed() {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
      if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) {
        auto* k = reinterpret_cast<xcb_key_press_event_t*>(ev);
        if (k->event == window_) pressed_.push_back(k->detail);
      }
      std::free(ev);
    }
    return pressed_;
  }
  bool got(uint8_t code) {
    for (uint8_t k : pressed())
      if (k == code) return true;
    return false;
  }

 private:
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0, window_ = 0;
  std::vector<uint8_t> pressed_;
};

class X11Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    desk_ = X11Desk::make(&why);
    if (!desk_) GTEST_SKIP() << "no X server here: " << why;
    input_ = desk_->desktop().input.get();
    ASSERT_TRUE(input_) << "the X11 desktop has no input";
    ASSERT_EQ(&plat::eventTaps(), static_cast<plat::EventTaps*>(input_));
    typist_ = std::make_unique<Typist>(desk_->server().display());
    ASSERT_TRUE(typist_->ok());
    ASSERT_TRUE(typist_->focus(*desk_)) << "the test window did not take the focus";
  }
  void TearDown() override {
    port_.reset();
    typist_.reset();
    desk_.reset();
  }
  // A tap on the main loop that records every event and swallows what `swallow` says.
  void tap(std::function<bool(const plat::TapEvent&)> swallow) {
    port_ = input_->createHeadTap(
        0x1C4E,
        [this, swallow](plat::TapEvent& e) {
          seen_.push_back(e);
          return !swallow(e);
        },
        desk_->host().mainLoop());
    ASSERT_TRUE(port_);
  }
  // The Caps Lock check that starting the hotkeys runs on another thread reads the desktop: it
  // must end before the desktop goes. A second check, asked for after it, ends after it.
  void settleCapsLockCheck(HotkeyManager& hk) {
    bool checked = false;
    hk.refreshCapsLock([&checked](const CapsLockCheck::Report&) { checked = true; });
    EXPECT_TRUE(desk_->waitFor([&] { return checked; }, 10)) << "the Caps Lock check never ended";
  }
  bool sawDown(int64_t key) {
    for (const auto& e : seen_)
      if (e.type == plat::EvType::KeyDown && e.key == key) return true;
    return false;
  }

  std::unique_ptr<X11Desk> desk_;
  plat::x11::X11Input* input_ = nullptr;
  std::unique_ptr<Typist> typist_;
  std::unique_ptr<plat::TapPort> port_;
  std::vector<plat::TapEvent> seen_;
};

TEST_F(X11Keys, TheTapSeesTypedKeysAsVirtualKeyCodesAndModifierKeysAsFlagChanges) {
  tap([](const plat::TapEvent&) { return false; });
  typist_->type(kXA, {kXControl});
  ASSERT_TRUE(desk_->waitFor([&] { return seen_.size() >= 4; }, 5)) << seen_.size();
  struct Want {
    plat::EvType type;
    int64_t key;
    uint64_t flags;
  };
  // Ctrl holds ⌥, as the modifier table says.
  const Want want[] = {{plat::EvType::FlagsChanged, 58, kOpt},
                       {plat::EvType::KeyDown, 0, kOpt},
                       {plat::EvType::KeyUp, 0, kOpt},
                       {plat::EvType::FlagsChanged, 58, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(seen_[i].type, want[i].type) << i;
    EXPECT_EQ(seen_[i].key, want[i].key) << i;
    EXPECT_EQ(seen_[i].flags, want[i].flags) << i;
    EXPECT_FALSE(seen_[i].autorepeat) << i;
    EXPECT_EQ(seen_[i].sourcePid, 0) << "typed on a keyboard, not posted by the program";
  }
  // Nothing was grabbed: the key reached the client although the tap saw it.
  EXPECT_TRUE(desk_->waitFor([&] { return typist_->got(kXA); }, 5));
}

TEST_F(X11Keys, GrabbedShortcutsAreKeptOrReplayedAsTheTapDecidesAndOtherKeysReachTheClient) {
  // Ctrl+Alt+1 and Ctrl+Alt+2 (⌥⌘) are shortcuts; the tap keeps 1 and lets 2 go on.
  input_->swallowShortcuts({{18, kOpt | kCmd}, {19, kOpt | kCmd}});
  tap([](const plat::TapEvent& e) { return e.type == plat::EvType::KeyDown && e.key == 18; });
  // At a hand's pace: each chord is let go before the next key.
  auto letGo = [&](size_t& from) {
    bool up = desk_->waitFor(
        [&] {
          for (size_t i = from; i < seen_.size(); ++i)
            if (seen_[i].type == plat::EvType::FlagsChanged && seen_[i].flags == 0) {
              from = i + 1;
              return true;
            }
          return false;
        },
        5);
    EXPECT_TRUE(up) << "the tap did not see the chord let go";
  };
  size_t from = 0;
  typist_->type(kXOne, {kXControl, kXAlt});
  letGo(from);
  typist_->type(kXTwo, {kXControl, kXAlt});
  letGo(from);
  typist_->type(kXA);
  ASSERT_TRUE(desk_->waitFor([&] { return typist_->got(kXA); }, 5))
      << "a key that is no shortcut did not reach the focused client";
  EXPECT_TRUE(typist_->got(kXTwo)) << "the shortcut the tap passed was not replayed";
  EXPECT_FALSE(typist_->got(kXOne)) << "the shortcut the tap swallowed reached the client";
  EXPECT_TRUE(sawDown(18));
  EXPECT_TRUE(sawDown(19));
  EXPECT_TRUE(desk_->waitFor([&] { return sawDown(0); }, 5));
  // The replayed key came once, in order, after the modifiers.
  std::vector<uint8_t> keys;
  for (uint8_t k : typist_->pressed())
    if (k == kXOne || k == kXTwo || k == kXA) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<uint8_t>{kXTwo, kXA}));

  // With the tap gone, nothing holds the shortcut back.
  port_.reset();
  typist_->type(kXOne, {kXControl, kXAlt});
  EXPECT_TRUE(desk_->waitFor([&] { return typist_->got(kXOne); }, 5));
}

TEST_F(X11Keys, OnlyWellFormedShortcutsReachAGrab) {
  input_->swallowShortcuts({
      {18, kCmd},                 // ⌘1 (Alt+1): grabbed
      {-1, kCmd},                 // Caps Lock: observed, never grabbed
      {-2, kCmd | kOpt},          // modifier-only
      {70000, kCmd},              // beyond the key codes
      {-5, kCmd},                 // negative
      {18, kFn},                  // fn has no X modifier
      {19, kCmd | (1ull << 40)},  // an unknown flag
      {52, kCmd},                 // a code with no key
      {55, kOpt},                 // a modifier key as the key
  });
  std::vector<X11Core::KeyGrab> want;
  for (uint16_t locks : {0, 2, 16, 18}) want.push_back({kXOne, uint16_t(kXMaskMod1 | locks)});
  EXPECT_EQ(input_->grabs(), want);

  // The server holds it: another client cannot grab the same key.
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(typist_->c())).data->root;
  auto taken = xcb_request_check(typist_->c(),
                                 xcb_grab_key_checked(typist_->c(), 1, root, kXMaskMod1, kXOne,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  EXPECT_TRUE(taken) << "⌘1 is not grabbed on the server";
  std::free(taken);
  auto free = xcb_request_check(typist_->c(),
                                xcb_grab_key_checked(typist_->c(), 1, root, kXMaskMod1, kXTwo,
                                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  EXPECT_FALSE(free) << "⌘2 was grabbed although its shortcut was malformed";
  std::free(free);

  // A later list replaces the grabs.
  input_->swallowShortcuts({});
  EXPECT_TRUE(input_->grabs().empty());
}

TEST_F(X11Keys, PostedKeysCarryTheProgramsPidAndTheirFlagsAsModifierKeys) {
  tap([](const plat::TapEvent&) { return false; });
  input_->postHID(48, true, kCmd);
  input_->postHID(48, false, kCmd);
  ASSERT_TRUE(desk_->waitFor([&] { return seen_.size() >= 4; }, 5)) << seen_.size();
  EXPECT_EQ(seen_[0].type, plat::EvType::FlagsChanged);
  EXPECT_EQ(seen_[0].key, 55);
  EXPECT_EQ(seen_[1].type, plat::EvType::KeyDown);
  EXPECT_EQ(seen_[1].key, 48);
  EXPECT_EQ(seen_[1].flags, kCmd);
  EXPECT_EQ(seen_[2].type, plat::EvType::KeyUp);
  EXPECT_EQ(seen_[3].flags, 0u) << "the modifier pressed for the post was let go";
  for (const auto& e : seen_) EXPECT_EQ(e.sourcePid, Pid(::getpid()));
  EXPECT_EQ(input_->hidFlags(), 0u);
}

TEST_F(X11Keys, AGlobalMonitorSeesEachReleaseOfTheLeftButtonUntilItsTokenGoes) {
  plat::EventMonitors* monitors = plat::get().monitors;
  ASSERT_EQ(monitors, static_cast<plat::EventMonitors*>(input_));
  int releases = 0;
  plat::Token token =
      monitors->global(plat::maskBit(plat::EvType::LeftUp), [&](const plat::TapEvent& e) {
        EXPECT_EQ(e.type, plat::EvType::LeftUp);
        ++releases;
      });
  typist_->click();
  EXPECT_TRUE(desk_->waitFor([&] { return releases == 1; }, 5)) << releases;
  typist_->type(kXA);
  typist_->click();
  EXPECT_TRUE(desk_->waitFor([&] { return releases == 2; }, 5)) << "keys are not watched";

  // Once its token goes it sees nothing: a monitor made after the next click sees a later one,
  // and the first has not counted the click before it (the server reports them in order).
  token.reset();
  typist_->click();
  int later = 0;
  plat::Token second = monitors->global(plat::maskBit(plat::EvType::LeftUp),
                                        [&](const plat::TapEvent&) { ++later; });
  typist_->click();
  EXPECT_TRUE(desk_->waitFor([&] { return later >= 1; }, 5));
  EXPECT_EQ(releases, 2) << "no longer watched";
}

// XKB turns a lock that was on off only as Caps Lock goes up: a lock set while the key is down is
// set once it is up.
TEST_F(X11Keys, CapsLockIsSetThroughTheLockStateOnceTheKeyIsUp) {
  int capsChanges = 0;
  tap([&](const plat::TapEvent& e) {
    if (e.type == plat::EvType::FlagsChanged && e.key == 57) ++capsChanges;
    return false;
  });
  typist_->type(66);
  ASSERT_TRUE(desk_->waitFor([&] { return input_->isOn() && capsChanges == 1; }, 5));
  EXPECT_TRUE(input_->set(false));
  EXPECT_FALSE(input_->isOn());

  typist_->type(66);
  ASSERT_TRUE(desk_->waitFor([&] { return input_->isOn() && capsChanges == 2; }, 5));
  // On now; pressed again and held while the lock is set on: it is on once the key is up, which
  // alone would have turned it off.
  typist_->key(66, true);
  ASSERT_TRUE(desk_->waitFor([&] { return capsChanges == 3; }, 5));
  EXPECT_TRUE(input_->set(true));
  typist_->key(66, false);
  typist_->type(kXA);  // the release has been read once this key is
  ASSERT_TRUE(desk_->waitFor([&] { return sawDown(0); }, 5));
  EXPECT_TRUE(desk_->waitFor([&] { return input_->isOn(); }, 5)) << "the release turned it off";
  // Left off for the next test.
  EXPECT_TRUE(input_->set(false));
  EXPECT_FALSE(input_->isOn());
}

TEST_F(X11Keys, KeyNamesComeFromTheServersLayout) {
  plat::KeyLayout* layout = desk_->desktop().keyLayout.get();
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->translate(0), std::optional<std::u16string>(u"a"));
  EXPECT_EQ(layout->translate(18), std::optional<std::u16string>(u"1"));
  EXPECT_EQ(layout->translate(50), std::optional<std::u16string>(u"`"));
  EXPECT_EQ(layout->translate(44), std::optional<std::u16string>(u"/"));
  EXPECT_FALSE(layout->translate(63)) << "fn has no X key";
  EXPECT_FALSE(layout->translate(56)) << "Shift types nothing";
}

// The keyboard description the Caps Lock check reads on Linux is the server's own: an XKB option
// the user sets (as a desktop's keyboard settings do, through setxkbmap) shows in it at once.
TEST_F(X11Keys, TheKeyboardsOptionsInEffectComeFromTheRootWindow) {
  plat::KeyLayout* layout = desk_->desktop().keyLayout.get();
  ASSERT_TRUE(layout);
  std::optional<std::string> names = layout->rulesNames();
  ASSERT_TRUE(names);
  EXPECT_FALSE(CapsLockCore::xkbRemapsCaps(*names)) << CapsLockCore::xkbOptions(*names).size();
  const std::string setxkbmap = "DISPLAY=" + desk_->server().display() + " setxkbmap -option ";
  struct Reset {
    std::string command;
    ~Reset() { (void)std::system(command.c_str()); }
  } reset{setxkbmap + "''"};
  ASSERT_EQ(std::system((setxkbmap + "caps:escape").c_str()), 0);
  names = layout->rulesNames();
  ASSERT_TRUE(names);
  EXPECT_EQ(CapsLockCore::xkbOptions(*names), std::vector<std::string>{"caps:escape"});
  EXPECT_TRUE(CapsLockCore::xkbRemapsCaps(*names));
}

TEST_F(X11Keys, ATypedWorkspaceHotkeySwitchesAndIsKeptFromTheClient) {
  Engine::setRunning(true);
  WindowTracker& tracker = WindowTracker::shared();
  tracker.start();
  WorkspaceManager& wm = WorkspaceManager::shared();
  ASSERT_TRUE(desk_->waitFor([&] { return wm.activeWorkspaceID().has_value(); }, 5));
  const Uuid first = *wm.activeWorkspaceID();
  wm.createWorkspace("Second");

  HotkeyManager& hk = HotkeyManager::shared();
  // openbox keeps Ctrl+Alt and the arrows for its own desktops: Ctrl+Alt+N (⌥⌘N).
  SettingsManager::shared().store(std::vector<int64_t>{45, static_cast<int64_t>(kOpt | kCmd)},
                                  HotkeyAction::nextWorkspace);
  hk.start();
  ASSERT_TRUE(desk_->waitFor(
      [&] {
        for (const auto& g : input_->grabs())
          if (g.keycode == kXN && g.mods == (4 | 8)) return true;
        return false;
      },
      10))
      << "the workspace hotkey was not grabbed";

  typist_->type(kXN, {kXControl, kXAlt});
  EXPECT_TRUE(desk_->waitFor([&] { return wm.activeWorkspaceID() != first; }, 10))
      << "the hotkey did not switch the workspace";
  // The switch to an empty workspace gave the keyboard to the program's focus sink.
  ASSERT_TRUE(typist_->focus(*desk_));
  typist_->type(kXA);
  ASSERT_TRUE(desk_->waitFor([&] { return typist_->got(kXA); }, 5))
      << "a key that is no shortcut did not reach the focused client";
  EXPECT_FALSE(typist_->got(kXN)) << "the hotkey reached the focused client";

  settleCapsLockCheck(hk);
  hk.stop();
  desk_->waitFor([&] { return input_->grabs().empty(); }, 5);
  Engine::setRunning(false);
}

TEST_F(X11Keys, WhileAPieIsOpenTheKeyboardIsHeldAndLetGoWhenItCloses) {
  HotkeyManager& hk = HotkeyManager::shared();
  SettingsManager::shared().store(std::vector<int64_t>{35, static_cast<int64_t>(kOpt | kCmd)},
                                  HotkeyAction::appPie);  // Ctrl+Alt+P
  hk.start();
  ASSERT_TRUE(desk_->waitFor(
      [&] {
        for (const auto& g : input_->grabs())
          if (g.keycode == kXP && g.mods == (4 | 8)) return true;
        return false;
      },
      10));
  auto open = [&] { return hk.session().has_value(); };

  // Tapped, the pie stays open; the keyboard stays with the program. The hand is slower than the
  // tap: the key goes up once the tap has seen it go down.
  typist_->key(kXControl, true);
  typist_->key(kXAlt, true);
  typist_->key(kXP, true);
  ASSERT_TRUE(desk_->waitFor([&] { return open(); }, 5)) << "no pie opened";
  typist_->key(kXP, false);
  typist_->key(kXAlt, false);
  typist_->key(kXControl, false);
  ASSERT_TRUE(desk_->waitFor([&] { return open() && input_->holdingInput(); }, 5))
      << "no pie opened, or the keyboard was not held";
  typist_->type(kXA);
  typist_->type(kXEscape);
  ASSERT_TRUE(desk_->waitFor([&] { return !open() && !input_->holdingInput(); }, 5))
      << "the pie did not close, or the keyboard stayed held: open " << open() << ", held "
      << input_->holdingInput();
  typist_->type(kXB);
  ASSERT_TRUE(desk_->waitFor([&] { return typist_->got(kXB); }, 5))
      << "keys did not reach the client after the pie closed";
  EXPECT_FALSE(typist_->got(kXA)) << "a key typed into the open pie reached the client";
  EXPECT_FALSE(typist_->got(kXP)) << "the pie key reached the client";

  settleCapsLockCheck(hk);
  hk.stop();
}

// A pie opened from outside (the URL scheme) holds the keyboard from the start, as one opened by
// its key does, not from the next event the tap sees or the watchdog's next round seconds later:
// keys typed into it stay from the client.
TEST_F(X11Keys, APieOpenedFromOutsideHoldsTheKeyboardAtOnce) {
  HotkeyManager& hk = HotkeyManager::shared();
  hk.start();
  ASSERT_TRUE(desk_->waitFor([&] { return !input_->grabs().empty(); }, 10)) << "no tap";
  hk.beginScripted(PieKind::workspace(), true);
  // Well under the watchdog's period.
  EXPECT_TRUE(desk_->waitFor([&] { return input_->holdingInput(); }, 0.3))
      << "the keyboard was not held while the pie was open";
  // Held by the server, not only asked for: the test's client cannot have it.
  XTruth truth(desk_->server().display());
  ASSERT_TRUE(truth.ok());
  ASSERT_TRUE(desk_->waitFor([&] { return truth.keyboardTaken(); }, 5))
      << "the server never gave the program the keyboard";
  typist_->type(kXA);
  hk.scriptedClose();
  ASSERT_TRUE(desk_->waitFor([&] { return !input_->holdingInput() && !truth.keyboardTaken(); }, 5))
      << "the keyboard stayed held after the pie closed";
  typist_->type(kXB);
  ASSERT_TRUE(desk_->waitFor([&] { return typist_->got(kXB); }, 5))
      << "keys did not reach the client after the pie closed";
  EXPECT_FALSE(typist_->got(kXA)) << "a key typed into the open pie reached the client";
  settleCapsLockCheck(hk);
  hk.stop();
}

// The built-in defaults grab Super and Alt, never Ctrl: a text field keeps Ctrl+Left (a word to
// the left) while the program runs, and Super+1…9 go to the workspaces.
TEST_F(X11Keys, TheDefaultsLeaveCtrlLeftToTheFocusedClientAndSuperDigitsSwitch) {
  Engine::setRunning(true);
  WindowTracker& tracker = WindowTracker::shared();
  tracker.start();
  WorkspaceManager& wm = WorkspaceManager::shared();
  ASSERT_TRUE(desk_->waitFor([&] { return wm.activeWorkspaceID().has_value(); }, 5));
  const Uuid first = *wm.activeWorkspaceID();
  wm.createWorkspace("Second");
  ASSERT_EQ(wm.workspaces().size(), 2u);
  const Uuid second = wm.workspaces()[1].id;

  // Another client holds Super+3 first: it stays with that client, and the settings see it.
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(typist_->c())).data->root;
  auto err = xcb_request_check(typist_->c(),
                               xcb_grab_key_checked(typist_->c(), 1, root, kXMaskMod4, kXThree,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_FALSE(err) << "the test could not grab Super+3 first";

  HotkeyManager& hk = HotkeyManager::shared();
  hk.start();
  auto grabbed = [&](uint8_t key, uint16_t mods) {
    for (const auto& g : input_->grabs())
      if (g.keycode == key && g.mods == mods) return true;
    return false;
  };
  ASSERT_TRUE(
      desk_->waitFor([&] { return grabbed(kXLeft, kXMaskMod4) && grabbed(kXOne, kXMaskMod4); }, 10))
      << "Super+Left and Super+1 were not grabbed";
  for (const auto& g : input_->grabs())
    EXPECT_FALSE(g.mods & kXMaskControl) << "X key " << int(g.keycode) << " grabbed with Ctrl";
  EXPECT_TRUE(desk_->waitFor(
      [&] {
        return SettingsManager::shared().takenKeys(HotkeyAction::workspaceNumber) ==
               std::vector<Shortcut>{{20, kCtrl}};
      },
      10))
      << "Super+3 was not seen as taken";

  typist_->type(kXLeft, {kXControl});
  EXPECT_TRUE(desk_->waitFor([&] { return typist_->got(kXLeft); }, 5))
      << "Ctrl+Left did not reach the focused client";

  typist_->type(kXTwo, {kXSuper});
  EXPECT_TRUE(desk_->waitFor([&] { return wm.activeWorkspaceID() == second; }, 10))
      << "Super+2 did not switch to the second workspace";
  typist_->type(kXOne, {kXSuper});
  EXPECT_TRUE(desk_->waitFor([&] { return wm.activeWorkspaceID() == first; }, 10))
      << "Super+1 did not switch back to the first workspace";
  EXPECT_FALSE(typist_->got(kXOne)) << "Super+1 reached the focused client";

  settleCapsLockCheck(hk);
  hk.stop();
  desk_->waitFor([&] { return input_->grabs().empty(); }, 5);
  Engine::setRunning(false);
}

// A shortcut another client grabbed first (BadAccess) is reported taken, and still works for it.
TEST_F(X11Keys, AShortcutAnotherClientGrabbedIsTaken) {
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(typist_->c())).data->root;
  auto err = xcb_request_check(typist_->c(),
                               xcb_grab_key_checked(typist_->c(), 1, root, kXMaskMod4, kXThree,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  ASSERT_FALSE(err) << "the test could not grab Super+3 first";
  auto taken = input_->swallowShortcuts({{20, kCtrl}, {19, kCtrl}});  // Super+3, Super+2
  EXPECT_EQ(taken, (std::vector<std::pair<int64_t, uint64_t>>{{20, kCtrl}}));
  for (const auto& g : input_->grabs())
    EXPECT_FALSE(g.keycode == kXThree && g.mods == kXMaskMod4) << "the other client's grab";
  input_->swallowShortcuts({});
}

// While a pie is open the program asks for the keyboard and the pointer; the server refuses when
// another client holds them (as a button press's own grab does until its release). The tap must
// still see every key and click then, or the pie ignores the press that should pick.
TEST_F(X11Keys, APieWhoseGrabsAreRefusedStillSeesKeysAndClicks) {
  tap([](const plat::TapEvent&) { return true; });
  xcb_connection_t* c = typist_->c();
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* keyboard = xcb_grab_keyboard_reply(
      c, xcb_grab_keyboard(c, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr);
  auto* pointer = xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 1, root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                       XCB_CURRENT_TIME),
      nullptr);
  const bool grabbed = keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS && pointer &&
                       pointer->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(keyboard);
  std::free(pointer);
  ASSERT_TRUE(grabbed) << "the test's client could not take the keyboard and the pointer first";

  input_->holdInput(true);
  typist_->type(kXA);
  typist_->click();
  auto saw = [&](plat::EvType type, int64_t key) {
    for (const auto& e : seen_)
      if (e.type == type && (key < 0 || e.key == key)) return true;
    return false;
  };
  EXPECT_TRUE(desk_->waitFor(
      [&] {
        return saw(plat::EvType::KeyDown, 0) && saw(plat::EvType::KeyUp, 0) &&
               saw(plat::EvType::LeftDown, -1) && saw(plat::EvType::LeftUp, -1);
      },
      5))
      << "A down " << saw(plat::EvType::KeyDown, 0) << ", up " << saw(plat::EvType::KeyUp, 0)
      << "; button down " << saw(plat::EvType::LeftDown, -1) << ", up "
      << saw(plat::EvType::LeftUp, -1);
  input_->holdInput(false);
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
  xcb_flush(c);
}

}  // namespace
}  // namespace vemble::test
