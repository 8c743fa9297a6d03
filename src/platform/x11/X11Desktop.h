#pragma once

// Other applications' windows, the applications they make up, the displays and the desktop's
// events on a real X11 desktop with an EWMH window manager. One X11Desktop owns the connection,
// a thread that reads the server's events, and the families that the program reaches through
// plat: Accessibility, the window server, screens, applications and workspace events.
//
// What stands for what:
// - An application is the set of managed client windows that share a pid (the X-Resource
//   extension's answer, else _NET_WM_PID); its bundle identifier is its desktop entry's id.
// - A window's number is its client XID; its frame is the client's geometry grown by the window
//   manager's _NET_FRAME_EXTENTS, in window-server space (origin at the primary monitor's
//   top-left).
// - Accessibility elements are client windows. What the server tells in events about a managed
//   client (its properties, geometry, map state) and about the root is kept in memory by the event
//   thread and answered from there; only what no event has told yet goes to the server, many
//   windows in one exchange. Moves are sent together and end when the server's events say each
//   frame got there. Observers and workspace events come from the server's events: the event
//   thread wakes the main thread, which reads the desktop once, compares it with the previous read
//   (X11Core::changes) and delivers what changed.
// - Spaces are EWMH desktops (Space id = desktop number + 1).
// What the X11 desktop does not have (a menu bar, a Dock, permission prompts, the private
// activation calls, event taps) answers as the empty desktop does.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Lifetime.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "platform/host/EmptyDesktop.h"
#include "platform/x11/X11Browsers.h"
#include "platform/x11/X11Input.h"
#include "platform/x11/X11KeyLayout.h"
#include "platform/x11/X11Wallpapers.h"
#include "platform/x11/XConnection.h"
#include "platform/x11/core/DesktopEntry.h"
#include "platform/x11/core/DesktopModel.h"

namespace vemble::plat::x11 {

class X11Desktop;

class X11Accessibility final : public Accessibility {
 public:
  explicit X11Accessibility(X11Desktop& d) : d_(d) {}
  bool processTrusted() override { return true; }
  bool trustedWithPrompt() override { return true; }
  AXElement systemWide() override;
  AXElement application(Pid pid) override;
  void setMessagingTimeout(const AXElement&, double) override {}
  AX<AXValue> copy(const AXElement& element, std::string_view attribute) override;
  AX<std::vector<AXValue>> copyMany(const AXElement& element,
                                    std::span<const std::string_view> attributes) override;
  AXError set(const AXElement& element, std::string_view attribute, const AXValue& value) override;
  std::vector<AX<std::vector<AXValue>>> copyManyEach(
      std::span<const AXElement> elements, std::span<const std::string_view> attributes) override;
  std::vector<std::optional<Rect>> frameEach(std::span<const AXElement> elements) override;
  std::vector<AXError> setEach(std::span<const AXElement> elements, std::string_view attribute,
                               std::span<const AXValue> values) override;
  AXError perform(const AXElement& element, std::string_view action) override;
  AX<Pid> pid(const AXElement& element) override;
  AX<WindowID> windowNumber(const AXElement& element) override;
  AX<std::optional<AXElement>> elementAt(float x, float y) override;
  AX<ObserverRef> createObserver(Pid pid, Callback callback) override;
  AXError addNotification(const ObserverRef& observer, const AXElement& element,
                          std::string_view notification) override;
  void removeNotification(const ObserverRef& observer, const AXElement& element,
                          std::string_view notification) override;
  void scheduleOnMain(const ObserverRef& observer) override;
  void unscheduleFromMain(const ObserverRef& observer) override;

