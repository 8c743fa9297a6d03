// New windows here: a new window that came up in a poor place is moved where its application's
// parked window was, an application is asked for a new window in the current workspace without
// bringing the other workspaces' windows along, and the menu item that opens a new window.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "store/Engine.h"
#include "tracking/WindowTracker.h"
#include "visibility/VisibilityLog.h"
#include "visibility/WindowVisibility.h"
#include "visibility/core/ParkGeometry.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PauseCalls.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

using visibility::kLog;

namespace {

// A window counts as cornered within 4 across and 40 down of a usable area's top left, in either
// direction. With that point at 0,25, a window at 3,60 is cornered and one at 0,70 is not, since
// 45 exceeds 40.
constexpr double kCornerX = 4, kCornerY = 40, kMenuBarMargin = 1, kNewWindowDelay = 0.15;
constexpr std::string_view kStickies = "com.apple.Stickies";

std::string lowered(std::string s) {
  // The parameter is unsigned char because tolower is undefined for negative values, which bytes
  // above 127 become where char is signed.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A failed read and a value of another type both give an empty list, so the menu walk below needs
// no error checks of its own.
std::vector<plat::AXElement> axChildren(const plat::AXElement& e) {
  auto v = plat::accessibility().copy(e, plat::ax::kChildren);
  if (!v.ok()) return {};
  if (auto* list = std::get_if<std::vector<plat::AXElement>>(&v.value)) return *list;
  return {};
}

// An attribute that is missing, unreadable or not a boolean counts as disabled.
bool axEnabledTrue(const plat::AXElement& e) {
  auto v = plat::accessibility().copy(e, plat::ax::kEnabled);
  const bool* b = v.ok() ? std::get_if<bool>(&v.value) : nullptr;
  return b && *b;
}

// Matches without regard to case: "New Window" and "New Finder Window" pass, "New Tab" and "Open
// New Window" do not. "New Note" passes for one bundle ID only, and an absent ID never equals it.
bool qualifiesAsNewWindow(const std::string& title, const std::optional<std::string>& bundleID) {
  const std::string t = lowered(title);
  if (!t.starts_with("new")) return false;
  return t.find("window") != std::string::npos || t == "new" || t == "new document" ||
         (t == "new note" && bundleID == kStickies);
}

}  // namespace

// Returns nothing when the window can't be judged, its current frame when it is left alone, and
// otherwise the frame asked for, which is not read back.
std::optional<Rect> WindowVisibility::placeNewWindow(const plat::AXElement& element,
                                                     const plat::AppInfo& app) {
  if (!Engine::running() || restoring_) return std::nullopt;
  std::optional<WindowState> state = readState(element);
  if (!state || !state->frame) return std::nullopt;
  const std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  if (screens.empty()) return std::nullopt;
  const Rect frame = *state->frame;
  if (state->fullScreen || state->minimized) return frame;
  // Screen frames measure y upwards from the bottom, window frames downwards from the top, so each
  // screen is flipped about the first one's top edge. With h at 900, a usable area reaching up to
  // 875 gets its top at 25. The empty check above must stay ahead of front().
  const double h = screens.front().frame.maxY();
  std::vector<std::pair<Rect, Rect>> list;
  for (const plat::ScreenInfo& s : screens)
    list.emplace_back(Rect{s.frame.minX(), h - s.frame.maxY(), s.frame.width(), s.frame.height()},
                      Rect{s.visibleFrame.minX(), h - s.visibleFrame.maxY(), s.visibleFrame.width(),
                           s.visibleFrame.height()});
  if (list.empty()) return frame;
  bool corner = false, underMenuBar = false;
  for (const auto& [whole, usable] : list) {
    if (std::fabs(frame.minX() - usable.minX()) <= kCornerX &&
        std::fabs(frame.minY() - usable.minY()) <= kCornerY)
      corner = true;
    // The point one below the middle of the top edge decides which display the window is on. With
    // a usable top of 25, a window at 23 is under the menu bar and one at 24 is not, because of
    // the margin of 1.
    if (whole.contains(Point{frame.midX(), frame.minY() + 1}) &&
        usable.minY() - kMenuBarMargin > frame.minY())
      underMenuBar = true;
  }
  if (!corner && !underMenuBar) {
    if (ParkGeometry::isReachable(frame, displayBounds())) return frame;
    return placeOffScreen(element, app, frame);
  }

  // The application's most recently used parked window is preferred. Only if none is in that list
  // does the second loop take the first parked one not marked extra.
  const ParkedWindow* record = nullptr;
  for (WindowID w : WindowTracker::shared().windowMRU())
    if (const ParkedWindow* r = parks_.find(w); r && r->pid == app.pid) {
      record = r;
      break;
    }
  if (!record)
    for (const ParkedWindow& r : parks_.all())
      if (r.pid == app.pid && r.extra != true) {
        record = &r;
        break;
      }
  Rect target;
  // A record supplies size as well as position. Without one, a window under the menu bar keeps its
  // place as far as the screen allows, and one merely in the corner stays put.
  if (record)
    target = WindowTracker::shared().pulledOnScreen(record->frame);
  else if (underMenuBar)
    target = WindowTracker::shared().pulledOnScreen(frame);
  else
    return frame;
  plat::Accessibility& ax = plat::accessibility();
  if (target.width() != frame.width() || target.height() != frame.height())
    ax.set(element, plat::ax::kSize, target.size());
  ax.set(element, plat::ax::kPosition, target.origin());
  plat::logf(kLog, plat::Level::Default,
             "new window of %{public}@ came up at %.0f,%.0f%{public}@: placed at %.0f,"
             "%.0f%{public}@",
             app.bundleID.value_or("?"), frame.x, frame.y,
             std::string(underMenuBar ? " under the menu bar" : " in the corner"), target.x,
             target.y, std::string(record ? ", where its parked window was" : ""));
  return target;
}

Rect WindowVisibility::placeOffScreen(const plat::AXElement& element, const plat::AppInfo& app,
                                      const Rect& frame) {
  // A window manager puts a dialog over its parent, and a parent parked in the corner takes its
  // dialog out of reach with it. The dialog opens here: where the parent is shown again, when a
  // parked window of the application lies under it, else pulled onto the screen.
  const std::vector<Rect> displays = displayBounds();
  const ParkedWindow* under = nullptr;
  Point parkedAt;
  double most = 0;
  // Picks the parked window that the new one overlaps most. The saved frame says where the parent
  // is shown, so its parked position is worked out again. As the area must exceed the best so far,
  // starting from 0, windows that only touch don't count and the first wins a tie.
  for (const ParkedWindow& r : parks_.all()) {
    if (r.pid != app.pid) continue;
    const Point at = ParkGeometry::parkPoint(r.frame, r.bundleID, displays);
    const Rect overlap = Rect{at.x, at.y, r.frame.w, r.frame.h}.intersection(frame);
    const double area = overlap.isNull() ? 0 : overlap.w * overlap.h;
    if (area > most) {
      most = area;
      under = &r;
      parkedAt = at;
    }
  }
  Rect target = frame;
  if (under) {
    // Keeps the dialog's offset from its parent. A parent shown at 200,100 and parked at 1439,799
    // with a dialog at 1500,850 gives a shift of -1239,-699, so the dialog goes to 261,151.
    target.x += under->frame.x - parkedAt.x;
    target.y += under->frame.y - parkedAt.y;
  }
  target = WindowTracker::shared().pulledOnScreen(target);
  plat::accessibility().set(element, plat::ax::kPosition, target.origin());
  plat::logf(kLog, plat::Level::Default,
             "new window of %{public}@ came up out of reach at %.0f,%.0f: placed at %.0f,"
             "%.0f%{public}@",
             app.bundleID.value_or("?"), frame.x, frame.y, target.x, target.y,
             std::string(under ? ", over where its parked window shows" : ""));
  return target;
}

// A frozen application gives an empty list before its windows are asked for.
std::vector<WindowEntry> WindowVisibility::windowsElsewhere(const plat::AppInfo& app) {
  if (PauseCalls::isFrozen(app.pid)) return {};
  WorkspaceManager& wm = WorkspaceManager::shared();
  const std::optional<Uuid> active = wm.activeWorkspaceID();
  std::vector<WindowEntry> out;
  for (const WindowEntry& w : trackableWindowList(app.pid)) {
    // Per display, being shown decides, not the one active workspace. Otherwise a window without
    // an owner is left out; with no active workspace every owned window would count, so both
    // callers check for one first.
    if (wm.perDisplay()) {
      if (!wm.isShown(w.id)) out.push_back(w);
    } else if (auto owner = wm.owner(w.id); owner && owner != active) {
      out.push_back(w);
    }
  }
  return out;
}

// True means the request was taken on, not that a window opened; false leaves the opening to the
// caller, and otherwise is not called. Parking comes before unhiding, so that the windows of other
// workspaces don't appear with the application.
bool WindowVisibility::openNewWindowHere(const plat::AppInfo& app,
                                         std::function<void()> otherwise) {
  if (!Engine::running() || restoring_) return false;
  const std::optional<Uuid> active = WorkspaceManager::shared().activeWorkspaceID();
  if (!active || !app.bundleID) return false;
  const std::string bundleID = *app.bundleID;
  parkQuickly(windowsElsewhere(app), app, bundleID);
  // The first answer, yes or no, is kept under the bundle ID and spares later requests the menu
  // walk.
  if (!newWindowSupport_.contains(bundleID))
    newWindowSupport_[bundleID] = newWindowMenuItem(app).has_value();
  if (!newWindowSupport_[bundleID]) return false;
  if (noteUnhide(app)) plat::apps().unhide(app.pid);
  // The lambda holds copies, since the caller's references may be gone when it runs. It carries
  // the workspace of the request so that a switch made meanwhile can be noticed.
  later(
      kNewWindowDelay,
      [this, app, bundleID, workspace = *active, otherwise = std::move(otherwise)] {
        pressNewWindow(app, bundleID, workspace, otherwise);
      },
      "open here");
  return true;
}

// Everything is checked again after the delay. If the application has quit, the workspace has
// changed or a window is already here, the request ends without calling otherwise.
void WindowVisibility::pressNewWindow(const plat::AppInfo& app, const std::string& bundleID,
                                      const Uuid& workspace,
                                      const std::function<void()>& otherwise) {
  auto live = plat::apps().byPid(app.pid);
  if (!live || live->terminated) return;
  WorkspaceManager& wm = WorkspaceManager::shared();
  if (wm.activeWorkspaceID() != std::optional<Uuid>(workspace)) return;
  std::vector<WindowEntry> windows;
  if (!PauseCalls::isFrozen(app.pid)) windows = trackableWindowList(app.pid);
  // A window not yet tracked counts as one the application has just opened itself; pressing the
  // menu item too would give a second.
  for (const WindowEntry& w : windows)
    if (wm.owner(w.id) == std::optional<Uuid>(workspace) || !wm.isWindowTracked(w.id)) {
      plat::logf(kLog, plat::Level::Default, "open here: %{public}@ made its own window", bundleID);
      return;
    }
  plat::logf(kLog, plat::Level::Default, "open here: pressing New Window in %{public}@", bundleID);
  std::optional<plat::AXElement> item = safariProfileItem(*live, workspace);
  if (!item) item = newWindowMenuItem(*live);
  // The fallback runs both when no item is found and when the press fails.
  if (!item || plat::accessibility().perform(*item, plat::ax::kPress) != plat::AXError::Success) {
    if (otherwise) otherwise();
  }
}

// Parks and unhides in the same order as openNewWindowHere, but presses nothing.
void WindowVisibility::prepareWindowHere(const plat::AppInfo& app) {
  if (!Engine::running() || restoring_) return;
  if (!WorkspaceManager::shared().activeWorkspaceID() || !app.bundleID) return;
  parkQuickly(windowsElsewhere(app), app, *app.bundleID);
  if (noteUnhide(app)) plat::apps().unhide(app.pid);
}

std::optional<plat::AXElement> WindowVisibility::newWindowMenuItem(const plat::AppInfo& app) {
  plat::Accessibility& ax = plat::accessibility();
  auto bar = ax.copy(ax.application(app.pid), plat::ax::kMenuBar);
  const plat::AXElement* menuBar = bar.ok() ? std::get_if<plat::AXElement>(&bar.value) : nullptr;
  if (!menuBar) return std::nullopt;
  std::vector<plat::AXElement> menus = axChildren(*menuBar);
  // On macOS the first two entries of the menu bar are the Apple menu and the application's own,
  // so the search covers only the two after them.
  for (size_t m = 2; m < menus.size() && m < 4; ++m) {
    for (const plat::AXElement& menu : axChildren(menus[m])) {
      for (const plat::AXElement& item : axChildren(menu)) {
        std::optional<std::string> title = axString(item, plat::ax::kTitle);
        if (!title || !qualifiesAsNewWindow(*title, app.bundleID) || !axEnabledTrue(item)) continue;
        // A submenu's entries sit two levels down, item to menu to entry, and are gathered into
        // one list.
        std::vector<plat::AXElement> sub;
        for (const plat::AXElement& c : axChildren(item)) {
          std::vector<plat::AXElement> inner = axChildren(c);
          sub.insert(sub.end(), inner.begin(), inner.end());
        }
        if (sub.empty()) return item;
        // An item with a submenu only opens it, so its first enabled entry with a title is
        // returned instead. If there is none, the search goes on to the next item.
        for (const plat::AXElement& s : sub) {
          std::optional<std::string> t = axString(s, plat::ax::kTitle);
          if (t && !t->empty() && axEnabledTrue(s)) return s;
        }
      }
    }
  }
  return std::nullopt;
}

bool WindowVisibility::isTrackedPerApp(const plat::AppInfo& app) {
  if (!app.bundleID || !WorkspaceManager::shared().isAppTracked(*app.bundleID)) return false;
  // The frozen test comes first so that a frozen application's windows are not listed; it counts
  // as having none.
  return PauseCalls::isFrozen(app.pid) || trackableWindowList(app.pid).empty();
}

}  // namespace vemble
