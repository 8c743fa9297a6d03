#include "store/LogFile.h"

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
#include "store/SettingsManager.h"

namespace vemble {

namespace {

// What the file log keeps for the life of the program, made at its first use on whichever thread
// that is: the defaults and the folders answer any thread.
struct FileLogState {
  FileLogState()
      : enabled(
            readWith(SettingsManager::boolValue, plat::defaults().get("fileLog")).value_or(false)),
        path(plat::system().home() + "/Library/Logs/Vemble.log") {
    if (enabled) queue = plat::dispatch().serial("com.vemble.filelog", plat::Qos::Default);
  }
  bool enabled = false;
  std::string path;
  std::shared_ptr<plat::Queue> queue;  // only while enabled
};

// The running program's state, for every thread; empty before the first use and once the program
// that made it has ended (a fresh simulated world starts without it).
plat::Mutex gLock{"FileLog"};
std::shared_ptr<FileLogState> gState VEMBLE_GUARDED_BY(gLock);

void unpublish(const std::shared_ptr<FileLogState>& state) {
  plat::LockGuard lock(gLock);
  if (gState == state) gState.reset();
}

// Owns the state among the program's services, so that it ends with them. [main]
struct FileLogOwner {
  ~FileLogOwner() { unpublish(state); }
  std::shared_ptr<FileLogState> state;
};

// A state made off the main thread, on its way to the main thread's owner. Should the program
// end before the main thread takes it, the state ends with this.
struct Handover {
  ~Handover() {
    if (!taken) unpublish(state);
  }
  std::shared_ptr<FileLogState> state;
  bool taken = false;
};

std::shared_ptr<FileLogState> fileLogState() {
  const bool onMain = plat::mainLoop().isMainThread();
  FileLogOwner* owner = onMain ? &plat::services().get<FileLogOwner>() : nullptr;
  if (owner && owner->state) return owner->state;
  {
    plat::LockGuard lock(gLock);
    if (gState) return owner ? (owner->state = gState) : gState;
  }
  // The first use: read without the lock (the reads may block), then publish unless another
  // thread was first.
  auto made = std::make_shared<FileLogState>();
  {
    plat::LockGuard lock(gLock);
    if (gState) return owner ? (owner->state = gState) : gState;
    gState = made;
  }
  if (owner) {
    owner->state = made;
  } else {
    // The main thread takes it over when it next runs; this thread does not wait for that.
    auto handover = std::make_shared<Handover>(Handover{made});
    plat::mainLoop().post(
        [handover] {
          fileLogState();
          handover->taken = true;
        },
        "FileLog handover");
  }
  return made;
}

// The body of one queued append. Only a missing file is created: one that exists but cannot be
// opened or written is left as it is, since replacing it would lose its lines.
void append(const std::string& path, const std::string& line) {
  plat::Files& files = plat::files();
  if (auto size = files.size(path); size && *size > FileLog::kSizeLimit) (void)files.remove(path);
  if (files.append(path, line, /*create=*/false)) return;
  if (files.exists(path)) return;
  // The folder is never created; appending with creation makes the file only, and appends
  // should another writer create it first.
  std::string folder = path.substr(0, path.rfind('/'));
  if (!files.isDirectory(folder)) return;
  (void)files.append(path, line, /*create=*/true, 0600);
}

int64_t wholeMilliseconds(double seconds) {
  return static_cast<int64_t>(seconds * 1000);
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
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
  return fileLogState()->enabled;
}

std::string FileLog::url() {
  return fileLogState()->path;
}

void FileLog::write(std::string_view message) {
  std::shared_ptr<FileLogState> held = fileLogState();
  const FileLogState& s = *held;
  if (!s.enabled) return;
  const plat::Clock& clock = plat::clock();
  double now = clock.wall();
  std::string line = stamp(now, clock.utcOffset(now)) + " " + std::string(message) + "\n";
  s.queue->async([path = s.path, line = std::move(line)] { append(path, line); });
}

std::string FileLog::stamp(double wall, int utcOffset) {
  auto ms = static_cast<int64_t>(std::floor((wall + utcOffset) * 1000));
  int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
  int64_t inDay = ms - days * 86'400'000;
  int64_t y;
  unsigned mo, d;
  civil(days, y, mo, d);
  char buf[160];  // room for any value of each field: the compiler checks the widest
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