 private:
  // Places a window's frame at `to` (root coordinates); `size` is its frame's size, `clientAt`
  // where that puts the client and `seen` where the client is now. Returns the sequence number of
  // the message that tells the window manager, none when it is not told.
  std::optional<uint32_t> moveFrame(xcb_window_t w, Point to, Size size, Point clientAt,
                                    Point seen);
  X11Desktop& d_;
};

class X11WindowServer final : public WindowServer {
 public:
  X11WindowServer(X11Desktop& d, SystemInfo& sys) : d_(d), sys_(sys) {}
  std::optional<std::vector<WinDesc>> list(uint32_t options, WindowID relativeTo = 0) override;
  std::optional<std::vector<WinDesc>> describe(std::span<const WindowID> ids) override;
  std::optional<std::vector<std::pair<WindowID, Rect>>> frames(
      std::span<const WindowID> ids) override;
  std::optional<std::vector<WindowID>> above(WindowID) override { return std::nullopt; }
  int64_t levelForKey(LevelKey key) override;
  std::vector<SpaceID> spaces(WindowID id, int mask = 7) override;
  std::optional<SpaceID> activeSpace() override;
  std::optional<std::vector<std::pair<std::string, int>>> displaySpaces() override;
  std::shared_ptr<const Dict> sessionDictionary() override;
  bool postKeyToPid(Pid pid, uint16_t key, uint64_t flags, bool down) override;

 private:
  X11Desktop& d_;
  SystemInfo& sys_;
};

// Displays are RandR 1.5 monitors, the primary first; a display's number is its first output's
// id and its UUID comes from the output's EDID (else the output's or monitor's name).
class X11Screens final : public Screens {
 public:
  explicit X11Screens(X11Desktop& d) : d_(d) {}
  std::optional<std::vector<DisplayInfo>> activeDisplays(size_t max = 16) override;
  DisplayID mainDisplay() override;
  std::vector<ScreenInfo> screens() override;
  std::optional<size_t> mainScreen() override;
  ScreenPoint mouseLocation() override;

 private:
  X11Desktop& d_;
};

class X11Apps final : public Apps {
 public:
  X11Apps(X11Desktop& d, RunLoop& main) : d_(d), main_(main), self_(main) {}
  std::vector<AppInfo> running() override;
  std::optional<AppInfo> byPid(Pid pid) override;
  std::vector<AppInfo> byBundleID(std::string_view bundleID) override;
  std::optional<AppInfo> frontmost() override;
  bool activate(Pid pid, bool ignoringOtherApps) override;
  bool hide(Pid pid) override;
  bool unhide(Pid pid) override;
  bool terminate(Pid pid) override;
  Token observeList(std::function<void()> fn, bool callNow) override;
  Token observeApp(Pid pid, std::function<void()> fn) override;
  std::optional<Value> infoPlist(std::string_view bundlePath, std::string_view key) override;
  bool isPlatformSigned(std::string_view) override { return false; }
  // The picture the application's windows publish, else its desktop entry's icon.
  std::optional<Image> icon(Pid pid) override;
  // The icon a desktop entry (an application's path) names.
  std::optional<Image> iconForFile(std::string_view path) override;
  std::optional<std::string> locate(std::string_view bundleID) override;
  std::string displayName(std::string_view appPath) override;
  void open(std::string_view appPath, const OpenConfig& config,
            std::function<void(std::optional<Pid>, std::optional<std::string>)> done) override;
  SelfApp& self() override { return self_; }
  bool focusSink() override;

 private:
  X11Desktop& d_;
  RunLoop& main_;
  host::HostSelfApp self_;
};

// Application and Space events come from the X11 desktop; sleep, wake, power-off and session
// events from the host's sources, which keep announcing them to `host`.
class X11WorkspaceEvents final : public WorkspaceEvents {
 public:
  X11WorkspaceEvents(RunLoop& main, WorkspaceEvents& host) : main_(main), host_(host) {}
  Token observe(WsEvent event, std::function<void(const std::optional<AppRef>&)> fn) override;
  // Delivers to the observers as main-queue entries, in registration order. [main]
  void announce(WsEvent event, const std::optional<AppRef>& app);

