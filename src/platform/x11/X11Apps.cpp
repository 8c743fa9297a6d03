// Applications: the running list from the last read of the desktop, their desktop entries, the
// requests sent for them, and the workspace events.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host/Reap.h"
#include "platform/x11/X11Desktop.h"

// open() copies this environment for the programs it starts, replacing only DISPLAY.
extern char** environ;

namespace vemble::plat::x11 {

namespace {

// The EWMH source indication for pagers and other tools acting directly for the user. Window
// managers may turn down an ordinary application's request to take the focus, and are more willing
// to follow one marked this way.
constexpr uint32_t kPagerSource = 2;
constexpr uint32_t kIconic = 3;
constexpr uint32_t kNormal = 1;

// The XDG data folders holding applications, most important first.
std::vector<std::filesystem::path> applicationFolders() {
  std::vector<std::filesystem::path> out;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A variable set to an empty string counts as unset, here and for XDG_DATA_DIRS below. With
  // neither XDG_DATA_HOME nor HOME the user's own folder is left out.
  if (dataHome && *dataHome)
    out.emplace_back(std::filesystem::path(dataHome) / "applications");
  else if (home && *home)
    out.emplace_back(std::filesystem::path(home) / ".local/share/applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::stringstream split(list);
  // Empty parts, as in "/a::/b", are skipped; they would otherwise become the relative path
  // "applications", which depends on the working directory.
  for (std::string dir; std::getline(split, dir, ':');)
    if (!dir.empty()) out.emplace_back(std::filesystem::path(dir) / "applications");
  return out;
}

std::optional<X11Core::DesktopEntry> readEntry(const std::filesystem::path& file, std::string id) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return X11Core::parseDesktopEntry(text, std::move(id), file.string());
}

}  // namespace

// Scans the application folders on the first call and keeps the result. Threads that call during
// the scan wait for it in call_once, and later calls return the same list, so entries installed
// afterwards do not appear.
const std::vector<X11Core::DesktopEntry>& X11Desktop::entries() {
  std::call_once(entriesOnce_, [this] {
    std::set<std::string> seen;
    for (const auto& folder : applicationFolders()) {
      // The error code overloads keep a missing or unreadable folder from throwing: its walk just
      // ends and the next folder is tried.
      std::error_code ec;
      std::vector<std::filesystem::path> files;
      for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
      // Directory order is unspecified. Sorting makes the list repeatable, including which file
      // wins should two in one folder give the same id.
      std::sort(files.begin(), files.end());
      for (const auto& file : files) {
        auto id = X11Core::desktopFileId(std::filesystem::relative(file, folder, ec).string());
        // An id found in a more important folder hides the others, even when it is not an
        // application there.
        if (!id || !seen.insert(*id).second) continue;
        if (auto e = readEntry(file, *id)) entries_.push_back(std::move(*e));
      }
    }
  });
  return entries_;
}

// ---- Lists ----

std::vector<AppInfo> X11Apps::running() {
  return d_.appInfos();
}

std::optional<AppInfo> X11Apps::byPid(Pid pid) {
  return d_.appInfo(pid);
}

std::vector<AppInfo> X11Apps::byBundleID(std::string_view bundleID) {
  std::vector<AppInfo> out;
  for (const AppInfo& a : running())
    if (a.bundleID == bundleID) out.push_back(a);
  return out;
}

std::optional<AppInfo> X11Apps::frontmost() {
  for (const AppInfo& a : running())
    if (a.active) return a;
  return std::nullopt;
}

// ---- Requests ----

bool X11Apps::activate(Pid pid, bool) {
  auto w = d_.mainWindow(pid);
  if (!w) return false;
  d_.sendToRoot(*w, d_.x().ewmh()._NET_ACTIVE_WINDOW,
                {kPagerSource, XCB_CURRENT_TIME, d_.snapshot()->model.active, 0, 0});
  d_.x().flush();
  return true;
}

bool X11Apps::focusSink() {
  d_.focusSink();
  return true;
}

// Asks the window manager to iconify the application's windows one by one, since the request works
// on windows and not on processes. Windows already marked as hidden with the application are asked
// again, so a repeated call does no harm. False means there was no window to hide.
bool X11Apps::hide(Pid pid) {
  auto clients = d_.clientsOf(pid);
  if (!clients || clients->empty()) return false;
  XConnection& x = d_.x();
  for (const WindowFacts& f : d_.facts(*clients, kState)) {
    if (!f.exists) continue;
    // A window the user minimised stays minimised when the application comes back.
    if ((f.iconic || X11Core::statesNamed(f.states).hidden) && !f.hiddenWithApp) continue;
    d_.sendToRoot(f.id, x.atoms().wmChangeState, {kIconic, 0, 0, 0, 0});
    // unhide() restores only windows that carry this mark, which is how it tells them from those
    // the user minimised.
    d_.markHiddenWithApp(f.id, true);
  }
  x.flush();
  return true;
}

bool X11Apps::unhide(Pid pid) {
  auto clients = d_.clientsOf(pid);
  if (!clients || clients->empty()) return false;
  XConnection& x = d_.x();
  std::vector<WindowFacts> facts = d_.facts(*clients, kState);
  // Back in the normal state where they were; a map request would have them placed anew.
  for (auto it = facts.rbegin(); it != facts.rend(); ++it) {
    if (!it->exists || !it->hiddenWithApp) continue;
    // Clearing the mark means a second unhide() sends nothing more for this window, though it
    // still returns true.
    d_.markHiddenWithApp(it->id, false);
    d_.sendToRoot(it->id, x.atoms().wmChangeState, {kNormal, 0, 0, 0, 0});
  }
  x.flush();
  return true;
}

// Asks for each window to be closed and sends the process no signal, so the application can still
// prompt the user or stay running. True means the requests went out, not that it has ended. In
// this message the time comes before the source, the reverse of the activation request.
bool X11Apps::terminate(Pid pid) {
  auto clients = d_.clientsOf(pid);
  if (!clients || clients->empty()) return false;
  for (xcb_window_t w : *clients)
    d_.sendToRoot(w, d_.x().ewmh()._NET_CLOSE_WINDOW, {XCB_CURRENT_TIME, kPagerSource, 0, 0, 0});
  d_.x().flush();
  return true;
}

// ---- Observation ----

Token X11Apps::observeList(std::function<void()> fn, bool callNow) {
  // std::function objects cannot be compared, so the shared pointer serves as the identity by
  // which the Token finds its observer again.
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  {
    std::lock_guard g(d_.appObserversMutex);
    d_.listObservers.push_back(shared);
  }
  // Called after the mutex is released, so `fn` may itself add or drop observers without blocking
  // on a lock its own thread holds.
  if (callNow) (*shared)();
  // The closure refers to the desktop directly, so the Token must be dropped before the desktop is
  // destroyed.
  return Token([&d = d_, shared] {
    std::lock_guard g(d.appObserversMutex);
    std::erase(d.listObservers, shared);
  });
}

Token X11Apps::observeApp(Pid pid, std::function<void()> fn) {
  auto shared = std::make_shared<std::function<void()>>(std::move(fn));
  std::lock_guard g(d_.appObserversMutex);
  d_.appObservers.emplace(pid, shared);
  return Token([&d = d_, pid, shared] {
    std::lock_guard lock(d.appObserversMutex);
    // One pid may have several observers, so the one to remove is found by pointer among the equal
    // keys. The loop must stop after the erase, which invalidates the iterator.
    for (auto [it, end] = d.appObservers.equal_range(pid); it != end; ++it) {
      if (it->second == shared) {
        d.appObservers.erase(it);
        break;
      }
    }
  });
}

// ---- Entries ----

std::optional<Value> X11Apps::infoPlist(std::string_view bundlePath, std::string_view key) {
  // An entry kept out of menus is what an agent application is elsewhere.
  if (key != "LSUIElement") return std::nullopt;
  for (const auto& e : d_.entries())
    if (e.path == bundlePath) return e.noDisplay ? std::optional<Value>(true) : std::nullopt;
  return std::nullopt;
}

std::optional<std::string> X11Apps::locate(std::string_view bundleID) {
  for (const auto& e : d_.entries())
    if (e.id == bundleID) return e.path;
  return std::nullopt;
}

std::string X11Apps::displayName(std::string_view appPath) {
  for (const auto& e : d_.entries())
    if (e.path == appPath) return e.name;
  // A path with no entry is named after its file: "/opt/tool.desktop" gives "tool".
  return std::filesystem::path(appPath).stem().string();
}

// Turns the path into a command line, from a desktop entry if there is one and otherwise by taking
// the path as an executable, then starts it with the caller's arguments appended. The outcome
// reaches `done` through the main loop.
void X11Apps::open(std::string_view appPath, const OpenConfig& config,
                   std::function<void(std::optional<Pid>, std::optional<std::string>)> done) {
  std::vector<std::string> argv;
  std::string path(appPath);
  std::optional<X11Core::DesktopEntry> entry;
  for (const auto& e : d_.entries())
    if (e.path == path) entry = e;
  // A desktop file outside the scanned folders is not in entries(), so it is read on the spot,
  // with an empty id.
  if (!entry && path.ends_with(".desktop")) entry = readEntry(path, "");
  if (entry)
    argv = X11Core::execArgv(entry->exec, {}, *entry);
  else if (::access(path.c_str(), X_OK) == 0)
    argv = {path};
  argv.insert(argv.end(), config.args.begin(), config.args.end());
  std::optional<Pid> pid;
  std::optional<std::string> error;
  if (argv.empty()) {
    error = "cannot open " + path + ": no program to start";
  } else {
    std::vector<char*> args;
    // These pointers lead into the strings of `argv`, as those of `envp` do into `env`. Neither
    // vector may change between here and the spawn.
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // The application opens its windows on the desktop the program manages.
    std::vector<std::string> env;
    // The inherited DISPLAY is left out so that the child finds exactly one, the value added
    // below.
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    env.push_back("DISPLAY=" + d_.x().displayName());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    // The program is looked up on PATH and started directly: no shell reads the arguments.
    int rc = ::posix_spawnp(&child, args[0], nullptr, nullptr, args.data(), envp.data());
    // posix_spawnp returns the error number itself, so the message is made from `rc` and not from
    // errno.
    if (rc != 0) {
      error = "cannot open " + path + ": " + std::strerror(rc);
    } else {
      pid = child;
      // An exited child stays a zombie until its parent waits for it. Doing that in the background
      // lets open() return while the application runs.
      host::reapInBackground(child);
    }
  }
  // Success and failure are both posted, so `done` does not run inside this call.
  main_.post([done = std::move(done), pid, error] { done(pid, error); }, "open application");
}

// ---- Workspace events ----

Token X11WorkspaceEvents::observe(WsEvent event,
                                  std::function<void(const std::optional<AppRef>&)> fn) {
  // The sleep, power and session events are passed on to the host's source. The others are kept in
  // the local list, which announce() serves.
  switch (event) {
    case WsEvent::WillSleep:
    case WsEvent::DidWake:
    case WsEvent::WillPowerOff:
    case WsEvent::SessionResignedActive:
    case WsEvent::SessionBecameActive:
      return host_.observe(event, std::move(fn));
    default:
      break;
  }
  auto o = std::make_shared<Observer>(Observer{event, std::move(fn)});
  observers_->push_back(o);
  // The weak pointer lets a Token outlive this object: if the list is gone there is nothing to
  // erase.
  std::weak_ptr<Observers> weak = observers_;
  return Token([weak, o] {
    // A callback already posted holds its own reference to the observer and tests this flag when
    // it runs. Erasing from the list alone would not stop it.
    o->removed = true;
    if (auto list = weak.lock()) std::erase(*list, o);
  });
}

void X11WorkspaceEvents::announce(WsEvent event, const std::optional<AppRef>& app) {
  // The copy keeps the loop valid whatever happens to the list meanwhile. Each matching observer
  // gets a task of its own on the main loop, so none runs inside announce().
  Observers snapshot = *observers_;
  for (const auto& o : snapshot) {
    if (o->event != event) continue;
    main_.post(
        [o, app] {
          if (!o->removed) o->fn(app);
        },
        "workspace event");
  }
}

Token X11AppEvents::observe(AppEvent event, Task fn) {
  auto o = std::make_shared<Observer>(Observer{event, std::move(fn)});
  observers_->push_back(o);
  std::weak_ptr<Observers> weak = observers_;
  // Works like the Token of the workspace events: the flag stops calls already posted, the erase
  // stops later ones.
  return Token([weak, o] {
    o->removed = true;
    if (auto list = weak.lock()) std::erase(*list, o);
  });
}

void X11AppEvents::announce(AppEvent event) {
  Observers snapshot = *observers_;
  for (const auto& o : snapshot) {
    if (o->event != event) continue;
    main_.post(
        [o] {
          if (!o->removed) o->fn();
        },
        "application event");
  }
}

}  // namespace vemble::plat::x11
