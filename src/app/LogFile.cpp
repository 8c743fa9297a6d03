/*
 * Appends time-stamped lines to a log file when the fileLog setting is on, and runs two threads
 * that report stalls through it. A write from any thread finds the shared state, builds its line
 * on the spot and hands the file work to a serial queue, so lines land in the order they were
 * queued and the caller does not wait for the disk. The state is created on the main thread and
 * published through an atomic pointer for the others. The setting is read once, when that state is
 * created.
 */
#include "app/LogFile.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/WindowServer.h"

namespace vemble {

namespace {

// What the file log keeps for the life of the program; one per program (a fresh simulated world
// starts without it).
struct FileLogState {
  struct Off {};
  FileLogState();
  explicit FileLogState(Off) {}
  ~FileLogState();
  bool enabled = false;
  std::string path;
  std::shared_ptr<plat::Queue> queue;  // only while enabled
};

// The state as other threads find it; set and cleared on the main thread.
std::atomic<FileLogState*> gPublished{nullptr};

FileLogState::FileLogState()
    : enabled(readWith(asBool, plat::defaults().get("fileLog")).value_or(false)),
      path(plat::system().home() + "/Library/Logs/Vemble.log") {
  if (enabled) queue = plat::dispatch().serial("com.vemble.filelog", plat::Qos::Default);
}

// Clears the published pointer only if it still names this object, so a newer state that has
// already been published stays reachable.
FileLogState::~FileLogState() {
  FileLogState* self = this;
  gPublished.compare_exchange_strong(self, nullptr);
}

FileLogState& state() {
  if (plat::mainLoop().isMainThread()) {
    FileLogState& s = plat::services().get<FileLogState>();
    gPublished.store(&s);
    return s;
  }
  if (FileLogState* s = gPublished.load()) return *s;
  // The first caller off the main thread waits here while the main thread creates and publishes
  // the state, so this needs a main loop that still answers.
  plat::mainLoop().sync([] { state(); });
  if (FileLogState* s = gPublished.load()) return *s;
  // The program is ending and its services are gone: the file is off from now on.
  static FileLogState off(FileLogState::Off{});
  return off;
}

// The body of one queued append.
void append(const std::string& path, const std::string& line) {
  plat::Files& files = plat::files();
  // The limit is checked before the append, so the file can pass it by one line; the next append
  // then removes it and starts afresh.
  if (auto size = files.size(path); size && *size > FileLog::kSizeLimit) (void)files.remove(path);
  if (files.append(path, line, /*create=*/false)) return;
  (void)files.write(path, line, 0600);
}

int64_t wholeMilliseconds(double seconds) {
  return static_cast<int64_t>(seconds * 1000);
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  // Counts in eras of 400 years (146097 days) whose years begin on 1 March, which puts the leap
  // day last. For day 0 this gives 719468, era 4, day 135080 of the era, year 369 of it and day
  // 306 of that year; that is 1 January of 1969 in March years, and the last step makes it 1970.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

void watchMainThread() {
  for (;;) {
    double t0 = plat::clock().media();
    auto answered = std::make_shared<plat::Semaphore>(0);
    plat::mainLoop().post([answered] { answered->signal(); }, "stallWatch");
    if (!answered->waitUntil(t0 + 0.1)) {
      // Waits on for the late answer, so one stall gives one line with its whole length and probes
      // never pile up in the main loop.
      answered->wait();
      int64_t ms = wholeMilliseconds(plat::clock().media() - t0);
      FileLog::write([ms] { return "STALL main thread blocked " + std::to_string(ms) + " ms"; });
    }
    plat::dispatch().sleep(0.05);
  }
}

void watchWindowServer() {
  for (;;) {
    double t0 = plat::clock().media();
    (void)plat::windowServer().list(plat::kListOnScreenOnly, 0);
    int64_t ms = wholeMilliseconds(plat::clock().media() - t0);
    if (ms >= 100)
      FileLog::write([ms] {
        return "STALL window server took " + std::to_string(ms) + " ms to list windows";
      });
    plat::dispatch().sleep(0.1);
  }
}

}  // namespace

bool FileLog::enabled() {
  return state().enabled;
}

std::string FileLog::url() {
  return state().path;
}

void FileLog::write(std::string_view message) {
  FileLogState& s = state();
  if (!s.enabled) return;
  const plat::Clock& clock = plat::clock();
  double now = clock.wall();
  std::string line = stamp(now, clock.utcOffset(now)) + " " + std::string(message) + "\n";
  s.queue->async([path = s.path, line = std::move(line)] { append(path, line); });
}

std::string FileLog::stamp(double wall, int utcOffset) {
  auto ms = static_cast<int64_t>(std::floor((wall + utcOffset) * 1000));
  // Rounds down for times before 1970 too: -1 ms gives day -1 and 86,399,999 ms within it, which
  // prints as 23:59:59.999 on 1969-12-31.
  int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
  int64_t inDay = ms - days * 86'400'000;
  int64_t y;
  unsigned mo, d;
  civil(days, y, mo, d);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(y), mo, d, static_cast<long long>(inDay / 3'600'000),
                static_cast<long long>(inDay / 60'000 % 60),
                static_cast<long long>(inDay / 1000 % 60), static_cast<long long>(inDay % 1000));
  return buf;
}

void FileLog::startStallWatch() {
  if (!enabled()) return;
  write("Vemble launched (build " + plat::apps().self().version() + ")");
  plat::dispatch().spawnThread("com.vemble.stallwatch.main", plat::Qos::Utility, watchMainThread);
  plat::dispatch().spawnThread("com.vemble.stallwatch.windows", plat::Qos::Utility,
                               watchWindowServer);
}

}  // namespace vemble
