#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Uuid.h"
#include "input/core/CapsLockCore.h"
#include "platform/Forms.h"
#include "platform/Image.h"
#include "store/SettingsManager.h"

namespace vemble {

// One row of the Workspaces page, read afresh from the workspace model.
struct WorkspaceRowModel {
  Uuid id;
  std::string name;
  int number = 0;  // place in the workspace list, from 1
  int64_t colorIndex = 0;
  // The workspace's apps' icons, at most four; a picture read once is shared, not copied.
  std::vector<std::shared_ptr<const plat::Image>> icons;
  int windows = 0;  // live windows whose owner is not a pinned app
  bool isMain = false, isCurrent = false;

  // Icons and the Main flag take no part: a refresh in which only they changed keeps the rows.
  friend bool operator==(const WorkspaceRowModel& a, const WorkspaceRowModel& b) {
    return a.id == b.id && a.name == b.name && a.number == b.number &&
           a.colorIndex == b.colorIndex && a.windows == b.windows && a.isCurrent == b.isCurrent;
  }

  // One row per workspace, in list order.
  static std::vector<WorkspaceRowModel> all();
};

// An application's icon through the lookup every face shares: a running application's from the
// pies' cache, an installed one's from its desktop entry, each read once; none without a picture.
std::shared_ptr<const plat::Image> appIconOf(const std::string& bundleID);

// An application as the pages list it: its bundle identifier, a name to show and its icon.
struct ListedApp {
  std::string id;
  std::string name;
  std::shared_ptr<const plat::Image> icon;

  // The running application's name, else its application file's, else the identifier; an
  // application known to live in the tray is called its " Settings".
  explicit ListedApp(const std::string& bundleID);
  // The running ordinary applications the pages offer: each identifier once, never this program
  // nor an ignored one, sorted by name (ties keep the system's order).
  static std::vector<ListedApp> candidates();
};

// One running application on the pausing page: whether it is paused now and its mode.
struct FreezeAppRow {
  std::string id;
  std::string name;
  std::shared_ptr<const plat::Image> icon;
  bool paused = false;
  SettingsManager::FreezeMode mode = SettingsManager::FreezeMode::smart;

  // The running ordinary applications with a bundle on disk outside the system's own folder,
  // never this program nor an ignored one, the first instance of each, sorted by name.
  static std::vector<FreezeAppRow> running();
};

// Listed apps sorted by name, ties in their given order.
void sortByName(std::vector<ListedApp>& apps);

namespace PageModels {

// The finger counts the desktop's own horizontal swipe uses, from its three trackpad settings.
struct Fingers {
  int lower = 3, upper = 3;
  friend bool operator==(const Fingers&, const Fingers&) = default;
};
Fingers macFingers(bool threeFingerSwipe, bool fourFingerSwipe, bool threeFingerDrag);

// The reach slider's stop index for a reach in points: the first stop equal to it (infinity the
// last), else the stop of 400.
double reachStop(double reach);
// The text beside the reach slider for the stop at `index`: "Ring only", "+50 pt", …, "Anywhere".
std::string reachLabel(int index);
// How long ago, in words: "now", "5 minutes ago", "yesterday", "3 weeks ago".
std::string relativeTime(double secondsAgo);

// A slider row showing its value as a whole percentage ("%.0f%%" of value × 100).
std::string percentText(double value);
plat::FormNode percentSlider(const std::string& id, const std::string& label, double value,
                             double lower, double upper);
// The square icon cell of an application row: its picture, else a tile with its name's initial.
plat::FormNode appIcon(const std::string& name, double size,
                       std::shared_ptr<const plat::Image> image = nullptr);
plat::FormNode appIcon(const ListedApp& app, double size);

// ---- The keys' pages ----
// The footer under the keys that open the pies; `windowSwitcher` is the desktop's next-window key.
std::string openPiesFooter(const Shortcut& windowSwitcher);
// The Caps Lock line: what took Caps Lock, then what to do about it.
std::string capsFindingText(const CapsLockCore::Blocked& blocked);
// The text beside a pie's delay slider: "At once" below 0.005 s, else "0.08s".
std::string delayText(double seconds);
// The sentence about tapping the switcher key `name` of the app pie or the window pie.
std::string switcherNote(HotkeyAction action, const std::string& name);
// The footer of the keys that open the app pie or the window pie.
std::string openKeysFooter(HotkeyAction action, const std::string& name, bool switcherOn);
// The footer under the Workspace Pie page's delete switch.
std::string deleteFooter(bool closes);

}  // namespace PageModels

}  // namespace vemble
