/*
 * Reads process facts from the text files and links under /proc, and stops or continues a process
 * after checking its identity. Most queries go through readStat, which loads one stat line and
 * hands it to parseProcStat; usage adds the status file, and info adds the exe link. Processes can
 * vanish between any two reads, so a file that cannot be read becomes nullopt or a skipped entry.
 * Start times all come from startTimeFromTicks with the same tick rate, which lets a value from
 * info or all be compared exactly in signalIfSame.
 */
#include "platform/host/HostProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include "platform/host/Pidfd.h"

#include <cerrno>
#include <charconv>
#include <sstream>

#include "platform/host/UniqueFd.h"

namespace vemble::plat::host {

namespace {

// Succeeds only when the number takes up the whole text, so "12 " and "12a" fail, as does a value
// out of range for T.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Plain reads: /proc files are small, and the process table reads thousands of them per pass.
std::optional<std::string> readText(const std::string& path) {
  // Close-on-exec keeps the descriptor out of a child that another thread may be spawning at this
  // moment.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    // Reading up to end of file is needed because /proc files report a size of 0, so the length
    // cannot be asked for beforehand.
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

std::optional<std::string> readLink(const std::string& path) {
  char buf[4096];
  ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
  // A completely filled buffer may hold a cut path, so it counts as a failure rather than
  // returning part of a name.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

std::string procPath(Pid pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// Asked once and kept; the static initialisation is thread-safe. The fallback of 100 also keeps a
// failed sysconf from leading to a division by zero.
uint64_t ticksPerSecond() {
  static const uint64_t hz = [] {
    long v = ::sysconf(_SC_CLK_TCK);
    return v > 0 ? static_cast<uint64_t>(v) : uint64_t{100};
  }();
  return hz;
}

std::optional<ProcStat> readStat(Pid pid) {
  auto text = readText(procPath(pid, "stat"));
  if (!text) return std::nullopt;
  return parseProcStat(*text);
}

}  // namespace

std::optional<ProcStat> parseProcStat(std::string_view line) {
  size_t open = line.find('(');
  // Searching from the end copes with names that contain a parenthesis: "42 (a) b) S 1 ..." gives
  // pid 42 and the name "a) b".
  size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  Pid pid;
  std::string_view head = line.substr(0, open);
  while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
  if (!parseNumber(head, pid)) return std::nullopt;

  ProcStat st;
  st.comm = std::string(line.substr(open + 1, close - open - 1));
  // Fields from 3 on, separated by single spaces.
  std::string_view rest = line.substr(close + 1);
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n')) ++i;
    size_t j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\n') ++j;
    if (j > i) fields.push_back(rest.substr(i, j - i));
    i = j;
  }
  // Takes the field numbers of the proc manual. The split starts after the name, so field 3 is at
  // index 0 and field 22 at index 19.
  auto field = [&](size_t number) { return fields[number - 3]; };
  // Field 22 needs 20 entries. The count has to be tested first, since field() does no range check
  // of its own.
  if (fields.size() < 22 - 2 || field(3).size() != 1) return std::nullopt;
  st.state = field(3)[0];
  if (!parseNumber(field(4), st.ppid) || !parseNumber(field(14), st.utime) ||
      !parseNumber(field(15), st.stime) || !parseNumber(field(22), st.startTicks))
    return std::nullopt;
  return st;
}

std::optional<uint64_t> statusKilobytes(std::string_view status, std::string_view key) {
  size_t at = 0;
  while (at < status.size()) {
    size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    std::string_view line = status.substr(at, end - at);
    at = end + 1;
    // The colon must follow the key directly, so a longer key that merely begins with this one
    // does not match. The size test keeps that index inside the line.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
    std::string_view value = line.substr(key.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    if (value.ends_with(" kB")) value.remove_suffix(3);
    uint64_t kb;
    if (!parseNumber(value, kb)) return std::nullopt;
    // For example, "RssAnon:   123 kB" gives 125952 bytes.
    return kb * 1024;
  }
  return std::nullopt;
}

StartTime startTimeFromTicks(uint64_t ticks, uint64_t hz) {
  // The remainder is scaled to microseconds before dividing, or the fraction would be lost: 12345
  // ticks at 100 per second give 123 seconds and 450000 microseconds.
  return {ticks / hz, (ticks % hz) * 1'000'000 / hz};
}

Pid HostProcessTable::selfPid() const {
  return ::getpid();
}

std::vector<Pid> HostProcessTable::listPids() {
  std::vector<Pid> pids;
  DIR* dir = ::opendir("/proc");
  if (!dir) return pids;
  while (dirent* e = ::readdir(dir)) {
    Pid pid;
    // /proc also holds entries such as "self" and "meminfo", which fail the number test.
    if (parseNumber(std::string_view(e->d_name), pid) && pid >= 1) pids.push_back(pid);
  }
  ::closedir(dir);
  return pids;
}

std::optional<ProcInfo> HostProcessTable::info(Pid pid) {
  if (pid < 1) return std::nullopt;
  auto st = readStat(pid);
  if (!st) return std::nullopt;
  // The kernel's command name stands in until the exe link offers a better one, so a link that
  // cannot be read does not fail the query.
  ProcInfo info{pid, st->ppid, st->comm, startTimeFromTicks(st->startTicks, ticksPerSecond()),
                st->comm};
  if (auto exe = readLink(procPath(pid, "exe"))) {
    constexpr std::string_view kDeleted = " (deleted)";  // the binary was replaced on disk
    std::string_view path = *exe;
    // The suffix is removed before the last slash is looked for: "/opt/x/tool (deleted)" gives
    // "tool".
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    if (size_t slash = path.rfind('/'); slash != std::string_view::npos && slash + 1 < path.size())
      info.name = std::string(path.substr(slash + 1));
  }
  return info;
}

std::vector<ProcInfo> HostProcessTable::all() {
  std::vector<ProcInfo> out;
  // A process that ends after the listing has no stat to read and is left out.
  for (Pid pid : listPids())
    if (auto st = readStat(pid))
      out.push_back({pid, st->ppid, st->comm, startTimeFromTicks(st->startTicks, ticksPerSecond()),
                     st->comm});
  return out;
}

std::optional<ProcUsage> HostProcessTable::usage(Pid pid) {
  if (pid < 1) return std::nullopt;
  auto st = readStat(pid);
  auto status = readText(procPath(pid, "status"));
  if (!st || !status) return std::nullopt;
  ProcUsage u;
  // At 100 ticks per second one tick is 10,000,000 ns, so 250 ticks of user and system time make
  // 2.5 seconds.
  u.cpuNanos = (st->utime + st->stime) * (1'000'000'000 / ticksPerSecond());
  // A missing line counts as 0, as for kernel threads, which have no memory of their own to
  // report.
  u.footprintBytes = statusKilobytes(*status, "RssAnon").value_or(0) +
                     statusKilobytes(*status, "VmSwap").value_or(0);
  return u;
}

std::vector<Pid> HostProcessTable::childPids(Pid pid, size_t max) {
  std::vector<Pid> out;
  if (pid < 1) return out;
  std::string tasks = procPath(pid, "task");
  DIR* dir = ::opendir(tasks.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    // The kernel lists children by the thread that started them, so the lists of all threads are
    // joined. The max applies to the joined list, and a thread whose list cannot be read adds
    // nothing.
    auto text = readText(tasks + "/" + e->d_name + "/children");
    if (!text) continue;
    std::istringstream in(*text);
    Pid child;
    while (out.size() < max && in >> child) out.push_back(child);
  }
  ::closedir(dir);
  return out;
}

std::optional<std::string> HostProcessTable::cwd(Pid pid) {
  if (pid < 1) return std::nullopt;
  return readLink(procPath(pid, "cwd"));
}

SendResult HostProcessTable::signalIfSame(Pid pid, StartTime start, Sig sig, int* errnoOut) {
  // ESRCH means the process is already gone, which the caller sees as NotSameProcess. errnoOut is
  // written only here, so a mismatched start time leaves it untouched.
  auto failed = [&](int e) {
    if (errnoOut) *errnoOut = e;
    return e == ESRCH ? SendResult::NotSameProcess : SendResult::Failed;
  };
  if (pid < 1) return SendResult::NotSameProcess;
  // The pidfd pins the process first; a start time read afterwards that still matches proves
  // the pidfd is the process the caller means.
  UniqueFd pidfd(pidfdOpen(pid));
  if (!pidfd.valid()) return failed(errno);
  auto st = readStat(pid);
  if (!st) return SendResult::NotSameProcess;
  // If pid 700 ended and was given to a newer process, the start ticks differ and nothing is sent.
  if (!(startTimeFromTicks(st->startTicks, ticksPerSecond()) == start))
    return SendResult::NotSameProcess;
  int number = sig == Sig::Stop ? SIGSTOP : SIGCONT;
  // Sent through the descriptor rather than the pid: should the process end after the check, the
  // call fails with ESRCH instead of reaching a new owner of the number.
  if (pidfdSendSignal(pidfd.get(), number) != 0) return failed(errno);
  return SendResult::Sent;
}

}  // namespace vemble::plat::host
