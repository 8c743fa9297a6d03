/*
 * Reads the simulated process table for snapshots and turns requests on other applications into
 * journal lines and effects that wait until the process runs. A request on a pid notes whether the
 * table has it, journals that, hands the effect to whenRunning and returns the noted answer, so
 * true means the application was there, not that it obeyed. The effects of hide, unhide and
 * terminate look the pid up again, as it may have gone meanwhile. Opening passes through a timer
 * to openInstalled, which settles the request with one call of done.
 */
#include "platform/sim/SimApps.h"

#include <algorithm>

#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

// ---- Apps ----

std::vector<AppInfo> SimApps::running() {
  std::vector<AppInfo> out;
  runningInto(out);
  return out;
}

// Resizes the caller's vector instead of clearing it, so one passed in again keeps its elements
// for infoInto to fill.
void SimApps::runningInto(std::vector<AppInfo>& out) {
  ctx_.check();
  const auto& running = apps_.running();
  out.resize(running.size());
  // find is dereferenced unchecked: a pid in running() must have an entry in the table.
  for (size_t i = 0; i < running.size(); ++i) apps_.infoInto(*apps_.find(running[i]), out[i]);
}

std::optional<AppInfo> SimApps::byPid(Pid pid) {
  ctx_.check();
  const SimApp* a = apps_.find(pid);
  return a ? std::optional<AppInfo>(apps_.info(*a)) : std::nullopt;
}

std::optional<AppFlags> SimApps::flagsByPid(Pid pid) {
  ctx_.check();
  const SimApp* a = apps_.find(pid);
  if (!a) return std::nullopt;
  return AppFlags{a->policy, a->finishedLaunching, false, a->hidden, apps_.frontmost() == pid};
}

std::vector<AppInfo> SimApps::byBundleID(std::string_view bundleID) {
  ctx_.check();
  std::vector<AppInfo> out;
  for (Pid p : apps_.running()) {
    const SimApp* a = apps_.find(p);
    // An application without a bundle ID matches nothing, not even an empty query. Instances
    // sharing an ID are all returned, in the table's running order.
    if (a->bundleID && *a->bundleID == bundleID) out.push_back(apps_.info(*a));
  }
  return out;
}

std::optional<AppInfo> SimApps::frontmost() {
  ctx_.check();
  const SimApp* a = apps_.find(apps_.frontmost());
  return a ? std::optional<AppInfo>(apps_.info(*a)) : std::nullopt;
}

bool SimApps::activate(Pid pid, bool ignoringOtherApps) {
  ctx_.requireMain("Apps::activate");
  bool sent = apps_.find(pid) != nullptr;
  ctx_.record(
      "apps", "activate",
      pidText(pid) + (ignoringOtherApps ? " ignoringOthers" : "") + (sent ? "" : " not-running"));
  // ignoringOtherApps shows in the journal only; the effect is the same either way.
  apps_.whenRunning(pid, [this, pid] { apps_.makeFrontmost(pid, AppTable::Bring::MainAndKey); });
  return sent;
}

bool SimApps::focusSink() {
  ctx_.requireMain("Apps::focusSink");
  WindowID sink = apps_.showFocusSink();
  ctx_.record("apps", "focusSink", sink ? winText(sink) : "none");
  return sink != 0;
}

bool SimApps::hide(Pid pid) {
  ctx_.requireMain("Apps::hide");
  bool sent = apps_.find(pid) != nullptr;
  ctx_.record("apps", "hide", pidText(pid) + (sent ? "" : " not-running"));
  apps_.whenRunning(pid, [this, pid] {
    const SimApp* a = apps_.find(pid);
    if (!a) return;
    // The caller has already been told true by its own lookup; a refusal shows only in the
    // journal.
    if (a->profile.hide == HideAnswer::Refuses) {
      ctx_.record("desktop", "hideRefused", pidText(pid));
      return;
    }
    apps_.applyHide(pid, "request");
  });
  return sent;
}

bool SimApps::unhide(Pid pid) {
  ctx_.check();  // [any]: move jobs ask from an application's queue
  bool sent = apps_.find(pid) != nullptr;
  ctx_.record("apps", "unhide", pidText(pid) + (sent ? "" : " not-running"));
  apps_.whenRunning(pid, [this, pid] {
    const SimApp* a = apps_.find(pid);
    if (!a) return;
    switch (a->profile.hide) {
      case HideAnswer::NeverUnhides:
        ctx_.record("desktop", "unhideIgnored", pidText(pid));
        return;
      // The delay counts from when the process takes the request: taken at 10 with an unhideDelay
      // of 2, it is applied at 12 at the earliest. The second whenRunning is needed because the
      // process may have stopped or gone during the delay.
      case HideAnswer::UnhidesLate:
        ctx_.after(
            a->profile.unhideDelay,
            [this, pid] {
              apps_.whenRunning(pid, [this, pid] { apps_.applyUnhide(pid, "request"); });
            },
            "late unhide");
        return;
      // Refuses concerns hiding alone, so such an application still unhides at once.
      case HideAnswer::Hides:
      case HideAnswer::Refuses:
        apps_.applyUnhide(pid, "request");
        return;
    }
  });
  return sent;
}

