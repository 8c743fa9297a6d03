// The tour's pure pieces: which steps a tour has, the sentences it builds, the judges' decision
// tables with their exact sentences, and where its arrows, bar and card go.
#include <gtest/gtest.h>

#include <cmath>

#include "base/Uuid.h"
#include "onboarding/core/TourJudges.h"
#include "onboarding/core/TourPointers.h"
#include "onboarding/core/TourSteps.h"
#include "onboarding/core/TourWords.h"

namespace vemble::tour {
namespace {

// The no-break space. Expected phrases are built with it, so an ordinary space anywhere inside a
// key phrase fails the comparison.
const std::string nb = "\u00A0";

// The three facts switch steps independently: the first adds permission, the second the four steps
// that need the workspace pie, the third appPie. Welcome, runsItself and finish stay in all rows.
TEST(TourSteps, TheListFollowsWhatThisTourCanTeach) {
  struct Case {
    StepFacts facts;
    std::vector<Step> steps;
  };
  using S = Step;
  const Case cases[] = {
      {{true, true, true},
       {S::welcome, S::permission, S::keys, S::spinOff, S::switchBack, S::appPie, S::askHere,
        S::runsItself, S::finish}},
      {{false, true, true},
       {S::welcome, S::keys, S::spinOff, S::switchBack, S::appPie, S::askHere, S::runsItself,
        S::finish}},
      // The workspace pie turned off: only what needs no workspace pie.
      {{true, false, true}, {S::welcome, S::permission, S::appPie, S::runsItself, S::finish}},
      {{false, false, false}, {S::welcome, S::runsItself, S::finish}},
  };
  // Compares whole lists, so the order of the steps counts as much as their presence.
  for (const Case& c : cases) EXPECT_EQ(applicableSteps(c.facts), c.steps);

  auto five = applicableSteps({true, false, true});
  // The pair is the zero-based index and the last index, not the count: appPie is third of five
  // steps, hence 2 and 4.
  EXPECT_EQ(progress(S::appPie, five), std::make_pair(2, 4));
  EXPECT_EQ(progress(S::keys, five), std::make_pair(0, 4));  // not listed: index 0
  // A step that is not listed resolves to the next listed one in the full order: keys skips
  // spinOff and switchBack, which are missing too, and lands on appPie.
  EXPECT_EQ(firstAtOrAfter(S::keys, five), S::appPie);
  EXPECT_EQ(firstAtOrAfter(S::askHere, five), S::runsItself);
  // Unlike firstAtOrAfter, nextStep needs a listed step to start from. Keys, which this tour
  // leaves out, gives nothing, just like the last step.
  EXPECT_EQ(nextStep(S::appPie, five), S::runsItself);
  EXPECT_EQ(nextStep(S::finish, five), std::nullopt);
  EXPECT_EQ(nextStep(S::keys, five), std::nullopt);
  // Numbers refer to the full order of nine steps, 0 to 8, and not to the shortened list, where
  // appPie sits at 2. So 9 is the first number out of range.
  EXPECT_EQ(stepOf(5), S::appPie);
  EXPECT_EQ(stepOf(9), std::nullopt);
  EXPECT_EQ(stepOf(-1), std::nullopt);
  EXPECT_EQ(stepName(S::spinOff), "spinOff");
}

TEST(TourWords, KeyPhrasesNeverBreak) {
  EXPECT_EQ(keyPhrase({"Ctrl", "Alt"}, -2, ""), "Ctrl" + nb + "Alt");
  EXPECT_EQ(keyPhrase({"Alt", "Caps Lock"}, -1, "Caps Lock"), "Alt" + nb + "Caps" + nb + "Lock");
  // A key name given as the last argument replaces the last cap, so "Left" becomes "Left Arrow",
  // and the space inside the name turns into a no-break space too. An empty name, as in the next
  // line, keeps the cap.
  EXPECT_EQ(keyPhrase({"Super", "Left"}, 123, "Left Arrow"), "Super" + nb + "Left" + nb + "Arrow");
  EXPECT_EQ(keyPhrase({"Super", "Q"}, 12, ""), "Super" + nb + "Q");
  // Without caps there is no phrase, even though a key name is given.
  EXPECT_EQ(keyPhrase({}, 12, "Q"), "");
}

// Tries previous key, number key, swipe and pie in that order. The previous key needs the practice
// workspace to be one place before the current one, as with 3 and 2. The number key needs a place
// from 1 to 9, so 12 and 10 fall through to the swipe. The swipe must be turned on and not taken
// by the desktop.
TEST(TourWords, TheWayBackTakesTheFirstRouteThatWorks) {
  struct Case {
    const char* name;
    RouteFacts f;
    Route want;
  };
  const Case cases[] = {
      {"next to practice, previous key", {3, 2, true, true, true, false}, Route::previousKey},
      {"two away, number key", {4, 2, true, true, true, false}, Route::numberKey},
      {"practice tenth", {12, 10, true, true, true, false}, Route::swipe},
      {"no keys, swipes off", {4, 2, false, false, false, false}, Route::pie},
      {"no keys, the desktop's own swipe", {4, 2, false, false, true, true}, Route::pie},
      {"no keys, swipe free", {4, 2, false, false, true, false}, Route::swipe},
      {"unknown places", {std::nullopt, std::nullopt, true, true, true, false}, Route::swipe},
  };
  for (const Case& c : cases) EXPECT_EQ(route(c.f), c.want) << c.name;

  // One value filled for all routes; each sentence below reads just the fields of its own route.
  WayBack w{{"Super", "Left"}, {"Super", "2"}, "left", 4, "Work"};
  EXPECT_EQ(switchBackHow(Route::previousKey, w), "Press Super+Left");
  EXPECT_EQ(switchBackHow(Route::numberKey, w), "Press Super+2");
  EXPECT_EQ(switchBackHow(Route::swipe, w), "Swipe left with 4 fingers");
  EXPECT_EQ(switchBackHow(Route::pie, w), "Click Work in the workspace pie");
  // Nothing stands in for missing caps: the sentence stops after "Press " with its trailing space,
  // so the fields of the chosen route have to be filled beforehand.
  EXPECT_EQ(switchBackHow(Route::previousKey, WayBack{}), "Press ");

  // An unknown setting counts as true; only an explicit false turns the word to left.
  EXPECT_EQ(swipeBackWord(std::nullopt), "right");
  EXPECT_EQ(swipeBackWord(true), "right");
  EXPECT_EQ(swipeBackWord(false), "left");
}

TEST(TourWords, FirstMovesAndPieNames) {
  FirstMoveFacts f{"Click My Work in the workspace pie",
                   true,
                   {"Super", "Tab"},
                   "Ctrl" + nb + "Alt" + nb + "A",
                   "Alt" + nb + "Caps" + nb + "Lock"};
  // Only the first letter is lowered, so that the sentence can follow other words. The workspace
  // name "My Work" keeps its capitals.
  EXPECT_EQ(firstMove(Step::switchBack, f), "click My Work in the workspace pie");
  // When the app pie works as a switcher, the last cap is pressed and those before it are held,
  // joined by "+". The phrase in the facts is not used until the switcher is turned off below.
  EXPECT_EQ(firstMove(Step::appPie, f), "hold Super and press Tab");
  EXPECT_EQ(firstMove(Step::spinOff, f), "press Alt" + nb + "Caps" + nb + "Lock");
  f.appPieCaps = {"Ctrl", "Super", "Tab"};
  EXPECT_EQ(firstMove(Step::appPie, f), "hold Ctrl+Super and press Tab");
  f.appPieSwitcher = false;
  EXPECT_EQ(firstMove(Step::appPie, f), "press Ctrl" + nb + "Alt" + nb + "A");
  // With both phrases gone the sentences fall back to naming the pie, so the learner still gets an
  // instruction.
  f.appPiePhrase.reset();
  f.workspacePiePhrase.reset();
  EXPECT_EQ(firstMove(Step::appPie, f), "press the app pie's keys");
  EXPECT_EQ(firstMove(Step::keys, f), "press the workspace pie's keys");

  // The phrases stand in the order app, workspace, window. A pie without a phrase is named without
  // brackets.
  PieNameFacts n{"Super" + nb + "Tab", "Alt" + nb + "Caps" + nb + "Lock", std::nullopt};
  EXPECT_EQ(pieName(PieNamed::app, n), "the app pie (Super" + nb + "Tab)");
  EXPECT_EQ(pieName(PieNamed::workspace, n), "the workspace pie (Alt" + nb + "Caps" + nb + "Lock)");
  EXPECT_EQ(pieName(PieNamed::window, n), "the window pie");
  n.appPhrase = "Ctrl" + nb + "A";
  EXPECT_EQ(pieName(PieNamed::app, n), "the app pie (Ctrl" + nb + "A)");
  n.appPhrase.reset();
  EXPECT_EQ(pieName(PieNamed::app, n), "the app pie");

  EXPECT_EQ(capsFindingSentence("modifierKeys"), "Caps Lock is remapped in the keyboard settings.");
  EXPECT_EQ(capsFindingSentence("karabiner"), "Karabiner-Elements remaps Caps Lock here.");
}

// No offer means that Caps Lock needs no other keys. For a remapped key, granting Input Monitoring
// settles the matter, unless the key arrives as F20 or keyd holds the keyboards; then only other
// keys help. The flag in the offer is true just in the row whose text asks for Input Monitoring.
TEST(TourWords, WhatTheKeysStepOffersWhenCapsLockIsTaken) {
  struct Case {
    const char* name;
    CapsFacts f;
    std::optional<CapsOffer> want;
  };
  // The offer starts with the sentence for the finding, so this has to match
  // capsFindingSentence("modifierKeys") word for word.
  const std::string remapped = "Caps Lock is remapped in the keyboard settings.";
  const Case cases[] = {
      {"nothing found", {}, std::nullopt},
      {"remapped, no monitoring",
       {"modifierKeys"},
       CapsOffer{remapped + " Allow Input Monitoring so Alt Caps Lock still works, or pick other "
                            "keys.",
                 true}},
      {"remapped, monitoring granted", {"modifierKeys", false, false, false, true}, std::nullopt},
      {"karabiner running",
       {"karabiner", false, false, false, false, false, true},
       CapsOffer{"Karabiner-Elements remaps Caps Lock here. Pick other keys for the workspace pie.",
                 false}},
      {"granted but F20",
       {"hidutil", false, false, false, true, true, false},
       CapsOffer{"Caps Lock is remapped on this computer. Pick other keys for the workspace pie.",
                 false}},
      {"still arrives as a key", {"hidutil", true}, std::nullopt},
      {"escape alone", {"hidutil", false, true}, std::nullopt},
      {"a hyper key", {"hyperkey", false, false, true}, std::nullopt},
      {"keyd holds the keyboards, monitoring granted",
       {"hidutil", false, false, false, true, false, false, true},
       CapsOffer{"Caps Lock is remapped on this computer. Pick other keys for the workspace pie.",
                 false}},
  };
  for (const Case& c : cases) EXPECT_EQ(capsOffer(c.f), c.want) << c.name;
}

// ---- The judges' tables ----

const std::string kHere = "11111111-1111-1111-1111-111111111111";
// Both ids have the shape of a UUID, by which a pick is recognised as a workspace. pick() makes
// kHere the active one, so this one stands for any other workspace.
const std::string kOther = "22222222-2222-2222-2222-222222222222";

// Fills the facts that the rows share; rows that need more, such as a landed window or a phase,
// change a copy. The names are fixed and do not follow the key, which is why the row "spinOff:
// here, send" still speaks of Errands.
Pick pick(std::string key, PieAction action) {
  Pick p;
  p.key = std::move(key);
  p.action = action;
  p.active = kHere;
  p.pickedName = "Errands";
  p.practiceName = "Work";
  p.switchBackHow = "Press Super+Left";
  p.appTarget = "Vemble Code";
  p.appPieTarget = "com.vemble.app.practice.code";
  p.appName = "Files";
  return p;
}

// Each row gives a step and a pick, and the exact verdict with its sentence. An empty verdict
// leaves the pick without comment. Picks that changed the desktop in the wrong way are put back, a
// wrong app in the app pie is only corrected, and success and a fresh workspace carry no text.
TEST(TourJudges, EveryRowOfThePickTables) {
  using K = Verdict::Kind;
  using A = PieAction;
  struct Case {
    const char* name;
    Step step;
    Pick p;
    Verdict want;
  };
  // Landing is what makes a Shift-click on + count: the same pick without this flag is told that
  // Shopping did not move.
  Pick landed = pick("+", A::move);
  landed.browserLanded = true;
  // Naming the window that went instead lets the sentence tell the learner which one was focused.
  Pick codeWent = pick("+", A::move);
  codeWent.otherMoved = "saas-dashboard";
  Pick front = pick("com.example.files", A::plain);
  front.appPieFront = "com.example.files";
  // A plain + in askHere passes only with this flag. Without it, the judge concludes that a window
  // moved along and puts the pick back.
  Pick fresh = pick("+", A::plain);
  fresh.activeIsFresh = true;
  // In phase 1 the new workspace already exists, so even a pick of another workspace, put back in
  // phase 0, goes through.
  Pick phase1 = pick(kOther, A::plain);
  phase1.askPhase = 1;
  // An app key may carry the "pinned:" prefix. It is still judged as an app, and the sentence
  // takes the name from appName, not from the key.
  Pick pinned = pick("pinned:com.example.music", A::plain);
  pinned.appName = "Music";
  const Case cases[] = {
      // keys
      {"keys: another workspace",
       Step::keys,
       pick(kOther, A::plain),
       {K::putBack, "That picked something. Close it with the same keys, no click."}},
      {"keys: a move here",
       Step::keys,
       pick(kHere, A::move),
       {K::putBack, "That picked something. Close it with the same keys, no click."}},
      {"keys: +",
       Step::keys,
       pick("+", A::plain),
       {K::putBack, "That picked something. Close it with the same keys, no click."}},
      {"keys: the workspace one is in", Step::keys, pick(kHere, A::plain), {}},
      {"keys: a window", Step::keys, pick("w12", A::plain), {}},
      // spinOff
      {"spinOff: a window", Step::spinOff, pick("w12", A::move), {}},
      {"spinOff: here", Step::spinOff, pick(kHere, A::plain), {}},
      {"spinOff: another, plain",
       Step::spinOff,
       pick(kOther, A::plain),
       {K::putBack, "That switched to Errands. Shift-click the + button instead."}},
      {"spinOff: another, move",
       Step::spinOff,
       pick(kOther, A::move),
       {K::putBack, "That moved Shopping into Errands. Shift-click the + button instead."}},
      {"spinOff: here, send",
       Step::spinOff,
       pick(kHere, A::moveAndStay),
       {K::putBack, "That moved Shopping into Errands. Shift-click the + button instead."}},
      {"spinOff: + with Shopping", Step::spinOff, landed, {K::succeed, ""}},
      {"spinOff: + plain",
       Step::spinOff,
       pick("+", A::plain),
       {K::putBack, "That made an empty workspace. Hold Shift while you click the + button."}},
      {"spinOff: + sent",
       Step::spinOff,
       pick("+", A::moveAndStay),
       {K::putBack, "Super+Shift sent a window off and left you here. Hold only Shift."}},
      {"spinOff: + took Code",
       Step::spinOff,
       codeWent,
       {K::putBack,
        "That moved saas-dashboard, because it was focused. Click Shopping first, then try "
        "again."}},
      {"spinOff: + took nothing",
       Step::spinOff,
       pick("+", A::move),
       {K::putBack, "That didn't move Shopping. Click it first, then Shift-click the + button."}},
      // switchBack
      {"switchBack: an app", Step::switchBack, pick("com.example.files", A::plain), {}},
      {"switchBack: a workspace", Step::switchBack, pick(kOther, A::plain), {}},
      {"switchBack: a move",
       Step::switchBack,
       pick(kOther, A::move),
       {K::putBack, "That moved a window too. Just click Work."}},
      {"switchBack: a send",
       Step::switchBack,
       pick(kOther, A::moveAndStay),
       {K::putBack, "That moved a window too. Just click Work."}},
      {"switchBack: +",
       Step::switchBack,
       pick("+", A::plain),
       {K::putBack, "That made a new workspace. Press Super+Left instead."}},
      {"switchBack: + moving",
       Step::switchBack,
       pick("+", A::move),
       {K::putBack, "That made a new workspace. Press Super+Left instead."}},
      // appPie
      {"appPie: a workspace", Step::appPie, pick(kOther, A::plain), {}},
      {"appPie: a window", Step::appPie, pick("w7", A::plain), {}},
      {"appPie: the target",
       Step::appPie,
       pick("com.vemble.app.practice.code", A::plain),
       {K::succeed, ""}},
      {"appPie: the front app",
       Step::appPie,
       front,
       {K::correct, "That's the app you're in. Pick Vemble Code."}},
      {"appPie: another app",
       Step::appPie,
       pinned,
       {K::correct, "That's Music. Pick Vemble Code."}},
      // askHere
      {"askHere: an app", Step::askHere, pick("com.example.files", A::plain), {}},
      {"askHere: phase 1", Step::askHere, phase1, {}},
      {"askHere: here", Step::askHere, pick(kHere, A::plain), {}},
      {"askHere: another, plain",
       Step::askHere,
       pick(kOther, A::plain),
       {K::putBack, "That switched to Errands. Click the + button instead."}},
      {"askHere: another, move",
       Step::askHere,
       pick(kOther, A::move),
       {K::putBack, "That moved a window. Click the + button instead."}},
      {"askHere: + move",
       Step::askHere,
       pick("+", A::move),
       {K::putBack, "That moved a window too. Click the + button without Shift."}},
      {"askHere: + send",
       Step::askHere,
       pick("+", A::moveAndStay),
       {K::putBack, "That moved a window too. Click the + button without Shift."}},
      {"askHere: + fresh", Step::askHere, fresh, {K::fresh, ""}},
      {"askHere: + not fresh",
       Step::askHere,
       pick("+", A::plain),
       {K::putBack, "That moved a window too. Click the + button without Shift."}},
      // outside the stage
      {"runsItself", Step::runsItself, pick(kOther, A::plain), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(judgePick(c.step, c.p), c.want) << c.name;
}

TEST(TourJudges, PickKinds) {
  EXPECT_TRUE(isWorkspacePick("+"));
  EXPECT_TRUE(isWorkspacePick(kOther));
  EXPECT_FALSE(isWorkspacePick("w12"));
  // A window pick is "w" and a decimal number that fits in 32 bits: 4294967295 is the largest, and
  // one more is refused. At least one digit is needed and nothing may follow the digits.
  EXPECT_TRUE(isWindowPick("w4294967295"));
  EXPECT_FALSE(isWindowPick("w4294967296"));
  EXPECT_FALSE(isWindowPick("w"));
  EXPECT_FALSE(isWindowPick("w1x"));
  EXPECT_FALSE(isWindowPick("com.example.w"));
  Pick p = pick(kHere, PieAction::plain);
  EXPECT_TRUE(isCurrentPick(p));
  // Moving a window to the workspace one is already in is no current pick, although key and active
  // workspace agree. Only the plain action counts as staying put.
  p.action = PieAction::move;
  EXPECT_FALSE(isCurrentPick(p));
  p = pick(kHere, PieAction::plain);
  // With no active workspace known, no pick can be the current one.
  p.active.reset();
  EXPECT_FALSE(isCurrentPick(p));
}

TEST(TourJudges, PiesAndHowTheyClose) {
  const PieKind ws = PieKind::workspace(), app = PieKind::app(), win = PieKind::window(false);
  struct Case {
    Step step;
    PieKind kind;
    int askPhase;
    bool right;
  };
  // The phase matters for askHere: phase 0 wants the workspace pie, while in phase 1 the app pie
  // and the window pie are right.
  const Case cases[] = {
      {Step::keys, ws, 0, true},      {Step::keys, app, 0, false},
      {Step::spinOff, win, 0, false}, {Step::switchBack, ws, 0, true},
      {Step::appPie, app, 0, true},   {Step::appPie, ws, 0, false},
      {Step::askHere, ws, 0, true},   {Step::askHere, app, 0, false},
      {Step::askHere, app, 1, true},  {Step::askHere, win, 1, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isRightPie(c.step, c.kind, c.askPhase), c.right) << static_cast<int>(c.step);
  // Takes no phase, so for askHere it answers with the pie of phase 0. A step without a pie
  // answers with nothing.
  EXPECT_EQ(pieNeededBy(Step::appPie), app);
  EXPECT_EQ(pieNeededBy(Step::askHere), ws);
  EXPECT_EQ(pieNeededBy(Step::runsItself), std::nullopt);

  // The held key is named when there is one, because letting go of it closes the pie. Without one,
  // the text just says to close it.
  EXPECT_EQ(wrongPieText("the app pie (Super" + nb + "Tab)", "Super", "press the keys"),
            "That's the app pie (Super" + nb + "Tab). Let go of Super, then press the keys.");
  EXPECT_EQ(wrongPieText("the window pie", std::nullopt, "press the keys"),
            "That's the window pie. Close it, then press the keys.");

  // The keys step teaches the tap itself and explains what went wrong. The later steps get the
  // shorter text below, which gives the reason for tapping: the pie stays open for a click.
  const std::string held =
      "You held the keys, so the pie closed when you let go. Tap them: press and let go right "
      "away.";
  const std::string other =
      "The pie closed when you let go. Tap the keys instead, and it stays open for your click.";
  struct Closing {
    const char* name;
    Step step;
    Close c;
    std::optional<std::string> want;
  };
  // A correction needs the right pie, keys that were held and no pick made. In switchBack it also
  // needs the way back to lead through the pie, and in askHere it is limited to phase 0, since the
  // same close in phase 1 is no mistake.
  const Closing closings[] = {
      {"keys, held", Step::keys, {ws, true, false, false, 0}, held},
      {"keys, tapped", Step::keys, {ws, false, false, false, 0}, std::nullopt},
      {"keys, held with a pick", Step::keys, {ws, true, true, false, 0}, std::nullopt},
      {"keys, app pie held", Step::keys, {app, true, false, false, 0}, std::nullopt},
      {"spinOff, held", Step::spinOff, {ws, true, false, false, 0}, other},
      {"switchBack by key, held", Step::switchBack, {ws, true, false, false, 0}, std::nullopt},
      {"switchBack by pie, held", Step::switchBack, {ws, true, false, true, 0}, other},
      {"askHere 0, held", Step::askHere, {ws, true, false, false, 0}, other},
      {"askHere 1, held", Step::askHere, {ws, true, false, false, 1}, std::nullopt},
      {"appPie, held", Step::appPie, {ws, true, false, true, 0}, std::nullopt},
  };
  for (const Closing& c : closings) EXPECT_EQ(letGoCorrection(c.step, c.c), c.want) << c.name;

  EXPECT_EQ(awayText(Step::keys, "Main", "Work", "", "Work"),
            "You're in Main. The tour goes on in Work.");
  // The instruction appears only in the switchBack sentence; the keys step above passes it empty.
  // The middle name, Shopping, does not show up here.
  EXPECT_EQ(awayText(Step::switchBack, "Errands", "Shopping", "Press Super+2", "Work"),
            "That's Errands. Press Super+2 for Work.");
}

// ---- Where things go ----

PieSnapshot workspacePie(std::vector<std::string> keys, std::vector<double> angles) {
  // Angles and keys are parallel lists: the angle at an index is the slot of the key at the same
  // index. With a scale of 1 the distances expected below are the unscaled ones, and the single
  // gap is the slot of the + button.
  PieSnapshot s;
  s.kind = PieKind::workspace();
  s.center = {1000, 600};
  s.layout.scale = 1;
  s.layout.itemScale = 1;
  s.layout.gapCount = 1;
  s.angles = std::move(angles);
  s.keys = std::move(keys);
  return s;
}

// Compares within a tiny tolerance, since the points come from sines and cosines. The text tells
// which point was off.
void near(ScreenPoint got, ScreenPoint want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-9) << what;
  EXPECT_NEAR(got.y, want.y, 1e-9) << what;
}

TEST(TourPointers, LabelsAroundTheOpenPie) {
  const double pi = std::acos(-1.0);
  // Angles run counterclockwise from the right, with y growing upwards: HOME is at the top, WORK
  // at the upper left and ERR at the right.
  PieSnapshot pie = workspacePie({"HOME", "WORK", "ERR"}, {pi / 2, pi * 0.75, 0});
  PieLabels l;
  l.homeKey = "HOME";
  l.practiceKey = "WORK";
  l.practiceName = "Work";
  l.herePrefix = "Super+";
  l.practiceNumber = 3;

  // spinOff: one arrow at the first gap item, starting R + 40 right and 40 lower.
  auto spin = pieCallouts(Step::spinOff, pie, l);
  ASSERT_EQ(spin.size(), 1u);
  const double g0 = pie.layout.gapAngle(0);
  // Items sit on a circle of radius 103 around the centre, while the ring's outer radius R is 144.
  // That gives the 184 to the right in the next check: 144 + 40.
  ScreenPoint p0{1000 + 103 * std::cos(g0), 600 + 103 * std::sin(g0)};
  near(spin[0].target, p0, "spinOff target");
  near(spin[0].from, {p0.x + 184, p0.y - 40}, "spinOff from");
  EXPECT_EQ(spin[0].text, "Shift-click +");
  EXPECT_DOUBLE_EQ(spin[0].ring, pie.layout.gapItemSize() / 2 + 6);
  EXPECT_EQ(pieCallouts(Step::askHere, pie, l).at(0).text, "Click +");
  l.askPhase = 1;
  EXPECT_TRUE(pieCallouts(Step::askHere, pie, l).empty());
  // Back to phase 0, because the same labels serve the checks that follow.
  l.askPhase = 0;

  auto back = pieCallouts(Step::switchBack, pie, l);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].text, "Click Work");
  near(back[0].target, {1000 + 103 * std::cos(pi * 0.75), 600 + 103 * std::sin(pi * 0.75)},
       "switchBack target");
  EXPECT_DOUBLE_EQ(back[0].ring, 34);

  // keys: home at the top (x equal: right side), practice upper left.
  auto keys = pieCallouts(Step::keys, pie, l);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].text, "Your windows wait here");
  // A label stands at the height of its item, 600 + 103 for the top slot, and 254 to the side of
  // the centre.
  near(keys[0].from, {1000 + 254, 703}, "home label");
  EXPECT_EQ(keys[1].text, "You're here: Super+3");
  EXPECT_EQ(keys[1].from.x, 1000 - 254);
  // The hover label goes where fewer labels are: a tie goes left.
  EXPECT_EQ(hoverCallout(pie, keys).from.x, 1000 - 254);
  // Only the label on the left is passed this time, so the right side has fewer and wins.
  EXPECT_EQ(hoverCallout(pie, {keys[1]}).from.x, 1000 + 254);
  EXPECT_EQ(hoverCallout(pie, keys).text, "Its name shows here");

