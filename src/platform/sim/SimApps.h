#pragma once

// The running-applications family over the desktop model: lists and snapshots, the program's
// requests to other applications, their observation, installed bundles and opening applications.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Apps.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/Bundles.h"
#include "platform/sim/DesktopContext.h"
#include "platform/sim/DesktopEvents.h"
#include "platform/sim/SimSelfApp.h"

namespace vemble::plat::sim {

// Requests (activate, hide, unhide, terminate) are journaled under "apps" and answered as the
// application's profile says, once its process runs; opening an application answers later on the
// desktop's own thread.
class SimApps final : public Apps {
 public:
  SimApps(DesktopContext& ctx, AppTable& apps, Bundles& bundles, DesktopEvents& events)
      : ctx_(ctx), apps_(apps), bundles_(bundles), events_(events), self_(ctx, apps, bundles) {}

  std::vector<AppInfo> running() override;
  void runningInto(std::vector<AppInfo>& out) override;
  std::optional<AppInfo> byPid(Pid pid) override;
  std::optional<AppFlags> flagsByPid(Pid pid) override;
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
  bool focusSink() override;
  SimSelfApp& simSelf() { return self_; }
  const SimSelfApp& simSelf() const { return self_; }

  // ---- Script ----
  void setOpenLatency(double seconds) { openLatency_ = seconds; }
  void setOpenFails(std::string appPath, std::string error) {
    openFailures_[std::move(appPath)] = std::move(error);
  }

 private:
  // The answer to an open request: a failure, the running instance, or a new launch.
  void openInstalled(std::string path, OpenConfig config,
                     std::function<void(std::optional<Pid>, std::optional<std::string>)> done);

  DesktopContext& ctx_;
  AppTable& apps_;
  Bundles& bundles_;
  DesktopEvents& events_;
  SimSelfApp self_;
  double openLatency_ = 0.1;
  std::map<std::string, std::string> openFailures_;
};

}  // namespace vemble::plat::sim
