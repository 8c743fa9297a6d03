#pragma once

// Applications installed on the simulated machine, running or not: bundles by path with their
// Info.plist, code-signature verdicts by executable path, and the icons of other files.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sim/AppTable.h"
#include "platform/sim/DesktopContext.h"

namespace vemble::plat::sim {

class Bundles {
 public:
  explicit Bundles(DesktopContext& ctx) : ctx_(ctx) {}

  // Fills in what a spec leaves out: bundle path "/Applications/<name>.app", executable
  // "<bundle>/Contents/MacOS/<name>", icon tag "icon:<bundle id or name>".
  static void complete(AppSpec& spec);
  // The bundle of an application that starts running (completed); its signature verdict counts
  // unless one was scripted for its executable.
  void add(AppSpec spec);
  // Registers an installed application (for locate, infoPlist, icons and open) without launching.
  void install(AppSpec spec);

  const AppSpec* find(std::string_view bundlePath) const;
  std::optional<std::string> locate(std::string_view bundleID) const;
  bool isPlatformSigned(std::string_view executablePath) const;
  void setSignature(std::string executablePath, bool platformSigned) {
    signatures_[std::move(executablePath)] = platformSigned;
  }
  std::optional<std::string> fileIcon(std::string_view path) const;
  void setFileIcon(std::string path, std::string tag) {
    fileIcons_[std::move(path)] = std::move(tag);
  }

 private:
  DesktopContext& ctx_;
  std::map<std::string, AppSpec, std::less<>> bundles_;  // by bundle path
  std::map<std::string, bool, std::less<>> signatures_;
  std::map<std::string, std::string, std::less<>> fileIcons_;
};

}  // namespace vemble::plat::sim
