#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/EventTaps.h"
#include "platform/Notifications.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/Wallpapers.h"
#include "platform/Web.h"
#include "platform/WindowServer.h"

class QObject;

namespace vemble::plat::host {

// The desktop as the program sees it before the X11 backend exists: a trusted process on a
// desktop with no other applications and no windows. Lists answer empty (never failure), so the
// services run their "nothing to manage" paths; the private calls are absent; nothing is ever
// announced except screen changes and power-off. Screens are real, from Qt. The program's own
// application is real too (pid, bundle id "com.vemble.app", the build's version).
//
// Accessibility: trusted; application elements answer an empty "AXWindows"/"AXChildren", no value
// for the focused and main window, and AttributeUnsupported/ActionUnsupported for the rest; no
// element lies under any point; observers are accepted and never called.
class EmptyAccessibility final : public Accessibility {
 public:
  bool processTrusted() override { return true; }
  bool trustedWithPrompt() override { return true; }
  AXElement systemWide() override;
  AXElement application(Pid pid) override;
  void setMessagingTimeout(const AXElement&, double) override {}
  AX<AXValue> copy(const AXElement& element, std::string_view attribute) override;
  AX<std::vector<AXValue>> copyMany(const AXElement& element,
                                    std::span<const std::string_view> attributes) override;
  AXError set(const AXElement&, std::string_view, const AXValue&) override {
    return AXError::AttributeUnsupported;
  }
  AXError perform(const AXElement&, std::string_view) override {
    return AXError::ActionUnsupported;
  }
  AX<Pid> pid(const AXElement& element) override;
  AX<WindowID> windowNumber(const AXElement&) override { return {AXError::Failure, 0}; }
  AX<std::optional<AXElement>> elementAt(float, float) override {
    return {AXError::Success, std::nullopt};
  }
  AX<ObserverRef> createObserver(Pid pid, Callback callback) override;
  AXError addNotification(const ObserverRef&, const AXElement&, std::string_view) override {
    return AXError::Success;
  }
  void removeNotification(const ObserverRef&, const AXElement&, std::string_view) override {}
  void scheduleOnMain(const ObserverRef&) override {}
  void unscheduleFromMain(const ObserverRef&) override {}

 private:
  std::shared_ptr<const int> systemWide_ = std::make_shared<const int>(0);
};

// No windows, no Spaces, no private "windows above" call. The session dictionary holds only the
// login session's id; the lock and console keys are missing, which reads as unlocked and on the
// console.
class EmptyWindowServer final : public WindowServer {
 public:
  explicit EmptyWindowServer(SystemInfo& sys) : sys_(sys) {}
  std::optional<std::vector<WinDesc>> list(uint32_t, WindowID = 0) override {
    return std::vector<WinDesc>{};
  }
  std::optional<std::vector<WinDesc>> describe(std::span<const WindowID>) override {
    return std::vector<WinDesc>{};
  }
  std::optional<std::vector<std::pair<WindowID, Rect>>> frames(std::span<const WindowID>) override {
    return std::vector<std::pair<WindowID, Rect>>{};
  }
  std::optional<std::vector<WindowID>> above(WindowID) override { return std::nullopt; }
  int64_t levelForKey(LevelKey key) override;
  std::vector<SpaceID> spaces(WindowID, int) override { return {}; }
  std::optional<SpaceID> activeSpace() override { return std::nullopt; }
  std::optional<std::vector<std::pair<std::string, int>>> displaySpaces() override {
    return std::vector<std::pair<std::string, int>>{};
  }
  std::shared_ptr<const Dict> sessionDictionary() override;
  bool postKeyToPid(Pid, uint16_t, uint64_t, bool) override { return false; }

