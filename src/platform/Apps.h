#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"
#include "platform/Image.h"
#include "platform/Types.h"

namespace vemble::plat {

enum class Policy : int { Regular = 0, Accessory = 1, Prohibited = 2 };

// A snapshot of a running application's fields.
struct AppInfo {
  Pid pid = 0;
  std::optional<std::string> bundleID, name, bundlePath, executablePath;
  Policy policy = Policy::Regular;
  bool finishedLaunching = false, terminated = false, hidden = false, active = false;
  std::optional<double> launchDateWall;  // seconds since 1970
};

// The flags of a running application's snapshot, without its texts.
struct AppFlags {
  Policy policy = Policy::Regular;
  bool finishedLaunching = false, terminated = false, hidden = false, active = false;
};

// An application as a notification carries it.
struct AppRef {
  Pid pid = 0;
  AppInfo snapshot;
};

struct OpenConfig {
  std::vector<std::string> args;
  bool activates = true, addsToRecents = false, newInstance = false;
};

// The program's own application.
struct SelfApp {
  virtual ~SelfApp() = default;
  virtual Pid pid() = 0;
  virtual std::string bundleID() = 0;  // "com.vemble.app" when the bundle has none
  virtual std::string bundlePath() = 0;
  // The program's executable file (what a relaunch starts).
  virtual std::string executablePath() = 0;
  virtual std::string version() = 0;       // "CFBundleVersion", "?" when missing
  virtual std::string shortVersion() = 0;  // "CFBundleShortVersionString"
  virtual std::string name() = 0;
  // The application's own icon; none when its picture cannot be found or read. [main]
  virtual std::optional<Image> icon() = 0;
  virtual Policy policy() = 0;
  virtual void setPolicy(Policy) = 0;
  virtual bool isActive() = 0;
  virtual void activate(bool ignoringOtherApps) = 0;
  virtual bool darkAppearance() = 0;
  virtual void terminate() = 0;
};

// Running applications. Lists and fields are snapshots [any thread]; actions [main] (unhide
// [any]: window visibility's move jobs ask from an application's queue) report only whether the
// request was sent: the application answers later, or not at all.
struct Apps {
  virtual ~Apps() = default;
  virtual std::vector<AppInfo> running() = 0;  // system order
  // running() written over `out`: a backend that keeps its applications' texts assigns them into
  // the elements already there, so a caller that lists on every switch allocates only when an
  // application is new or its texts grew.
  virtual void runningInto(std::vector<AppInfo>& out) { out = running(); }
  virtual std::optional<AppInfo> byPid(Pid pid) = 0;
  // byPid's flags alone, for callers that ask of every application in a switch: a backend that
  // keeps its applications' texts answers without copying them.
  virtual std::optional<AppFlags> flagsByPid(Pid pid) {
    std::optional<AppInfo> a = byPid(pid);
    if (!a) return std::nullopt;
    return AppFlags{a->policy, a->finishedLaunching, a->terminated, a->hidden, a->active};
  }
  virtual std::vector<AppInfo> byBundleID(std::string_view bundleID) = 0;
  virtual std::optional<AppInfo> frontmost() = 0;
  virtual bool activate(Pid pid, bool ignoringOtherApps) = 0;
  virtual bool hide(Pid pid) = 0;
  virtual bool unhide(Pid pid) = 0;
  virtual bool terminate(Pid pid) = 0;  // a polite request
  // Changes of the running list; callbacks may come on any thread.
  virtual Token observeList(std::function<void()> fn, bool callNow) = 0;
  // Changes of one application's policy or finished-launching flag; any thread.
  virtual Token observeApp(Pid pid, std::function<void()> fn) = 0;
  // A key of another bundle's Info.plist.
  virtual std::optional<Value> infoPlist(std::string_view bundlePath, std::string_view key) = 0;
  // The code of an executable passes the "anchor apple" requirement.
  virtual bool isPlatformSigned(std::string_view executablePath) = 0;
  virtual std::optional<Image> icon(Pid pid) = 0;
  virtual std::optional<Image> iconForFile(std::string_view path) = 0;
  virtual std::optional<std::string> locate(std::string_view bundleID) = 0;
  virtual std::string displayName(std::string_view appPath) = 0;
  // Completion on any thread: the pid, or an error text.
  virtual void open(
      std::string_view appPath, const OpenConfig& config,
      std::function<void(std::optional<Pid>, std::optional<std::string> error)> done) = 0;
  virtual SelfApp& self() = 0;
  // Gives the keyboard to the program's focus sink: a window of its own, 1 × 1 and fully
  // transparent, that ignores the mouse and that no window list or switcher shows. Made on first
  // use and kept; put away whenever the program stops being active. False when this desktop has
  // none to give. [main]
  virtual bool focusSink() { return false; }
};

// The private process-activation entry points, resolved once per run; a missing one stays
// missing for the whole run. [any thread]
struct Psn {
  uint32_t high = 0, low = 0;
  friend bool operator==(const Psn&, const Psn&) = default;
};
struct FrontProcess {
  virtual ~FrontProcess() = default;
  virtual bool hasPsnLookup() = 0;
  virtual bool hasSetFront() = 0;
  virtual bool hasPostRecord() = 0;
  // 0 on success.
  virtual int32_t psnForPid(Pid pid, Psn* out) = 0;
  virtual int32_t setFront(const Psn& psn, WindowID window, uint32_t options) = 0;
  virtual int32_t postRecord(const Psn& psn, const std::array<uint8_t, 248>& record) = 0;
};

}  // namespace vemble::plat
