/*
 * Gathers facts about the system and its user from the kernel, the environment, the password
 * database and, when built in, logind. The text parsing sits in free functions that take the text
 * as an argument, and the methods only fetch it. A source that fails yields a plain fallback
 * instead of an error: "0.0.0", 0, "/" or no value.
 */
#include "platform/host/HostSystemInfo.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#ifdef VEMBLE_HAVE_LOGIND
#include <systemd/sd-login.h>
#endif

namespace vemble::plat::host {

std::string versionTriple(std::string_view release) {
  std::string out;
  for (int part = 0; part < 3; ++part) {
    size_t digits = 0;
    while (digits < release.size() && release[digits] >= '0' && release[digits] <= '9') ++digits;
    // For "6.1-rc1" the parts are "6", "1" and, with the rest dropped at the "-", a filled-in "0":
    // "6.1.0".
    out += digits ? std::string(release.substr(0, digits)) : "0";
    if (part < 2) out += '.';
    release.remove_prefix(digits);
    // Only a "." continues the version; "-rc1", "+" or a build suffix ends it.
    if (!release.empty() && release.front() == '.' && digits) {
      release.remove_prefix(1);
    } else {
      release = {};
    }
  }
  return out;
}

int64_t bootTimeFromProcStat(std::string_view procStat) {
  constexpr std::string_view kKey = "btime ";
  size_t at = 0;
  while (at < procStat.size()) {
    size_t end = procStat.find('\n', at);
    if (end == std::string_view::npos) end = procStat.size();
    std::string_view line = procStat.substr(at, end - at);
    // Past the newline; after a last line without one this lies beyond the end and stops the loop.
    at = end + 1;
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    int64_t v = 0;
    auto r = std::from_chars(line.data(), line.data() + line.size(), v);
    // Trailing text after the number is tolerated, but an unreadable, zero or negative one counts
    // as missing.
    return r.ec == std::errc() && v > 0 ? v : 0;
  }
  return 0;
}

std::optional<std::string> auditSessionFromText(std::string_view sessionid) {
  // The number must fill the whole text below, so the file's closing newline has to go first;
  // "12\n" is accepted, "12x" is not.
  while (!sessionid.empty() && (sessionid.back() == '\n' || sessionid.back() == ' '))
    sessionid.remove_suffix(1);
  uint32_t id = 0;
  auto r = std::from_chars(sessionid.data(), sessionid.data() + sessionid.size(), id);
  if (r.ec != std::errc() || r.ptr != sessionid.data() + sessionid.size()) return std::nullopt;
  // (uint32_t)-1: the process belongs to no audit session.
  if (id == UINT32_MAX) return std::nullopt;
  return std::to_string(id);
}

std::string HostSystemInfo::osVersionText() const {
  utsname u{};
  if (::uname(&u) != 0) return "0.0.0";
  return versionTriple(u.release);
}

int64_t HostSystemInfo::bootTime() {
  std::ifstream in("/proc/stat");
  if (!in) return 0;
  std::ostringstream s;
  s << in.rdbuf();
  return bootTimeFromProcStat(s.str());
}

uint32_t HostSystemInfo::uid() {
  return ::getuid();
}

std::string HostSystemInfo::home() {
  // An empty HOME counts as unset.
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  std::vector<char> buf(16384);
  passwd pw{}, *found = nullptr;
  // pw_dir points into buf, and the returned string copies it before buf is freed.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir)
    return pw.pw_dir;
  return "/";
}

std::optional<std::string> HostSystemInfo::loginSessionID() {
#ifdef VEMBLE_HAVE_LOGIND
  for (int attempt = 0; attempt < 2; ++attempt) {
    char* session = nullptr;
    // The user's graphical session is asked for first, then the session of the calling process
    // (pid 0).
    int r =
        attempt == 0 ? sd_uid_get_display(::getuid(), &session) : sd_pid_get_session(0, &session);
    if (r >= 0 && session && *session) {
      std::string id(session);
      std::free(session);
      return id;
    }
    // Reached on failure or an empty name; freeing null is harmless.
    std::free(session);
  }
#endif
  std::ifstream in("/proc/self/sessionid");
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return auditSessionFromText(s.str());
}

}  // namespace vemble::plat::host