 private:
  SystemInfo& sys_;
};

// The private activation calls do not exist here.
class EmptyFrontProcess final : public FrontProcess {
 public:
  bool hasPsnLookup() override { return false; }
  bool hasSetFront() override { return false; }
  bool hasPostRecord() override { return false; }
  int32_t psnForPid(Pid, Psn*) override { return -1; }
  int32_t setFront(const Psn&, WindowID, uint32_t) override { return -1; }
  int32_t postRecord(const Psn&, const std::array<uint8_t, 248>&) override { return -1; }
};

// Workspace events: only ScreenParametersChanged (from Qt's screen signals) and WillPowerOff
// (from logind, through the host's session notices) ever fire; the others need the X11 backend.
class ScreenOnlyWorkspaceEvents final : public WorkspaceEvents {
 public:
  explicit ScreenOnlyWorkspaceEvents(RunLoop& main) : main_(main) {}
  Token observe(WsEvent event, std::function<void(const std::optional<AppRef>&)> fn) override;
  // Delivers an event to its observers as main-queue entries, in registration order. [main]
  void announce(WsEvent event);

 private:
  struct Observer {
    WsEvent event;
    std::function<void(const std::optional<AppRef>&)> fn;
    bool removed = false;
  };
  using Observers = std::vector<std::shared_ptr<Observer>>;
  RunLoop& main_;
  std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

// Never fires yet: the program's own activation and window events come with its Qt panels.
class SilentAppEvents final : public AppEvents {
 public:
  Token observe(AppEvent, Task) override {
    return Token([] {});
  }
};

// Screens from QGuiApplication, the primary first; frames converted to screen space (origin at
// the primary's bottom-left, y up). A display's number and UUID are derived from its name, so
// they stay the same across runs. The list is kept current on the main thread from Qt's screen
// signals, which also announce ScreenParametersChanged; any thread may read the displays.
// Without a QGuiApplication there are no screens.
class QtScreens final : public Screens {
 public:
  explicit QtScreens(ScreenOnlyWorkspaceEvents& events);  // [main]
  ~QtScreens() override;
  std::optional<std::vector<DisplayInfo>> activeDisplays(size_t max = 16) override;
  DisplayID mainDisplay() override;
  std::vector<ScreenInfo> screens() override;
  std::optional<size_t> mainScreen() override;
  ScreenPoint mouseLocation() override;

 private:
  void refresh();
  void watch();
  ScreenOnlyWorkspaceEvents& events_;
  std::unique_ptr<QObject> context_;
  std::mutex m_;
  std::vector<DisplayInfo> displays_;
  std::vector<ScreenInfo> screens_;
};

// The program itself.
class HostSelfApp final : public SelfApp {
 public:
  explicit HostSelfApp(RunLoop& main) : main_(main) {}
  Pid pid() override;
  std::string bundleID() override { return "com.vemble.app"; }
  std::string bundlePath() override;  // the executable's folder
  std::string executablePath() override;
  std::string version() override;  // the build's version, "?" when the build set none
  std::string shortVersion() override { return version(); }
  std::string name() override { return "Vemble"; }
  // vemble.png beside the executable (a build folder), else where an installation puts it.
  std::optional<Image> icon() override;
  Policy policy() override;
  void setPolicy(Policy policy) override;
  bool isActive() override;
  void activate(bool ignoringOtherApps) override;
  bool darkAppearance() override;
  void terminate() override;  // asks the main loop to end

