// AppDelegate: the quit sequence, the termination signals and the reset.
#include "app/AppDelegate.h"

#include "app/core/ResetCore.h"
#include "base/Text.h"
#include "freeze/SmartFreeze.h"
#include "input/Gestures.h"
#include "onboarding/Onboarding.h"
#include "onboarding/Practice.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

// The erase over the program's own defaults domain (the only persistent domain it writes).
struct OwnDomain final : ResetCore::Defaults {
  plat::Defaults& d;
  explicit OwnDomain(plat::Defaults& defaults) : d(defaults) {}
  std::optional<Dict> persistentDomain(std::string_view domain) const override {
    if (domain != d.domainName()) return std::nullopt;
    return d.persistentDomain();
  }
  void removePersistentDomain(std::string_view domain) override {
    if (domain == d.domainName()) d.removePersistentDomain();
  }
  void set(std::string_view key, Value value) override { d.set(key, std::move(value)); }
};

std::vector<std::string> eraseSettings() {
  plat::Defaults& d = plat::defaults();
  OwnDomain own(d);
  // The defaults family is the program's own domain, named by its bundle identifier.
  std::vector<std::string> kept = ResetCore::erase(own, d.domainName());
  d.synchronize();
  return kept;
}

void stopGestures() {
  Gestures& g = Gestures::shared();
  g.stopped = true;
  g.stopDevices();
}

}  // namespace

void AppDelegate::terminate() {
  // restoreAll pumps the main loop: a signal or Quit may arrive inside the reset. Quitting there
  // would save the session the reset then erases; the reset ends the process itself.
  if (resetting_ && !terminating_) {
    plat::logf("", plat::Level::Default, "quit: a reset is under way and ends Vemble");
    return;
  }
  endProcess();
}

void AppDelegate::endProcess() {
  // restoreAll pumps the main loop: a further signal or Quit may arrive inside the quit sequence.
  if (terminating_) return;
  terminating_ = true;
  applicationWillTerminate();
  plat::apps().self().terminate();
}

void AppDelegate::applicationWillTerminate() {
  if (movedAway_) return;
  if (resetting_) {
    // Whatever was written since the reset's erase goes too.
    eraseSettings();
    return;
  }
  SmartFreeze& freezer = SmartFreeze::shared();
  // The restore below runs the main loop, where the pass timer could pause an application again.
  freezer.endPasses();
  freezer.resumeAll("Vemble quitting");
  stopGestures();
  Onboarding::shared().vembleQuitting();
  workspaceManager_.saveSession();
  WindowVisibility::shared().restoreAll();
}

void AppDelegate::installTerminationSignalHandlers() {
  std::weak_ptr<bool> alive = alive_;
  plat::signals().terminateOnMain(
      {plat::TermSignal::Term, plat::TermSignal::Int, plat::TermSignal::Hup}, [this, alive] {
        if (alive.lock()) terminate();
      });
  signalSources_ = true;
}

void AppDelegate::resetVemble() {
  if (resetting_) return;
  // A reset asked for inside the quit's restore would erase what the quit just saved.
  if (terminating_) {
    plat::logf("", plat::Level::Default, "reset: Vemble is quitting; no reset");
    return;
  }
  resetting_ = true;
  plat::logf("", plat::Level::Default, "reset: bringing every window back");
  SmartFreeze& freezer = SmartFreeze::shared();
  freezer.endPasses();
  freezer.resumeAll("Vemble resetting");
  stopGestures();
  Practice::quitAll();
  WindowVisibility::shared().restoreAll();

  std::vector<std::string> kept = eraseSettings();
  plat::logf("", plat::Level::Default, "reset: settings erased, kept %{public}@",
             text::joined(kept, ", "));

  const std::string bundleID = plat::apps().self().bundleID();
  if (plat::system().has(plat::SystemInfo::Cap::PermissionReset)) {
    plat::ProcSpec tool{"/usr/bin/tccutil", {"reset", "Accessibility", bundleID}};
    plat::ProcResult r = plat::processes().run(tool);
    if (r.launched)
      plat::logf("", plat::Level::Default, "reset: tccutil reset Accessibility exited %{public}d",
                 r.status);
    else
      plat::logf("", plat::Level::Error, "reset: tccutil didn't run: %{public}@", r.launchError);
  } else {
    plat::logf("", plat::Level::Default, "reset: tccutil skipped: %{public}@",
               "this system has no permission reset");
  }

  // The path travels as $0, never inside the script, so any path starts the right program.
  plat::ProcSpec relaunch{"/bin/sh",
                          {"-c", "sleep 1; exec \"$0\"", plat::apps().self().executablePath()}};
  if (auto error = plat::processes().spawnDetached(relaunch))
    plat::logf("", plat::Level::Error, "reset: relaunch didn't start: %{public}@", *error);
  endProcess();
}

}  // namespace vemble
