// The app pie's extra items: system prompts on screen, running pinned applications, the settings
// window while it is open, and the faded rule applications that launch when picked.
#include <algorithm>

#include "pie/PieMenu.h"
#include "pies/Pies.h"
#include "pies/PiesCalls.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/WindowServer.h"
#include "store/SettingsManager.h"
#include "tracking/MenuBarApps.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble::Pies {

namespace {

// No image and a null image both come back as a null pointer, so callers have one test to make. A
// real image is moved into shared, read-only storage that labels and items can hold together.
PieImage sharedImage(std::optional<plat::Image> image) {
  if (!image || image->isNull()) return nullptr;
  return std::make_shared<const plat::Image>(std::move(*image));
}

// Without an icon the run carries no mark at all, rather than a mark around a null image.
PieText iconRun(std::string text, const PieImage& icon) {
  if (!icon) return PieText::name(std::move(text));
  return PieText::name(std::move(text), PieText::Mark::image(icon));
}

// Copies the runs of the name behind the plain words instead of joining strings, so the icon mark
// on the name survives. Only the runs are taken over.
PieText leading(const char* text, const PieText& name) {
  PieText out(text);
  out.runs.insert(out.runs.end(), name.runs.begin(), name.runs.end());
  return out;
}

PieText trailing(PieText text, const char* tail) {
  text.runs.push_back({PieText::Run::Kind::plain, tail, std::nullopt});
  return text;
}

// Null when no workspace in the list carries the active id. The pointer leads into the manager's
// own list, so use it at once and don't keep it across a change of workspaces.
const Workspace* activeWorkspace() {
  WorkspaceManager& wm = WorkspaceManager::shared();
  for (const Workspace& w : wm.workspaces())
    if (w.id == wm.activeWorkspaceID()) return &w;
  return nullptr;
}

// The front process is passed in, so one build asks for it once however many prompts are showing.
// With no front application the comparison below is false and no prompt is marked current.
PieItem promptItem(const plat::AppInfo& app, std::optional<Pid> front) {
  PieImage icon = promptIcon(app);
  PieItem item;
  item.key = "pinned:" + app.bundleID.value_or("prompt");
  item.label = iconRun("System Prompt", icon);
  item.icon = icon;
  item.alertBadge = true;
  item.isCurrent = front == app.pid;
  item.isEnabled = true;
  item.onSelect = [app](PieAction) { WindowVisibility::shared().showPrompt(app, std::nullopt); };
  return item;
}

// Needs an application with a bundle identifier: it is dereferenced here without a test, and
// pinnedItems() filters out those that have none.
PieItem pinnedAppItem(const plat::AppInfo& app) {
  bool menuBar = SettingsManager::shared().menuBarBundleIDs().contains(*app.bundleID);
  PieImage icon = appIcon(app);
  PieText name = iconRun(app.name.value_or(*app.bundleID) + (menuBar ? " Settings" : ""), icon);
  PieItem item;
  item.key = "pinned:" + *app.bundleID;
  // The wording is fixed when the pie is built, from the state at that moment; the pick further
  // down asks hidesOnClick() again.
  item.label = hidesOnClick(app) ? leading("Hide ", name) : name;
  item.icon = icon;
  item.isCurrent = !app.hidden;
  item.dimmed = app.hidden;
  item.isEnabled = true;
  item.reorderable = true;
  // For an application named "Foo", a menu-bar one reads "Close Foo Settings", as the name already
  // ends in " Settings", and another one reads "Close Foo windows".
  item.deleteLabel =
      menuBar ? leading("Close ", name) : trailing(leading("Close ", name), " windows");
  item.closesAppWindows = true;
  item.badgeKeys = {PieKey::hide};
  item.hideLabel = leading(app.hidden ? "Show " : "Hide ", name);
  Pid pid = app.pid;
  // The application is read again by process at the pick, because its hidden or front state may
  // have changed while the pie was open. The captured copy serves only when the process is no
  // longer found.
  item.onSelect = [pid, app](PieAction) {
    plat::AppInfo now = plat::apps().byPid(pid).value_or(app);
    if (hidesOnClick(now))
      WindowVisibility::shared().toggleHiddenAsUser(now);
    else
      WindowVisibility::shared().showPinned(now);
  };
  item.onKey = [app](PieKey key) { appKey(key, app); };
  item.onDelete = [app](bool) { closeWindows(app); };
  return item;
}

PieItem settingsItem() {
  plat::SelfApp& self = plat::apps().self();
  PieImage icon = sharedImage(plat::apps().icon(self.pid()));
  std::string bundle = self.bundleID();
  PieItem item;
  // A program running without a bundle identifier still needs a stable key, so it gets
  // "pinned:vemble".
  item.key = "pinned:" + (bundle.empty() ? std::string("vemble") : bundle);
  item.label = trailing(iconRun("Vemble", icon), " Settings");
  item.icon = icon;
  item.isCurrent = true;
  item.isEnabled = true;
  item.deleteLabel = trailing(leading("Close ", iconRun("Vemble", icon)), " Settings");
  item.badgeKeys = {PieKey::close};
  item.onSelect = [](PieAction) { PiesCalls::showSettings(); };
  // Close is the one key handled; other keys do nothing here.
  item.onKey = [](PieKey key) {
    if (key == PieKey::close) PiesCalls::closeSettings();
  };
  return item;
}

}  // namespace

