/*
 * Lists the installed programs that open web pages, reports which one is the default, and has
 * xdg-mime change it. Asking xdg-mime means running a process, so that happens on background
 * queues and the answer lands in a shared Known record guarded by its mutex. defaultOpener()
 * returns what the record holds and at most starts a new read. Each forced read and each change of
 * the default raises a counter in the record, by which a background read that began earlier knows
 * to drop its answer.
 */
#include "platform/x11/X11Browsers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/x11/X11Desktop.h"

namespace vemble::plat::x11 {

namespace {

constexpr std::string_view kHttps = "x-scheme-handler/https";

bool has(const X11Core::DesktopEntry& e, std::string_view mime) {
  return std::find(e.mimeTypes.begin(), e.mimeTypes.end(), mime) != e.mimeTypes.end();
}

std::string trimmedLine(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// At most this often the files are looked at again when the default is asked for.
constexpr double kCheckEvery = 0.5;

std::vector<std::string> split(const std::string& list, char by) {
  std::vector<std::string> out;
  std::stringstream in(list);
  for (std::string part; std::getline(in, part, by);)
    if (!part.empty()) out.push_back(part);
  return out;
}

// A variable that is set but empty gets the fallback too.
std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// The files xdg-mime reads a scheme's handler from: the lists of the user's and the system's
// configuration and application folders, the desktop's own lists beside the common ones.
std::vector<std::string> handlerFiles() {
  const std::string home = envOr("HOME", "");
  std::vector<std::string> lists;
  // XDG_CURRENT_DESKTOP may name several desktops: "Foo:GNOME" gives "foo-mimeapps.list" and
  // "gnome-mimeapps.list".
  for (std::string desktop : split(envOr("XDG_CURRENT_DESKTOP", ""), ':')) {
    std::transform(desktop.begin(), desktop.end(), desktop.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    lists.push_back(desktop + "-mimeapps.list");
  }
  lists.push_back("mimeapps.list");
  // These paths serve only to notice changes through stampOf(). Their contents are left for
  // xdg-mime to interpret, so the order here does not decide which handler wins.
  std::vector<std::string> files;
  std::vector<std::string> config = {envOr("XDG_CONFIG_HOME", home + "/.config")};
  for (const std::string& d : split(envOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':')) config.push_back(d);
  for (const std::string& d : config)
    for (const std::string& l : lists) files.push_back(d + "/" + l);
  std::vector<std::string> data = {envOr("XDG_DATA_HOME", home + "/.local/share")};
  for (const std::string& d : split(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
    data.push_back(d);
  for (const std::string& d : data) {
    for (const std::string& l : lists) files.push_back(d + "/applications/" + l);
    files.push_back(d + "/applications/defaults.list");
    files.push_back(d + "/applications/mimeinfo.cache");
  }
  return files;
}

// The files' sizes and change times: another stamp means the answer may have changed.
std::string stampOf(const std::vector<std::string>& files) {
  std::string out;
  for (const std::string& f : files) {
    struct stat st {};
    // A missing file adds nothing, so creating or deleting one changes the stamp as well.
    if (::stat(f.c_str(), &st) != 0) continue;
    // The inode is part of the stamp because a file replaced by renaming another over it gets a
    // new one, even where size and time happen to match.
    out += f + ':' + std::to_string(st.st_ino) + ':' + std::to_string(st.st_size) + ':' +
           std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec) + ';';
  }
  return out;
}

// xdg-mime's answer for the https scheme: the default's entry id, none when it names none.
std::optional<std::string> queryDefault() {
  ProcSpec spec{.exe = "xdg-mime", .args = {"query", "default", std::string(kHttps)}};
  // With no input to read, xdg-mime cannot sit waiting for any, and the time limit below bounds a
  // run that hangs for another reason.
  spec.in = ProcSpec::In::Null;
  spec.out = ProcSpec::Out::Pipe;
  spec.timeLimit = 5;
  ProcResult r = plat::processes().run(spec);
  std::string file = trimmedLine(r.out);
  if (!r.launched || r.status != 0 || !file.ends_with(".desktop")) return std::nullopt;
  // Cuts the 8 characters of ".desktop": "viewer.desktop" becomes the id "viewer".
  return file.substr(0, file.size() - 8);
}

}  // namespace

X11Browsers::X11Browsers(X11Desktop& d, RunLoop& main) : d_(d), main_(main) {}

// Starts a background read unless one is already under way, which `reading` records. The value of
// `changes` is noted at the start and compared at the end, to find out whether a newer answer was
// stored in between.
void X11Browsers::startRead(const std::shared_ptr<Known>& known, std::vector<std::string> files) {
  uint64_t changes = 0;
  {
    LockGuard g(known->m);
    if (known->reading) return;
    known->reading = true;
    changes = known->changes;
  }
  // Held weakly, so a queued read does not keep the record alive and does nothing once its owner
  // is gone.
  std::weak_ptr<Known> weak = known;
  plat::dispatch().global(Qos::Utility).async([weak, changes, files = std::move(files)] {
    std::shared_ptr<Known> k = weak.lock();
    if (!k) return;
    // Taken before xdg-mime is asked. If a file changes during the query, the stored stamp is
    // already out of date and the next check reads again; a stamp taken afterwards could hide that
    // change.
    const std::string stamp = stampOf(files);
    {
      LockGuard g(k->m);
      // Unchanged files mean the stored answer still holds, so no process is started. `reading`
      // must be cleared on this path too, or no later read could begin.
      if (k->read && stamp == k->stamp) {
        k->reading = false;
        return;
      }
    }
    // Run without the lock, so that defaultOpener() does not have to wait for the process.
    std::optional<std::string> entry = queryDefault();
    LockGuard g(k->m);
    k->reading = false;
    // readDefault() or setDefault() has stored an answer since this read began, and this one may
    // be older, so it is dropped.
    if (k->changes != changes) return;
    k->entry = std::move(entry);
    k->stamp = stamp;
    k->read = true;
  });
}

void X11Browsers::refresh() {
  // Noted when the check starts rather than when it ends, so calls made while it runs do not ask
  // for another at once.
  checkedAt_ = plat::clock().media();
  // The environment is read here, on the main thread, where it is changed if at all.
  startRead(known_, handlerFiles());
}

// Asks xdg-mime whatever the stamp says, for callers that need a fresh answer. It does not look at
// `reading`, so it may overlap a background read, and `done` gets its result on the main loop.
void X11Browsers::readDefault(std::function<void(std::optional<std::string>)> done) {
  std::vector<std::string> files = handlerFiles();
  std::shared_ptr<Known> known = known_;
  RunLoop* main = &main_;
  plat::dispatch()
      .global(Qos::UserInitiated)
      .async([main, known, files = std::move(files), done = std::move(done)] {
        const std::string stamp = stampOf(files);
        std::optional<std::string> entry = queryDefault();
        {
          LockGuard g(known->m);
          known->entry = entry;
          known->stamp = stamp;
          known->read = true;
          // Makes a startRead() still in progress discard its answer, which may date from before
          // this one.
          ++known->changes;
        }
        main->post([done, entry] { done(entry ? std::optional(idOf(*entry)) : std::nullopt); },
                   "default browser read");
      });
}

void X11Browsers::prefetch() {
  // Posting the work means the environment is read on the main loop even if this is called
  // elsewhere, and the weak pointer makes the task harmless after the owner is gone.
  std::weak_ptr<Known> weak = known_;
  main_.post(
      [weak] {
        if (std::shared_ptr<Known> known = weak.lock()) startRead(known, handlerFiles());
      },
      "default browser read");
}

// The program's own entry is reported under its bundle id, so callers can compare an opener with
// the program itself. Other entry ids pass through unchanged.
std::string X11Browsers::idOf(const std::string& entryID) {
  return entryID == kOwnEntry ? plat::apps().self().bundleID() : entryID;
}

std::vector<std::string> X11Browsers::htmlOpeners() {
  std::vector<std::string> out;
  for (const auto& e : d_.entries())
    if (has(e, "text/html")) out.push_back(idOf(e.id));
  return out;
}

std::vector<Browsers::Opener> X11Browsers::httpsOpeners() {
  std::vector<Opener> out;
  for (const auto& e : d_.entries())
    if (has(e, kHttps)) out.push_back({idOf(e.id), e.path});
  return out;
}

std::optional<std::string> X11Browsers::defaultOpener() {
  // A negative time means no check has been made. After a check at 10.0 s, a call at 10.3 s uses
  // the record as it is and one at 10.5 s starts another look. The answer returned below is the
  // one held now, so it is empty until a first read has finished.
  if (checkedAt_ < 0 || plat::clock().media() - checkedAt_ >= kCheckEvery) refresh();
  std::optional<std::string> entry;
  {
    LockGuard g(known_->m);
    entry = known_->entry;
  }
  if (!entry) return std::nullopt;
  return idOf(*entry);
}

void X11Browsers::setDefault(std::string path,
                             std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> entry;
  // The program's own path is accepted even if the scan found no entry for it. A scanned entry
  // with the same path takes precedence in the loop below.
  if (path == plat::apps().self().bundlePath()) entry = kOwnEntry;
  for (const auto& e : d_.entries())
    if (e.path == path) entry = e.id;
  if (!entry) {
    // Posted rather than called, so `done` runs from the main loop on a refusal just as it does
    // after a real attempt.
    main_.post([done = std::move(done), path] { done("no desktop entry at " + path); },
               "default browser refused");
    return;
  }
  ProcSpec spec{
      .exe = "xdg-mime",
      .args = {"default", *entry + ".desktop", "x-scheme-handler/http", std::string(kHttps)}};
  spec.in = ProcSpec::In::Null;
  // Collected so that xdg-mime's own message can be handed to the caller when it fails.
  spec.err = ProcSpec::Out::Pipe;
  spec.timeLimit = 10;
  std::vector<std::string> files = handlerFiles();
  std::shared_ptr<Known> known = known_;
  plat::dispatch()
      .global(Qos::UserInitiated)
      .async([this, spec, known, files = std::move(files), done = std::move(done)] {
        ProcResult r = plat::processes().run(spec);
        std::optional<std::string> error;
        if (!r.launched)
          error = "xdg-mime did not start: " + r.launchError;
        else if (r.timedOut)
          error = "xdg-mime did not answer";
        else if (r.status != 0)
          error = r.err.empty() ? "xdg-mime failed with status " + std::to_string(r.status)
                                : trimmedLine(r.err);
        // Whatever came of it, the answer afterwards is what the caller is told about next.
        const std::string stamp = stampOf(files);
        std::optional<std::string> entry = queryDefault();
        {
          LockGuard g(known->m);
          // The record is updated before `done` is posted, so a callback that asks defaultOpener()
          // gets an answer read after the change.
          known->entry = std::move(entry);
          known->stamp = stamp;
          known->read = true;
          // Keeps a background read begun before the change from putting the former default back.
          ++known->changes;
        }
        main_.post([done, error] { done(error); }, "default browser changed");
      });
}

// The url is passed as a program argument. The result is ignored, so a failed start is not
// reported to the caller.
void X11Browsers::open(std::string url, std::string path) {
  plat::apps().open(path, OpenConfig{.args = {std::move(url)}},
                    [](std::optional<Pid>, std::optional<std::string>) {});
}

void X11Browsers::openNewInstance(std::string path, std::vector<std::string> args,
                                  std::function<void(std::optional<std::string>)> done) {
  OpenConfig config{.args = std::move(args)};
  config.newInstance = true;
  // Only the error text is passed on; an empty one means the program was started.
  plat::apps().open(path, config,
                    [done = std::move(done)](std::optional<Pid>, std::optional<std::string> error) {
                      done(error);
                    });
}

}  // namespace vemble::plat::x11
