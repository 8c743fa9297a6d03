// The tour's step machine: starting, entering and leaving steps, the observers that feed the
// judges, the correction line, and the names the cards and sentences use.
#include "onboarding/Onboarding.h"

#include <algorithm>

#include "base/Value.h"
#include "input/HotkeyManager.h"
#include "onboarding/FirstRun.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/InputDevices.h"
#include "platform/Log.h"
#include "platform/LoginItems.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// A setting that was never stored counts as false.
bool storedTrue(const char* key) {
  return SettingsManager::shared().storedBool(key).value_or(false);
}
// Lets the permission step be shown although the permission is there; the checks below treat it as
// if the grant were missing.
bool simulateUntrusted() {
  return storedTrue("onboardingSimulateUntrusted");
}
bool trusted() {
  return plat::accessibility().processTrusted();
}

// A swipe can be taught only where there is something to swipe on.
bool hasTouchpad() {
  // A failed load, a missing device list and an empty one all count as no touchpad.
  plat::Multitouch& touch = plat::multitouch();
  std::string why;
  if (!touch.load(&why)) return false;
  auto devices = touch.devices();
  return devices && !devices->empty();
}

}  // namespace

Onboarding::Onboarding() = default;
Onboarding::~Onboarding() = default;

Onboarding& Onboarding::shared() {
  return plat::services().get<Onboarding>();
}

// Runs fn from the main loop, even for a delay of 0, so it starts after the caller's current work
// is done. The weak token guards the captured this: once the tour object is gone, the queued call
// does nothing.
void Onboarding::later(double seconds, std::function<void(Onboarding&)> fn) {
  std::weak_ptr<int> alive = alive_;
  auto run = [this, alive, fn = std::move(fn)] {
    if (alive.lock()) fn(*this);
  };
  if (seconds <= 0)
    plat::mainLoop().post(run, "Onboarding.later");
  else
    plat::mainLoop().postAfter(seconds, run, "Onboarding.later");
}

// ---- Starting ----

void Onboarding::start(Step at, bool permissionOnly) {
  started_.emplace_back(at, permissionOnly);
  permissionOnly_ = permissionOnly;
  // Decided at the start and kept, so a grant made midway doesn't by itself take the step out of
  // applicable() and shift the progress count.
  showsPermission_ = permissionOnly || !trusted() || simulateUntrusted();
  // A second start during a running tour must not register the observers again, or each note would
  // be handled twice.
  if (observers_.empty()) observe();
  // Recorded when no step is active. A restart in mid-tour keeps the first record, because by then
  // the list may hold workspaces that weren't there before the tour.
  if (!step_) {
    workspacesBefore_.clear();
    for (const Workspace& w : WorkspaceManager::shared().workspaces())
      workspacesBefore_.insert(w.id);
  }
  go(at);
}

// The first case that fits wins: the skip setting, a stored step to resume, a tour already seen,
// then a fresh tour. The skip setting and a seen tour still lead to the permission step when the
// permission is missing.
void Onboarding::startIfNeeded() {
  plat::Defaults& d = plat::defaults();
  // The permission step alone, unless the permission is there (and not pretended away).
  auto permissionOnly = [&] {
    if (trusted() && !simulateUntrusted()) return;
    shared().start(Step::permission, true);
  };
  if (storedTrue("skipFirstRunUI")) {
    permissionOnly();
    return;
  }
  if (auto stored = d.get("onboardingStep")) {
    if (auto raw = asInt(*stored); raw && tour::stepOf(*raw)) {
      // Removed before starting, so a stored step resumes the tour once. A value that names no
      // step is left alone and the later cases decide.
      d.remove("onboardingStep");
      shared().start(*tour::stepOf(*raw), false);
      return;
    }
  }
  if (SettingsManager::shared().hasSeenWelcome()) {
    permissionOnly();
    return;
  }
  shared().start(Step::welcome, false);
}

