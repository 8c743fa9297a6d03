#pragma once

#include <string>
#include <string_view>

#include "platform/Processes.h"

namespace vemble::plat::host {

// "major.minor.patch" from a kernel release such as "6.1.0-18-amd64" (missing parts are 0). Pure.
std::string versionTriple(std::string_view release);
// The "btime" line of /proc/stat; 0 when missing. Pure.
int64_t bootTimeFromProcStat(std::string_view procStat);

// Facts about the system. The OS version is the kernel's; no capability gate applies on Linux
// (they stand for macOS releases), so every one answers false. [any thread]
class HostSystemInfo final : public SystemInfo {
 public:
  bool has(Cap) const override { return false; }
  std::string osVersionText() const override;
  int64_t bootTime() override;
  uint32_t uid() override;
  std::string home() override;
  // $XDG_SESSION_ID, set by logind for the login session.
  std::optional<std::string> loginSessionID() override;
};

}  // namespace vemble::plat::host