bool SimApps::terminate(Pid pid) {
  ctx_.requireMain("Apps::terminate");
  bool sent = apps_.find(pid) != nullptr;
  ctx_.record("apps", "terminate", pidText(pid) + (sent ? "" : " not-running"));
  apps_.whenRunning(pid, [this, pid] {
    const SimApp* a = apps_.find(pid);
    if (!a) return;
    if (a->profile.ignoresTerminate) {
      ctx_.record("desktop", "terminateIgnored", pidText(pid));
      return;
    }
    apps_.quit(pid);
  });
  return sent;
}

Token SimApps::observeList(std::function<void()> fn, bool callNow) {
  ctx_.check();
  // fn is moved into the registration below, so the immediate call needs its own copy.
  auto copy = fn;
  // Pid 0 stands for the list rather than one application. Registering comes before the immediate
  // call, so the observer is in place while the callback runs.
  Token t = events_.observeApps(0, std::move(fn));
  // The initial call comes at once, on the registering thread.
  if (callNow) copy();
  return t;
}

Token SimApps::observeApp(Pid pid, std::function<void()> fn) {
  ctx_.check();
  return events_.observeApps(pid, std::move(fn));
}

std::optional<Value> SimApps::infoPlist(std::string_view bundlePath, std::string_view key) {
  ctx_.check();
  const AppSpec* b = bundles_.find(bundlePath);
  if (!b) return std::nullopt;
  const Value* v = b->infoPlist.find(key);
  return v ? std::optional<Value>(*v) : std::nullopt;
}

bool SimApps::isPlatformSigned(std::string_view executablePath) {
  ctx_.check();
  return bundles_.isPlatformSigned(executablePath);
}

std::optional<Image> SimApps::icon(Pid pid) {
  ctx_.check();
  const SimApp* a = apps_.find(pid);
  if (!a) return std::nullopt;
  return Image{a->iconTag, 64, 64, 2, nullptr};
}

std::optional<Image> SimApps::iconForFile(std::string_view path) {
  ctx_.check();
  // An icon set for the file itself wins over the bundle's; a path known to neither gets the
  // generic one, so the answer is never nullopt.
  if (auto tag = bundles_.fileIcon(path)) return Image{*tag, 64, 64, 2, nullptr};
  if (const AppSpec* b = bundles_.find(path)) return Image{b->iconTag, 64, 64, 2, nullptr};
  return Image{"file", 64, 64, 2, nullptr};
}

std::optional<std::string> SimApps::locate(std::string_view bundleID) {
  ctx_.check();
  return bundles_.locate(bundleID);
}

// A bundle's own name wins. Otherwise the name comes from the path: "/Apps/Foo.app/" loses its
// trailing slash, then the folders, then the extension, giving "Foo". A bare ".app" is left whole
// by the size test.
std::string SimApps::displayName(std::string_view appPath) {
  ctx_.check();
  if (const AppSpec* b = bundles_.find(appPath); b && b->name) return *b->name;
  std::string name(appPath);
  while (!name.empty() && name.back() == '/') name.pop_back();
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
  return name;
}

// The path is copied into the timer's closure because the caller's view may be gone when it fires.
// The tiny minimum keeps the delay above zero even when the latency is set to 0.
void SimApps::open(std::string_view appPath, const OpenConfig& config,
                   std::function<void(std::optional<Pid>, std::optional<std::string> error)> done) {
  ctx_.check();
  std::string args;
  for (auto& a : config.args) args += " " + a;
  ctx_.record("apps", "open",
              "path=" + std::string(appPath) + (config.activates ? " activates" : "") +
                  (config.newInstance ? " newInstance" : "") +
                  (args.empty() ? "" : " args:" + args));
  // The answer comes later, on the desktop's own thread.
  ctx_.after(
      std::max(openLatency_, 1e-9),
      [this, path = std::string(appPath), config, done = std::move(done)] {
        openInstalled(path, config, done);
      },
      "open application");
}

void SimApps::openInstalled(
    std::string path, OpenConfig config,
    std::function<void(std::optional<Pid>, std::optional<std::string>)> done) {
  // A scripted failure is tested first, so it wins even when the application is installed or
  // already running.
  if (auto f = openFailures_.find(path); f != openFailures_.end()) {
    ctx_.record("apps", "openFailed", "path=" + path + " " + f->second);
    done(std::nullopt, f->second);
    return;
  }
  const AppSpec* b = bundles_.find(path);
  if (!b) {
    std::string error = "The application \"" + path + "\" could not be found.";
    ctx_.record("apps", "openFailed", "path=" + path + " not found");
    done(std::nullopt, error);
    return;
  }
  if (!config.newInstance) {
    for (Pid p : apps_.running()) {
      const SimApp* a = apps_.find(p);
      if (a->bundlePath == path) {
        if (config.activates) apps_.makeFrontmost(p, AppTable::Bring::MainAndKey);
        ctx_.record("apps", "opened", "path=" + path + " " + pidText(p) + " running");
        done(p, std::nullopt);
        return;
      }
    }
  }
  // Works on a copy so the installed bundle's record stays as it was. Activation follows this
  // request, and a launch date in the record is dropped so that the new process does not inherit
  // it.
  AppSpec spec = *b;
  spec.activates = config.activates;
  spec.launchDateWall.reset();
  Pid pid = apps_.launch(std::move(spec));
  ctx_.record("apps", "opened", "path=" + path + " " + pidText(pid));
  done(pid, std::nullopt);
}

}  // namespace vemble::plat::sim