 private:
  struct Observer {
    WsEvent event;
    std::function<void(const std::optional<AppRef>&)> fn;
    bool removed = false;
  };
  using Observers = std::vector<std::shared_ptr<Observer>>;
  RunLoop& main_;
  WorkspaceEvents& host_;
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

// The program's own activation and window closing, from the server's events: the program is
// active while the window manager's active window is one of its own (the focus on a window of
// another program, or on none, resigns it), and a window of its own that stops being a managed
// client has closed.
class X11AppEvents final : public AppEvents {
 public:
  explicit X11AppEvents(RunLoop& main) : main_(main) {}
  Token observe(AppEvent event, Task fn) override;
  // Delivers to the observers as main-queue entries, in registration order. [main]
  void announce(AppEvent event);

 private:
  struct Observer {
    AppEvent event;
    Task fn;
    bool removed = false;
  };
  using Observers = std::vector<std::shared_ptr<Observer>>;
  RunLoop& main_;
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

class X11Desktop {
 public:
  // Whether the program runs in an X11 session: DISPLAY is set and Qt draws through xcb.
  static bool sessionIsX11(std::string* why);
  // Connects to the X server of `display` (DISPLAY when empty). `hostEvents` keeps delivering what
  // the X server does not tell (sleep, wake, power-off). None, with the reason, when the server
  // cannot be used. [main]
  static std::unique_ptr<X11Desktop> connect(MainLoop& main, WorkspaceEvents& hostEvents,
                                             SystemInfo& sys, const std::string& display,
                                             std::string* error);
  ~X11Desktop();
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  // Points the desktop families of `p` at this desktop.
  void install(Platform& p);

  X11Accessibility ax;
  X11WindowServer ws;
  X11Screens screens;
  X11Apps apps;
  X11WorkspaceEvents events;
  X11AppEvents appEvents;
  X11Browsers browsers;
  host::EmptyFrontProcess front;
  // The hotkeys' input and the key names; null when the server lacks what they need.
  std::unique_ptr<X11Input> input;
  std::unique_ptr<X11KeyLayout> keyLayout;
  // The wallpaper as the desktop draws or configures it; none when its connection failed.
  std::unique_ptr<X11Wallpapers> wallpapers;

  XConnection& x() { return *x_; }
  // Batches that waited for the server since the connection opened. [any]
  uint64_t roundTrips() const { return x_->roundTrips(); }

  // ---- Shared with the families (defined in the files named) ----

  // What the server's events keep current (X11Cache.cpp).
  // The facts of many windows: those of managed clients that no event has changed since they
  // were read come from memory, the rest from the server in one exchange. [any]
  std::vector<WindowFacts> facts(std::span<const xcb_window_t> ids, unsigned fields);
  // The same facts handed to `use` with their window's index in `ids`, without copying those kept
  // in memory: `use` runs under the desktop's lock for them and must not call back into it. [any]
  void visitFacts(std::span<const xcb_window_t> ids, unsigned fields,
                  const std::function<void(size_t, const WindowFacts&)>& use);
  // The root's window-manager state, likewise. [any]
  RootFacts root(bool children);
  // Returns once the event thread has taken in every event caused by requests sent before the
  // call; false when that took longer than `seconds`. [any, not the event thread]
  bool catchUp(double seconds);
  // Sends a change of our own window's property, whose event follows every event of the requests
  // sent before it; the event thread counts it in markersSeen_. The caller flushes once it has
  // released m_. [m_]
  uint64_t sendMark();
  // The number of a mark that follows every request sent so far, sent now or on its way soon;
  // markersSeen_ reaches it once the event thread took in their events. Flushed by the wait for
  // it. [m_]
  uint64_t markAfterNow();
  // A frame move sent: the client and, when the window manager was told, the sequence number of
  // that message and where the manager's answer must put the client (root coordinates).
  struct Sent {
    xcb_window_t client;
    std::optional<uint32_t> manager;
    Point clientAt;
  };
  // Waits until the server has carried out every request sent before the call and the event
  // thread took in the events they caused, so each frame is where it was sent; false when that
  // took longer than `seconds`. The window manager's answers to the messages sent are owed from
  // here on and awaited only before the client's next move (`awaitAnswers`). [any, not the event
  // thread]
  bool awaitMoves(std::span<const Sent> sent, double seconds);
  // Waits until the window manager answered every move message it owes an answer to about these
  // clients: one it carries out late would put the frame back where that message sent it, over
  // the move about to be made. An answer missing after `seconds` is given up on; a manager that
  // never answered is then not waited for again until it answers. [any, not the event thread]
  void awaitAnswers(std::span<const xcb_window_t> clients, double seconds);
  // How many waits for moves ran to their bound before they were woken. [any]
  uint64_t movesRunOut() const { return movesRunOut_; }
  // Whether the window manager is known to leave moves unanswered. [any]
  bool managerSilent() const { return managerSilent_; }
  // A move of the client to `clientAt` (root coordinates) from `seen`, where it is now: whether
  // the window manager is to be told of it, `visible` being whether it should be at all. False
  // when the manager believes it there already. Its belief is taken to be `seen` until it was
  // told or answered, as only we move frames behind its back. [any]
  bool tellManager(xcb_window_t client, Point clientAt, Point seen, bool visible);
  // Whether the client's frame is known to sit at `to` now. [any]
  bool frameAt(xcb_window_t client, Point to);
  // Forgets what is known of a client's `fields`, so that the next read asks the server. [any]
  void forget(xcb_window_t w, unsigned fields);

