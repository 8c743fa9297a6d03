#pragma once

// Every window of the desktop in one z-order (other applications' windows, the system's menu bars,
// Dock and desktop pictures, the program's own panels): their frames, states, Spaces and numbers.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Types.h"
#include "platform/sim/AXTree.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DesktopEvents.h"
#include "platform/sim/DisplayLayout.h"

namespace vemble::plat::sim {

class AppTable;
struct SimApp;

// Window levels as the window server numbers them. Higher levels stack in front of lower ones.
namespace level {
inline constexpr int64_t kDesktopPicture = -2147483628, kDesktopIcon = -2147483608, kNormal = 0,
                         kFloating = 3, kModalPanel = 8, kDock = 20, kMainMenu = 24, kStatus = 25,
                         kPopUpMenu = 101, kOverlay = 102;
}

struct WindowSpec {
  std::string title = "Untitled";
  Rect frame{100, 100, 800, 600};
  std::string role = "AXWindow";
  std::string subrole = "AXStandardWindow";
  std::optional<std::string> identifier;
  std::optional<std::string> document;  // "AXDocument", a file URL as text
  int64_t level = level::kNormal;
  bool minimized = false;
  double alpha = 1;
  bool closeButton = true, closeEnabled = true;
  bool minimizeButton = true, minimizeEnabled = true;
  bool axListed = true;        // false: Accessibility never lists or reports this window
  bool numberReadable = true;  // false: its window number cannot be read through Accessibility
  // Becomes the application's main and key window (true, or when the application has none).
  bool focus = true;
  // The Spaces holding it. Empty: the active Space of the display that holds most of its frame.
  std::vector<SpaceID> spaces;
  bool allSpaces = false;
  std::optional<WindowID> number;  // a chosen number (must be unused); default: the next one
  // Elements inside the window after its buttons ("AXChildren"): static texts, groups.
  std::vector<AXItemSpec> content;
};

// Where AXRaise puts a window. The default is what the platform does; the alternative is kept
// for the restack tests that must hold under both.
enum class RaiseRule {
  // The top of its level, whichever application is active.
  TopOfLevel,
  // A window of an inactive application lands right below the active one's front window.
  BelowActiveAppsFront,
};

// What the desktop does with every window number when the machine wakes.
struct WakeRenumber {
  bool newElements = false;  // the applications also recreate their Accessibility elements
};

// A window of the model, as tests read it. What window lists and descriptions read of every
// window comes first and fills the record's first cache line, with the Spaces in the next: a list
// of a thousand windows then reads two lines of each rather than five scattered ones.
struct alignas(64) SimWindow {
  enum class System { None, DesktopPicture, DesktopIcon, MenuBar, Dock };
  WindowID number = 0;
  Pid owner = 0;
  int64_t level = 0;
  Rect frame;
  bool minimized = false, fullScreen = false, allSpaces = false;
  System system = System::None;
  double alpha = 1;
  std::vector<SpaceID> spaces;
  std::string title, role, subrole;
  std::optional<std::string> identifier, document;
  bool hasCloseButton = true, closeEnabled = true, hasMinimizeButton = true, minimizeEnabled = true;
  bool axListed = true, numberReadable = true;
  double trackableAt = 0;  // media time from which the subrole reads as set
  DisplayID systemDisplay = 0;
  std::vector<AXItemSpec> content;

