// Judging the user's moves in the stage steps: the pie that opened, the item picked, how the pie
// closed, the workspace switched to, the program brought forward and a practice program that quit.
#include "onboarding/Onboarding.h"
#include "onboarding/core/CardWords.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "store/SettingsManager.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// Gate for the judges below. An absent step counts as outside the stage, so once this returns true
// the caller may dereference step_.
bool inStage(const std::optional<tour::Step>& s) {
  return s && tour::isStageStep(*s);
}

}  // namespace

void Onboarding::pieShown(const PieSnapshot& snapshot) {
  // Stored ahead of the gate, so the snapshot is kept even when no stage step is running.
  openPie_ = snapshot;
  if (!inStage(step_)) return;
  // The card's words stay readable while the user follows them in the pie.
  card_.avoid(tour::pieArea(snapshot.center, tour::pieOuterRadius(snapshot)));
  // Set before any verdict, because a wrong pie also counts as seen: keysTick and the hyper key
  // follow-up compare this time with their own to decide whether a pie has opened at all.
  pieSeenAt_ = plat::clock().media();
  if (step_ == Step::keys && model_.hint) model_.hint.reset();
  if (!model_.pieOpen) model_.pieOpen = true;
  // Each opening starts with a clean slate; pieClosed grants no success on the keys step while
  // this flag is set.
  spoiled_ = false;
  // Once a step is done, opening the pie that the next step needs moves the tour on without a
  // press on the card. The opening itself is not judged against the new step, since the method
  // returns either way.
  if (model_.done) {
    auto next = tour::nextStep(*step_, applicable());
    if (!next) return;
    if (auto needed = tour::pieNeededBy(*next); needed && *needed == snapshot.kind) advance();
    return;
  }
  if (!tour::isRightPie(*step_, snapshot.kind, model_.askPhase)) {
    // Filled only when the app pie opens outside its own step through the switcher's key. That pie
    // stays up while the key is held, so the correction has to say which part to let go of.
    std::optional<std::string> letGoOf;
    if (snapshot.kind == PieKind::app() && step_ != Step::appPie)
      if (const AppPieKey app = appPieKey(); app.switcher && app.key)
        letGoOf = tour::heldPart(app.key->keycaps(false));
    setCorrection(tour::wrongPieText(pieName(snapshot.kind), letGoOf, firstMove()), Fix::pie,
                  std::nullopt);
    overlay_.hide();
    return;
  }
  // The right pie settles corrections about pies, picks and programs. An away correction stays,
  // because opening a pie does not bring the user back to the expected workspace; checkPlace
  // clears that one.
  if (fixKind_ == Fix::pie || fixKind_ == Fix::pick || fixKind_ == Fix::app)
    setCorrection(std::nullopt, std::nullopt, std::nullopt);
  model_.stepPieOpen = true;
  card_.contentChanged();
  // The program in front is noted now because picked() hands it to the judge later.
  // updateAppTarget must run before callouts, which labels the pie with the target it chooses.
  if (step_ == Step::appPie) {
    auto front = plat::apps().frontmost();
    appPieFront_ = front ? front->bundleID : std::nullopt;
    updateAppTarget();
  }
  callouts(snapshot);
}