  // Elements (X11Elements.cpp). A window's element is the same object for as long as the window
  // lives; once it is gone every read on it fails while it still equals its copies.
  struct Node {
    enum class Kind { SystemWide, Application, Window, CloseButton, MinimizeButton } kind;
    Pid pid = 0;
    xcb_window_t window = 0;
    std::shared_ptr<std::atomic<bool>> gone;
  };
  static const Node* nodeOf(const AXElement& e);
  AXElement windowElement(xcb_window_t w, Pid pid);
  AXElement buttonElement(xcb_window_t w, Pid pid, bool close);
  void markGone(xcb_window_t w);
  // The pid owning a client, from the last read or the server. 0 when it cannot be told.
  Pid pidOf(xcb_window_t w);
  // The managed clients of a pid, front to back, from the server now.
  std::optional<std::vector<xcb_window_t>> clientsOf(Pid pid);
  // The window an application's activation brings forward: the one marked main, else its front.
  void setMain(Pid pid, xcb_window_t w);
  std::optional<xcb_window_t> mainWindow(Pid pid);

  // Observers (X11Elements.cpp).
  struct Observer {
    Pid pid = 0;
    Accessibility::Callback callback;
    std::vector<std::pair<AXElement, std::string>> registrations;
    std::shared_ptr<Source> source;
  };
  std::mutex observersMutex;
  std::vector<std::weak_ptr<Observer>> observers;
  void notify(Pid pid, std::optional<xcb_window_t> window, std::string_view name);

  // The last read of the desktop, shared with every thread (X11Events.cpp). A read shares the
  // snapshot instead of copying it: lists and reads of every window ask for it, many times a
  // switch.
  struct Snapshot {
    X11Core::DesktopModel model;
    std::vector<X11Core::AppModel> apps;  // system order
    std::map<Pid, AppInfo> info;
    uint32_t desktops = 1;
    std::vector<DisplayInfo> displays;
    std::vector<ScreenInfo> screens;
  };
  std::shared_ptr<const Snapshot> snapshot() const;
  std::optional<AppInfo> appInfo(Pid pid) const;
  // Every application's fields as the last read has them, in system order.
  std::vector<AppInfo> appInfos() const;
  // Observers of the application list and of single applications (X11Apps.cpp).
  std::mutex appObserversMutex;
  std::vector<std::shared_ptr<std::function<void()>>> listObservers;
  std::multimap<Pid, std::shared_ptr<std::function<void()>>> appObservers;