  // Two labels on one side less than 40 apart: the practice one goes 44 above.
  PieSnapshot close = workspacePie({"HOME", "WORK"}, {pi * 0.9, pi * 0.95});
  // Both slots are on the left at heights of about 631.8 and 616.1, only 15.7 apart. Left alone,
  // the practice label would overlap the home label from below; instead it moves to 44 above it.
  auto stacked = pieCallouts(Step::keys, close, l);
  ASSERT_EQ(stacked.size(), 2u);
  EXPECT_DOUBLE_EQ(stacked[1].from.y, stacked[0].from.y + 44);
  // There is no number key for the tenth workspace, so the label drops the shortcut and keeps the
  // rest.
  l.practiceNumber = 10;
  EXPECT_EQ(pieCallouts(Step::keys, close, l)[1].text, "You're here");

  // appPie: at the target's slot, or at the ring's edge when it has none.
  PieSnapshot apps = pie;
  apps.kind = PieKind::app();
  // Only the keys change; the angles are those of the workspace pie. The target is second, so it
  // takes the slot at three quarters of pi.
  apps.keys = {"com.example.files", "com.vemble.app.practice.code", "x"};
  l.appTargetKey = "com.vemble.app.practice.code";
  l.appLabel = "Point here, let go of Super";
  auto app = pieCallouts(Step::appPie, apps, l);
  ASSERT_EQ(app.size(), 1u);
  // The label sits outside the ring at radius 224, turned 0.35 radians past the slot, so that the
  // arrow comes in at a slant.
  near(app[0].from,
       {1000 + 224 * std::cos(pi * 0.75 + 0.35), 600 + 224 * std::sin(pi * 0.75 + 0.35)},
       "appPie from");
  l.appTargetKey = "com.vemble.app.practice.notes";
  app = pieCallouts(Step::appPie, apps, l);
  // With no slot for the target, the arrow points at the ring's edge at radius 144. The two
  // factors are the cosine and sine of 0.45 radians, a spot to the right and a little above the
  // centre.
  near(app[0].target, {1000 + 144 * 0.9004471023526769, 600 + 144 * 0.43496553411123023},
       "edge target");
  near(app[0].from, {app[0].target.x + 150, app[0].target.y + 40}, "edge from");
  // No item is there to be circled, so the ring has size 0.
  EXPECT_EQ(app[0].ring, 0);
  // Another pie kind gets nothing.
  EXPECT_TRUE(pieCallouts(Step::spinOff, apps, l).empty());
}

