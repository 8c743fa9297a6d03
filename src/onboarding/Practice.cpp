/*
 * Runs the three practice programs as child processes and keeps track of the windows they report.
 * launch() subscribes to their notices, ends an instance that already runs, waits for it to go and
 * has open() start a fresh one, whose pid becomes child_. Notices count only when they come from
 * that child: ready fills windowIDs and shortly after runs the queued handlers and onReady, while
 * closed drops a window and calls onClosed. Deferred callbacks that use a driver check its alive_
 * pointer first.
 */
#include "onboarding/Practice.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/Text.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/RunLoop.h"
#include "platform/WindowServer.h"
#include "tracking/WindowTracker.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

namespace {

constexpr std::string_view kLog = "Onboarding";

// One driver per program, held together by the service container, so the pointers and references
// handed out below stay good as long as that object lives.
struct PracticeDrivers {
  Practice code{
      "com.vemble.app.practice.code", "Vemble Code", "vemble-practice-code", {Practice::Window::a}};
  Practice browser{"com.vemble.app.practice",
                   "Vemble Browser",
                   "vemble-practice-browser",
                   {Practice::Window::b}};
  Practice notes{"com.vemble.app.practice.notes",
                 "Vemble Notes",
                 "vemble-practice-notes",
                 {Practice::Window::n}};
  std::vector<plat::Token> strangers;  // the watch for notices from none of them
};

PracticeDrivers& drivers() {
  return plat::services().get<PracticeDrivers>();
}

// A notice's integer, only when it travelled as one.
std::optional<int64_t> integer(const Dict& info, const std::string& key) {
  const Value* v = info.find(key);
  if (!v) return std::nullopt;
  if (const auto* i = std::get_if<int64_t>(v)) return *i;
  return std::nullopt;
}

}  // namespace

Practice::Practice(std::string bundleID, std::string name, std::string executable,
                   std::vector<Window> own)
    : bundleID(std::move(bundleID)),
      name(std::move(name)),
      executable(std::move(executable)),
      own(std::move(own)) {}

std::vector<Practice*> Practice::all() {
  PracticeDrivers& d = drivers();
  return {&d.code, &d.browser, &d.notes};
}
Practice& Practice::code() {
  return drivers().code;
}
// Despite its name this is the browser's driver, not an instance common to all three.
Practice& Practice::shared() {
  return drivers().browser;
}
Practice& Practice::notes() {
  return drivers().notes;
}

// These letters are the words used in the notices: the ready notice carries window ids under them,
// and the closed, restore and newWindow messages name a window by them. The programs must use the
// same ones.
std::string_view Practice::key(Window w) {
  switch (w) {
    case Window::a:
      return "a";
    case Window::b:
      return "b";
    case Window::n:
      return "n";
  }
  return "a";
}

// The reverse of key(), found by trying each window. A text that matches none gives nothing, so an
// unknown letter in a notice is dropped.
std::optional<Practice::Window> Practice::window(std::string_view k) {
  for (Window w : {Window::a, Window::b, Window::n})
    if (key(w) == k) return w;
  return std::nullopt;
}

bool Practice::isPractice(const std::optional<std::string>& id) {
  if (!id) return false;
  for (const Practice* p : all())
    if (p->bundleID == *id) return true;
  return false;
}

// Prefers the child started here. Without a live one, it settles for any running instance with the
// same bundle id, which may have been started by someone else.
std::optional<plat::AppInfo> Practice::app() const {
  if (child_ && plat::helpers().running(*child_)) {
    if (auto a = plat::apps().byPid(*child_); a && !a->terminated) return a;
    // A child that runs but isn't in the system's app list, as can happen right after the start,
    // still gets an answer made from its pid and the known names.
    plat::AppInfo info;
    info.pid = *child_;
    info.bundleID = bundleID;
    info.name = name;
    return info;
  }
  for (const plat::AppInfo& a : plat::apps().byBundleID(bundleID))
    if (!a.terminated) return a;
  return std::nullopt;
}

// The first helper folder that holds the executable wins. Empty means it isn't installed, and
// open() then logs that and gives up.
std::optional<std::string> Practice::url() const {
  for (const std::string& folder : plat::helpers().folders()) {
    std::string path = folder + "/" + executable;
    if (plat::files().exists(path)) return path;
  }
  return std::nullopt;
}

std::string Practice::windowTitle() const {
  if (own.empty()) return name;
  switch (own.front()) {
    case Window::a:
      return "saas-dashboard";
    case Window::b:
      return "Shopping";
    case Window::n:
      return "Notes";
  }
  return name;
}

