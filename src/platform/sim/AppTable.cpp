// The application table's records and lifecycle: the system's processes, launch and its stages,
// quit and crash, policies, requests held while a process is stopped, and keys posted to a process.

#include "platform/sim/AppTable.h"

#include <algorithm>

#include "platform/sim/Bundles.h"
#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

AppTable::AppTable(DesktopContext& ctx, DesktopEvents& events, AXTree& ax, Bundles& bundles,
                   WindowStack& windows)
    : ctx_(ctx), events_(events), ax_(ax), bundles_(bundles), windows_(windows) {}

// Fills the table with the processes present from the start. The window server gets a pid but no
// application record; the others are registered unannounced, so they count as launched and post no
// launch events.
void AppTable::addSystemProcesses() {
  windowServerPid_ = ctx_.ptable().spawn("WindowServer");
  AppSpec dock;
  dock.bundleID = "com.apple.dock";
  dock.name = "Dock";
  dock.bundlePath = "/System/Library/CoreServices/Dock.app";
  dock.policy = Policy::Accessory;
  dock.platformSigned = true;
  dockPid_ = registerApp(dock, ctx_.ptable().spawn("Dock"), false);
  AppSpec finder;
  finder.bundleID = "com.apple.finder";
  finder.name = "Finder";
  finder.bundlePath = "/System/Library/CoreServices/Finder.app";
  finder.platformSigned = true;
  finderPid_ = registerApp(finder, ctx_.ptable().spawn("Finder"), false);
  AppSpec self;
  self.bundleID = "com.vemble.app";
  self.name = "Vemble";
  self.bundlePath = "/Applications/Vemble.app";
  self.policy = Policy::Accessory;
  self.infoPlist.set("CFBundleVersion", "1");
  self.infoPlist.set("CFBundleShortVersionString", "1.0");
  self.infoPlist.set("LSUIElement", true);
  registerApp(self, ctx_.selfPid(), false);
  // Set directly and not through makeFrontmost, so no activation is recorded or posted. The order
  // changes from Dock, Finder, self to Finder, Dock, self.
  frontmost_ = finderPid_;
  std::erase(activationOrder_, finderPid_);
  activationOrder_.insert(activationOrder_.begin(), finderPid_);
}

// ---- Records ----

const SimApp* AppTable::find(Pid pid) const {
  auto it = apps_.find(pid);
  return it == apps_.end() ? nullptr : it->second.get();
}

SimApp* AppTable::findMutable(Pid pid) {
  auto it = apps_.find(pid);
  return it == apps_.end() ? nullptr : it->second.get();
}

// Guards the public verbs against an unknown pid. The return dereferences the record, so it
// depends on fault not coming back.
const SimApp& AppTable::need(Pid pid, const char* verb) const {
  const SimApp* a = find(pid);
  if (!a) ctx_.fault(std::string(verb) + ": no application with pid " + std::to_string(pid));
  return *a;
}

// The reference points into the application's record and must not be kept past its end.
AppProfile& AppTable::profile(Pid pid) {
  need(pid, "profile");
  return findMutable(pid)->profile;
}

std::vector<Pid> AppTable::activationOrder() const {
  std::vector<Pid> out;
  // find is not tested for null: pids enter activationOrder_ only for registered applications, and
  // end removes them before it erases the record.
  for (Pid p : activationOrder_)
    if (find(p)->policy == Policy::Regular) out.push_back(p);
  return out;
}

AppInfo AppTable::info(const SimApp& a) const {
  AppInfo i;
  infoInto(a, i);
  return i;
}

void AppTable::infoInto(const SimApp& a, AppInfo& i) const {
  i.pid = a.pid;
  i.bundleID = a.bundleID;
  i.name = a.name;
  i.bundlePath = a.bundlePath;
  i.executablePath = a.executablePath;
  i.policy = a.policy;
  i.finishedLaunching = a.finishedLaunching;
  // A record exists only until end erases it, so this is false here; end sets it to true on its
  // own snapshot.
  i.terminated = false;
  i.hidden = a.hidden;
  i.active = frontmost_ == a.pid;
  i.launchDateWall = a.launchDateWall;
}