  // The installed desktop entries (X11Apps.cpp).
  const std::vector<X11Core::DesktopEntry>& entries();
  // Marks a client as iconified by a hide of its whole application, or takes the mark away. The
  // mark lives on the server, so that a later run of the program tells such a window from one the
  // user minimised. [any]
  void markHiddenWithApp(xcb_window_t w, bool on);
  // What tells this X server from any other for as long as it runs: a token on its root, made by
  // the first run of the program that asks; empty when the server answers nothing. Window numbers
  // hold only within one server, so a new one (a new login, startx again) is a new session. [any]
  std::string serverSession();
  // Sends a client message about `w` to the root, as a pager would. [any]
  // Returns the request's sequence number.
  uint32_t sendToRoot(xcb_window_t w, xcb_atom_t type, std::array<uint32_t, 5> data);
  // Gives the input focus to a window of our own that nobody sees, made on first use. [main]
  void focusSink();

 private:
  X11Desktop(std::unique_ptr<XConnection> x, MainLoop& main, WorkspaceEvents& hostEvents,
             SystemInfo& sys);
  void start();
  void readEvents();
  void pump();
  // Reads the managed windows with everything the model needs; none when the root cannot be read.
  std::optional<X11Core::DesktopModel> readModel(std::vector<WindowFacts>* facts);
  void refreshScreens(bool announce);
  AppInfo identify(const WindowFacts& f);
  void deliver(const std::vector<X11Core::Change>& changes, const Snapshot& before,
               const Snapshot& after);
  void bringBackHiddenWithApp(const Snapshot& s, Pid pid);
  // Takes in what an event says about the windows and the root (X11Cache.cpp); true when a
  // wait for events may end with it. [event thread]
  bool noteEvent(const xcb_generic_event_t* ev);
  // Starts keeping a newly watched client's facts; call after its events were asked for. [m_]
  void watch(xcb_window_t w, std::optional<xcb_window_t> frame, bool direct);
  // The record of a client's frame, kept both ways. [m_]
  void setFrame(xcb_window_t client, xcb_window_t frame, bool direct);
  void dropFrame(xcb_window_t client);
  void invalidate(xcb_window_t w, unsigned fields);  // [m_]
  // An override-redirect window shown: a root child of its own, kept like a client. [m_]
  void watchOverlay(xcb_window_t w);
  void forgetOverlay(xcb_window_t w);

  std::unique_ptr<XConnection> x_;
  MainLoop& main_;
  Lifetime alive_;
  xcb_window_t wakeWindow_ = 0;
  std::atomic<xcb_window_t> sink_{0};
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> pumpQueued_{false};
  std::atomic<bool> modelDirty_{true}, screensDirty_{true};