// Works out the steps from the current settings at each call, so a key turned on or off during the
// tour changes which step comes next.
std::vector<Onboarding::Step> Onboarding::applicable() const {
  tour::StepFacts f;
  f.showsPermission = showsPermission_;
  // Only a stored list decides this: an empty one means that the workspace pie has no key. If the
  // entry is missing or has another type, the default in StepFacts stands.
  if (auto stored = plat::defaults().get("shortcutsV2"))
    if (const Dict* d = asDict(*stored))
      if (const Value* pie = d->find("workspacePie"))
        if (const Array* list = asArray(*pie)) f.workspacePieOn = !list->empty();
  // The switcher's key opens the app pie unless a stored boolean says false. With false and no
  // shortcut for the app pie, there is no key to teach.
  bool cmdTab = true;
  if (auto v = plat::defaults().get("cmdTabAppPie"))
    if (auto b = asBool(*v)) cmdTab = *b;
  f.appPieKeyExists = cmdTab || SettingsManager::shared().shortcut(HotkeyAction::appPie);
  return tour::applicableSteps(f);
}

// ---- Entering a step ----

void Onboarding::go(Step s) {
  // Callers may ask for the permission step without checking the grant: when the permission is
  // there, the tour goes on with the keys. A run for the permission alone stays on its step.
  if (s == Step::permission && trusted() && !simulateUntrusted() && !permissionOnly_)
    s = Step::keys;
  const std::vector<Step> list = applicable();
  // A step that doesn't apply is passed over for the next one that does, so the step entered can
  // differ from the one asked for.
  const Step entered = tour::firstAtOrAfter(s, list);
  step_ = entered;
  stepStarted_ = plat::clock().media();
  // Looked up again at each step, so a touchpad connected during the tour counts from the next
  // one. The route and the cards use this answer until then.
  touchpad_ = hasTouchpad();

  // From here to the correction, what the last step left behind is cleared before the new card is
  // built; otherwise its timer could go on running and its hint or finished state would show on
  // the new card.
  timer_ = {};
  overlay_.hide();
  model_.hint.reset();
  model_.done = false;
  stopRecording();
  model_.keysOffer = false;
  model_.keysAccess = false;
  hyperSeen_ = false;
  model_.keysProblem.reset();
  model_.keysNote.reset();
  setCorrection(std::nullopt, std::nullopt, std::nullopt);
  plat::logf(kTourLog, plat::Level::Default, "onboarding step %{public}d",
             static_cast<int>(entered));
  // A run for the permission alone isn't a tour, so it reports no milestone.
  if (!permissionOnly_) FirstRun::reach("tour:" + std::string(tour::stepName(entered)), false);
  model_.progress = tour::progress(entered, list);
  if (tour::isStageStep(entered)) setStage();
  // The spin-off step is left out because its own case updates the names after focusShopping,
  // before its card is shown.
  if (entered != Step::spinOff) updateNames();

  switch (entered) {
    case Step::permission:
      // Whether System Settings ran is read first, so a grant found at once never quits one the
      // user opened.
      settingsWasRunning_ = false;
      // With the grant already there, permissionGranted takes over and this call ends without
      // showing the card or running the checks at the bottom.
      if (trusted() && !simulateUntrusted()) {
        permissionGranted();
        return;
      }
      showCard(entered);
      {
        std::weak_ptr<int> alive = alive_;
        // Looks for the grant 20 times a second; the timer lasts until timer_ is replaced by a new
        // step, a success or the end of the tour.
        timer_ = plat::mainLoop().repeating(
            0.05, 0, plat::kCommonModes,
            [this, alive] {
              if (alive.lock()) trackPermission();
            },
            "Onboarding.permission");
      }
      return;
    case Step::keys: {
      showCard(entered);
      std::weak_ptr<int> alive = alive_;
      timer_ = plat::mainLoop().repeating(
          1.0, 0, plat::kCommonModes,
          [this, alive] {
            if (alive.lock()) keysTick();
          },
          "Onboarding.keys");
      auto pie = SettingsManager::shared().shortcut(HotkeyAction::workspacePie);
      // The Caps Lock check matters just when that key opens the workspace pie. Its report may
      // arrive after the tour object is gone, hence the token.
      if (pie && pie->key == Shortcut::kCapsLock)
        HotkeyManager::shared().refreshCapsLock([this, alive](const CapsLockCheck::Report& r) {
          if (alive.lock()) capsReport(r);
        });
      break;
    }
    case Step::spinOff:
      focusShopping();
      updateNames();
      showCard(entered);
      pointAtProjectB();
      break;
    case Step::appPie: {
      Practice& notes = Practice::notes();
      // Launches the notes app unless it is running or a handler already waits for it, so entering
      // the step twice doesn't start a second launch.
      if (!notes.app() && notes.readyHandlers.empty()) {
        std::weak_ptr<int> alive = alive_;
        notes.launch([this, alive] {
          if (alive.lock()) updateAppTarget();
        });
      }
      // Sets the target from what is known now; the launch handler above updates it again when the
      // app is ready.
      updateAppTarget();
      showCard(entered);
      break;
    }
    case Step::askHere:
      model_.askPhase = 0;
      askWorkspace_.reset();
      showCard(entered);
      break;
    case Step::finish:
      showCard(entered);
      pointAtMenuBarIcon();
      break;
    default:
      showCard(entered);
      break;
  }
  // A pie can stay open across a change of step. It is handed in again, after the step's own
  // setup, so that the new step takes account of it.
  if (openPie_) pieShown(*openPie_);
  checkPlace();
}

