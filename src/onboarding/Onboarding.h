#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Ids.h"
#include "base/Uuid.h"
#include "input/core/CapsLockCore.h"
#include "input/core/PieKind.h"
#include "onboarding/Coach.h"
#include "onboarding/Practice.h"
#include "onboarding/core/CoachModel.h"
#include "onboarding/core/TourJudges.h"
#include "onboarding/core/TourSteps.h"
#include "onboarding/core/TourWords.h"
#include "pie/core/PieGeometry.h"
#include "pie/core/PieModel.h"
#include "platform/Apps.h"
#include "platform/RunLoop.h"
#include "platform/Types.h"
#include "store/Shortcut.h"

namespace vemble {
namespace hotkeys {
struct Recorded;
}

// The log category of the tour.
inline constexpr std::string_view kTourLog = "Onboarding";

// The guided tour: a new user learns Vemble by doing. The tour shows a card per step, builds a
// practice stage (a "Work" workspace with the practice programs' windows, later "Shopping" and a
// fresh workspace of the user's), watches the pies, switches, keys and applications, judges each
// move against what the step teaches, corrects, and puts the user's desktop back when it ends.
//
// One instance, Onboarding::shared(). Its members are spread over files by concern:
//   Onboarding.cpp          the step machine, observers, correction line and names
//   OnboardingStage.cpp     the practice stage: building, placing, putting back and away
//   OnboardingJudges.cpp    judging pies, picks, switches and applications
//   OnboardingKeys.cpp      the keys step: hyper keys, Caps Lock findings, recording keys
//   OnboardingPointers.cpp  callouts around the pie and at windows; the permission step
//
// Main thread only.
class Onboarding {
 public:
  using Step = tour::Step;
  // The kind of the correction line on show.
  enum class Fix { pie, pick, away, app };

  Onboarding();
  ~Onboarding();
  Onboarding(const Onboarding&) = delete;
  Onboarding& operator=(const Onboarding&) = delete;

  // The program's single tour controller, created on first use.
  static Onboarding& shared();

  // The step shown; absent while no tour runs.
  const std::optional<Step>& step() const { return step_; }

  // Starts a tour at a step, or jumps a running tour there; `permissionOnly` runs the permission
  // step alone.
  void start(Step at, bool permissionOnly);
  // At launch: starts the tour when it is due ("skipFirstRunUI", a stored "onboardingStep", the
  // tour seen before, the Accessibility permission).
  static void startIfNeeded();
  // The program quits: a running tour reports and puts its stage away at once; otherwise the
  // running practice programs are told to quit.
  void vembleQuitting();

  // Every start asked for, in order.
  const std::vector<std::pair<Step, bool>>& started() const { return started_; }

  // ---- What the cards and their tests read and press ----
  const tour::CoachModel& model() const { return model_; }
  CoachCard& card() { return card_; }
  CoachOverlay& overlay() { return overlay_; }
  std::optional<Fix> fixKind() const { return fixKind_; }
  // The stage's workspaces, none while there is no stage.
  std::optional<Uuid> practiceWorkspace() const { return practiceWorkspace_; }
  std::optional<Uuid> projectBWorkspace() const { return projectBWorkspace_; }
  std::optional<Uuid> askWorkspace() const { return askWorkspace_; }
  std::optional<Uuid> homeWorkspace() const { return homeWorkspace_; }

  // ---- The step machine (used by the tour's own parts) ----
  void go(Step s);
  void advance();
  void end();
  void setCorrection(std::optional<std::string> text, std::optional<Fix> fix,
                     std::optional<Uuid> goBack);
  void succeed();
  void goBack(const Uuid& to);
  void returnPressed();

  // ---- Names ----
  std::string name(const std::optional<Uuid>& id) const;
  std::optional<int> number(const std::optional<Uuid>& id) const;
  std::optional<tour::TourChip> chip(const std::optional<Uuid>& id) const;
  std::string pieName(PieKind kind) const;
  std::string appName(const std::string& key) const;
  tour::Route route() const;
  // The key the app-pie step teaches, from the settings: the first key that opens the app pie and
  // that no other program holds (the switcher's first), else the first of them, taken.
  struct AppPieKey {
    std::optional<Shortcut> key;
    bool switcher = false;  // it is the app switcher's key: held, not tapped
    bool taken = false;     // another program holds every key that opens the pie
  };
  AppPieKey appPieKey() const;
  // Whether this machine has a touchpad to swipe on, as of the step's entry.
  bool touchpad() const { return touchpad_; }
  std::string switchBackHow() const;
  std::string firstMove() const;

