// The Caps Lock check: asking the key-mapping tool, the process list, the remapping tool's
// configuration, the running applications and the modifier-key settings; and the wait for Input
// Monitoring.

#include "input/CapsLockCheck.h"

#include <memory>
#include <string_view>

#include "base/Text.h"
#include "platform/Apps.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/InputDevices.h"
#include "platform/KeyLayout.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"

namespace vemble {

namespace {

// Seconds one run of an outside tool may take before its answer is given up.
constexpr double kToolWait = 2.0;
// With one poll a second this waits about two minutes.
constexpr int kListenPolls = 120;
constexpr const char* kModifierMappingPrefix = "com.apple.keyboard.modifiermapping.";
constexpr const char* kKeydFolder = "/etc/keyd";

// The checks under way. A check reads the platform from a worker: once the program's services
// are going away, a check not yet begun does nothing and one running is waited for, so that none
// outlives the desktop it reads.
struct CapsLockChecks {
  plat::Mutex lock{"CapsLockCheck.checks"};
  bool closed = false;  // under lock
  // Entered under the lock by each check that finds closed still false.
  plat::Group running;
};

// The latest report, kept with the program's services so that a fresh program starts empty.
struct CapsLockCheckState {
  CapsLockCheck::Report current;
  // Shared with queued checks and posted reports, which must still be able to read closed after
  // this state is gone.
  std::shared_ptr<CapsLockChecks> checks = std::make_shared<CapsLockChecks>();
  ~CapsLockCheckState() {
    {
      // Setting closed under the lock splits the checks cleanly: one either entered the group
      // before this and is waited for below, or sees closed and returns without reading the
      // platform.
      plat::LockGuard g(checks->lock);
      checks->closed = true;
    }
    checks->running.wait();
  }
};

bool appRunning(const std::vector<plat::AppInfo>& apps, std::string_view bundleID) {
  for (const plat::AppInfo& a : apps)
    if (a.bundleID && *a.bundleID == bundleID) return true;
  return false;
}

bool validUtf8(const std::string& s) {
  // Text passes only when converting it to UTF-32 and back gives the same bytes.
  return text::fromUtf32(text::toUtf32(s)) == s;
}

}  // namespace

void CapsLockCheck::detect(std::function<void(const Report&)> done) {
  // The worker captures the shared checks and not the state itself, so a check that starts late
  // does not ask for services that may be gone.
  std::shared_ptr<CapsLockChecks> checks = plat::services().get<CapsLockCheckState>().checks;
  plat::dispatch().global(plat::Qos::UserInitiated).async([checks, done = std::move(done)] {
    {
      plat::LockGuard g(checks->lock);
      if (checks->closed) return;
      // Must happen under the same lock as the test of closed. Between the two, the destructor
      // could otherwise finish waiting while this check was about to start.
      checks->running.enter();
    }
    // Leaves the group on every way out of the worker, after the report has been posted.
    struct Leave {
      plat::Group& g;
      ~Leave() { g.leave(); }
    } leave{checks->running};
    Report report = check();
    plat::mainLoop().post(
        [checks, done, report] {
          {
            // The services this check began with are gone: the report is for nobody.
            plat::LockGuard g(checks->lock);
            if (checks->closed) return;
          }
          // Stored on the main loop and before done runs, so the callback already finds the new
          // report through current().
          plat::services().get<CapsLockCheckState>().current = report;
          if (done) done(report);
        },
        "Caps Lock check");
  });
}

const CapsLockCheck::Report& CapsLockCheck::current() {
  return plat::services().get<CapsLockCheckState>().current;
}

CapsLockCheck::Report CapsLockCheck::check() {
  using namespace CapsLockCore;
  Report r;
  std::vector<MappingPair> pairs;
  // If the tool gives no usable answer, pairs stays empty and the checks below work as if no key
  // were mapped.
  if (std::optional<std::string> out =
          run("/usr/bin/hidutil", {"property", "--get", "UserKeyMapping"}))
    pairs = hidutilPairs(*out);
  r.aliases = capsAliases(pairs);

  std::optional<std::string> config;
  // The configuration is read only while one of the tool's processes runs, so a file left by an
  // unused installation has no influence.
  if (karabinerRunning()) {
    const std::string path = plat::system().home() + "/.config/karabiner/karabiner.json";
    if (auto bytes = plat::files().read(path)) {
      config = *bytes;
      r.escapeAlone = karabinerEscapeAlone(*config);
      r.karabinerHyper = karabinerHyperFlags(*config);
    }
  }
  r.listenGranted = plat::listenAccess().granted();
  r.raycastF20 = mapsCapsToF20(pairs);
  r.karabinerOn = karabinerRunning();
  r.keydOn = keydRunning();

  Seen seen;
  const std::vector<plat::AppInfo> apps = plat::apps().running();
  seen.hyperkeyRunning = appRunning(apps, "com.knollsoft.Hyperkey");
  seen.superkeyRunning = appRunning(apps, "com.knollsoft.Superkey");
  // Lets finding() tell a configuration that maps nothing from one that was not read.
  seen.karabinerConfigRead = config.has_value();
  // Each later finding is looked for only when the earlier ones found nothing.
  if (!seen.hyperkeyRunning && !seen.superkeyRunning) {
    seen.karabinerMapsCaps = config && !karabinerCapsManipulators(*config).empty();
    if (!seen.karabinerMapsCaps) {
      seen.modifierKeysRemapCaps = modifierKeysRemapCaps();
      seen.hidutilRemapsCaps = remapsCaps(pairs);
      seen.xkbRemapsCaps = xkbRemapsCaps();
      // The folder is searched only when the daemon runs, since its files have no effect without
      // it.
      seen.keydRemapsCaps = r.keydOn && keydRemapsCaps();
    }
  }
  r.finding = finding(seen);
  return r;
}

std::optional<std::string> CapsLockCheck::run(const std::string& path,
                                              const std::vector<std::string>& args) {
  plat::ProcSpec spec;
  spec.exe = path;
  spec.args = args;
  spec.in = plat::ProcSpec::In::Null;
  spec.out = plat::ProcSpec::Out::Pipe;
  spec.err = plat::ProcSpec::Out::Null;
  spec.timeLimit = kToolWait;
  plat::ProcResult result = plat::processes().run(spec);
  // No answer when the tool could not start or ran past its time limit; output that is not valid
  // UTF-8 is refused next.
  if (!result.launched || result.timedOut) return std::nullopt;
  if (!validUtf8(result.out)) return std::nullopt;
  // A member of a local is not moved on return by itself, so the move is spelled out to avoid
  // copying the output.
  return std::move(result.out);
}

bool CapsLockCheck::karabinerRunning() {
  plat::ProcessTable& table = plat::processTable();
  for (Pid pid : table.listPids()) {
    if (pid <= 0) continue;
    std::optional<plat::ProcInfo> info = table.info(pid);
    // A process can end between the listing and this question, so a missing answer is passed over.
    if (!info) continue;
    const std::string_view name = info->name;
    for (std::string_view prefix :
         {"karabiner_console", "karabiner_grabber", "Karabiner-Core-Service"})
      if (name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

bool CapsLockCheck::keydRunning() {
  plat::ProcessTable& table = plat::processTable();
  for (Pid pid : table.listPids()) {
    if (pid <= 0) continue;
    std::optional<plat::ProcInfo> info = table.info(pid);
    // Here the whole name must match, unlike the prefixes accepted in karabinerRunning().
    if (info && info->name == "keyd") return true;
  }
  return false;
}

bool CapsLockCheck::keydRemapsCaps() {
  plat::Files& files = plat::files();
  for (const std::string& name : files.list(kKeydFolder)) {
    // The length test comes first because size() - 5 would wrap around for a shorter name. For
    // "a.conf" the comparison starts at position 1.
    if (name.size() < 5 || name.compare(name.size() - 5, 5, ".conf") != 0) continue;
    if (auto conf = files.read(std::string(kKeydFolder) + "/" + name))
      if (CapsLockCore::keydRemapsCaps(*conf)) return true;
  }
  return false;
}

bool CapsLockCheck::xkbRemapsCaps() {
  plat::KeyLayout* layout = plat::get().keyLayout;
  // Without a keyboard layout source the answer is no, not an error.
  if (!layout) return false;
  const std::optional<std::string> names = layout->rulesNames();
  return names && CapsLockCore::xkbRemapsCaps(*names);
}

bool CapsLockCheck::modifierKeysRemapCaps() {
  plat::Prefs& prefs = plat::prefs();
  for (const std::string& key : prefs.anyAppKeysCurrentHost()) {
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // key begins with the prefix. Several keys may do so, and one that remaps Caps Lock is enough.
    if (key.rfind(kModifierMappingPrefix, 0) != 0) continue;
    std::optional<Value> value = prefs.readAnyAppCurrentHost(key);
    if (value && CapsLockCore::remapsCaps(CapsLockCore::modifierPairs(*value))) return true;
  }
  return false;
}

// ---- Input Monitoring ----

void CapsLockCheck::requestListenAccess(std::function<void()> granted) {
  plat::ListenAccess& access = plat::listenAccess();
  // Polling starts whichever way the request went, because the permission can be given later,
  // outside the program.
  if (!access.request()) access.openSettings();
  pollListenAccess(std::move(granted), kListenPolls);
}

void CapsLockCheck::pollListenAccess(std::function<void()> granted, int budget) {
  // Each round schedules the next one, and the first look comes a second after the request.
  plat::mainLoop().postAfter(
      1.0,
      [granted = std::move(granted), budget] {
        // Tested before the budget, so a permission given just before the last round still counts.
        if (plat::listenAccess().granted()) {
          if (granted) granted();
          return;
        }
        // A budget of 1 marks the last round. The wait then ends quietly and the callback is not
        // called.
        if (budget <= 1) return;
        pollListenAccess(granted, budget - 1);
      },
      "Input Monitoring poll");
}

}  // namespace vemble
