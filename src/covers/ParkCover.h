#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/FlatNumberMap.h"
#include "base/Geometry.h"
#include "base/Ids.h"
#include "base/Lifetime.h"
#include "covers/core/CoverGeometry.h"
#include "covers/core/WallpaperChoice.h"
#include "platform/Dispatch.h"
#include "platform/Panels.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Sync.h"
#include "platform/Types.h"
#include "platform/Wallpapers.h"

namespace vemble {

// The wallpaper panels over the slivers that parked windows leave at a display's corner: one
// cover per display, filled from two strips of the display's wallpaper, stacked directly above
// the topmost parked window, with holes where current windows lie behind it. It follows switches
// closely (hooks called by window visibility) and otherwise refreshes on window moves, on changes
// of displays, wallpaper and appearance, and every 3 s.
//
// Main thread only, except noteSent.
class ParkCover {
 public:
  using Win = CoverGeometry::Win;
  // A display's rendered strips; a failed render keeps its key with no images, so the same key
  // is not rendered again.
  struct Strips {
    std::string key;
    std::shared_ptr<const CoverGeometry::Pixels> left, right;
    double scale = 1;
  };

  ParkCover();
  ~ParkCover();
  ParkCover(const ParkCover&) = delete;
  ParkCover& operator=(const ParkCover&) = delete;

  // The program's single instance, created on first use.
  static ParkCover& shared();

  // "parkCoverOn": absent, or anything but a Bool, reads as on. Turning it off stops the service;
  // turning it on starts it once the engine runs.
  static bool enabled();
  static void setEnabled(bool on);
  // "parkCoverOn" as the user stored it; false when never stored.
  static bool chosenOn();

  // Starts the covers when they are enabled and not running yet.
  void start();
  void stop();
  bool running() const { return running_; }
  // Schedules one refresh; any number of requests before it runs give one.
  void setNeedsRefresh();
  // Refreshes at once when running.
  void refreshNow();
  // Notification handlers: the wallpaper, displays or appearance may have changed; an application
  // activated or the workspace changed; a drawn wallpaper may be moving.
  void changed();
  void switched();
  void liveMayMove();

  // ---- The hooks of a switch, called in its order ----
  // Before any window moves: the shown windows that land in a covered corner, in raising order.
  std::vector<WindowID> cornerIncoming(const std::vector<std::pair<WindowID, Rect>>& windows,
                                       std::optional<WindowID> front);
  // After the write-ahead record: what is about to show and park.
  void willShow(const std::vector<std::pair<WindowID, Rect>>& shown,
                const std::vector<WindowID>& parking, bool adding);
  // The move jobs append the windows they are about to park, from the per-process queues.
  // [any thread]
  void noteSent(const std::vector<WindowID>& ids);
  // Between move slices: takes the windows sent since the last call and follows the fast watch.
  void serviceWatch();
  // After the moves: the windows that went to their park positions.
  void parked(const std::vector<WindowID>& ids);
  // After focus was handed back, when cornerIncoming raised nothing.
  void raiseIncoming();

  // The cover window of a display while it is ordered in (diagnostics).
  std::optional<WindowID> coverWindow(DisplayID display) const;

 private:
  struct Screen {
    DisplayID id = 0;
    plat::ScreenInfo info;
    Rect bounds;  // window-server space
  };
  struct Panel {
    std::unique_ptr<plat::Panel> panel;
    std::vector<Rect> lastHoles;
    int lastShaded = -1;
    std::vector<bool> lastFocused;
    bool lastDark = false;
    Size lastSize;
  };
  struct Key {
    std::optional<std::string> key;
    double at = 0;
  };
  struct Choice {
    std::optional<WallpaperChoice::Source> source;
    std::optional<plat::DesktopPicture> picture;
  };
  // A window's place in one refresh's list, by number: the first place of a number listed twice.
  // The first few look-ups walk the list; the index is sorted only for a refresh that asks more.
  class ListIndex {
   public:
    explicit ListIndex(const std::vector<Win>& windows) : windows_(windows) {}
    std::optional<size_t> find(int64_t id) const;

   private:
    static constexpr int kWalks = 4;
    const std::vector<Win>& windows_;
    mutable int lookups_ = 0;
    mutable bool built_ = false;
    mutable std::vector<std::pair<int64_t, size_t>> byID_;  // sorted by number, then place
  };
  // The numbers a fast-watch tick compares: each watched window's number and origin, in the order
  // the window server described them, then each shown cover's number and the count of windows
  // above it.
  struct FastSignature {
    std::vector<std::array<int64_t, 3>> windows;
    std::vector<std::pair<int64_t, int64_t>> covers;
    // The same windows at the same places, whatever their order, and the same covers.
    bool same(const FastSignature& other) const;
  };

  // ---- Refresh and placement ----
  void refresh();
  // Fills `out` (emptied first) with the on-screen layer-0 windows, front to back.
  void layerZeroWindows(std::vector<Win>& out) const;
  std::vector<Screen> screens() const;
  double primaryHeight() const;
  void update(const Screen& screen, const std::vector<Win>& windows, const ListIndex& index);
  // The frame a window about to show lands at, if it is one (whether the record still holds is
  // the caller's to tell).
  const Rect* incomingFrame(int64_t id) const;
  // When the window went to its park position in this switch, if it did.
  std::optional<double> goneAt(int64_t id) const;
  void hide(DisplayID id, const std::optional<std::string>& why);
  void note(DisplayID id, const std::string& message);
  Panel& panelFor(DisplayID id);
  void showPicture(Panel& p, const CoverGeometry::Pixels& picture, double scale,
                   const ScreenRect& frame);
  void cut(Panel& p, const std::vector<Rect>& holes, int shaded, const std::vector<bool>& focused,
           bool dark);
  // The shadows around the first `shaded` holes, shown where the picture is.
  void shadeHoles(Panel& p, const std::vector<Rect>& holes, int shaded,
                  const std::vector<bool>& focused, bool dark);
  std::optional<WindowID> focusedWindow(const std::vector<Win>& windows, const ListIndex& index,
                                        const std::vector<CoverGeometry::Placed>& current) const;