  // ---- The keys step ----
  void pickKeys();
  void allowCapsLock();

 private:
  using Clock = double;  // media-clock seconds

  std::vector<Step> applicable() const;
  void observe();
  void keyEcho(const std::set<std::string>& modifiers,
               const std::optional<std::pair<std::string, bool>>& key);
  void pieClosedNote(bool letGo);
  void pickNote(const std::string& key, PieAction action);
  void stopRecording();
  void showCard(Step s);
  // Runs fn later on the main queue while this controller lives.
  void later(double seconds, std::function<void(Onboarding&)> fn);

  // Stage (OnboardingStage.cpp)
  void setStage();
  void placeWindows();
  std::optional<Uuid> expectedWorkspace() const;
  void putBack(const std::string& text);
  void restoreStage();
  void returnUserWindows(const std::optional<Uuid>& fallback);
  void putAwayStage(bool now);
  void updateNames();
  void showPracticeHere();
  void focusShopping();
  void confirmEmpty(const Uuid& ws);
  void watchForWindowHere();
  bool isPracticeWindow(WindowID w) const;

  // Judges (OnboardingJudges.cpp)
  void pieShown(const PieSnapshot& snapshot);
  void pieClosed(std::optional<PieKind> kind, bool letGo);
  void picked(const std::string& key, PieAction action);
  void workspaceChanged();
  void judgeSwitch();
  void checkPlace();
  void appActivated(const std::optional<plat::AppRef>& app);
  void appTerminated(const std::optional<plat::AppRef>& app);

  // Keys (OnboardingKeys.cpp)
  void offerKeys(const std::string& text);
  void watchHyper(const std::set<std::string>& modifiers,
                  const std::optional<std::pair<std::string, bool>>& key);
  void keysRecorded(const hotkeys::Recorded& result);
  void keysTick();
  void armRecorder();
  void capsReport(const CapsLockCore::Report& report);

  // Pointers and permission (OnboardingPointers.cpp)
  void callouts(const PieSnapshot& snapshot);
  void pointAtProjectB();
  void pointAtMenuBarIcon();
  void pointAtOpener();
  void openBrowserHere();
  void updateAppTarget();
  void trackPermission();
  void permissionGranted();

  std::optional<Step> step_;
  bool permissionOnly_ = false;
  CoachCard card_{&model_};
  CoachOverlay overlay_;
  std::vector<plat::Token> observers_;
  plat::Token timer_;
  plat::Token hoverTimer_;
  std::vector<tour::Callout> keysLabels_;
  std::optional<Clock> pieSeenAt_;
  Clock stepStarted_ = 0;
  bool settingsWasRunning_ = false;
  tour::CoachModel model_;
  std::set<Uuid> workspacesBefore_;
  std::optional<Uuid> practiceWorkspace_, projectBWorkspace_, askWorkspace_;
  std::vector<Pid> pinnedHidden_;
  std::optional<std::string> openerPointer_;  // what the ask-here arrow points at now
  std::optional<Uuid> homeWorkspace_;
  std::map<WindowID, Uuid> userWindows_;
  std::optional<PieSnapshot> openPie_;
  std::optional<std::string> appPieFront_;
  std::string appPieTarget_ = "com.vemble.app.practice.notes";
  std::optional<Uuid> lastActive_;
  bool fixing_ = false;
  bool spoiled_ = false;
  std::optional<Fix> fixKind_;
  bool showsPermission_ = true;
  Clock capsSeenAt_ = -1e18;
  bool hyperSeen_ = false;
  bool puttingBack_ = false;
  bool pickedInPie_ = false;
  bool returnWhenReady_ = false;
  bool touchpad_ = false;
  std::optional<Uuid> activeAtClose_;  // the active workspace when the last pie closed

  std::vector<std::pair<Step, bool>> started_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vemble