void Onboarding::showCard(Step s) {
  std::weak_ptr<int> alive = alive_;
  // Wraps each button's function with the lifetime token, because the card keeps the functions and
  // could call one after the tour object is gone.
  auto act = [this, alive](std::function<void(Onboarding&)> fn) {
    return [this, alive, fn = std::move(fn)] {
      if (alive.lock()) fn(*this);
    };
  };
  auto next = act([](Onboarding& o) { o.advance(); });
  auto skip = act([](Onboarding& o) { o.end(); });
  CoachCard::View v;
  CoachCard::Placement at = CoachCard::Placement::bottom;
  switch (s) {
    case Step::welcome:
      // Goes to the permission step by name and lets go() move on to the keys when the grant
      // exists.
      v = {tour::Card::welcome,
           {{"next", act([](Onboarding& o) { o.go(Step::permission); })}, {"skip", skip}}};
      at = CoachCard::Placement::center;
      break;
    case Step::permission:
      // No system page to open and no prompt to raise here: the card only waits for the grant.
      v = {tour::Card::permission, {}};
      at = CoachCard::Placement::center;
      break;
    case Step::keys:
      v = {tour::Card::keys,
           {{"skip", skip},
            {"next", next},
            {"pick", act([](Onboarding& o) { o.pickKeys(); })},
            {"allow", act([](Onboarding& o) { o.allowCapsLock(); })}}};
      break;
    case Step::spinOff:
      v = {tour::Card::spinOff, {{"skip", skip}, {"next", next}}};
      break;
    case Step::switchBack:
      v = {tour::Card::switchBack, {{"skip", skip}, {"next", next}}};
      break;
    case Step::appPie:
      v = {tour::Card::appPie, {{"skip", skip}, {"next", next}}};
      break;
    case Step::askHere:
      v = {tour::Card::askHere, {{"skip", skip}, {"next", next}, {"open", act([](Onboarding& o) {
                                                                    o.openBrowserHere();
                                                                  })}}};
      break;
    case Step::runsItself:
      v = {tour::Card::runsItself,
           {{"next", act([](Onboarding& o) { o.go(Step::finish); })}, {"skip", skip}}};
      at = CoachCard::Placement::center;
      break;
    case Step::finish: {
      // Read once as the card is built. The done function compares the switch with this value and
      // writes the login item just when the user changed it.
      const bool enabled = plat::loginItems().status() == plat::LoginItems::Status::Enabled;
      v = {tour::Card::finish, {}};
      v.launchAtLogin = enabled;
      v.done = [this, alive, enabled](bool launch) {
        if (!alive.lock()) return;
        if (launch != enabled) (void)plat::loginItems().setEnabled(launch);
        end();
      };
      // The named action carries no switch value, so it ends the tour and leaves the login item as
      // it is.
      v.actions["done"] = [this, alive, enabled] {
        if (!alive.lock()) return;
        (void)enabled;
        end();
      };
      at = CoachCard::Placement::belowMenuBar;
      break;
    }
  }
  card_.show(std::move(v), at);
}