 private:
  RunLoop& main_;
  std::mutex m_;
  Policy policy_ = Policy::Accessory;  // a menu-bar program until a window needs the foreground
};

// No running applications; every action answers "not sent"; observers are never called (a list
// observer asking for it gets its initial call); lookups answer none; open() reports an error.
class EmptyApps final : public Apps {
 public:
  explicit EmptyApps(RunLoop& main) : main_(main), self_(main) {}
  std::vector<AppInfo> running() override { return {}; }
  std::optional<AppInfo> byPid(Pid) override { return std::nullopt; }
  std::vector<AppInfo> byBundleID(std::string_view) override { return {}; }
  std::optional<AppInfo> frontmost() override { return std::nullopt; }
  bool activate(Pid, bool) override { return false; }
  bool hide(Pid) override { return false; }
  bool unhide(Pid) override { return false; }
  bool terminate(Pid) override { return false; }
  Token observeList(std::function<void()> fn, bool callNow) override;
  Token observeApp(Pid, std::function<void()>) override {
    return Token([] {});
  }
  std::optional<Value> infoPlist(std::string_view, std::string_view) override {
    return std::nullopt;
  }
  bool isPlatformSigned(std::string_view) override { return false; }
  std::optional<Image> icon(Pid) override { return std::nullopt; }
  std::optional<Image> iconForFile(std::string_view) override { return std::nullopt; }
  std::optional<std::string> locate(std::string_view) override { return std::nullopt; }
  std::string displayName(std::string_view appPath) override;
  void open(std::string_view appPath, const OpenConfig& config,
            std::function<void(std::optional<Pid>, std::optional<std::string>)> done) override;
  SelfApp& self() override { return self_; }

 private:
  RunLoop& main_;
  HostSelfApp self_;
};

// No input reaches the program before the X11 backend: the system refuses every tap (as without
// Accessibility trust), the tap list is empty, posted keys go nowhere and no modifier is held.
class NoEventTaps final : public EventTaps {
 public:
  std::unique_ptr<TapPort> createHeadTap(uint64_t, TapCallback, RunLoop&) override {
    return nullptr;
  }
  std::optional<std::vector<TapListEntry>> list(size_t) override {
    return std::vector<TapListEntry>{};
  }
  void postHID(int64_t, bool, uint64_t) override {}
  uint64_t hidFlags() override { return 0; }
  uint64_t currentModifiers() override { return 0; }
};

// The lock state cannot be read or changed yet: always off, every change refused.
class NoCapsLock final : public CapsLockState {
 public:
  bool set(bool) override { return false; }
  bool isOn() const override { return false; }
};

// No browser is known without a desktop: none listed, none the default, a change refused (so the
// link switch stays off) and links go nowhere.
class NoBrowsers final : public Browsers {
 public:
  std::vector<std::string> htmlOpeners() override { return {}; }
  std::vector<Opener> httpsOpeners() override { return {}; }
  std::optional<std::string> defaultOpener() override { return std::nullopt; }
  void setDefault(std::string, std::function<void(std::optional<std::string>)> done) override {
    done(std::string("no desktop to register with"));
  }
  void open(std::string, std::string) override {}
  void openNewInstance(std::string, std::vector<std::string>,
                       std::function<void(std::optional<std::string>)> done) override {
    done(std::string("no desktop to start a browser on"));
  }
};

// Without a desktop nothing is shown behind windows: no picture, nothing drawn, nothing decoded.
class NoWallpapers final : public Wallpapers {
 public:
  std::optional<DesktopPicture> picture(DisplayID) override { return std::nullopt; }
  std::optional<PictureFileInfo> inspect(const std::string&) override { return std::nullopt; }
  std::optional<Image> decode(const std::string&, int, int) override { return std::nullopt; }
  std::optional<Image> copy(DisplayID, const Rect&, double) override { return std::nullopt; }
  bool compositing() override { return false; }
};

// Every family of the stand-in, owned together. [main] to construct.
struct EmptyDesktop {
  EmptyDesktop(RunLoop& main, SystemInfo& sys)
      : workspace(main), ws(sys), screens(workspace), apps(main) {}
  ScreenOnlyWorkspaceEvents workspace;
  SilentAppEvents appEvents;
  EmptyAccessibility ax;
  EmptyWindowServer ws;
  EmptyFrontProcess front;
  QtScreens screens;
  EmptyApps apps;
  NoEventTaps taps;
  NoCapsLock caps;
  NoBrowsers browsers;
  NoWallpapers wallpapers;
};

}  // namespace vemble::plat::host