  mutable std::mutex m_;
  // Replaced, never changed, once shared; `editSnapshot` copies it first when it is. [m_]
  std::shared_ptr<Snapshot> snap_ = std::make_shared<Snapshot>();
  Snapshot& editSnapshot();
  std::vector<Pid> order_;
  std::set<xcb_window_t> watched_;               // clients whose events we asked for
  std::map<xcb_window_t, xcb_window_t> frames_;  // client → frame (a root child)
  std::map<xcb_window_t, Pid> pids_;
  // Each owner's managed clients, front to back, from the kept stacking and pids_: asked for once
  // per application in a switch, so made once for all of them. Current while `ownedVersion_`
  // equals `ownersVersion_`, which counts changes of either; `ownedComplete_` is false when a
  // client's owner was not known. [m_]
  std::map<Pid, std::vector<xcb_window_t>> owned_;
  uint64_t ownersVersion_ = 0, ownedVersion_ = ~uint64_t(0);
  bool ownedComplete_ = false;
  std::set<xcb_window_t> overlays_;  // shown override-redirect root children
  std::map<Pid, xcb_window_t> main_windows_;
  // The window the last read found focused (none before the first read), the client focused last
  // (0 once the focus was handed back from a window off every display), and the window off every
  // display that a user brought the focus to.
  std::optional<xcb_window_t> lastActive_;
  xcb_window_t lastClient_ = 0;
  xcb_window_t focusOffDisplays_ = 0;
  // Where the focus goes after the window manager handed it to a window off every display: a
  // window shown, or the sink (0). [main]
  std::optional<xcb_window_t> focusBack_;
  // Counted as the events arrive, so that a read sees what happened since the one before even
  // when the main thread was too busy to read in between: changes of the focused window, and
  // frames taken off screen (a window closed or minimised; our own panels do not count). [m_]
  uint64_t focusMoves_ = 0, withdrawals_ = 0;
  // Their values at the last read. [main]
  uint64_t focusMovesRead_ = 0, withdrawalsRead_ = 0;
  // When a read with the focus on none saw a window close or be minimised. [main]
  std::optional<std::chrono::steady_clock::time_point> withdrawnAt_;
  struct Elements {
    std::shared_ptr<Node> window, close, minimize;
  };
  std::map<xcb_window_t, Elements> elements_;
  // A managed client's facts as the server's events keep them: `fresh` names the fields no event
  // changed since they were read, `gen` counts the events about it, so that an answer that was
  // under way while one came is not kept. `inFrame` is the client's origin within its frame,
  // known when the frame is the client's parent, so that a frame's move places the client too.
  struct Cached {
    WindowFacts facts;
    unsigned fresh = 0;
    uint64_t gen = 0;
    bool direct = false;
    bool rootChild = false;  // an override-redirect window: its own frame
    std::optional<Point> inFrame;
    // The window manager's last answers to moves (its synthetic ConfigureNotify: sequence and the
    // client's place), newest last, a few kept so that one is not lost to the next in a burst.
    struct Answer {
      uint32_t sequence;
      Point at;
    };
    std::array<Answer, 4> answers{};
    size_t answerCount = 0;
    // The move message whose answer has not been seen yet, and where it puts the client.
    std::optional<Answer> owed;
    // Where the window manager believes the client is: its last answer or the place it was last
    // told, else where the client was first seen moved from (which the manager placed it at).
    std::optional<Point> believed;
  };
  std::map<xcb_window_t, Cached> cache_;
  std::map<xcb_window_t, xcb_window_t> frameClients_;  // frame → client
  struct CachedRoot {
    RootFacts facts;
    bool fresh = false, childrenFresh = false;
    uint64_t gen = 0;
  } rootCache_;
  // The threads waiting for events, each woken only once what it waits for came: a phase's moves
  // wait in a thread per application, and waking them all for every burst of events would cost
  // each of them a wake-up per burst. [m_]
  struct Waiter {
    explicit Waiter(const std::function<bool()>& d) : done(d) {}
    const std::function<bool()>& done;
    std::condition_variable woke;
    bool ready = false;
  };
  std::vector<std::shared_ptr<Waiter>> waiters_;
  std::atomic<uint64_t> movesRunOut_{0};
  // Flushes what was sent, then waits until `done` (called under m_) holds, for at most
  // `seconds`; whether it held. A wait that ran to its bound counts in `ranOut`. [m_ held]
  bool waitForEvents(std::unique_lock<std::mutex>& lock, double seconds,
                     const std::function<bool()>& done, std::atomic<uint64_t>* ranOut = nullptr);
  // Wakes the waiters whose wait ended. [event thread, not m_]
  void wakeWaiters();
  uint64_t markersSent_ = 0, markersSeen_ = 0;
  bool markWanted_ = false;  // a mark is to follow the one on its way [m_]
  std::atomic<bool> managerSilent_{false};
  bool managerAnswered_ = false;  // whether the window manager ever answered a move [m_]
  std::shared_ptr<Node> systemWide_;
  std::once_flag entriesOnce_, serverSessionOnce_;
  std::string serverSession_;
  std::vector<X11Core::DesktopEntry> entries_;

  friend class X11Accessibility;
  friend class X11WindowServer;
  friend class X11Screens;
};

}  // namespace vemble::plat::x11