// The front application is asked for once, before the loops, and only the prompt items use it.
std::vector<PieItem> pinnedItems() {
  std::vector<PieItem> out;
  std::optional<Pid> front;
  if (auto f = plat::apps().frontmost()) front = f->pid;
  for (const plat::AppInfo& app : WindowTracker::shared().promptsShowing())
    out.push_back(promptItem(app, front));
  for (const plat::AppInfo& app : pinnedRunning())
    if (app.bundleID) out.push_back(pinnedAppItem(app));
  // The program's own regular policy is taken as the sign that the settings window is open; no
  // window list is read for it.
  if (plat::apps().self().policy() == plat::Policy::Regular) out.push_back(settingsItem());
  return out;
}

// Works in two passes: first it pins menu-bar applications that show a window, then it picks one
// running instance for each pinned identifier. An identifier without a suitable instance adds
// nothing.
std::vector<plat::AppInfo> pinnedRunning() {
  SettingsManager& settings = SettingsManager::shared();
  const std::set<std::string>& ignored = WorkspaceManager::ignoredBundleIDs();
  std::vector<plat::AppInfo> running = plat::apps().running();

  // Menu-bar applications that show a real window become pinned, unless the user unpinned them.
  std::vector<std::string> list = settings.pinnedBundleIDs();
  // Candidates are gathered first so that the window list is fetched only when some application
  // could be pinned. Regular applications, and those already pinned, unpinned by the user or
  // ignored, drop out here.
  std::vector<plat::AppInfo> candidates;
  for (const plat::AppInfo& app : running) {
    if (!app.bundleID || app.policy == plat::Policy::Regular) continue;
    const std::string& id = *app.bundleID;
    if (!settings.menuBarBundleIDs().contains(id) ||
        std::find(list.begin(), list.end(), id) != list.end() ||
        settings.menuBarUnpinned().contains(id) || ignored.contains(id))
      continue;
    candidates.push_back(app);
  }
  if (!candidates.empty()) {
    // The limit of 100 keeps small windows from pinning an application: one of 300 × 90 does not
    // count, one of 100 × 100 does.
    std::set<Pid> showing = onScreenWindowPIDs(100);
    std::vector<plat::AppInfo> pin;
    for (const plat::AppInfo& app : candidates)
      if (showing.contains(app.pid)) pin.push_back(app);
    if (!pin.empty()) MenuBarApps::shared().pinMenuBarApps(pin);
  }

  std::vector<plat::AppInfo> out;
  // Filled at the first identifier that needs it and then reused, so the window list is read at
  // most once in this pass.
  std::optional<std::set<Pid>> onScreen;
  // The list is read from the settings again, not from the copy above, which was taken before the
  // pinning.
  for (const std::string& id : settings.pinnedBundleIDs()) {
    if (ignored.contains(id)) continue;
    std::vector<plat::AppInfo> instances;
    for (const plat::AppInfo& app : plat::apps().byBundleID(id))
      if (!app.terminated) instances.push_back(app);
    // A regular instance wins over the others and is taken even with no window on screen.
    auto regular = std::find_if(instances.begin(), instances.end(), [](const plat::AppInfo& a) {
      return a.policy == plat::Policy::Regular;
    });
    if (regular != instances.end()) {
      out.push_back(*regular);
      continue;
    }
    if (instances.empty()) continue;
    // Other instances must own an on-screen window. With a minimum of 0, size and transparency are
    // not looked at.
    if (!onScreen) onScreen = onScreenWindowPIDs(0);
    auto showing = std::find_if(instances.begin(), instances.end(),
                                [&](const plat::AppInfo& a) { return onScreen->contains(a.pid); });
    if (showing != instances.end()) out.push_back(*showing);
  }
  return out;
}