// Finds windows by process in the workspaces' lists, so it includes ones the program never
// reported, and misses reported ones that no workspace lists yet.
std::set<WindowID> Practice::trackedWindowIDs() const {
  std::set<WindowID> out;
  auto running = app();
  if (!running) return out;
  const WindowTracker& tracker = WindowTracker::shared();
  for (const Workspace& ws : WorkspaceManager::shared().workspaces())
    for (WindowID w : ws.windowIDs)
      if (tracker.pid(w) == running->pid) out.insert(w);
  return out;
}

std::set<WindowID> Practice::allTrackedWindowIDs() {
  std::set<WindowID> out;
  for (const Practice* p : all()) out.merge(p->trackedWindowIDs());
  return out;
}

// Every driver hears every build's notices and keeps its own; one watch notes the senders that are
// none of the builds, once per notice.
void Practice::watchStrangers() {
  PracticeDrivers& d = drivers();
  // The token list doubles as the mark that the watch is set, so it is shared by all drivers and
  // made once.
  if (!d.strangers.empty()) return;
  for (const char* name : {Channel::ready, Channel::closed}) {
    d.strangers.push_back(plat::helpers().observe(name, [](const plat::HelperNote& n) {
      for (const Practice* p : all())
        if (p->child_ && *p->child_ == n.sender && plat::helpers().running(n.sender)) return;
      const std::string_view word = n.name == Channel::ready ? "ready" : "closed";
      plat::logf(kLog, plat::Level::Error,
                 "practice: ignored a %{public}@ notice from pid %{public}d", std::string(word),
                 n.sender);
    }));
  }
}

// Subscribes once per driver, however often launch() is called. It has to happen before the
// program starts, or its ready notice could be missed.
void Practice::observe() {
  if (observing_) return;
  observing_ = true;
  watchStrangers();
  std::weak_ptr<int> alive = alive_;
  tokens_.push_back(
      plat::helpers().observe(Channel::ready, [this, alive](const plat::HelperNote& n) {
        if (alive.lock()) ready(n);
      }));
  tokens_.push_back(
      plat::helpers().observe(Channel::closed, [this, alive](const plat::HelperNote& n) {
        if (alive.lock()) closed(n);
      }));
}

// Always ends in a fresh process: a running instance is asked to end first and isn't reused. The
// handler is queued before that and runs after the next accepted ready notice.
void Practice::launch(std::function<void()> readyFn) {
  observe();
  readyHandlers.push_back(std::move(readyFn));
  if (auto running = app()) {
    ends(running->pid);
    waitForExit(running->pid, 0);
  } else {
    open();
  }
}

// Our own child is ended through its process descriptor; an instance someone else started gets
// the ordinary polite request.
bool Practice::ends(Pid pid) {
  if (child_ && *child_ == pid && plat::helpers().running(pid))
    return plat::helpers().terminate(pid);
  return plat::apps().terminate(pid);
}

// Checks every 0.1 s, with tries counting from 0 to 21. An instance that won't end holds up the
// start for 22 checks, about 2.2 s, and then the new one is opened anyway.
void Practice::waitForExit(Pid old, int tries) {
  std::weak_ptr<int> alive = alive_;
  plat::mainLoop().postAfter(
      0.1,
      [this, alive, old, tries] {
        if (!alive.lock()) return;
        // Our own child is looked up among the helpers. Any other instance counts as gone once the
        // app list lacks it or marks it as terminated.
        const bool gone = child_ && *child_ == old ? !plat::helpers().running(old)
                                                   : !plat::apps().byPid(old).has_value() ||
                                                         plat::apps().byPid(old)->terminated;
        if (gone || tries >= 21)
          open();
        else
          waitForExit(old, tries + 1);
      },
      "practice: wait for the old instance");
}

void Practice::open() {
  // The ids belonged to the process before this one and mean nothing for the new one.
  windowIDs.clear();
  std::vector<std::string> args = {"-vemblePID", std::to_string(plat::apps().self().pid())};
  if (auto look = plat::defaults().get("overlayAppearance")) {
    // Only the exact values "light" and "dark" are passed on. With anything else the argument is
    // left out.
    if (const auto* s = std::get_if<std::string>(&*look); s && (*s == "light" || *s == "dark")) {
      args.push_back("-appearance");
      args.push_back(*s);
    }
  }
  std::optional<std::string> path = url();
  if (!path) {
    plat::logf(kLog, plat::Level::Error, "%{public}@ didn't open: %{public}@", name,
               executable + " is not installed beside Vemble");
    return;
  }
  std::string error;
  std::optional<Pid> pid = plat::helpers().start(*path, args, &error);
  if (!pid) {
    plat::logf(kLog, plat::Level::Error, "%{public}@ didn't open: %{public}@", name, error);
    return;
  }
  // From here on isOurs() accepts notices from this process and no longer from the one before.
  child_ = pid;
  plat::logf(kLog, plat::Level::Default, "%{public}@ opened (pid %{public}d)", name, *pid);
}