// Does nothing without an active step. After the last applicable step there is no next one, so the
// tour stays where it is; closing it is left to end().
void Onboarding::advance() {
  if (!step_) return;
  WindowTracker::shared().forgetIntent();
  if (auto next = tour::nextStep(*step_, applicable())) go(*next);
}

// ---- Ending ----

void Onboarding::end() {
  plat::logf(kTourLog, plat::Level::Default, "onboarding done at step %{public}d",
             step_ ? static_cast<int>(*step_) : -1);
  // Reported before step_ is cleared, since the test depends on it. Ending at the finish step is a
  // completed tour and isn't reported as closed.
  if (step_ != Step::finish && !permissionOnly_) FirstRun::reach("tour:closed", false);
  // Cleared ahead of the teardown, so advance() and returnPressed() do nothing if they are reached
  // while the stage is put away.
  step_.reset();
  putAwayStage(false);
  // Set for a skipped tour as well as a finished one, which keeps startIfNeeded from beginning the
  // tour again at the next launch.
  plat::defaults().set("hasSeenWelcome", Value(true));
  model_.pieOpen = false;
  model_.stepPieOpen = false;
  openPie_.reset();
  card_.avoid(std::nullopt);
  timer_ = {};
  hoverTimer_ = {};
  stopRecording();
  HotkeyManager::shared().setEcho(nullptr);
  // Dropping the observers stops their calls, and the empty list is also what makes a later
  // start() register them again.
  observers_.clear();
  overlay_.hide();
  card_.hide();
}

// Unlike end(), this doesn't mark the welcome as seen, so a first tour cut short by a quit can
// begin again at the next launch. Without an active step it just quits the practice apps.
void Onboarding::vembleQuitting() {
  if (step_) {
    // The tour stops acting first: the milestone's upload below runs the main loop while it
    // waits, and nothing of the tour (its timers, observers, judges, the stage's moves) may run
    // inside the quit.
    const bool report = !permissionOnly_;
    step_.reset();
    timer_ = {};
    hoverTimer_ = {};
    stopRecording();
    HotkeyManager::shared().setEcho(nullptr);
    observers_.clear();
    openPie_.reset();
    activeAtClose_.reset();
    overlay_.hide();
    putAwayStage(true);
    if (report) FirstRun::reach("tour:quit", true);
    return;
  }
  Practice::quitAll();
}

void Onboarding::stopRecording() {
  // Without a recording in progress there is nothing to undo, so every teardown path can call this
  // freely. The flag is cleared before the key recorder is told to stop.
  if (!model_.keysRecording) return;
  model_.keysRecording = false;
  card_.contentChanged();
  HotkeyManager::shared().recordKey(nullptr, false, false);
}

// ---- Observing ----