  // Internals.
  std::shared_ptr<AXNode> element, closeButtonElement, minimizeButtonElement;
  std::optional<Rect> beforeFullScreen;
  SpaceID fullScreenSpace = 0;
  std::optional<Rect> lastShown;  // the last frame that showed more than 3 × 3 pt (pull backs)
};

// Each display carries a menu bar (the window server's), a desktop picture (the Dock's) and a
// desktop-icon window (the Finder's); the Dock window sits on the Dock's display. They follow
// every display change.
//
// Rules:
// - Raise: AXRaise puts the window at the top of its level whichever application is active
//   (RaiseRule::TopOfLevel); setRaiseRule(BelowActiveAppsFront) switches to the alternative.
// - On screen: not minimised, application not hidden (and past its unhide lag), on an active
//   Space of a display or on all Spaces, and showing at least some area on a display.
// - An application's moves follow its profile: refused, exact (noClamp), grown (resizeOnMove),
//   else clamped by the display layout; a window left with 3 × 3 pt or less on every display is
//   pulled back to its last such-visible frame when the profile says so. Position and size sets
//   on a full-screen window are answered Success and ignored.
// - A display change moves every application window that no longer shows 1 × 1 pt on any
//   display to the primary's visible frame (keeping its size).
// - Every change an application would announce is reported through Accessibility (moved,
//   resized, retitled, created, destroyed, (de)miniaturised), unless Accessibility does not list
//   the window (a system window, a window not listed, an application blind to Accessibility).
// - Window numbers are unique and stable, except for renumberAll (a wake).
class WindowStack {
 public:
  WindowStack(DesktopContext& ctx, DisplayLayout& layout, AXTree& ax, DesktopEvents& events,
              AppTable& apps);

  // ---- Reading ----
  const SimWindow* find(WindowID id) const;
  const SimWindow& need(WindowID id, const char* verb) const;
  const std::vector<WindowID>& zOrder() const { return z_; }  // the whole desktop, front to back
  // The same windows themselves, in the same order: a walk of the whole stack finds none by number.
  std::span<const SimWindow* const> stacked() const { return {zw_.data(), zw_.size()}; }
  std::vector<WindowID> windowsOf(Pid pid) const;  // front to back
  // The application's windows that Accessibility lists, front to back.
  std::vector<WindowID> axListed(Pid pid) const;
  // The application's front window that could take focus (not minimised), or 0.
  WindowID focusCandidate(Pid pid) const;
  bool onScreen(const SimWindow& w) const;
  // The same with the window's application already looked up (null: not an application's).
  bool onScreen(const SimWindow& w, const SimApp* owner) const;
  // onScreen in two halves, so that an on-screen list passes over a window that is minimised, on
  // another Space or off every display without looking up its application: the window's own part
  // (not minimised, on an active Space, some area on a display), then its application's (not
  // hidden, past its unhide lag).
  bool placedOnScreen(const SimWindow& w) const;
  bool ownerShows(const SimWindow& w, const SimApp* owner) const;
  // The same with the application's part already known (appShows: a request asks it once per
  // application rather than once per window).
  bool ownerShows(const SimWindow& w, bool appShows) const {
    return w.level <= level::kDesktopIcon || appShows;
  }
  bool appShows(const SimApp* owner) const;
  bool isOnScreen(WindowID id) const;
  // Changes of the window reach Accessibility observers.
  bool reported(const SimWindow& w) const;
  // The front window on screen at a point, if any.
  const SimWindow* windowAt(Point p) const;
  // The Spaces holding the window (for one on all Spaces: those of its display).
  std::vector<SpaceID> spacesOf(const SimWindow& w) const;

  // ---- Scripted changes (journaled under "desktop") ----
  WindowID open(Pid pid, WindowSpec spec);
  void close(WindowID id);
  void move(WindowID id, Point origin);  // a user drag: exact, unclamped
  void resize(WindowID id, Size size);
  void setFrame(WindowID id, Rect frame);
  void retitle(WindowID id, std::string title);
  void minimise(WindowID id);
  void unminimise(WindowID id);  // also raises it and makes it key when its app is frontmost
  void setFullScreen(WindowID id, bool on);
  // A user click on the window: its application frontmost, the window key, main and raised.
  void click(WindowID id);
  // The application changes its key (and main) window without raising anything.
  void setFocused(WindowID id);
  void setSubrole(WindowID id, std::string subrole);
  void setCloseButton(WindowID id, bool present, bool enabled);
  // Whether Accessibility lists the window. It leaves the list silently (a ghost: the window
  // server still lists it) and comes back with AXWindowCreated.
  void setAXListed(WindowID id, bool listed);
  // A tab merge: the window keeps its number and gets a new Accessibility element; the old one
  // is destroyed (AXUIElementDestroyed). With `announce`, AXWindowCreated reports the new one.
  void mergeTab(WindowID id, bool announce);
  void setSpaces(WindowID id, std::vector<SpaceID> spaces);
  void setOnAllSpaces(WindowID id, bool all);
  void setRaiseRule(RaiseRule rule) { raiseRule_ = rule; }
  // Gives every window of the other applications a new number now.
  void renumberAll(WakeRenumber how);