// Adds the record and the bundle and puts the pid last in both orders. The pid must be new,
// because the lists are appended to without a check.
Pid AppTable::registerApp(AppSpec spec, Pid pid, bool announce) {
  Bundles::complete(spec);
  auto a = std::make_unique<SimApp>();
  a->pid = pid;
  a->bundleID = spec.bundleID;
  a->name = spec.name;
  a->bundlePath = spec.bundlePath;
  a->executablePath = spec.executablePath;
  a->policy = spec.policy;
  a->launchDateWall = spec.launchDateWall.value_or(ctx_.clock().wall());
  // An announced application starts unfinished and is moved on by the steps launch schedules; an
  // unannounced one is complete at once.
  a->launched = a->finishedLaunching = !announce;
  a->profile = spec.profile;
  a->iconTag = spec.iconTag;
  // The spec is moved away here, so everything the record needs must be copied before this line.
  bundles_.add(std::move(spec));
  apps_[pid] = std::move(a);
  launchOrder_.push_back(pid);
  activationOrder_.push_back(pid);
  return pid;
}

// ---- Lifecycle ----

Pid AppTable::launch(AppSpec spec) {
  ctx_.check();
  Pid pid = ctx_.ptable().spawn(spec.name.value_or("App"));
  // Copied out, like the delays below, before the spec is moved into registerApp; the nested
  // callbacks share this one list.
  auto windows = std::make_shared<std::vector<WindowSpec>>(spec.windows);
  double didAfter = spec.didLaunchAfter, finishedAfter = spec.finishedLaunchingAfter;
  double windowsAfter = spec.windowsAfter;
  bool activates = spec.activates;
  registerApp(std::move(spec), pid, true);
  const SimApp& a = *find(pid);
  ctx_.record("desktop", "launch", pidText(pid) + " bundle=" + a.bundleID.value_or("-"));
  events_.post(WsEvent::WillLaunch, ref(a));
  events_.listChanged();
  ctx_.after(
      didAfter,
      [this, pid, activates, finishedAfter, windowsAfter, windows] {
        // Looked up again at each stage, as the application may have ended during the delay and
        // its record been freed.
        SimApp* launched = findMutable(pid);
        if (!launched) return;
        launched->launched = true;
        events_.post(WsEvent::DidLaunch, ref(*launched));
        if (activates) makeFrontmost(pid, Bring::MainAndKey);
        ctx_.after(
            finishedAfter,
            [this, pid, windowsAfter, windows] {
              SimApp* ready = findMutable(pid);
              if (!ready) return;
              // setFinishedLaunching may have come first; the change is then not reported twice,
              // but the windows still open on schedule.
              if (!ready->finishedLaunching) {
                ready->finishedLaunching = true;
                ctx_.record("desktop", "finishedLaunching", pidText(pid));
                events_.appChanged(pid);
              }
              if (windows->empty()) return;
              ctx_.after(
                  windowsAfter,
                  [this, pid, windows] {
                    if (!find(pid)) return;
                    for (auto& w : *windows) windows_.open(pid, w);
                  },
                  "launch windows");
            },
            "finished launching");
      },
      "did launch");
  return pid;
}

void AppTable::setFinishedLaunching(Pid pid) {
  ctx_.check();
  need(pid, "setFinishedLaunching");
  SimApp& a = *findMutable(pid);
  if (a.finishedLaunching) return;
  a.finishedLaunching = true;
  ctx_.record("desktop", "finishedLaunching", pidText(pid));
  events_.appChanged(pid);
}

void AppTable::setPolicy(Pid pid, Policy policy) {
  ctx_.check();
  need(pid, "setPolicy");
  ctx_.record("desktop", "policy",
              pidText(pid) + " policy=" + std::to_string(static_cast<int>(policy)));
  changePolicy(pid, policy);
}

// Unlike setPolicy it writes no journal line and accepts an unknown pid, and an unchanged policy
// raises no event.
void AppTable::changePolicy(Pid pid, Policy policy) {
  SimApp* a = findMutable(pid);
  if (!a || a->policy == policy) return;
  a->policy = policy;
  events_.appChanged(pid);
}

