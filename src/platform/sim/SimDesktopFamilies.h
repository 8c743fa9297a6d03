#pragma once

// The platform families over the simulated desktop's model (Desktop). Each adapter keeps no state
// of its own: it reads and changes the model, spends the virtual time a call costs on the calling
// thread and journals what the program asked.

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Accessibility.h"
#include "platform/Apps.h"
#include "platform/Notifications.h"
#include "platform/Screens.h"
#include "platform/WindowServer.h"
#include "platform/sim/Desktop.h"

namespace vemble::plat::sim {

// One Accessibility element. Window and button elements live as long as anything holds them and
// keep their identity after their window is gone; application elements are made fresh per call.
struct AXNode {
  enum Kind { SystemWide, Application, Window, CloseButton, MinimizeButton };
  Kind kind = Application;
  Pid pid = 0;
  WindowID window = 0;  // windows and buttons: their window's current number
  bool destroyed = false;
  std::optional<double> timeout;    // set on this element
  std::optional<double> inherited;  // from the element it was last copied through
};

struct ObserverImpl {
  Pid pid = 0;
  Accessibility::Callback callback;
  bool notReady = false;  // created while its application was not ready: adds fail
  bool released = false;  // its application quit
  std::shared_ptr<Source> source;
  struct Registration {
    std::shared_ptr<const void> node;  // null for application-level notifications
    std::string name;
  };
  std::vector<Registration> registrations;
};

inline AXElement elementOf(const std::shared_ptr<AXNode>& n) {
  return AXElement(std::static_pointer_cast<const void>(n), n->pid, n->kind == AXNode::SystemWide);
}
inline AXNode* nodeOf(const AXElement& e) {
  // Nodes are created mutable; the handle only carries them as const.
  return const_cast<AXNode*>(static_cast<const AXNode*>(e.identity()));
}

// Short renderings for journal arguments.
inline std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}
inline std::string pointText(Point p) {
  return "(" + num(p.x) + ", " + num(p.y) + ")";
}
inline std::string sizeText(Size s) {
  return "(" + num(s.w) + " x " + num(s.h) + ")";
}
inline std::string rectText(const Rect& r) {
  return "(" + num(r.x) + ", " + num(r.y) + ", " + num(r.w) + " x " + num(r.h) + ")";
}
inline std::string errText(AXError e) {
  return std::to_string(static_cast<int32_t>(e));
}
std::string axValueText(const AXValue& v);
std::string elementText(const AXElement& e);

class SimAccessibility final : public Accessibility {
 public:
  explicit SimAccessibility(Desktop& d) : d_(d) {}
  bool processTrusted() override;
  bool trustedWithPrompt() override;
  AXElement systemWide() override;
  AXElement application(Pid pid) override;
  void setMessagingTimeout(const AXElement& element, double seconds) override;
  AX<AXValue> copy(const AXElement& element, std::string_view attribute) override;
  AX<std::vector<AXValue>> copyMany(const AXElement& element,
                                    std::span<const std::string_view> attributes) override;
  AXError set(const AXElement& element, std::string_view attribute, const AXValue& value) override;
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
  double timeoutOf(const AXNode& n) const;
  // Spends what a call into `pid` costs the calling thread; Success when the application answered.
  AXError roundTrip(Pid pid, double timeout, double* spent);
  // Before the round trip: an error that needs no answer from the application.
  std::optional<AXError> precheck(const AXElement& element) const;
  // After the round trip: the element still stands for something.
  std::optional<AXError> alive(const AXNode& n) const;
  AX<AXValue> read(AXNode& n, std::string_view attribute);
  AXError apply(AXNode& n, std::string_view attribute, const AXValue& value);
  Desktop& d_;
};

