#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Processes.h"

namespace vemble::plat::host {

// The fields of /proc/<pid>/stat that the process table uses.
struct ProcStat {
  std::string comm;  // between the first "(" and the last ")": names may hold spaces and ")"
  char state = '?';
  Pid ppid = 0;                   // field 4
  uint64_t utime = 0, stime = 0;  // fields 14 and 15, clock ticks
  uint64_t startTicks = 0;        // field 22, clock ticks since boot
};
// Parses one stat line; nullopt when it is malformed. Pure.
std::optional<ProcStat> parseProcStat(std::string_view line);
// A "Key:  123 kB" line of /proc/<pid>/status in bytes; nullopt when the key is missing. Pure.
std::optional<uint64_t> statusKilobytes(std::string_view status, std::string_view key);
// Boot-relative clock ticks as a start time, never through the wall clock, so a clock step
// cannot break the identity check. Pure.
StartTime startTimeFromTicks(uint64_t ticks, uint64_t ticksPerSecond);

// The process table from /proc. A process is identified by its pid and start time; signals go
// through a pidfd opened before the start time is compared, so a reused pid is never signalled.
// [any thread]
class HostProcessTable final : public ProcessTable {
 public:
  Pid selfPid() const override;
  std::vector<Pid> listPids() override;
  // The name is the executable's file name when /proc/<pid>/exe is readable, else the kernel's
  // short command name.
  std::optional<ProcInfo> info(Pid pid) override;
  // Without the executable's file name: one read of stat per process.
  std::vector<ProcInfo> all() override;
  // CPU: user + system time. Footprint: anonymous resident memory plus swap.
  std::optional<ProcUsage> usage(Pid pid) override;
  std::vector<Pid> childPids(Pid pid, size_t max = 256) override;
  std::optional<std::string> cwd(Pid pid) override;
  SendResult signalIfSame(Pid pid, StartTime start, Sig sig, int* errnoOut) override;
};

}  // namespace vemble::plat::host