TEST(TourPointers, WindowsTrayBarAndCard) {
  tour::Callout b = projectBCallout(Rect{100, 50, 800, 600}, 1080);
  // The window is measured from the top of the display, the callout from the bottom: 1080 - 50
  // gives the upper edge at 1030, and the target lies 14 below it, in the middle of the width. The
  // label is 60 to the right and 70 higher.
  near(b.target, {500, 1016}, "title bar");
  near(b.from, {560, 1086}, "label");
  EXPECT_EQ(b.text, "Move this one");
  EXPECT_DOUBLE_EQ(menuBarCallout({1800, 1070}, {18, 18}).ring, 14);

  // The bar goes under the middle of the content beside the sidebar. For the window of 700 the
  // sidebar takes 32 %, or 224; for the one of 1000 that would be 320, so the limit of 260
  // applies. Subtracting 170 centres the bar, and it hangs 70 below the window.
  const ScreenRect screen{0, 0, 1920, 1050};
  // No list: a narrow window loses 32 % as its sidebar, a wide one 260 points.
  near(barOrigin({100, 300, 700, 600}, std::nullopt, screen),
       {100 + 224 + (700 - 224) / 2 - 170, 300 - 70}, "narrow");
  near(barOrigin({100, 300, 1000, 600}, std::nullopt, screen), {100 + 260 + 370 - 170, 230},
       "wide");
  // Too low: inside the area, 14 above its bottom; then clamped into the screen.
  near(barOrigin({100, 20, 1000, 600}, std::nullopt, screen), {560, 34}, "inside");
  // Here the list's own rectangle is used: 400 - 70 gives 330, where the window would give 230.
  // Centred on the list the bar would start at 1780, so it is pushed back to 1572, which is 1920
  // less twice 170 and a margin of 8.
  near(barOrigin({1700, 300, 1000, 600}, ScreenRect{1800, 400, 300, 300}, screen), {1572, 330},
       "clamped");

  const Size card{360, 220};
  // The card prefers the right side with a gap of 18: 100 + 800 + 18 is 918. It is centred on the
  // window's height, 300 + 300 - 110.
  near(cardBeside({100, 300, 800, 600}, card, screen), {918, 490}, "right of it");
  // On the right the card would start at 1918 and leave the screen, so it goes to the left: 1500 -
  // 360 - 18.
  near(cardBeside({1500, 300, 400, 600}, card, screen), {1122, 490}, "left of it");
  // Centring would put it at 1090. The limit keeps its top 8 below the screen's upper edge: 1050 -
  // 220 - 8.
  near(cardBeside({1500, 900, 400, 600}, card, screen), {1122, 822}, "top limit");

  const std::vector<Rect> displays{{0, 0, 1920, 1080}};
  // More than 60 points of the width must be on a display: at 1859 there are 61 left, at 1860
  // exactly 60, which is not enough.
  EXPECT_TRUE(showsOnAnyDisplay({1859, 100, 400, 400}, true, displays));
  EXPECT_FALSE(showsOnAnyDisplay({1860, 100, 400, 400}, true, displays));
  // The flag overrides the geometry: a window lying fully on the display does not count when it is
  // false.
  EXPECT_FALSE(showsOnAnyDisplay({100, 100, 400, 400}, false, displays));
}

}  // namespace
}  // namespace vemble::tour
