/*
 * Renders a log call with private values hidden, then sends it to the journal or as a text line to
 * a descriptor. The sink is chosen at construction, and a build without journald forces the
 * stream. A journal send that fails falls through to the stream for that message, and the next
 * message tries the journal again.
 */
#include "platform/host/HostLog.h"

#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

#ifdef VEMBLE_HAVE_JOURNALD
#include <systemd/sd-journal.h>
#endif

#include "platform/host/HostClock.h"

namespace vemble::plat::host {

HostLog::Sink HostLog::detect() {
#ifdef VEMBLE_HAVE_JOURNALD
  struct stat st {};
  if (::stat("/run/systemd/journal/socket", &st) == 0 && S_ISSOCK(st.st_mode)) return Sink::Journal;
#endif
  return Sink::Stream;
}

HostLog::HostLog(Sink sink, int fd) : sink_(sink), fd_(fd) {
#ifndef VEMBLE_HAVE_JOURNALD
  sink_ = Sink::Stream;
#endif
}

int HostLog::priority(Level level) {
  switch (level) {
    case Level::Debug:
      return 7;
    case Level::Info:
      return 6;
    case Level::Default:
      return 5;
    case Level::Error:
      return 3;
  }
  return 5;
}

std::string HostLog::streamLine(double wall, int utcOffset, std::string_view category,
                                std::string_view message) {
  double local = wall + utcOffset;
  // Using floor instead of truncation keeps the fraction positive before 1970: -0.25 gives whole
  // -1 and 750 ms.
  double whole = std::floor(local);
  int ms = static_cast<int>((local - whole) * 1000);
  time_t t = static_cast<time_t>(whole);
  tm parts{};
  gmtime_r(&t, &parts);  // already shifted into local time
  char stamp[96];        // room for any value of each field: the compiler checks the widest
  // For wall 0.25 and offset 3600 the stamp is 1970-01-01 01:00:00.250. The cap on ms matters when
  // the fraction rounds up to 1, as for a local time of -1e-20, where ms is 1000.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                std::min(ms, 999));
  std::string line = stamp;
  line += " [";
  line += category.empty() ? std::string_view("default") : category;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

void HostLog::write(std::string_view category, Level level, std::string_view format,
                    std::span<const LogArg> args) {
  std::string message = renderLog(format, args, /*redactPrivate=*/true);
#ifdef VEMBLE_HAVE_JOURNALD
  if (sink_ == Sink::Journal) {
    std::vector<std::string> fields = {
        "MESSAGE=" + message,
        "PRIORITY=" + std::to_string(priority(level)),
        "SYSLOG_IDENTIFIER=vemble",
        "VEMBLE_SUBSYSTEM=com.vemble.app",
        "VEMBLE_CATEGORY=" + std::string(category),
    };
    std::vector<iovec> iov;
    // Each entry points into fields, so fields must be complete before this loop and live until
    // the send. The explicit lengths let a message hold line breaks.
    for (auto& f : fields) iov.push_back({f.data(), f.size()});
    if (sd_journal_sendv(iov.data(), static_cast<int>(iov.size())) >= 0) return;
    // The journal went away: the line still goes somewhere.
  }
#else
  (void)level;
#endif
  HostClock clock;
  double wall = clock.wall();
  std::string line = streamLine(wall, clock.utcOffset(wall), category, message);
  // One write per line keeps lines from different threads whole.
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    // An interrupted write is retried and a short one continues from the remaining bytes; any
    // other failure drops the rest of the line.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace vemble::plat::host
