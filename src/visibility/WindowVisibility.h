#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Uuid.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"

namespace vemble {

// Window visibility makes a workspace appear: it hides applications, parks windows at a display's
// corner and brings them back, restacks and hands focus back, and records what it did so that it
// can be undone.
//
// For now this is the service's face only: its state, the hidden-here sets the user keeps per
// workspace ("hiddenHereV1", loaded at creation and saved as it changes), and every operation with
// the least behaviour its description allows. Nothing is hidden, parked or moved yet; the layout,
// the park geometry, the write-ahead recovery record and the restore at quit come with window
// visibility's own subsystem.
//
// Main thread only.
class WindowVisibility {
 public:
  // A window moved off the screen, with what puts it back.
  struct ParkedWindow {
    WindowID windowID = 0;
    Pid pid = 0;
    std::string bundleID;
    std::string title;
    Rect frame;  // before it was parked
    std::optional<bool> extra;
    friend bool operator==(const ParkedWindow&, const ParkedWindow&) = default;
  };

  // What one layout was asked to do.
  struct LayoutRequest {
    Uuid target;
    std::optional<Uuid> claimUntrackedInto;
    bool focus = false;
    bool launching = false;
  };

  // Posted (default centre, no object) when a hidden-here set changes.
  static constexpr std::string_view hiddenHereChanged = "hiddenHereChanged";

  WindowVisibility();  // through shared() only
  WindowVisibility(const WindowVisibility&) = delete;
  WindowVisibility& operator=(const WindowVisibility&) = delete;

  // The program's single instance, created on first use.
  static WindowVisibility& shared();

  // ---- State ----
  std::map<WindowID, ParkedWindow> parked;  // the park records, by window number
  std::map<Pid, WindowID> parkedMain;       // per application, its main window a switch parked
  // Per workspace, the applications the user hid there. Whoever changes it saves it.
  std::map<Uuid, std::set<std::string>> hiddenHere;
  std::map<std::string, bool> newWindowSupport;  // bundle identifier → offers New Window

  // ---- Layout (for now: nothing to do) ----
  // Lays the target workspace out; untracked windows join `claimUntrackedInto`. For now it only
  // tells layoutWatch.
  void applyLayout(const Uuid& target, const std::optional<Uuid>& claimUntrackedInto, bool focus,
                   bool launching);
  // Runs at the start of every layout with what was asked. While the layout moves nothing, this is
  // the one trace a layout leaves: tests watch the callers' order and state through it.
  std::function<void(const LayoutRequest&)> layoutWatch;
  void refresh(const plat::AppInfo& app);
  void recoverFromPreviousRun();
  void restoreAll();
  void requestReparkAll();
  void hideForWorkspace(const plat::AppInfo& app);
  // False: nothing was started. `otherwise` is never run.
  bool openNewWindowHere(const plat::AppInfo& app, std::function<void()> otherwise);
  void primeSwitcher(const Uuid& workspace, const plat::AppInfo& front,
                     std::function<bool(WindowID, const plat::AXElement&)> minimized);
  // Empty: nothing is known to show.
  std::vector<plat::AppInfo> shownPinnedApps(Pid except);
  void showPrompt(const plat::AppInfo& app, const std::optional<plat::AXElement>& window);
  void rememberSafariProfile(const Uuid& leaving);

  // ---- Parked windows ----
  // For now nothing is ever parked: a move is left alone.
  void windowMoved(WindowID wid, const plat::AXElement& element);
  // Absent: the new window is left where it opened.
  std::optional<Rect> placeNewWindow(const plat::AXElement& element, const plat::AppInfo& app);
  bool isParked(WindowID wid) const;
  // For now false: the park zone comes with the park geometry.
  bool isInParkZone(const Rect& frame) const;
  void forgetParked(WindowID wid);
  void remapParked(WindowID old, WindowID to);
  void forgetApp(Pid pid);
  void mainIsHere(Pid pid);

  // The pids owning at least one window on screen now that is at a normal level, not transparent,
  // shows more than 3 × 3 pt on a display and is not parked.
  std::set<Pid> appsShowingWindows() const;

  // ---- Applications the program hid (for now: none) ----
  bool isOurs(Pid pid) const;
  void userUnhid(Pid pid);

  // ---- Hidden here ----
  bool isHiddenHere(std::string_view bundleID, const Uuid& in) const;
  // Takes the application out of the active workspace's set, saves, refreshes it when asked and
  // posts hiddenHereChanged; false when it was not hidden here.
  bool showHere(const plat::AppInfo& app, bool refresh);
  // For now: the log line only.
  void keepHiddenHere(const plat::AppInfo& app);
  void keepFocusHere(const plat::AppInfo& app);
  // Out of that one workspace's set; saved when it was there.
  void endHiddenHere(std::string_view bundleID, const Uuid& in);
  // Out of every set; saved when something was removed.
  void forgetHiddenHere(std::string_view bundleID);
  // Drops the sets of workspaces that no longer exist; saved when one was dropped.
  void pruneHiddenHere();
  // Writes "hiddenHereV1": workspace UUID text → its bundle identifiers sorted; removes the key
  // when no set remains. Sets of workspaces that no longer exist are dropped first.
  void saveHiddenHere();

 private:
  static std::map<Uuid, std::set<std::string>> loadHiddenHere();
  bool reparkAll_ = false;
};

}  // namespace vemble