// Takes an application out of the table for quit, crash and a process that ended by itself. A null
// verb leaves out the journal line, which quit has already written; endProcess is false when the
// process is already gone.
void AppTable::end(Pid pid, const char* verb, bool endProcess) {
  const SimApp* a = find(pid);
  if (!a) return;
  if (verb) ctx_.record("desktop", verb, pidText(pid) + " bundle=" + a->bundleID.value_or("-"));
  bool wasFront = frontmost_ == pid;
  if (wasFront) {
    // Posted while the record still exists, since the event refers to it.
    events_.post(WsEvent::DidDeactivate, ref(*a));
    if (pid == ctx_.selfPid()) events_.post(AppEvent::ResignedActive);
  }
  // Must come before release, which clears the registrations that the windows' destroy notices are
  // matched against.
  for (WindowID id : windows_.windowsOf(pid)) windows_.destroy(id, true, false);
  // A copy taken before the record is erased, because DidTerminate is posted after that and a is
  // dangling by then.
  AppRef gone = ref(*a);
  gone.snapshot.terminated = true;
  gone.snapshot.active = false;
  ax_.release(pid);
  std::erase(launchOrder_, pid);
  std::erase(activationOrder_, pid);
  apps_.erase(pid);
  events_.post(WsEvent::DidTerminate, gone);
  events_.listChanged();
  // The record is already erased, so a processEnded call for this pid finds nothing and does not
  // end the application a second time.
  if (endProcess && ctx_.ptable().exists(pid)) ctx_.ptable().end(pid);
  if (wasFront) {
    // Zeroed first so that makeFrontmost sees no previous application and DidDeactivate is not
    // posted again.
    frontmost_ = 0;
    handFrontAway(pid);
  }
}

void AppTable::quit(Pid pid) {
  ctx_.check();
  need(pid, "quit");
  SimApp& a = *findMutable(pid);
  // The application stays in the table until the posted step runs, so a second quit in between
  // must not schedule another end.
  if (a.quitting) return;
  a.quitting = true;
  ctx_.record("desktop", "quit", pidText(pid) + " bundle=" + a.bundleID.value_or("-"));
  // An application closes its windows before its process ends: their destroy notices reach the
  // observers while it still runs, and did-terminate comes after them.
  for (WindowID id : windows_.windowsOf(pid)) windows_.destroy(id, true, false);
  ctx_.main().post(
      [this, pid] {
        const SimApp* still = find(pid);
        // A crash may have removed the record in the meantime; the quitting flag also spares a new
        // application registered under the same pid.
        if (still && still->quitting) end(pid, nullptr, true);
      },
      "quit ends");
}

void AppTable::crash(Pid pid) {
  ctx_.check();
  need(pid, "crash");
  // Ends the application within this call, with no closing phase as in quit.
  end(pid, "crash", true);
}

// ---- Requests of a stopped process ----

void AppTable::whenRunning(Pid pid, std::function<void()> fn) {
  SimApp* a = findMutable(pid);
  if (!a) return;
  if (ctx_.isStopped(pid)) {
    a->deferred.push_back(std::move(fn));
    return;
  }
  fn();
}

void AppTable::processContinued(Pid pid) {
  SimApp* a = findMutable(pid);
  if (!a || a->deferred.empty()) return;
  // Moved to a local list because a request may end the application and free its record, or add
  // new requests to deferred while this loop runs.
  auto pending = std::move(a->deferred);
  a->deferred.clear();
  for (auto& fn : pending) {
    if (!find(pid) || ctx_.isStopped(pid)) break;
    fn();
  }
}

void AppTable::processEnded(Pid pid) {
  if (find(pid)) end(pid, "crash", false);
}

// Closes the key window on the release of key 13 with flags exactly 0x100000, provided the
// matching press came before it. It applies to applications whose profile has closesOnCmdW.
void AppTable::handleKey(Pid pid, uint16_t key, uint64_t flags, bool down) {
  SimApp* a = findMutable(pid);
  if (!a || !a->profile.closesOnCmdW) return;
  if (key != 13 || flags != 0x100000) {
    // Any other key event cancels the pending press, so press, another key, release closes
    // nothing; a release whose flags have changed cancels it too.
    a->cmdWDown = false;
    return;
  }
  if (down) {
    a->cmdWDown = true;
    return;
  }
  if (!a->cmdWDown) return;
  a->cmdWDown = false;
  const SimWindow* w = windows_.find(a->key);
  // The key window's number may be 0 or stale, so the window must still exist and belong to this
  // application.
  if (!w || w->owner != pid) return;
  ctx_.record("desktop", "close", pidText(pid) + " " + winText(w->number) + " by=cmdW");
  windows_.closeNow(w->number);
}

}  // namespace vemble::plat::sim