  // ---- What applications and the system do ----
  void raise(WindowID id);
  // The window goes; with `announce` its elements report AXUIElementDestroyed; with `refocusApp`
  // its application picks a new key and main window.
  void destroy(WindowID id, bool announce, bool refocusApp);
  // The window is closed (a close button, ⌘W, the user): the program's own windows announce
  // AnyWindowWillClose first.
  void closeNow(WindowID id);
  // The application's answers to Accessibility sets.
  void moveByApp(WindowID id, Point origin);
  void resizeByApp(WindowID id, Size size);
  void setMinimised(WindowID id, bool on);
  void applyFullScreen(WindowID id, bool on);

  // ---- The program's own panels ----
  // A number for a panel that is not in the stack yet.
  WindowID reserveNumber() { return nextWindow_++; }
  // Puts a panel's window in the stack, or moves it: owned by the program, not listed by
  // Accessibility, never made key by the stack. Directly above (or below) `relativeTo` when it is
  // in the stack, else at the top of its level.
  void placePanel(WindowID id, Rect frame, int64_t level, double alpha, bool allSpaces,
                  WindowID relativeTo = 0, bool above = true);
  // A placed panel's frame and alpha change in place.
  void updatePanel(WindowID id, Rect frame, double alpha);

  // ---- After a display change ----
  // Windows lose the Spaces that went away (those left with none join the primary's active one).
  void dropLostSpaces();
  void syncSystemWindows();
  void bringBackLostWindows();

 private:
  SimWindow* findMutable(WindowID id);
  SimWindow& needMutable(WindowID id, const char* verb);
  std::unique_ptr<SimWindow> makeWindow(Pid owner, WindowID number) const;
  WindowID addSystemWindow(SimWindow::System kind, Pid owner, DisplayID display, Rect frame,
                           int64_t lvl);
  // The only changes to the records, keeping the map and the index by number in step.
  SimWindow& keep(std::unique_ptr<SimWindow> w);
  std::unique_ptr<SimWindow> release(WindowID id);  // null: no such window
  void insertAtTop(SimWindow& w);
  // The only changes to the z-order, keeping the numbers and the windows in step.
  void stackAt(size_t at, SimWindow& w);
  void unstack(WindowID id);
  bool onActiveSpace(const SimWindow& w) const;
  // Changes a window's frame and reports AXWindowMoved / AXWindowResized.
  void changeFrame(SimWindow& w, Rect frame);
  void replaceElements(SimWindow& w, bool announceNew);
  void renumber(WindowID from, WindowID to);
  void schedulePullBack(SimWindow& w);

  DesktopContext& ctx_;
  DisplayLayout& layout_;
  AXTree& ax_;
  DesktopEvents& events_;
  AppTable& apps_;
  // Found by number (descriptions, scripted changes); walked only where the order cannot show.
  std::unordered_map<WindowID, std::unique_ptr<SimWindow>> windows_;
  // The same records by number, for the numbers below kIndexed: a description of hundreds of
  // windows finds each in one read of a flat table, not through the map's buckets and nodes.
  static constexpr WindowID kIndexed = 1 << 16;
  std::vector<SimWindow*> byNumber_;
  std::vector<WindowID> z_;     // front to back
  std::vector<SimWindow*> zw_;  // z_'s windows, index for index
  WindowID nextWindow_ = 1;
  RaiseRule raiseRule_ = RaiseRule::TopOfLevel;
};

}  // namespace vemble::plat::sim
