// What the tour points at (the items of an open pie, the Shopping window, the tray icon, the
// ask-here card's button) and the permission step.
#include <cmath>

#include "onboarding/FirstRun.h"
#include "onboarding/Onboarding.h"
#include "onboarding/core/CardWords.h"
#include "pie/PieMenu.h"
#include "platform/Accessibility.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"
#include "windows/WindowHelpers.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// A point outside every screen falls back to the first one, so the result is empty only when there
// are no screens.
std::optional<ScreenRect> screenHolding(ScreenPoint p) {
  auto screens = plat::screens().screens();
  for (const auto& s : screens)
    if (s.frame.contains(p)) return s.frame;
  if (!screens.empty()) return screens.front().frame;
  return std::nullopt;
}

// Height of the first screen in the list, the one screenHolding falls back to. It is 0 without
// screens, which pointAtProjectB excludes before asking.
double primaryHeight() {
  auto screens = plat::screens().screens();
  return screens.empty() ? 0 : screens.front().frame.height();
}

}  // namespace

void Onboarding::callouts(const PieSnapshot& snapshot) {
  if (!step_ || model_.done) return;
  auto screen = screenHolding(snapshot.center);
  if (!screen) return;
  tour::PieLabels l;
  l.askPhase = model_.askPhase;
  if (practiceWorkspace_) l.practiceKey = practiceWorkspace_->string();
  if (homeWorkspace_) l.homeKey = homeWorkspace_->string();
  l.practiceName = model_.practiceName;
  l.practiceNumber = model_.practiceNumber;
  // The shortcut's last keycap is dropped and the rest joined with plus signs: Alt and 1 become
  // "Alt+". The list of keycaps must not be empty, as pop_back requires.
  if (auto num = SettingsManager::shared().shortcut(HotkeyAction::workspaceNumber)) {
    auto caps = num->keycaps(false);
    caps.pop_back();
    std::string prefix;
    for (const std::string& c : caps) prefix += c + "+";
    l.herePrefix = prefix;
  }
  l.appTargetKey = appPieTarget_;
  const AppPieKey app = appPieKey();
  // With the switcher's key the pie is held open and letting go makes the choice; otherwise the
  // item is clicked. The label has to match the way the pie was opened.
  l.appLabel = app.switcher && app.key
                   ? "Point here, let go of " + tour::heldPart(app.key->keycaps(false))
                   : "Click " + model_.appTarget;
  std::vector<tour::Callout> list = tour::pieCallouts(*step_, snapshot, l);
  for (const tour::Callout& c : list)
    plat::logf(kTourLog, plat::Level::Info, "onboarding arrow \"%{public}@\" at %{public}@",
               c.text.value_or(""),
               std::to_string(static_cast<long long>(std::lround(c.target.x))) + "," +
                   std::to_string(static_cast<long long>(std::lround(c.target.y))));
  // Outside the keys step the arrows are drawn once. An empty list leaves the overlay as it was
  // instead of clearing it.
  if (step_ != Step::keys) {
    if (!list.empty()) overlay_.show(list, *screen);
    return;
  }
  // Kept as a member because the timer below redraws these labels with and without the hover
  // callout.
  keysLabels_ = list;
  overlay_.show(keysLabels_, *screen);
  const tour::Callout hover = tour::hoverCallout(snapshot, keysLabels_);
  std::weak_ptr<int> alive = alive_;
  // Shared by all ticks of the timer, so the overlay is redrawn only when hovering starts or
  // stops, not ten times a second.
  auto shown = std::make_shared<bool>(false);
  ScreenRect on = *screen;
  hoverTimer_ = plat::mainLoop().repeating(
      0.1, 0, plat::kCommonModes,
      [this, alive, shown, hover, on] {
        if (!alive.lock()) return;
        if (step_ != Step::keys || !model_.stepPieOpen || model_.done) {
          // The timer ends itself by dropping its own token, and the closure returns at once
          // without using anything it captured.
          hoverTimer_ = {};
          return;
        }
        auto key = PieMenu::shared().hoveredKey();
        // Only a key that parses as a workspace id counts as hovering; other items of the pie do
        // not bring up the extra callout.
        bool hovering = key && Uuid::parse(*key).has_value();
        if (hovering == *shown) return;
        *shown = hovering;
        std::vector<tour::Callout> callouts;
        if (hovering) callouts.push_back(hover);
        callouts.insert(callouts.end(), keysLabels_.begin(), keysLabels_.end());
        overlay_.show(callouts, on);
      },
      "Onboarding.hover");
}

void Onboarding::pointAtProjectB() {
  if (step_ != Step::spinOff || model_.done) return;
  auto it = Practice::shared().windowIDs.find(Practice::Window::b);
  if (it == Practice::shared().windowIDs.end()) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  // The arrow makes sense only while the window is in the workspace on show. In every early return
  // the overlay stays unchanged.
  if (wm.workspaceID(it->second) != wm.activeWorkspaceID()) return;
  auto bounds = windowBounds(it->second);
  // The test for screens also protects the dereference below, as screenHolding finds one whenever
  // the list is not empty.
  if (!bounds || plat::screens().screens().empty()) return;
  tour::Callout c = tour::projectBCallout(*bounds, primaryHeight());
  overlay_.show({c}, *screenHolding(c.target));
}