void Onboarding::observe() {
  std::weak_ptr<int> alive = alive_;
  // The echo is a single callback outside observers_, so clearing that list doesn't remove it;
  // both ways of ending the tour reset it separately.
  HotkeyManager::shared().setEcho([this, alive](const HotkeyManager::KeyEcho& echo) {
    if (alive.lock()) keyEcho(echo.modifiers, echo.key);
  });
  plat::Notifications& notes = plat::notes();
  observers_.push_back(notes.observe("pieDidShow", [this, alive](const plat::Note& n) {
    if (!alive.lock()) return;
    // The pointer form of any_cast gives null for another type, so a note without a pie snapshot
    // is ignored.
    if (const auto* snapshot = std::any_cast<PieSnapshot>(&n.object)) pieShown(*snapshot);
  }));
  observers_.push_back(notes.observe("pieDidClose", [this, alive](const plat::Note& n) {
    if (!alive.lock()) return;
    const Value* letGo = n.info.find("letGo");
    pieClosedNote(letGo && asBool(*letGo).value_or(false));
  }));
  observers_.push_back(notes.observe("pieDidSelect", [this, alive](const plat::Note& n) {
    if (!alive.lock()) return;
    const Value* key = n.info.find("key");
    auto text = key ? asString(*key) : std::nullopt;
    if (!text) return;
    // A missing or unknown action name counts as a plain pick.
    PieAction action = PieAction::plain;
    if (const Value* a = n.info.find("action"))
      if (auto name = asString(*a)) {
        if (*name == "move") action = PieAction::move;
        if (*name == "moveAndStay") action = PieAction::moveAndStay;
      }
    pickNote(*text, action);
  }));
  observers_.push_back(
      notes.observe(std::string(activeWorkspaceChanged), [this, alive](const plat::Note&) {
        if (alive.lock()) workspaceChanged();
      }));
  plat::WorkspaceEvents& ws = plat::workspaceEvents();
  observers_.push_back(
      ws.observe(plat::WsEvent::DidActivate, [this, alive](const std::optional<plat::AppRef>& app) {
        if (alive.lock()) appActivated(app);
      }));
  observers_.push_back(ws.observe(plat::WsEvent::DidTerminate,
                                  [this, alive](const std::optional<plat::AppRef>& app) {
                                    if (alive.lock()) appTerminated(app);
                                  }));
  // Takes any arguments because the two sources below pass different ones. The wait of 0.35
  // seconds puts the practice windows' return after the hide that set it off.
  auto showLater = [this, alive](auto&&...) {
    if (alive.lock()) later(0.35, [](Onboarding& o) { o.showPracticeHere(); });
  };
  observers_.push_back(ws.observe(plat::WsEvent::DidHide, showLater));
  observers_.push_back(notes.observe(std::string(WindowVisibility::hiddenHereChanged), showLater));
}

void Onboarding::keyEcho(const std::set<std::string>& modifiers,
                         const std::optional<std::pair<std::string, bool>>& key) {
  // An echo carries the full set of held modifiers but at most one other key, so modifiers are
  // replaced and keys are added or removed singly. With ⌘ and A held, an echo of ⌥ and A released
  // leaves just ⌥.
  std::set<std::string> pressed = model_.pressed;
  for (const char* m : {"⌘", "⌥", "⇧", "⌃"}) pressed.erase(m);
  pressed.insert(modifiers.begin(), modifiers.end());
  if (key) {
    if (key->second)
      pressed.insert(key->first);
    else
      pressed.erase(key->first);
  }
  if (pressed != model_.pressed) {
    model_.pressed = pressed;
    card_.contentChanged();
  }
  watchHyper(modifiers, key);
  // Keys echo by their names: Return (36) and keypad Enter (76).
  if (key && key->second &&
      (key->first == Shortcut::keyName(36) || key->first == Shortcut::keyName(76)))
    returnPressed();
}

void Onboarding::pieClosedNote(bool letGo) {
  card_.avoid(std::nullopt);
  model_.pieOpen = false;
  model_.stepPieOpen = false;
  hoverTimer_ = {};
  overlay_.hide();
  // The kind is copied out before the snapshot is dropped, because the judging below runs later
  // and still needs it.
  std::optional<PieKind> kind;
  if (openPie_) kind = openPie_->kind;
  openPie_.reset();
  pickedInPie_ = false;
  // The pie closes before its item acts: where the user was is read now.
  activeAtClose_ = WorkspaceManager::shared().activeWorkspaceID();
  // Put off to the main loop so that the picked item can act first; pieClosed can then compare the
  // outcome with activeAtClose_.
  later(0, [kind, letGo](Onboarding& o) { o.pieClosed(kind, letGo); });
}

void Onboarding::pickNote(const std::string& key, PieAction action) {
  pickedInPie_ = true;
  picked(key, action);
}

// ---- The correction line, success, Return ----

void Onboarding::setCorrection(std::optional<std::string> text, std::optional<Fix> fix,
                               std::optional<Uuid> back) {
  // A fix makes sense only with a line that explains it, so without text any fix passed in is
  // dropped.
  if (text)
    plat::logf(kTourLog, plat::Level::Default, "onboarding correction: %{public}@", *text);
  else
    fix.reset();
  model_.correction = std::move(text);
  card_.contentChanged();
  fixKind_ = fix;
  if (!back) {
    model_.goBackLabel.reset();
    model_.goBackAction = nullptr;
    return;
  }
  model_.goBackLabel = "Go back";
  std::weak_ptr<int> alive = alive_;
  Uuid to = *back;
  model_.goBackAction = [this, alive, to] {
    if (alive.lock()) goBack(to);
  };
}