bool Practice::isOurs(const plat::HelperNote& note) const {
  // The pid must also belong to a running child, since the system can give the number of an ended
  // process to another one.
  if (!child_ || note.sender != *child_ || !plat::helpers().running(*child_)) return false;
  // The field must agree with the bus too; on its own it proves nothing.
  std::optional<int64_t> pid = integer(note.info, "pid");
  return pid && *pid == *child_;
}

void Practice::ready(const plat::HelperNote& note) {
  if (!isOurs(note)) return;
  for (Window w : own) {
    std::optional<int64_t> number = integer(note.info, std::string(key(w)));
    // Rejects numbers that don't fit in 32 bits before the cast could cut them to a different id:
    // 4294967295 passes, 4294967296 doesn't.
    if (!number || *number < 0 || *number > std::numeric_limits<uint32_t>::max()) continue;
    const WindowID id = static_cast<WindowID>(*number);
    const WindowID ids[] = {id};
    auto desc = plat::windowServer().describe(ids);
    // The window server has the last word on who owns the window. If it finds none, or names
    // another process, the id isn't stored.
    const bool belongs = desc && desc->size() == 1 && desc->front().owner == *child_;
    if (!belongs) {
      plat::logf(kLog, plat::Level::Error,
                 "%{public}@ reported window %{public}d, which is not its own", name,
                 static_cast<int64_t>(id));
      continue;
    }
    windowIDs[w] = id;
  }
  std::vector<std::string> items;
  for (Window w : own) {
    auto it = windowIDs.find(w);
    // Gives log entries such as "a 57", or "a 0" for a window with no known id.
    items.push_back(std::string(key(w)) + " " +
                    std::to_string(it == windowIDs.end() ? 0 : static_cast<int64_t>(it->second)));
  }
  plat::logf(kLog, plat::Level::Default, "%{public}@ ready: %{public}@", name,
             text::joined(items, ", "));
  std::vector<std::function<void()>> taken;
  // The queue is emptied before the handlers run, so one that calls launch() again queues its
  // handler for the next notice, not this one.
  taken.swap(readyHandlers);
  std::weak_ptr<int> alive = alive_;
  plat::mainLoop().postAfter(
      0.3,
      [this, alive, taken = std::move(taken)] {
        for (const auto& fn : taken)
          if (fn) fn();
        // onReady is looked up after the delay, so clearing it in the meantime stops the call. The
        // handlers above don't depend on the driver still being there.
        if (alive.lock() && onReady) onReady();
      },
      "practice: ready");
}

void Practice::closed(const plat::HelperNote& note) {
  if (!isOurs(note)) return;
  const Value* v = note.info.find("w");
  if (!v) return;
  const auto* text = std::get_if<std::string>(v);
  if (!text) return;
  std::optional<Window> w = window(*text);
  // A program can only report its own windows as closed; a letter that belongs to another program
  // is ignored.
  if (!w || std::find(own.begin(), own.end(), *w) == own.end()) return;
  plat::logf(kLog, plat::Level::Default, "%{public}@: the user closed %{public}@", name, *text);
  // Erased before the callback, so whoever is told already finds the window missing.
  windowIDs.erase(*w);
  if (onClosed) onClosed(*w);
}

// Asks the running program to show a window again. The old id is dropped, and only a new ready
// notice fills it in.
void Practice::restore(Window w) {
  if (std::find(own.begin(), own.end(), w) == own.end() || !app()) return;
  windowIDs.erase(w);
  plat::helpers().post(Channel::restore, Dict{{"w", std::string(key(w))}});
}

void Practice::openNewWindow() {
  if (own.empty()) return;
  const std::string w(key(own.front()));
  // With no program running, the request waits in the launch queue.
  if (!app()) {
    std::weak_ptr<int> alive = alive_;
    // Only once it says it is ready can it hear the request.
    launch([this, alive, w] {
      if (alive.lock() && app()) plat::helpers().post(Channel::newWindow, Dict{{"w", w}});
    });
    return;
  }
  plat::helpers().post(Channel::newWindow, Dict{{"w", w}});
}

// Handlers still queued are dropped and never run. The program gets the quit message first and is
// then ended in any case, so it needn't answer. child_ is kept, so app() can still find the
// process until it is gone.
void Practice::quit() {
  windowIDs.clear();
  readyHandlers.clear();
  if (auto running = app()) {
    plat::helpers().post(Channel::quit, {});
    ends(running->pid);
  }
}

void Practice::quitAll() {
  for (Practice* p : all()) p->quit();
}

}  // namespace vemble