class SimWindowServer final : public WindowServer {
 public:
  explicit SimWindowServer(Desktop& d) : d_(d) {}
  std::optional<std::vector<WinDesc>> list(uint32_t options, WindowID relativeTo) override;
  std::optional<std::vector<WinDesc>> describe(std::span<const WindowID> ids) override;
  std::optional<std::vector<WindowID>> above(WindowID id) override;
  int64_t levelForKey(LevelKey key) override;
  std::vector<SpaceID> spaces(WindowID id, int mask) override;
  std::optional<SpaceID> activeSpace() override;
  std::optional<std::vector<std::pair<std::string, int>>> displaySpaces() override;
  std::optional<Dict> sessionDictionary() override;
  bool postKeyToPid(Pid pid, uint16_t key, uint64_t flags, bool down) override;

 private:
  WinDesc describeOne(const SimWindow& w) const;
  Desktop& d_;
};

class SimScreens final : public Screens {
 public:
  explicit SimScreens(Desktop& d) : d_(d) {}
  std::optional<std::vector<DisplayInfo>> activeDisplays(size_t max) override;
  DisplayID mainDisplay() override;
  std::optional<std::string> displayUUID(DisplayID id) override;
  std::vector<ScreenInfo> screens() override;
  std::optional<size_t> mainScreen() override;
  ScreenPoint mouseLocation() override;

 private:
  Desktop& d_;
};

// The 248-byte focus record: byte 4 = 0xF8, byte 8 = sequence (1 or 2), bytes 0x20–0x2F = 0xFF,
// byte 0x3A = 0x10, bytes 0x3C–0x3F = the window number (little-endian), every other byte 0.
// Answers the window number of a well-formed record.
std::optional<WindowID> parseFocusRecord(const std::array<uint8_t, 248>& record, uint8_t* seq);

class SimFrontProcess final : public FrontProcess {
 public:
  explicit SimFrontProcess(Desktop& d) : d_(d) {}
  bool hasPsnLookup() override;
  bool hasSetFront() override;
  bool hasPostRecord() override;
  int32_t psnForPid(Pid pid, Psn* out) override;
  int32_t setFront(const Psn& psn, WindowID window, uint32_t options) override;
  int32_t postRecord(const Psn& psn, const std::array<uint8_t, 248>& record) override;

  static constexpr int32_t kProcNotFound = kFrontProcNotFound, kParamErr = kFrontParamErr;

 private:
  Desktop& d_;
};

class SimSelfApp final : public SelfApp {
 public:
  explicit SimSelfApp(Desktop& d) : d_(d) {}
  Pid pid() override;
  std::string bundleID() override;
  std::string bundlePath() override;
  std::string version() override;
  std::string shortVersion() override;
  std::string name() override;
  Policy policy() override;
  void setPolicy(Policy policy) override;
  bool isActive() override;
  void activate(bool ignoringOtherApps) override;
  bool darkAppearance() override;
  void terminate() override;

 private:
  std::optional<std::string> plistString(const char* key);
  Desktop& d_;
};

class SimApps final : public Apps {
 public:
  explicit SimApps(Desktop& d) : d_(d), self_(d) {}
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
  bool isPlatformSigned(std::string_view executablePath) override;
  std::optional<Image> icon(Pid pid) override;
  std::optional<Image> iconForFile(std::string_view path) override;
  std::optional<std::string> locate(std::string_view bundleID) override;
  std::string displayName(std::string_view appPath) override;
  void open(
      std::string_view appPath, const OpenConfig& config,
      std::function<void(std::optional<Pid>, std::optional<std::string> error)> done) override;
  SelfApp& self() override { return self_; }

 private:
  Token listen(Pid pid, std::function<void()> fn);
  Desktop& d_;
  SimSelfApp self_;
};

class SimWorkspaceEvents final : public WorkspaceEvents {
 public:
  explicit SimWorkspaceEvents(Desktop& d) : d_(d) {}
  Token observe(WsEvent event, std::function<void(const std::optional<AppRef>&)> fn) override;

 private:
  Desktop& d_;
};

class SimAppEvents final : public AppEvents {
 public:
  explicit SimAppEvents(Desktop& d) : d_(d) {}
  Token observe(AppEvent event, Task fn) override;

 private:
  Desktop& d_;
};

const char* wsEventName(WsEvent e);

}  // namespace vemble::plat::sim
