#pragma once

// The program's own application over the desktop model: its bundle, policy, activation, the
// system's appearance and its termination request.

#include <optional>
#include <string>

#include "platform/Apps.h"
#include "platform/sim/AppTable.h"
#include "platform/sim/Bundles.h"
#include "platform/sim/DesktopContext.h"

namespace vemble::plat::sim {

class SimSelfApp final : public SelfApp {
 public:
  SimSelfApp(DesktopContext& ctx, AppTable& apps, Bundles& bundles)
      : ctx_(ctx), apps_(apps), bundles_(bundles) {}

  Pid pid() override;
  std::string bundleID() override;
  std::string bundlePath() override;
  std::string executablePath() override;
  std::string version() override;
  std::string shortVersion() override;
  std::string name() override;
  std::optional<Image> icon() override { return icon_; }
  Policy policy() override;
  void setPolicy(Policy policy) override;
  bool isActive() override;
  void activate(bool ignoringOtherApps) override;
  bool darkAppearance() override { return dark_; }
  void terminate() override;

  // ---- Script ----
  void setDarkAppearance(bool dark) { dark_ = dark; }
  // The program's icon (none: its picture is missing); a tag alone at first.
  void setIcon(std::optional<Image> icon) { icon_ = std::move(icon); }
  bool terminateRequested() const { return terminateRequested_; }

 private:
  std::optional<std::string> plistString(const char* key);
  DesktopContext& ctx_;
  AppTable& apps_;
  Bundles& bundles_;
  bool dark_ = false;
  std::optional<Image> icon_ = Image{"icon:self", 256, 256, 2, nullptr, nullptr};
  bool terminateRequested_ = false;
};

}  // namespace vemble::plat::sim
