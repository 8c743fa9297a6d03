// Running applications, the program's own application, workspace and own-application events
// over the desktop model.

#include <algorithm>

#include "platform/sim/SimDesktopFamilies.h"

namespace vemble::plat::sim {

namespace {
std::string pidText(Pid pid) {
  return "pid=" + std::to_string(pid);
}
}  // namespace

// ---- Apps ----

std::vector<AppInfo> SimApps::running() {
  d_.check();
  std::vector<AppInfo> out;
  for (Pid p : d_.launchOrder_) out.push_back(d_.info(*d_.findApp(p)));
  return out;
}

std::optional<AppInfo> SimApps::byPid(Pid pid) {
  d_.check();
  const SimApp* a = d_.findApp(pid);
  return a ? std::optional<AppInfo>(d_.info(*a)) : std::nullopt;
}

std::vector<AppInfo> SimApps::byBundleID(std::string_view bundleID) {
  d_.check();
  std::vector<AppInfo> out;
  for (Pid p : d_.launchOrder_) {
    const SimApp* a = d_.findApp(p);
    if (a->bundleID && *a->bundleID == bundleID) out.push_back(d_.info(*a));
  }
  return out;
}

std::optional<AppInfo> SimApps::frontmost() {
  d_.check();
  const SimApp* a = d_.findApp(d_.frontmost_);
  return a ? std::optional<AppInfo>(d_.info(*a)) : std::nullopt;
}

bool SimApps::activate(Pid pid, bool ignoringOtherApps) {
  d_.requireMain("Apps::activate");
  bool sent = d_.findApp(pid) != nullptr;
  d_.parts_.journal.record(
      "apps", "activate",
      pidText(pid) + (ignoringOtherApps ? " ignoringOthers" : "") + (sent ? "" : " not-running"));
  d_.whenRunning(pid, [this, pid] { d_.makeFrontmost(pid, Desktop::Bring::MainAndKey); });
  return sent;
}

bool SimApps::hide(Pid pid) {
  d_.requireMain("Apps::hide");
  bool sent = d_.findApp(pid) != nullptr;
  d_.parts_.journal.record("apps", "hide", pidText(pid) + (sent ? "" : " not-running"));
  d_.whenRunning(pid, [this, pid] {
    SimApp* a = d_.findApp(pid);
    if (!a) return;
    if (a->profile.hide == HideAnswer::Refuses) {
      d_.parts_.journal.record("desktop", "hideRefused", pidText(pid));
      return;
    }
    d_.doHide(pid, "request");
  });
  return sent;
}

bool SimApps::unhide(Pid pid) {
  d_.requireMain("Apps::unhide");
  bool sent = d_.findApp(pid) != nullptr;
  d_.parts_.journal.record("apps", "unhide", pidText(pid) + (sent ? "" : " not-running"));
  d_.whenRunning(pid, [this, pid] {
    SimApp* a = d_.findApp(pid);
    if (!a) return;
    switch (a->profile.hide) {
      case HideAnswer::NeverUnhides:
        d_.parts_.journal.record("desktop", "unhideIgnored", pidText(pid));
        return;
      case HideAnswer::UnhidesLate:
        d_.after(
            a->profile.unhideDelay,
            [this, pid] { d_.whenRunning(pid, [this, pid] { d_.doUnhide(pid, "request"); }); },
            "late unhide");
        return;
      case HideAnswer::Hides:
      case HideAnswer::Refuses:
        d_.doUnhide(pid, "request");
        return;
    }
  });
  return sent;
}

bool SimApps::terminate(Pid pid) {
  d_.requireMain("Apps::terminate");
  bool sent = d_.findApp(pid) != nullptr;
  d_.parts_.journal.record("apps", "terminate", pidText(pid) + (sent ? "" : " not-running"));
  d_.whenRunning(pid, [this, pid] {
    SimApp* a = d_.findApp(pid);
    if (!a) return;
    if (a->profile.ignoresTerminate) {
      d_.parts_.journal.record("desktop", "terminateIgnored", pidText(pid));
      return;
    }
    d_.endApp(pid, "quit", true);
  });
  return sent;
}

Token SimApps::listen(Pid pid, std::function<void()> fn) {
  auto l = std::make_shared<Desktop::AppsListener>();
  l->pid = pid;
  l->fn = std::move(fn);
  d_.appsListeners_->push_back(l);
  std::weak_ptr<std::vector<std::shared_ptr<Desktop::AppsListener>>> weak = d_.appsListeners_;
  return Token([weak, l] {
    l->removed = true;
    if (auto list = weak.lock()) std::erase(*list, l);
  });
}

Token SimApps::observeList(std::function<void()> fn, bool callNow) {
  d_.check();
  auto copy = fn;
  Token t = listen(0, std::move(fn));
  // The initial call comes at once, on the registering thread.
  if (callNow) copy();
  return t;
}

Token SimApps::observeApp(Pid pid, std::function<void()> fn) {
  d_.check();
  return listen(pid, std::move(fn));
}

std::optional<Value> SimApps::infoPlist(std::string_view bundlePath, std::string_view key) {
  d_.check();
  auto b = d_.bundles_.find(std::string(bundlePath));
  if (b == d_.bundles_.end()) return std::nullopt;
  const Value* v = b->second.infoPlist.find(key);
  return v ? std::optional<Value>(*v) : std::nullopt;
}

bool SimApps::isPlatformSigned(std::string_view executablePath) {
  d_.check();
  auto s = d_.signatures_.find(std::string(executablePath));
  return s != d_.signatures_.end() && s->second;
}

std::optional<Image> SimApps::icon(Pid pid) {
  d_.check();
  const SimApp* a = d_.findApp(pid);
  if (!a) return std::nullopt;
  return Image{a->iconTag, 64, 64, 2, nullptr};
}

std::optional<Image> SimApps::iconForFile(std::string_view path) {
  d_.check();
  std::string p(path);
  if (auto f = d_.fileIcons_.find(p); f != d_.fileIcons_.end())
    return Image{f->second, 64, 64, 2, nullptr};
  if (auto b = d_.bundles_.find(p); b != d_.bundles_.end())
    return Image{b->second.iconTag, 64, 64, 2, nullptr};
  return Image{"file", 64, 64, 2, nullptr};
}

std::optional<std::string> SimApps::locate(std::string_view bundleID) {
  d_.check();
  for (auto& [path, spec] : d_.bundles_)
    if (spec.bundleID && *spec.bundleID == bundleID) return path;
  return std::nullopt;
}

std::string SimApps::displayName(std::string_view appPath) {
  d_.check();
  if (auto b = d_.bundles_.find(std::string(appPath)); b != d_.bundles_.end() && b->second.name)
    return *b->second.name;
  std::string name(appPath);
  while (!name.empty() && name.back() == '/') name.pop_back();
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
  return name;
}

void SimApps::open(std::string_view appPath, const OpenConfig& config,
                   std::function<void(std::optional<Pid>, std::optional<std::string> error)> done) {
  d_.check();
  std::string args;
  for (auto& a : config.args) args += " " + a;
  d_.parts_.journal.record("apps", "open",
                           "path=" + std::string(appPath) + (config.activates ? " activates" : "") +
                               (config.newInstance ? " newInstance" : "") +
                               (args.empty() ? "" : " args:" + args));
  // The answer comes later, on the desktop's own thread.
  d_.after(
      std::max(d_.openLatency_, 1e-9),
      [this, path = std::string(appPath), config, done = std::move(done)] {
        d_.openInstalled(path, config, done);
      },
      "open application");
}

// ---- The program's own application ----

std::optional<std::string> SimSelfApp::plistString(const char* key) {
  const SimApp* a = d_.findApp(d_.selfPid());
  if (!a || !a->bundlePath) return std::nullopt;
  auto b = d_.bundles_.find(*a->bundlePath);
  if (b == d_.bundles_.end()) return std::nullopt;
  const Value* v = b->second.infoPlist.find(key);
  return v ? asString(*v) : std::nullopt;
}

Pid SimSelfApp::pid() {
  return d_.selfPid();
}

std::string SimSelfApp::bundleID() {
  const SimApp* a = d_.findApp(d_.selfPid());
  return a && a->bundleID ? *a->bundleID : "com.vemble.app";
}

std::string SimSelfApp::bundlePath() {
  const SimApp* a = d_.findApp(d_.selfPid());
  return a && a->bundlePath ? *a->bundlePath : "";
}

std::string SimSelfApp::version() {
  return plistString("CFBundleVersion").value_or("?");
}
std::string SimSelfApp::shortVersion() {
  return plistString("CFBundleShortVersionString").value_or("");
}

std::string SimSelfApp::name() {
  const SimApp* a = d_.findApp(d_.selfPid());
  return a && a->name ? *a->name : "Vemble";
}

Policy SimSelfApp::policy() {
  const SimApp* a = d_.findApp(d_.selfPid());
  return a ? a->policy : Policy::Accessory;
}

void SimSelfApp::setPolicy(Policy policy) {
  d_.check();
  SimApp* a = d_.findApp(d_.selfPid());
  d_.parts_.journal.record("apps", "selfPolicy",
                           "policy=" + std::to_string(static_cast<int>(policy)));
  if (!a || a->policy == policy) return;
  a->policy = policy;
  d_.appChanged(a->pid);
}

bool SimSelfApp::isActive() {
  return d_.frontmost_ == d_.selfPid();
}

void SimSelfApp::activate(bool ignoringOtherApps) {
  d_.requireMain("SelfApp::activate");
  d_.parts_.journal.record("apps", "selfActivate", ignoringOtherApps ? "ignoringOthers" : "");
  d_.makeFrontmost(d_.selfPid(), Desktop::Bring::MainAndKey);
}

bool SimSelfApp::darkAppearance() {
  return d_.dark_;
}

void SimSelfApp::terminate() {
  d_.requireMain("SelfApp::terminate");
  d_.parts_.journal.record("apps", "selfTerminate");
  d_.selfTerminateRequested_ = true;
}

// ---- Events ----

Token SimWorkspaceEvents::observe(WsEvent event,
                                  std::function<void(const std::optional<AppRef>&)> fn) {
  d_.check();
  auto l = std::make_shared<Desktop::WsListener>();
  l->event = event;
  l->fn = std::move(fn);
  d_.wsListeners_->push_back(l);
  std::weak_ptr<std::vector<std::shared_ptr<Desktop::WsListener>>> weak = d_.wsListeners_;
  return Token([weak, l] {
    l->removed = true;
    if (auto list = weak.lock()) std::erase(*list, l);
  });
}

Token SimAppEvents::observe(AppEvent event, Task fn) {
  d_.check();
  auto l = std::make_shared<Desktop::AppEventListener>();
  l->event = event;
  l->fn = std::move(fn);
  d_.appEventListeners_->push_back(l);
  std::weak_ptr<std::vector<std::shared_ptr<Desktop::AppEventListener>>> weak =
      d_.appEventListeners_;
  return Token([weak, l] {
    l->removed = true;
    if (auto list = weak.lock()) std::erase(*list, l);
  });
}

}  // namespace vemble::plat::sim