void Onboarding::pointAtMenuBarIcon() {
  plat::StatusItem& item = plat::statusItem();
  auto frame = item.buttonWindowFrame();
  if (!frame) return;
  std::optional<ScreenRect> screen;
  // Overlap is enough, since the button's frame need not lie wholly within one screen. The first
  // match wins.
  for (const auto& s : plat::screens().screens())
    if (s.frame.intersects(*frame)) {
      screen = s.frame;
      break;
    }
  if (!screen) return;
  // Used with the centre of the button when the image's rectangle is not known.
  Size icon{18, 18};
  ScreenPoint center = frame->center();
  // With the button's left edge at 1000 and top at 900, an image centred at 12, 10 inside it gives
  // the point 1012, 890.
  if (auto image = item.imageRectInButton()) {
    icon = image->size();
    // The button's rectangle is flipped: y grows downwards from its top edge.
    center = {frame->minX() + image->midX(), frame->maxY() - image->midY()};
  }
  overlay_.show({tour::menuBarCallout(center, icon)}, *screen);
}

// There is no dock here: the ask-here card opens the practice browser with a button of its own,
// and the arrow points at it.
void Onboarding::pointAtOpener() {
  // Stays empty outside the first ask phase, so calling this at another time hides the arrow.
  std::optional<ScreenRect> button;
  if (step_ == Step::askHere && model_.askPhase == 1 && !model_.done)
    button = card_.buttonFrame(tour::openBrowserTitle(Practice::shared().name));
  std::optional<ScreenRect> screen;
  if (button) screen = screenHolding(button->center());
  if (!button || !screen) {
    // The remembered "none" keeps the log to one line while the button is missing; the overlay is
    // hidden every time.
    if (openerPointer_ != "none")
      plat::logf(kTourLog, plat::Level::Default, "ask-here arrow: no button to point at");
    overlay_.hide();
    openerPointer_ = "none";
    return;
  }
  const tour::Callout c =
      tour::buttonCallout(*button, card_.panel()->frame(), *screen, "Click here");
  // Names the target by whole coordinates, so a shift from 400.2 to 400.9 is the same place. An
  // unchanged target is not redrawn unless the overlay has been hidden meanwhile.
  const std::string key = "button " + std::to_string(static_cast<long long>(c.target.x)) + "," +
                          std::to_string(static_cast<long long>(c.target.y));
  if (key == openerPointer_ && overlay_.visible()) return;
  openerPointer_ = key;
  plat::logf(kTourLog, plat::Level::Default, "ask-here arrow: %{public}@", key);
  overlay_.show({c}, *screen);
}

void Onboarding::openBrowserHere() {
  // The same conditions under which pointAtOpener looks for the button; a press at any other time
  // does nothing.
  if (step_ != Step::askHere || model_.askPhase != 1 || model_.done) return;
  plat::logf(kTourLog, plat::Level::Default, "onboarding: asking %{public}@ for a window here",
             Practice::shared().name);
  // The program asked for, as a click on its dock tile would: a window it opens now joins the
  // workspace the user is in.
  Practice::shared().openNewWindow();
}

void Onboarding::updateAppTarget() {
  auto front = plat::apps().frontmost();
  std::optional<std::string> id = front ? front->bundleID : std::nullopt;
  // The target is never the program in front: with the code program there it is notes, and with
  // anything else, or nothing, it is the code program.
  Practice& target = id == Practice::code().bundleID ? Practice::notes() : Practice::code();
  appPieTarget_ = target.bundleID;
  if (model_.appTarget != target.name) model_.appTarget = target.name;
}

// System Settings has no counterpart here: the step waits for the grant with the card centred.
void Onboarding::trackPermission() {
  auto simulated = plat::defaults().get("onboardingSimulateUntrusted");
  // The stored setting can make a trusted process count as untrusted. A missing value, or one that
  // is not a boolean, has no effect.
  if (plat::accessibility().processTrusted() &&
      !(simulated && asBool(*simulated).value_or(false))) {
    permissionGranted();
    return;
  }
  // Turns true once the step has lasted more than 20 seconds: started at 100, it is still false at
  // 120 and true at 121.
  model_.waitedLong = plat::clock().media() - stepStarted_ > 20;
  if (model_.settingsOpen) model_.settingsOpen = false;
  card_.contentChanged();
  card_.place(CoachCard::Placement::center);
}

void Onboarding::permissionGranted() {
  FirstRun::reach("trusted", false);
  // Dropped before the wait below, so the timer cannot fire again and report the grant twice.
  timer_ = {};
  overlay_.hide();
  model_.granted = true;
  card_.contentChanged();
  SoundManager::shared().play("Funk");
  // The granted mark shows for 1.2 seconds and is cleared even if the step has changed. After that
  // a permission-only run ends, while a full tour goes on to the keys step.
  later(1.2, [](Onboarding& o) {
    o.model_.granted = false;
    // A tour skipped or ended meanwhile stays ended.
    if (o.step_ != Step::permission) return;
    if (o.permissionOnly_)
      o.end();
    else
      o.go(Step::keys);
  });
}

}  // namespace vemble