  // ---- Raising windows above the covers ----
  // The display's current windows but those in `leaving` (sorted) are the ones that may come
  // forward with `wanted`.
  void sortForward(const std::vector<Win>& wanted,
                   const std::vector<CoverGeometry::Placed>& current,
                   const std::vector<int64_t>& leaving, const ListIndex& index);
  void checkSorted(std::vector<int64_t> ids);
  std::vector<WindowID> closeAndOrder(const std::vector<std::pair<WindowID, Rect>>& windows,
                                      std::optional<WindowID> front);

  // ---- The wallpaper ----
  Choice choose(const Screen& screen, bool dark);
  std::optional<std::string> wallpaperKey(const Screen& screen);
  std::optional<std::string> cachedKey(const Screen& screen);
  // The display's choice in the wallpaper store as last read; a store changed since is read
  // again off the main thread, and its choices replace these once read.
  std::optional<WallpaperChoice::StoreChoice> storeChoice(DisplayID id);
  void readStore(std::optional<double> modified);
  std::string storePath() const;
  bool choiceMoved();
  std::string choiceSignature(const Screen& screen);
  bool isDark() const;
  void render(const Screen& screen);
  void copied(DisplayID id, std::string key, double scale,
              std::optional<std::pair<CoverGeometry::Pixels, CoverGeometry::Pixels>> got);
  void settle(DisplayID id);

  // ---- Watches ----
  void watchFast(std::vector<WindowID> ids);
  void fastSignature(FastSignature& out);
  void checkStore();

  bool running_ = false;
  std::map<DisplayID, Panel> panels_;
  std::map<DisplayID, Strips> strips_;
  bool pending_ = false;
  bool storeChangePending_ = false;
  plat::Token timer_, watchTimer_, fastTimer_, storeTimer_, wallpaperWatch_, mouseUp_;
  std::vector<plat::Token> observers_;
  std::optional<std::string> lastChoices_;
  std::map<DisplayID, std::string> lastLog_;
  // The last "covering" text per display and the numbers it shows: the parked count, then the
  // area and each hole as printed.
  struct Covering {
    std::vector<std::array<long long, 4>> shown;
    std::string text;
  };
  std::map<DisplayID, Covering> covering_;
  std::vector<std::array<long long, 4>> coveringRoom_;
  // What each shown cover's picture was cut for: the strips' key, the area and the core.
  struct Shown {
    std::string key;
    Rect area, core;
  };
  std::map<DisplayID, Shown> shown_;
  std::shared_ptr<plat::Queue> renderQueue_, sortQueue_;
  std::map<DisplayID, double> settling_;
  double watchUntil_ = 0;
  std::unordered_map<int64_t, double> sortAsked_, cannotSort_;
  std::unordered_map<int64_t, int> sortFails_;
  bool sortInFlight_ = false;
  // The windows that went to their park positions in this switch and when: their places in
  // goneTimes_ by number. Every sliver of every refresh is looked up there, and in incoming_.
  FlatNumberMap<size_t> gone_;
  std::vector<double> goneTimes_;
  std::map<DisplayID, Rect> areas_;
  std::vector<WindowID> fastIDs_;
  double fastUntil_ = 0;
  FastSignature fastLast_, fastNow_;
  // The windows about to show, sorted and each once, and the frame each lands at; their places
  // by number.
  std::vector<int64_t> incomingIDs_;
  std::vector<Rect> incomingFrames_;
  FlatNumberMap<size_t> incoming_;
  std::vector<int64_t> outgoing_;  // sorted, each once
  double incomingUntil_ = 0;
  std::map<DisplayID, Key> keys_;
  std::set<DisplayID> rendering_;
  // The wallpaper store's choices by display UUID, read for the store's modification time.
  struct StoreRead {
    std::optional<double> modified;
    std::map<std::string, std::optional<WallpaperChoice::StoreChoice>> choices;
  };
  std::optional<StoreRead> store_;
  bool storeReading_ = false;
  std::map<std::string, std::optional<plat::PictureFileInfo>> fileInfo_;
  // Room kept between refreshes, which run up to 60 times a second while a switch settles.
  std::vector<Win> listRoom_;
  // What an update sorts a display's windows into, kept between updates for its room.
  struct UpdateRoom {
    CoverGeometry::Classes classes;
    // The slivers of windows about to show, with the frame each lands at.
    std::vector<std::pair<const CoverGeometry::Placed*, const Rect*>> incoming;
    std::vector<int64_t> ids, left;
  };
  UpdateRoom updateRoom_;

  // Guards sentIDs only, for one append, take or emptying; never nests with another lock.
  plat::UnfairLock sentLock{"ParkCover.sentLock"};
  std::vector<WindowID> sentIDs VEMBLE_GUARDED_BY(sentLock);
  // The queues' jobs reach the platform (the wallpapers, the windows, the main loop) only while
  // this is open, and it closes when the covers go: a queue runs the jobs it holds after it was
  // dropped, when the platform may be gone too.
  struct Gate {
    plat::Mutex lock{"ParkCover.gate"};
    bool open VEMBLE_GUARDED_BY(lock) = true;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
  Lifetime alive_;
};

}  // namespace vemble
