#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/Processes.h"

namespace vemble::plat::host {

// "major.minor.patch" from a kernel release such as "6.1.0-18-amd64" (missing parts are 0). Pure.
std::string versionTriple(std::string_view release);
// The "btime" line of /proc/stat; 0 when missing. Pure.
int64_t bootTimeFromProcStat(std::string_view procStat);
// The kernel's audit session of a process (/proc/<pid>/sessionid), which a login starts and its
// processes inherit; none when unset ("4294967295") or unreadable. Pure.
std::optional<std::string> auditSessionFromText(std::string_view sessionid);

// Facts about the system. The OS version is the kernel's; no capability gate applies on Linux
// (they stand for macOS releases), so every one answers false. [any thread]
class HostSystemInfo final : public SystemInfo {
 public:
  bool has(Cap) const override { return false; }
  std::string osVersionText() const override;
  int64_t bootTime() override;
  uint32_t uid() override;
  std::string home() override;
  // The login session: logind's graphical session of this user (what a program the desktop starts
  // outside any session belongs to), else the logind session of this process, else the kernel's
  // audit session; none when none is known. The same throughout one login, another after logging
  // out and in again.
  std::optional<std::string> loginSessionID() override;
};

}  // namespace vemble::plat::host
