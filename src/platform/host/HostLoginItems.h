#pragma once

#include <optional>
#include <string>

#include "platform/LoginItems.h"

namespace vemble::plat::host {

// The login item is the desktop's autostart entry "vemble.desktop" under $XDG_CONFIG_HOME/autostart
// (~/.config/autostart): enabled while the entry exists and does not say Hidden=true. Registering
// writes an entry that starts this executable, only when it is an installed program: one run from
// a CMake build folder is refused, since the entry would start whatever that folder holds at the
// next login. Unregistering removes the entry.
class HostLoginItems final : public LoginItems {
 public:
  // Empty: the folder from the environment, and the running executable.
  explicit HostLoginItems(std::string autostartDir = {}, std::string executable = {});

  Status status() override;
  std::optional<std::string> setEnabled(bool enabled) override;

  std::string entryPath() const;
  // The entry's text for an executable: its Exec line quoted as desktop entries require.
  static std::string entryText(const std::string& executable);
  // Whether the executable lies inside a CMake build folder (a folder above it holds
  // CMakeCache.txt).
  static bool inBuildTree(const std::string& executable);

 private:
  std::string dir_, exe_;
};

}  // namespace vemble::plat::host