// When the window server gives no list the result is empty, so callers see every process as having
// no window.
std::set<Pid> onScreenWindowPIDs(double minSize) {
  std::set<Pid> out;
  auto list = plat::windowServer().list(plat::kListOnScreenOnly | plat::kListExcludeDesktop);
  if (!list) return out;
  for (const plat::WinDesc& d : *list) {
    if (d.layer != 0 || !d.owner) continue;
    if (minSize > 0) {
      // With a minimum set, a window whose opacity or bounds are unknown is left out, just like a
      // fully transparent one.
      if (!d.alpha || *d.alpha <= 0 || !d.bounds) continue;
      if (d.bounds->w < minSize || d.bounds->h < minSize) continue;
    }
    out.insert(*d.owner);
  }
  return out;
}

// Tries three sources in turn: the icon the tracker has for the prompt, a system icon chosen by
// bundle identifier, and last the application's own icon. An unusable image moves on to the next
// source.
PieImage promptIcon(const plat::AppInfo& app) {
  if (auto asked = WindowTracker::shared().promptIcon(app))
    if (PieImage icon = sharedImage(*asked)) return icon;
  static const std::string kLocked =
      "/System/Library/CoreServices/CoreTypes.bundle/Contents/Resources/LockedIcon.icns";
  static const std::string kNote =
      "/System/Library/CoreServices/CoreTypes.bundle/Contents/Resources/AlertNoteIcon.icns";
  static const std::string kPrivacy =
      "/System/Library/ExtensionKit/Extensions/SecurityPrivacyExtension.appex";
  std::string id = app.bundleID.value_or("");
  std::string path = kNote;
  if (id == "com.apple.SecurityAgent" || id == "com.apple.LocalAuthentication.UIAgent") {
    path = kLocked;
  } else if (id == "com.apple.coreservices.uiagent" ||
             id == "com.apple.tcc.AuthorizationPromptService" ||
             id == "com.apple.accessibility.universalAccessAuthWarn") {
    // The extension's path is tested first, since it need not exist on the running system; the
    // lock icon stands in for it.
    path = plat::files().exists(kPrivacy) ? kPrivacy : kLocked;
  }
  if (PieImage icon = sharedImage(plat::apps().iconForFile(path))) return icon;
  return appIcon(app);
}

std::optional<PieItem> fadedItem(const std::string& bundleID, const OwnerMark& owner) {
  plat::Apps& apps = plat::apps();
  std::optional<std::string> url = apps.locate(bundleID);
  if (!url) return std::nullopt;
  PieImage icon = sharedImage(apps.iconForFile(*url));
  std::string name = apps.displayName(*url);
  // Takes out each ".app" wherever it stands, so "Foo.app" becomes "Foo". Each round shortens the
  // name by four characters, so the loop ends.
  for (size_t at; (at = name.find(".app")) != std::string::npos;) name.erase(at, 4);

  PieItem item;
  // The key is the bare identifier, without the "pinned:" prefix of the other items in this file.
  item.key = bundleID;
  item.label = leading("Open ", iconRun(name, icon));
  item.icon = icon;
  item.notRunning = true;
  item.owner = owner;
  item.isEnabled = true;
  item.reorderable = false;
  std::string path = *url;
  item.onSelect = [bundleID, path](PieAction) {
    plat::logf(kLog, plat::Level::Info, "open %{public}@ from the app pie", bundleID);
    plat::OpenConfig config;
    config.activates = true;
    // The completion may come on any thread; it only logs.
    plat::apps().open(path, config,
                      [bundleID](std::optional<Pid>, std::optional<std::string> error) {
                        if (error)
                          plat::logf(kLog, plat::Level::Error, "open %{public}@ failed: %{public}@",
                                     bundleID, *error);
                      });
  };
  // With no process there is nothing to quit, hide or close, so keep is the only key that works.
  // The active workspace is looked up at the key press; without one, keep is rejected too.
  item.onKey = [bundleID](PieKey key) {
    const Workspace* active = activeWorkspace();
    if (key == PieKey::keep && active) {
      keepHere(bundleID, *active);
      return;
    }
    PieMenu::shared().reject();
  };
  return item;
}

}  // namespace vemble::Pies