void Onboarding::goBack(const Uuid& to) {
  WorkspaceManager& wm = WorkspaceManager::shared();
  // The flag is up just for the duration of the switch, marking it as the tour's own move and not
  // the user's.
  fixing_ = true;
  wm.switchToWorkspace(to, true, std::nullopt);
  fixing_ = false;
  lastActive_ = wm.activeWorkspaceID();
  // Cleared before checkPlace, so that a new correction from that check isn't wiped out.
  setCorrection(std::nullopt, std::nullopt, std::nullopt);
  checkPlace();
}

void Onboarding::succeed() {
  // Later successes in the same step are ignored, so the sound and the celebration come once; go()
  // clears the flag for the next step.
  if (model_.done) return;
  plat::logf(kTourLog, plat::Level::Default, "onboarding step %{public}d done",
             step_ ? static_cast<int>(*step_) : -1);
  model_.done = true;
  card_.contentChanged();
  model_.hint.reset();
  setCorrection(std::nullopt, std::nullopt, std::nullopt);
  overlay_.hide();
  timer_ = {};
  model_.celebrate += 1;
  card_.contentChanged();
  SoundManager::shared().play("Funk");
  updateNames();
}

void Onboarding::returnPressed() {
  // Return moves on only from a finished stage step with no pie open.
  if (!model_.done || model_.pieOpen || !step_ || !tour::isStageStep(*step_)) return;
  auto front = plat::apps().frontmost();
  std::optional<std::string> id = front ? front->bundleID : std::nullopt;
  // Key echoes also arrive while other programs are in front. Return typed there must not move the
  // tour, so the front app has to be a practice app or this program.
  if (!Practice::isPractice(id) && id != plat::apps().self().bundleID()) return;
  advance();
}

// ---- Names ----

std::string Onboarding::name(const std::optional<Uuid>& id) const {
  // No identifier and one that is no longer in the list both end in the general wording below.
  if (id)
    for (const Workspace& w : WorkspaceManager::shared().workspaces())
      if (w.id == *id) return w.name;
  return "another workspace";
}

std::optional<int> Onboarding::number(const std::optional<Uuid>& id) const {
  // Numbers are positions in the current list counted from 1: the third workspace gives 3.
  // Reordering the list changes them, so the result shouldn't be kept.
  if (!id) return std::nullopt;
  const auto& list = WorkspaceManager::shared().workspaces();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == *id) return static_cast<int>(i) + 1;
  return std::nullopt;
}

std::optional<tour::TourChip> Onboarding::chip(const std::optional<Uuid>& id) const {
  if (!id) return std::nullopt;
  const auto& list = WorkspaceManager::shared().workspaces();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == *id)
      return tour::TourChip{list[i].name, static_cast<int>(i) + 1, list[i].colorIndex};
  return std::nullopt;
}

namespace {

// The wording for a shortcut that may be absent; nothing in gives nothing out.
std::optional<std::string> phraseOf(const std::optional<Shortcut>& s) {
  if (!s) return std::nullopt;
  return tour::keyPhrase(s->keycaps(false), s->key, Shortcut::keyName(s->key));
}

}  // namespace

Onboarding::AppPieKey Onboarding::appPieKey() const {
  SettingsManager& sm = SettingsManager::shared();
  const std::vector<Shortcut> open = sm.openKeys(HotkeyAction::appPie);
  const std::vector<Shortcut> taken = sm.takenKeys(HotkeyAction::appPie);
  AppPieKey k;
  if (open.empty()) return k;
  auto isTaken = [&](const Shortcut& s) {
    return std::find(taken.begin(), taken.end(), s) != taken.end();
  };
  auto free =
      std::find_if(open.begin(), open.end(), [&](const Shortcut& s) { return !isTaken(s); });
  // The first key not taken is preferred. With A and B open and A taken, B is taught and taken is
  // false; with A alone and taken, A is taught and taken is true. No open key returns an empty
  // result earlier.
  k.taken = free == open.end();
  k.key = k.taken ? open.front() : *free;
  // openKeys lists the switcher's key first while it opens the pie.
  k.switcher = sm.cmdTabAppPie() && *k.key == open.front();
  return k;
}