// Gathers the facts of the pick into a tour::Pick, lets tour::judgePick decide from those alone,
// and then carries out the verdict. Picks made after the step is done are ignored.
void Onboarding::picked(const std::string& key, PieAction action) {
  if (!inStage(step_) || model_.done) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  tour::Pick p;
  p.key = key;
  p.action = action;
  auto active = wm.activeWorkspaceID();
  // A pick of the workspace one was in, not the one the pick itself switched to: read when its pie
  // closed, once.
  if (auto before = activeAtClose_ ? activeAtClose_ : active) p.active = before->string();
  activeAtClose_.reset();
  // A key that is no workspace id, such as a program's, parses to nothing, and name() accepts
  // that.
  auto pickedID = Uuid::parse(key);
  p.pickedName = name(pickedID);
  p.practiceName = model_.practiceName;
  p.askPhase = model_.askPhase;
  // The browser has landed when its window b is in the active workspace and that workspace is not
  // the practice one. If the window never left and the user is still there, in equals active but
  // also practiceWorkspace_, so the result is false.
  if (*step_ == Step::spinOff) {
    auto b = Practice::shared().windowIDs.find(Practice::Window::b);
    if (b != Practice::shared().windowIDs.end()) {
      auto in = wm.workspaceID(b->second);
      p.browserLanded = in && in == active && in != practiceWorkspace_;
    }
    // Looks for a different practice program with a tracked window in the active workspace. The
    // first one found supplies the title, so at most one is reported.
    for (Practice* build : Practice::all()) {
      if (build == &Practice::shared()) continue;
      bool here = false;
      for (WindowID wid : build->trackedWindowIDs())
        if (active && wm.workspaceID(wid) == active) here = true;
      if (here) {
        p.otherMoved = build->windowTitle();
        break;
      }
    }
  }
  if (*step_ == Step::switchBack) p.switchBackHow = switchBackHow();
  if (*step_ == Step::appPie) {
    p.appPieTarget = appPieTarget_;
    p.appPieFront = appPieFront_;
    p.appTarget = model_.appTarget;
    p.appName = appName(key);
  }
  // Fresh means active, numbered, absent from the set in workspacesBefore_, and neither of the two
  // workspaces the stage already uses.
  if (*step_ == Step::askHere)
    p.activeIsFresh = active && number(active) && !workspacesBefore_.count(*active) &&
                      active != practiceWorkspace_ && active != projectBWorkspace_;

  const tour::Verdict v = tour::judgePick(*step_, p);
  switch (v.kind) {
    case tour::Verdict::Kind::nothing:
      break;
    case tour::Verdict::Kind::putBack:
      putBack(v.text);
      break;
    case tour::Verdict::Kind::correct:
      setCorrection(v.text, Fix::pick, std::nullopt);
      break;
    case tour::Verdict::Kind::succeed:
      // The workspace the window landed in becomes the second project. Recording it in lastActive_
      // as well makes workspaceChanged ignore a notice about this same switch, which would
      // otherwise be judged as a new move.
      if (*step_ == Step::spinOff) {
        projectBWorkspace_ = active;
        lastActive_ = active;
      }
      succeed();
      break;
    // No success yet: confirmEmpty gets the workspace 0.6 seconds later. The id is captured by
    // value, so a switch in the meantime does not change which workspace is checked. The verdict
    // must imply an active workspace, as it is dereferenced here.
    case tour::Verdict::Kind::fresh: {
      askWorkspace_ = active;
      lastActive_ = active;
      Uuid ws = *active;
      later(0.6, [ws](Onboarding& o) { o.confirmEmpty(ws); });
      break;
    }
  }
}

void Onboarding::pieClosed(std::optional<PieKind> kind, bool letGo) {
  activeAtClose_.reset();
  if (!inStage(step_) || model_.done) return;
  // Read and cleared together, so a pick counts for one closing only and cannot excuse the next
  // pie closed without one.
  const bool wasPicked = pickedInPie_;
  pickedInPie_ = false;
  // Without a known kind there is nothing to correct, but the arrows below are still set up.
  if (kind) {
    tour::Close c{*kind, letGo, wasPicked, route() == tour::Route::pie, model_.askPhase};
    if (auto text = tour::letGoCorrection(*step_, c)) {
      setCorrection(*text, Fix::pie, std::nullopt);
      // The correction ends the method early, so the arrow at the window has to be drawn here too.
      if (step_ == Step::spinOff) pointAtProjectB();
      return;
    }
  }
  if (step_ == Step::askHere && model_.askPhase == 1) {
    pointAtOpener();
  } else if (step_ == Step::spinOff) {
    pointAtProjectB();
  } else if (step_ == Step::keys && kind == PieKind::workspace() && !spoiled_ &&
             WorkspaceManager::shared().activeWorkspaceID() == practiceWorkspace_) {
    // The keys step succeeds on closing the pie, not on opening it. It takes the workspace pie, no
    // spoiled_ flag, no let-go correction above, and the user still in the practice workspace.
    succeed();
  }
}

void Onboarding::workspaceChanged() {
  updateNames();
  auto active = WorkspaceManager::shared().activeWorkspaceID();
  // Repeated notices about one workspace are judged once. Changes made while fixing_ is set are
  // not recorded in lastActive_ either.
  if (fixing_ || !active || active == lastActive_) return;
  lastActive_ = active;
  // Judged in a later turn of the main queue, where judgeSwitch reads the step and the active
  // workspace afresh instead of relying on the values seen here.
  later(0, [](Onboarding& o) { o.judgeSwitch(); });
}

