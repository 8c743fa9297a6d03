/*
 * Drives the key-handling functions one at a time over a HoldState, the record of what is held,
 * open and still owed between events. A case sets up that state, makes a call and checks both the
 * answer and what the call left behind, because the next event is judged by it. The thread between
 * the tests is swallowKeyUps: taking a key-down puts its key code there, and keyUp later takes it
 * out, so that a press and its release share one fate. Times come in as plain numbers, so no test
 * waits on a clock.
 */
#include "input/core/KeyMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace vemble::hotkeys {
namespace {

// The modifier bits as macOS places them in an event's flags; cases join them with | to form a
// chord.
constexpr uint64_t kShift = 0x20000, kCtrl = 0x40000, kOpt = 0x80000, kCmd = 0x100000,
                   kFn = 0x800000;
// macOS virtual key codes. kA is 0, so a key code of zero is a real key here and cannot stand for
// no key.
constexpr int64_t kA = 0, kK = 40, kOne = 18;

// Builds the session by position, so a change in the order of Session's fields must be followed
// here. Kind and modifier swap places between the parameters and the fields. Tests that need a
// sticky or switcher session set that flag afterwards.
Session held(ReleaseKey release, PieKind kind = PieKind::workspace(), uint64_t modifier = 0) {
  return Session{release, modifier, kind, false, Date(), false, false};
}

// Each kind of event has its own time limit after the let-go: 0.3 s for Esc and for the Caps Lock
// toggle, 0.08 s for other keys. The table takes a time on either side of each limit, not the
// limit itself.
TEST(KeyMachineTest, TrailingTapsOfAReleasedHyperKey) {
  struct Case {
    const char* what;
    double after;  // seconds since the hyper key was let go
    KeyType type;
    int64_t key;
    TrailingTap tap;
    // An event that is swallowed uses the let-go up, and so does an Esc or Caps Lock toggle that
    // comes too late. Unrelated events must leave it, since the awaited tap can still follow: a K
    // at 0.1 s passes, and an Esc at 0.29 s would still be caught.
    bool guardLeft;  // the let-go is still remembered
    // True just for the swallowed key-downs. The Caps Lock toggle is swallowed too, but it arrives
    // as flagsChanged and has no key-up to wait for.
    bool owesKeyUp;
  } cases[] = {
      {"Esc within 0.3 s", 0.29, KeyType::keyDown, key::kEsc, {true, false}, false, true},
      {"Esc after 0.3 s", 0.31, KeyType::keyDown, key::kEsc, {}, false, false},
      {"any key within 0.08 s", 0.07, KeyType::keyDown, kK, {true, false}, false, true},
      {"another key later is the user's; the guard stays",
       0.1,
       KeyType::keyDown,
       kK,
       {},
       true,
       false},
      {"the Caps Lock toggle within 0.3 s",
       0.2,
       KeyType::flagsChanged,
       key::kCapsLock,
       {true, true},
       false,
       false},
      {"the Caps Lock toggle later", 0.31, KeyType::flagsChanged, key::kCapsLock, {}, false, false},
      {"another modifier", 0.01, KeyType::flagsChanged, 59, {}, true, false},
      {"a key-up", 0.01, KeyType::keyUp, kK, {}, true, false},
  };
  for (const Case& c : cases) {
    HoldState s;
    // Any time above zero works, as zero or less reads as no let-go remembered. The first case
    // thus asks about an Esc at 100.29.
    s.hyperUpAt = 100;
    EXPECT_EQ(trailingTap(s, 100 + c.after, c.type, c.key), c.tap) << c.what;
    EXPECT_EQ(s.hyperUpAt > 0, c.guardLeft) << c.what;
    EXPECT_EQ(s.swallowKeyUps.count(c.key) > 0, c.owesKeyUp) << c.what;
  }
  // With no let-go on record an Esc is the user's own and must pass.
  HoldState none;
  EXPECT_EQ(trailingTap(none, 5, KeyType::keyDown, key::kEsc), TrailingTap{});
}

TEST(KeyMachineTest, Normalisation) {
  struct Case {
    const char* what;
    CapsSettings caps;
    HoldState before;
    KeyType type;
    int64_t key;
    uint64_t flags;
    // Decides who the key belongs to: key 105 reads as Caps Lock when a tool posts it, and stays
    // 105 when it comes from the keyboard.
    bool other;      // posted by another process
    // The answer given by the callback passed to normalise. Esc with Cmd becomes Caps Lock if this
    // is true or a Caps Lock session is already open; Esc alone stays Esc even when it is true.
    bool capsOpens;  // Caps Lock with these flags opens a pie
    // Compared as a whole, by position. The fourth value is the flags without the hyper bits, the
    // fifth also drops fn, and the sixth has fn whenever it is down. The seventh marks a modifier
    // being added, the eighth an Esc key-down read as Caps Lock. A result that starts with true is
    // left alone, and its remaining fields are expected at their defaults.
    Normalised out;
  };
  HoldState hyper;
  // These bits come from the hyper key and not from the user's fingers, so they are taken off:
  // 0x1E0000 less 0xE0000 leaves 0x100000, which is Cmd alone.
  hyper.hyperMask = kShift | kCtrl | kOpt;
  HoldState physOpen;
  physOpen.physSession = true;
  HoldState escDown;
  escDown.escAsCaps = true;
  HoldState fn;
  fn.fnDown = true;
  HoldState cmdHeld;
  // The earlier modifiers are what tells a press from a release, as both arrive as flagsChanged.
  // From Cmd to Cmd and Option is a press; from Cmd to nothing is a let-go.
  cmdHeld.heldMods = kCmd;
  HoldState capsSession;
  // A session that F20 releases means Caps Lock is being held, which is enough to read Esc with
  // modifiers as Caps Lock although the callback says no.
  capsSession.session = held(ReleaseKey::key(key::kF20));
  // Each setting differs from plain in one field, so a changed result can be put down to that
  // field alone.
  const CapsSettings plain, physical{{}, false, 0, true}, alias{{105}, false, 0, false},
      escape{{}, true, 0, false};
  const Case cases[] = {
      {"a plain key",
       plain,
       {},
       KeyType::keyDown,
       kA,
       kCmd,
       false,
       false,
       {false, false, kA, kCmd, kCmd, kCmd, false, false}},
      {"fn stays out of the mods",
       plain,
       fn,
       KeyType::keyDown,
       kA,
       kCmd,
       false,
       false,
       {false, false, kA, kCmd, kCmd, kCmd | kFn, false, false}},
      {"a hyper key's bits are gone",
       plain,
       hyper,
       KeyType::keyDown,
       kA,
       kShift | kCtrl | kOpt | kCmd,
       false,
       false,
       {false, false, kA, kCmd, kCmd, kCmd, false, false}},
      {"the keyboard's own Caps Lock is left alone",
       physical,
       {},
       KeyType::flagsChanged,
       key::kCapsLock,
       0,
       false,
       false,
       {true, false}},
      {"... and put back while its session is open",
       physical,
       physOpen,
       KeyType::flagsChanged,
       key::kCapsLock,
       0,
       false,
       false,
       {true, true}},
      {"... and so is its F20",
       physical,
       {},
       KeyType::keyUp,
       key::kF20,
       0,
       true,
       false,
       {true, false}},
      {"a tool's Caps Lock alias is Caps Lock",
       alias,
       {},
       KeyType::keyDown,
       105,
       0,
       true,
       false,
       {false, false, key::kF20, 0, 0, 0, false, false}},
      {"the same key from the keyboard is itself",
       alias,
       {},
       KeyType::keyDown,
       105,
       0,
       false,
       false,
       {false, false, 105, 0, 0, 0, false, false}},
      {"Esc with modifiers that Caps Lock would use",
       escape,
       {},
       KeyType::keyDown,
       key::kEsc,
       kCmd,
       true,
       true,
       {false, false, key::kF20, kCmd, kCmd, kCmd, false, true}},
      {"Esc with modifiers while Caps Lock is held",
       escape,
       capsSession,
       KeyType::keyDown,
       key::kEsc,
       kCmd,
       true,
       false,
       {false, false, key::kF20, kCmd, kCmd, kCmd, false, true}},
      {"Esc with modifiers Caps Lock does not use",
       escape,
       {},
       KeyType::keyDown,
       key::kEsc,
       kCmd,
       true,
       false,
       {false, false, key::kEsc, kCmd, kCmd, kCmd, false, false}},
      {"Esc alone",
       escape,
       {},
       KeyType::keyDown,
       key::kEsc,
       0,
       true,
       true,
       {false, false, key::kEsc, 0, 0, 0, false, false}},
      {"the key-up of an Esc read as Caps Lock",
       escape,
       escDown,
       KeyType::keyUp,
       key::kEsc,
       0,
       true,
       false,
       {false, false, key::kF20, 0, 0, 0, false, false}},
      {"a modifier added",
       plain,
       cmdHeld,
       KeyType::flagsChanged,
       58,
       kCmd | kOpt,
       false,
       false,
       {false, false, 58, kCmd | kOpt, kCmd | kOpt, kCmd | kOpt, true, false}},
      {"a modifier let go",
       plain,
       cmdHeld,
       KeyType::flagsChanged,
       55,
       0,
       false,
       false,
       {false, false, 55, 0, 0, 0, false, false}},
      {"fn pressed",
       plain,
       {},
       KeyType::flagsChanged,
       key::kFn,
       kFn,
       false,
       false,
       {false, false, key::kFn, kFn, 0, kFn, true, false}},
  };
  for (const Case& c : cases) {
    // A copy, because normalise writes to the state and the table is const.
    HoldState s = c.before;
    // Starts as true so that clearing it can be seen; from false, a normalise that never cleared
    // it would pass.
    s.modsUsed = true;
    const Normalised n = normalise(s, c.caps, c.type, c.key, c.flags, c.other,
                                   [&c](uint64_t) { return c.capsOpens; });
    EXPECT_EQ(n, c.out) << c.what;
    if (c.type == KeyType::flagsChanged && !n.leaveAlone) {
      EXPECT_EQ(s.heldMods, n.held) << c.what;
      EXPECT_EQ(s.modsUsed, n.held != 0) << c.what;  // all let go: the next chord starts afresh
    }
  }
}

// One state runs through all three calls. The first key-up comes without Cmd, as when Cmd is let
// go before Esc, so its flags cannot show how the press was read; only the remembered press can.
// That memory is good for one key-up, and the second reads as a plain Esc.
TEST(KeyMachineTest, AnEscReadAsCapsLockReadsItsKeyUpSoToo) {
  const CapsSettings escape{{}, true, 0, false};
  HoldState s;
  auto opens = [](uint64_t) { return true; };
  EXPECT_EQ(normalise(s, escape, KeyType::keyDown, key::kEsc, kCmd, true, opens).key, key::kF20);
  EXPECT_EQ(normalise(s, escape, KeyType::keyUp, key::kEsc, 0, true, opens).key, key::kF20);
  EXPECT_EQ(normalise(s, escape, KeyType::keyUp, key::kEsc, 0, true, opens).key, key::kEsc);
}

TEST(KeyMachineTest, EndingASession) {
  struct Case {
    const char* what;
    Session session;
    bool rawCaps, owesKeyUp;
  } cases[] = {
      {"a held key", held(ReleaseKey::key(kK)), false, true},
      {"raw Caps Lock", held(ReleaseKey::rawCaps()), true, false},
      {"modifiers", held(ReleaseKey::modifiers()), false, false},
  };
  // Taken by value because the inner loop changes the session's sticky flag.
  for (Case c : cases) {
    for (bool sticky : {false, true}) {
      HoldState s;
      c.session.sticky = sticky;
      s.session = c.session;
      std::optional<Ended> e = endSession(s);
      // Must stop the test on failure, since the next checks dereference the result.
      ASSERT_TRUE(e.has_value()) << c.what;
      EXPECT_EQ(e->rawCaps, c.rawCaps) << c.what;
      EXPECT_EQ(e->sticky, sticky) << c.what;
      EXPECT_FALSE(s.session.has_value()) << c.what;
      // A sticky session's key went up long ago.
      EXPECT_EQ(s.swallowKeyUps.count(kK) > 0, c.owesKeyUp && !sticky) << c.what;
    }
  }
  // Ending when nothing is open is allowed and gives an empty result.
  HoldState none;
  EXPECT_EQ(endSession(none), std::nullopt);
}

TEST(KeyMachineTest, KeyUps) {
  // The switcher session is held by key 50 and Cmd together. It is the one whose outcome here
  // turns on how long the key was down.
  Session switcher = held(ReleaseKey::key(50), PieKind::window(false), kCmd);
  switcher.switcher = true;
  Session optionHeld = held(ReleaseKey::key(kK), PieKind::app(), kOpt);
  Session sticky = held(ReleaseKey::key(kK));
  // A sticky pie outlives its key, so the late key-up must neither end it nor be judged as a new
  // release.
  sticky.sticky = true;
  struct Case {
    const char* what;
    std::optional<Session> session;
    // Whether the key is put in capsDigits or in swallowKeyUps before the call. The last case has
    // the key both owed and named as the session's release key, and owed wins.
    bool capsDigit, owed;
    int64_t key;
    uint64_t mods;
    // Seconds the key was down. The switcher ends when let go after 0.1 s and stays open after 0.3
    // s, so the limit lies between them.
    double held;
    // A hold that is over also reports the modifiers held at that moment, less those that hold the
    // session itself. Shift gives the first flag; Option and Control with an Option-held pie give
    // the second alone, for Control.
    KeyUp out;
    // A hold that is over keeps the session and turns it sticky, while a tapped switcher has its
    // session removed by keyUp itself.
    bool sessionLeft, stickyAfter;
  } cases[] = {
      {"a key nobody holds", {}, false, false, kA, 0, 0, {}, false, false},
      {"an owed key-up", {}, false, true, kK, 0, 0, {KeyUp::Kind::owed}, false, false},
      {"a hyper digit", {}, true, false, kOne, 0, 0, {KeyUp::Kind::passAsF18}, false, false},
      {"the held key let go",
       held(ReleaseKey::key(kK)),
       false,
       false,
       kK,
       kShift,
       0.5,
       {KeyUp::Kind::holdOver, true, false, false},
       true,
       true},
      {"the switcher tapped",
       switcher,
       false,
       false,
       50,
       kCmd,
       0.1,
       {KeyUp::Kind::released},
       false,
       false},
      {"the switcher held",
       switcher,
       false,
       false,
       50,
       kCmd,
       0.3,
       {KeyUp::Kind::holdOver},
       true,
       true},
      {"the ⌥ that holds the pie is not the pick's",
       optionHeld,
       false,
       false,
       kK,
       kOpt | kCtrl,
       0.5,
       {KeyUp::Kind::holdOver, false, true, false},
       true,
       true},
      {"another key during the hold",
       held(ReleaseKey::key(kK)),
       false,
       false,
       kA,
       0,
       0.5,
       {},
       true,
       false},
      {"the key of a sticky pie", sticky, false, true, kK, 0, 2, {KeyUp::Kind::owed}, true, true},
  };
  for (const Case& c : cases) {
    HoldState s;
    s.session = c.session;
    if (c.capsDigit) s.capsDigits.insert(c.key);
    if (c.owed) s.swallowKeyUps.insert(c.key);
    EXPECT_EQ(keyUp(s, c.key, c.mods, c.held), c.out) << c.what;
    EXPECT_EQ(s.session.has_value(), c.sessionLeft) << c.what;
    if (s.session) {
      EXPECT_EQ(s.session->sticky, c.stickyAfter) << c.what;
    }
    // An entry answers for one key-up. Left behind, it would swallow or rename the key-up of a
    // later, unrelated press.
    EXPECT_TRUE(s.capsDigits.empty() && s.swallowKeyUps.empty()) << c.what;
  }
  // The let-go of F20 clears capsHeld even when no session is open.
  HoldState caps;
  caps.capsHeld = true;
  keyUp(caps, key::kF20, 0, 0);
  EXPECT_FALSE(caps.capsHeld);
}

TEST(KeyMachineTest, KeysWithAPieOpen) {
  using K = OpenPieKey::Kind;
  const PieKeyMap keys;
  Session cmdTab = held(ReleaseKey::cmdTab(), PieKind::app(), kCmd);
  // The modifier that holds a pie is taken off before a key is looked up. Option with key 51
  // therefore acts as plain 51, while Control with A under raw Caps Lock keeps its Control and
  // goes to the shortcuts.
  Session byOption = held(ReleaseKey::key(kK), PieKind::workspace(), kOpt);
  struct Case {
    const char* what;
    Session session;
    int64_t key;
    uint64_t mods;
    // A repeated Space is swallowed so that holding it selects once. A key that another pie asks
    // for goes to the shortcuts before it can count as a key of this pie.
    bool autorepeat, paged, requested;
    K kind;
    // Follows the kind: whatever the pie takes owes a key-up, while shortcuts and comma do not, as
    // those keys are still to be decided elsewhere.
    bool owesKeyUp;
  } cases[] = {
      {"Esc cancels", held(ReleaseKey::rawCaps()), key::kEsc, 0, false, false, false, K::cancel,
       true},
      {"Space selects", held(ReleaseKey::rawCaps()), 49, 0, false, false, false, K::select, true},
      {"Space on a paged pie", held(ReleaseKey::rawCaps()), 49, 0, false, true, false,
       K::selectPaged, true},
      {"Space repeated", held(ReleaseKey::rawCaps()), 49, 0, true, false, false, K::swallow, true},
      {"Return renames in the workspace pie", held(ReleaseKey::rawCaps()), key::kReturn, 0, false,
       false, false, K::endingCommand, true},
      {"Delete acts on the badge", held(ReleaseKey::rawCaps()), 51, 0, false, false, false,
       K::likeX, true},
      {"O opens apps", held(ReleaseKey::rawCaps()), 31, 0, false, false, false, K::openApps, true},
      {"Tab steps", held(ReleaseKey::rawCaps()), key::kTab, 0, false, false, false, K::pieKey,
       true},
      {"the right arrow steps", held(ReleaseKey::rawCaps()), key::kRight, 0, false, false, false,
       K::pieKey, true},
      {"a shifted arrow is no step", held(ReleaseKey::rawCaps()), key::kRight, kShift, false, false,
       false, K::shortcuts, false},
      {"Comma", held(ReleaseKey::rawCaps()), key::kComma, 0, false, false, false, K::comma, false},
      {"a repeated Comma", held(ReleaseKey::rawCaps()), key::kComma, 0, true, false, false,
       K::shortcuts, false},
      {"the held key again", held(ReleaseKey::key(kK)), kK, 0, false, false, false, K::shortcuts,
       false},
      {"another pie's key", held(ReleaseKey::rawCaps()), kA, kCtrl | kOpt, false, false, true,
       K::shortcuts, false},
      {"a key with ⌃ is no pie key", held(ReleaseKey::rawCaps()), kA, kCtrl, false, false, false,
       K::shortcuts, false},
      {"Tab in a Cmd+Tab pie steps after drawing", cmdTab, key::kTab, kCmd, false, false, false,
       K::pieKey, true},
      {"Delete under the ⌥ that holds the pie", byOption, 51, kOpt, false, false, false, K::likeX,
       true},
  };
  for (const Case& c : cases) {
    HoldState s;
    s.session = c.session;
    const OpenPieKey k = openPieKey(s, keys, c.key, c.mods, c.autorepeat, c.paged, c.requested);
    EXPECT_EQ(k.kind, c.kind) << c.what;
    EXPECT_EQ(s.swallowKeyUps.count(c.key) > 0, c.owesKeyUp) << c.what;
    EXPECT_TRUE(s.session.has_value()) << c.what << ": the manager ends the session";
  }
  HoldState s;
  s.session = cmdTab;
  // Shift turns Tab around, though it makes an arrow no step at all. After taking off the Cmd that
  // holds this pie, only Shift is left to say so.
  const OpenPieKey tab = openPieKey(s, keys, key::kTab, kCmd | kShift, false, false, false);
  EXPECT_EQ(tab.pieKey, PieKey::previous);
  EXPECT_TRUE(tab.drawFirst);
  // The same state gets a new session; key-ups owed from the Tab above remain in it but play no
  // part in the checks that follow.
  s.session = held(ReleaseKey::rawCaps());
  EXPECT_EQ(openPieKey(s, keys, key::kLeft, 0, false, false, false).pieKey, PieKey::previous);
  EXPECT_EQ(openPieKey(s, keys, 51, 0, false, false, false).command, PieCommand::delete_);
}

}  // namespace
}  // namespace vemble::hotkeys