std::string Onboarding::pieName(PieKind kind) const {
  SettingsManager& sm = SettingsManager::shared();
  tour::PieNameFacts f;
  f.appPhrase = phraseOf(appPieKey().key);
  f.workspacePhrase = phraseOf(sm.shortcut(HotkeyAction::workspacePie));
  // When the window switcher opens the window pie, its key names the pie instead of the window
  // pie's own shortcut.
  if (sm.windowPieSwitcher())
    f.windowPhrase = phraseOf(sm.windowSwitcherKey());
  else
    f.windowPhrase = phraseOf(sm.shortcut(HotkeyAction::windowPie));
  tour::PieNamed named = kind == PieKind::app()         ? tour::PieNamed::app
                         : kind == PieKind::workspace() ? tour::PieNamed::workspace
                                                        : tour::PieNamed::window;
  return tour::pieName(named, f);
}

std::string Onboarding::appName(const std::string& key) const {
  // Keys of pinned items carry a prefix of 7 characters that isn't part of the identifier:
  // "pinned:notes" becomes "notes".
  std::string id = key.rfind("pinned:", 0) == 0 ? key.substr(7) : key;
  // Copies that have terminated or have no name are passed over, so a running one can still supply
  // the name.
  for (const plat::AppInfo& a : plat::apps().byBundleID(id))
    if (!a.terminated && a.name) return *a.name;
  return "another app";
}

tour::Route Onboarding::route() const {
  SettingsManager& sm = SettingsManager::shared();
  tour::RouteFacts f;
  // Unset when the tour doesn't know the current workspace, leaving tour::route to choose without
  // it.
  if (model_.here) f.here = model_.here->number;
  f.practiceNumber = model_.practiceNumber;
  f.previousKey = sm.shortcut(HotkeyAction::previousWorkspace).has_value();
  f.numberKey = sm.shortcut(HotkeyAction::workspaceNumber).has_value();
  f.swipeEnabled = sm.swipeEnabled() && touchpad_;
  // No desktop here claims the same swipe for itself.
  f.systemSwipeTaken = false;
  return tour::route(f);
}

std::string Onboarding::switchBackHow() const {
  SettingsManager& sm = SettingsManager::shared();
  tour::WayBack w;
  if (auto prev = sm.shortcut(HotkeyAction::previousWorkspace))
    w.previousCaps = prev->keycaps(false);
  if (auto num = sm.shortcut(HotkeyAction::workspaceNumber); num && model_.practiceNumber) {
    w.numberCaps = num->keycaps(false);
    // The number cap is exchanged just as on the switch cards, so this sentence and the card show
    // the same keys.
    if (!w.numberCaps.empty()) w.numberCaps.back() = std::to_string(*model_.practiceNumber);
  }
  // Stays unknown when the setting is absent or isn't a boolean, and tour::swipeBackWord picks the
  // word for that case.
  std::optional<bool> natural;
  if (auto v = plat::defaults().get("com.apple.swipescrolldirection")) natural = asBool(*v);
  w.swipeWord = tour::swipeBackWord(natural);
  w.fingers = sm.resolvedSwipeFingers().lower;
  w.practiceName = model_.practiceName;
  return tour::switchBackHow(route(), w);
}

std::string Onboarding::firstMove() const {
  SettingsManager& sm = SettingsManager::shared();
  tour::FirstMoveFacts f;
  // Filled in for the switch-back step alone, so the route isn't worked out for steps that have no
  // use for it.
  if (step_ == Step::switchBack) f.switchBackHow = switchBackHow();
  const AppPieKey app = appPieKey();
  f.appPieSwitcher = app.switcher;
  if (app.key) f.appPieCaps = app.key->keycaps(false);
  f.appPiePhrase = phraseOf(app.key);
  f.workspacePiePhrase = phraseOf(sm.shortcut(HotkeyAction::workspacePie));
  // Without an active step the welcome step's answer is given.
  return tour::firstMove(step_.value_or(Step::welcome), f);
}

}  // namespace vemble