void Onboarding::judgeSwitch() {
  if (fixing_ || !inStage(step_)) return;
  // Arriving in the practice workspace is the success of this step, but only once the second
  // project exists to switch back from. Any other destination is handled as being in the wrong
  // place.
  if (step_ == Step::switchBack && !model_.done && projectBWorkspace_) {
    if (WorkspaceManager::shared().activeWorkspaceID() == practiceWorkspace_)
      succeed();
    else
      checkPlace();
    return;
  }
  checkPlace();
}

// Compares the active workspace with the one the step expects. If either is unknown, nothing
// changes, so a correction already shown stays.
void Onboarding::checkPlace() {
  if (!inStage(step_) || model_.done || fixing_) return;
  auto want = expectedWorkspace();
  auto active = WorkspaceManager::shared().activeWorkspaceID();
  if (!want || !active) return;
  if (*active == *want) {
    // Only the away correction is answered by being in the right place; one about a pie or a pick
    // remains.
    if (fixKind_ == Fix::away) setCorrection(std::nullopt, std::nullopt, std::nullopt);
    later(0.5, [](Onboarding& o) { o.showPracticeHere(); });
    return;
  }
  // While the stage is being put back the user may be elsewhere for a moment, and that earns no
  // correction.
  if (puttingBack_) return;
  std::string text =
      tour::awayText(*step_, name(active), name(want),
                     *step_ == Step::switchBack ? switchBackHow() : "", model_.practiceName);
  // The last argument is the workspace to go back to. It is left out on the switch-back step,
  // where going back is the very move being taught.
  if (step_ == Step::switchBack)
    setCorrection(text, Fix::away, std::nullopt);
  else
    setCorrection(text, Fix::away, want);
}

void Onboarding::appActivated(const std::optional<plat::AppRef>& app) {
  if (!inStage(step_) || model_.done || !app || !app->snapshot.bundleID) return;
  const std::string& id = *app->snapshot.bundleID;
  // With the pie open, the target stays as pieShown chose it, because the callouts and the coming
  // pick refer to it.
  if (step_ == Step::appPie && !model_.pieOpen) {
    const std::string before = model_.appTarget;
    updateAppTarget();
    // The hint needs three things: the activation changed the target, a practice program came
    // forward, and the last click was under a second ago. A click at 100.0 explains an activation
    // at 100.6, but not one at 101.2.
    const auto& click = WindowTracker::shared().lastClick();
    if (model_.appTarget != before && Practice::isPractice(id) && click &&
        plat::clock().media() - click->at < 1.0)
      model_.hint = "Clicking works too. Now switch back with the pie.";
    card_.contentChanged();
  }
  // Here the focused window is the one that would move. Focusing the browser clears the program
  // correction, and focusing another practice program raises it.
  if (step_ == Step::spinOff && !model_.pieOpen && Practice::isPractice(id)) {
    if (id == Practice::shared().bundleID) {
      if (fixKind_ == Fix::app) setCorrection(std::nullopt, std::nullopt, std::nullopt);
    } else {
      for (Practice* p : Practice::all())
        if (p->bundleID == id) {
          setCorrection(p->windowTitle() +
                            " is focused now, so it would go instead. Click "
                            "Shopping first.",
                        Fix::app, std::nullopt);
          break;
        }
    }
  }
  if (step_ == Step::askHere && model_.askPhase == 1) {
    if (Practice::isPractice(id) || id == plat::apps().self().bundleID()) return;
    // Another program coming forward is corrected only if the tracker reports a launch intent;
    // otherwise the activation is ignored.
    if (!WindowTracker::shared().hasLaunchIntent()) return;
    setCorrection(
        tour::wrongAppText(app->snapshot.name.value_or("another app"), Practice::shared().name),
        Fix::app, std::nullopt);
  }
}

void Onboarding::appTerminated(const std::optional<plat::AppRef>& app) {
  if (!inStage(step_) || !app || !app->snapshot.bundleID) return;
  Practice* p = nullptr;
  for (Practice* build : Practice::all())
    if (build->bundleID == *app->snapshot.bundleID) {
      p = build;
      break;
    }
  if (!p) return;
  // The notes program matters only on these two steps, so on the others it may stay closed. The
  // remaining practice programs are brought back on every stage step.
  if (p == &Practice::notes() && step_ != Step::appPie && step_ != Step::askHere) return;
  // A running instance, or handlers still waiting for the program to be ready, means a launch
  // would be a duplicate.
  if (p->app() || !p->readyHandlers.empty()) return;
  model_.hint = p->name + " quit, so it's back.";
  card_.contentChanged();
  // Set before the launch, so the flag is already in place when the program becomes ready.
  returnWhenReady_ = true;
  p->launch([] {});
}

}  // namespace vemble
