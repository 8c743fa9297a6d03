/*
 * Keeps a tree of in-memory nodes under root_ and answers path queries, changes and folder watches
 * from it. Paths are looked up by locate(), or walked by makeFolders() where missing folders may
 * be created. A change by the program settles its result first, journals it, and only on success
 * edits the target entry and calls notify(), which posts matching callbacks to the main loop.
 * makeFolders() runs earlier than that: the folders it creates exist and are announced before the
 * caller's journal line. There is no mutex, so the public calls begin with check().
 */
#include "platform/sim/SimFiles.h"

#include <cstdio>
#include <cstdlib>

#include "base/Path.h"

namespace vemble::plat::sim {

namespace {
// The system's own wording of each failure, as the host reports it.
constexpr const char* kNoEntry = "No such file or directory";
constexpr const char* kNotDir = "Not a directory";
constexpr const char* kIsDir = "Is a directory";
constexpr const char* kDenied = "Permission denied";
constexpr const char* kNotEmpty = "Directory not empty";
constexpr const char* kBusy = "Device or resource busy";

// The owner's bits are the ones tested; the remaining mode bits are stored and reported by mode()
// but decide nothing here.
constexpr unsigned kRead = 0400, kWrite = 0200;

uint32_t bit(WatchEvent e) {
  return static_cast<uint32_t>(e);
}

std::vector<std::string> resolve(std::string_view path) {
  return rootedPathComponents(path);
}

// Joins the first `count` parts, which must not exceed parts.size(): {"a", "b", "c"} with 2 gives
// "/a/b", and a count of 0 gives "/".
std::string join(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "/" + parts[i];
  return out.empty() ? "/" : out;
}
}  // namespace

// A parent owns its children through `entries` and there is no link back up, so erasing an entry
// frees its subtree once no lookup result still holds it.
struct SimFiles::Node {
  bool folder = false;
  unsigned mode = 0;
  double modified = 0;
  std::string data;
  std::map<std::string, std::shared_ptr<Node>> entries;  // sorted by name, as list() answers
};

struct SimFiles::Watch {
  // Weak, so a watch neither keeps a removed folder alive nor follows a new folder made at the
  // same path.
  std::weak_ptr<Node> folder;
  std::string path;
  uint32_t events = 0;
  Task fn;
  // Set when the token is given up; callbacks already posted test it before running.
  bool removed = false;
};

// Where a path leads: the folder that holds its last part and the entry there, if any.
struct SimFiles::Found {
  std::vector<std::string> parts;
  std::shared_ptr<Node> parent;  // null for "/" and when a folder on the way is missing
  std::shared_ptr<Node> node;
  const char* error = nullptr;  // why the holding folder was not reached
  // Needs at least one part, so callers must first rule out the empty path and "/".
  const std::string& name() const { return parts.back(); }
};

// root_ is built by makeNode(), which reads clock_, so clock_ must stay declared before root_. The
// home folders are put straight into the tree, without journal lines or notifications.
SimFiles::SimFiles(Scheduler& sched, SimRunLoop& main, Journal& journal, SimClock& clock,
                   std::string_view home)
    : sched_(sched),
      main_(main),
      journal_(journal),
      clock_(clock),
      root_(makeNode(true, 0755)),
      watches_(std::make_shared<std::vector<std::shared_ptr<Watch>>>()) {
  std::shared_ptr<Node> dir = root_;
  for (const std::string& part : resolve(home)) {
    auto next = makeNode(true, 0755);
    dir->entries[part] = next;
    dir = next;
  }
}

SimFiles::~SimFiles() = default;

// Aborts on a thread the scheduler does not know, because such a thread could run alongside
// another call and change the tree under it.
void SimFiles::check() const {
  if (!sched_.self()) {
    std::fputs("simulated file system used from a thread the scheduler does not know\n", stderr);
    std::abort();
  }
}

std::shared_ptr<SimFiles::Node> SimFiles::makeNode(bool folder, unsigned mode) const {
  auto n = std::make_shared<Node>();
  n->folder = folder;
  n->mode = mode & 07777;
  n->modified = clock_.wall();
  return n;
}

// Resolves the path by name, then walks all parts but the last. A missing last part is not an
// error: `parent` is set while `node` and `error` stay null, and each caller decides what that
// means. No permission bits are tested on the way.
SimFiles::Found SimFiles::locate(std::string_view path) const {
  Found f;
  // The empty path and "/" both end with no parts and no parent; `error` tells them apart, being
  // set for the empty path alone.
  if (path.empty()) {
    f.error = kNoEntry;
    return f;
  }
  f.parts = resolve(path);
  if (f.parts.empty()) {
    f.node = root_;
    return f;
  }
  std::shared_ptr<Node> dir = root_;
  // Stops before the last part: for "/a/b/c" it walks a and b, then looks up c below.
  for (size_t i = 0; i + 1 < f.parts.size(); ++i) {
    auto it = dir->entries.find(f.parts[i]);
    if (it == dir->entries.end()) {
      f.error = kNoEntry;
      return f;
    }
    if (!it->second->folder) {
      f.error = kNotDir;
      return f;
    }
    dir = it->second;
  }
  f.parent = dir;
  if (auto it = dir->entries.find(f.name()); it != dir->entries.end()) f.node = it->second;
  return f;
}

// Walks down from the root, creating what is missing, and returns the last folder, or the root for
// no parts. A failure leaves nothing half made: existing parts come first, and once one folder is
// created the rest go into new folders that are writable. Error texts use `shownPath`, not the
// part that failed.
Expected<std::shared_ptr<SimFiles::Node>, std::string> SimFiles::makeFolders(
    const std::vector<std::string>& parts, bool asProgram, std::string_view shownPath) {
  using R = Expected<std::shared_ptr<Node>, std::string>;
  std::shared_ptr<Node> dir = root_;
  for (const std::string& part : parts) {
    auto it = dir->entries.find(part);
    if (it != dir->entries.end()) {
      if (!it->second->folder) return R::failure(std::string(shownPath) + ": " + kNotDir);
      dir = it->second;
      continue;
    }
    // The write bit matters only where an entry is to be added, so a read-only folder can still be
    // passed through. The script skips this test.
    if (asProgram && !(dir->mode & kWrite))
      return R::failure(std::string(shownPath) + ": " + kDenied);
    // 0777 less 022 gives 0755, for the script's folders as well.
    auto made = makeNode(true, 0777 & ~kUmask);
    dir->entries[part] = made;
    dir->modified = clock_.wall();
    notify(dir, made, bit(WatchEvent::Write));
    dir = made;
  }
  return dir;
}

// Either pointer may be null, since a watch whose folder is gone is skipped before the comparison.
// A watch gets one post per call even when several bits of `events` match.
void SimFiles::notify(const std::shared_ptr<Node>& folder, const std::shared_ptr<Node>& entry,
                      uint32_t events) {
  for (auto& w : *watches_) {
    if (w->removed || !(w->events & events)) continue;
    auto watched = w->folder.lock();
    if (!watched || (watched != folder && watched != entry)) continue;
    // The lambda shares ownership of the watch, so it outlives its removal from the list, and
    // `removed` is tested again because the token may be given up between posting and running.
    main_.post(
        [w] {
          if (!w->removed) w->fn();
        },
        "folder watch " + w->path);
  }
}

// A failure is journaled too, as the arguments followed by " failed: " and the error text.
void SimFiles::record(const char* verb, std::string args, const Result& r) {
  journal_.record("files", verb, r ? std::move(args) : args + " failed: " + r.error());
}

// ---- Reads ----

bool SimFiles::exists(std::string_view path) {
  check();
  return locate(path).node != nullptr;
}

bool SimFiles::isDirectory(std::string_view path) {
  check();
  auto n = locate(path).node;
  return n && n->folder;
}

std::optional<uint64_t> SimFiles::size(std::string_view path) {
  check();
  auto n = locate(path).node;
  if (!n) return std::nullopt;
  return n->folder ? 0 : n->data.size();
}

std::optional<double> SimFiles::modifiedWall(std::string_view path) {
  check();
  auto n = locate(path).node;
  return n ? std::optional<double>(n->modified) : std::nullopt;
}

Expected<std::string, std::string> SimFiles::read(std::string_view path) {
  using R = Expected<std::string, std::string>;
  check();
  Found f = locate(path);
  auto fail = [&](const char* why) { return R::failure(std::string(path) + ": " + why); };
  if (!f.node) return fail(f.error ? f.error : kNoEntry);
  // Tested before the folder case, so an unreadable folder reports a denied permission rather than
  // being a folder.
  if (!(f.node->mode & kRead)) return fail(kDenied);
  if (f.node->folder) return fail(kIsDir);
  return f.node->data;
}

std::optional<std::string> SimFiles::realPath(std::string_view path) {
  check();
  Found f = locate(path);
  if (!f.node) return std::nullopt;
  return join(f.parts, f.parts.size());
}

bool SimFiles::writable(std::string_view path) {
  check();
  auto n = locate(path).node;
  return n && (n->mode & kWrite);
}

std::vector<std::string> SimFiles::list(std::string_view dir) {
  check();
  auto n = locate(dir).node;
  std::vector<std::string> names;
  // Missing, not a folder and unreadable all give the same empty list as an empty folder does.
  if (!n || !n->folder || !(n->mode & kRead)) return names;
  for (const auto& [name, entry] : n->entries) names.push_back(name);
  return names;
}

// ---- The program's changes ----

Expected<bool, std::string> SimFiles::write(std::string_view path, std::string_view data,
                                            unsigned mode) {
  check();
  Found f = locate(path);
  auto fail = [&](const char* why) { return Result::failure(std::string(path) + ": " + why); };
  Result r = [&]() -> Result {
    if (f.error) return fail(f.error);
    // No error and no parent means the path is "/".
    if (!f.parent) return fail(kIsDir);
    // The new file is made beside the old one and renamed over it.
    if (!(f.parent->mode & kWrite)) return fail(kDenied);
    if (f.node && f.node->folder) return fail(kIsDir);
    return true;
  }();
  record("write", std::string(path) + " " + std::to_string(data.size()) + " bytes", r);
  if (!r) return r;
  // A replaced file hands its mode on and `mode` is ignored: a 0600 file stays 0600. For a new
  // file the umask applies, so 0666 becomes 0644.
  auto file = makeNode(false, f.node ? f.node->mode : mode & ~kUmask);
  file->data = data;
  // Puts in a new node instead of editing the old one, which is why the old file's own write bit
  // is not asked about; the folder's bit decides.
  f.parent->entries[f.name()] = file;
  f.parent->modified = clock_.wall();
  notify(f.parent, file, bit(WatchEvent::Write) | bit(WatchEvent::Rename));
  return r;
}

// Unlike write(), this changes the existing node in place, so the file's own write bit counts and
// the folder's matters only when an entry must be added. `mode` is used only for a new file.
Expected<bool, std::string> SimFiles::append(std::string_view path, std::string_view data,
                                             bool create, unsigned mode) {
  check();
  Found f = locate(path);
  auto fail = [&](const char* why) { return Result::failure(std::string(path) + ": " + why); };
  std::string args =
      std::string(path) + " " + std::to_string(data.size()) + " bytes" + (create ? " create" : "");
  std::shared_ptr<Node> dir = f.parent;
  std::shared_ptr<Node> file = f.node;
  Result r = [&]() -> Result {
    if (f.parts.empty()) return fail(f.error ? f.error : kIsDir);
    if (create) {
      // locate() stops at the first missing folder, so with `create` the folders are made first
      // and the file is looked up again in the result.
      std::vector<std::string> folders(f.parts.begin(), f.parts.end() - 1);
      auto made = makeFolders(folders, true, join(folders, folders.size()));
      if (!made) return Result::failure(made.error());
      dir = made.value();
      auto it = dir->entries.find(f.name());
      file = it == dir->entries.end() ? nullptr : it->second;
    } else if (f.error) {
      return fail(f.error);
    }
    if (!file) {
      if (!create) return fail(kNoEntry);
      if (!(dir->mode & kWrite)) return fail(kDenied);
      return true;
    }
    if (file->folder) return fail(kIsDir);
    if (!(file->mode & kWrite)) return fail(kDenied);
    return true;
  }();
  record("append", std::move(args), r);
  if (!r) return r;
  double now = clock_.wall();
  if (!file) {
    file = makeNode(false, mode & ~kUmask);
    dir->entries[f.name()] = file;
    // The folder's time moves only here, when it gains an entry; appending to an existing file
    // leaves it alone.
    dir->modified = now;
  }
  file->data += data;
  file->modified = now;
  notify(dir, file, bit(WatchEvent::Write));
  return r;
}

Expected<bool, std::string> SimFiles::remove(std::string_view path) {
  check();
  Found f = locate(path);
  auto fail = [&](const char* why) { return Result::failure(std::string(path) + ": " + why); };
  Result r = [&]() -> Result {
    if (f.error) return fail(f.error);
    if (!f.node) return fail(kNoEntry);
    // Only "/" has a node without a parent, and the root cannot be removed.
    if (!f.parent) return fail(kBusy);
    if (!(f.parent->mode & kWrite)) return fail(kDenied);
    if (f.node->folder && !f.node->entries.empty()) return fail(kNotEmpty);
    return true;
  }();
  record("remove", std::string(path), r);
  if (!r) return r;
  f.parent->entries.erase(f.name());
  f.parent->modified = clock_.wall();
  // `f` still holds the erased node, so watches on the removed folder itself can lock it and
  // receive the Delete.
  notify(f.parent, f.node, bit(WatchEvent::Delete));
  return r;
}

Expected<bool, std::string> SimFiles::makeDirectories(std::string_view path) {
  check();
  Found f = locate(path);
  Result r = true;
  // Only the empty path is refused here. Other lookup errors are left to makeFolders(), which
  // creates missing folders or reports a file in the way. "/" and existing folders succeed.
  if (f.parts.empty() && f.error) {
    r = Result::failure(std::string(path) + ": " + f.error);
  } else if (auto made = makeFolders(f.parts, true, path); !made) {
    r = Result::failure(made.error());
  }
  record("mkdir", std::string(path), r);
  return r;
}

Token SimFiles::watchDir(std::string_view dir, uint32_t events, Task onMain) {
  check();
  auto n = locate(dir).node;
  uint32_t known = bit(WatchEvent::Write) | bit(WatchEvent::Rename) | bit(WatchEvent::Delete);
  // A request with none of the three known events gets an empty token, as it could not fire.
  if (!n || !n->folder || !(n->mode & kRead) || !(events & known)) return {};
  auto w = std::make_shared<Watch>();
  w->folder = n;
  w->path = std::string(dir);
  w->events = events;
  w->fn = std::move(onMain);
  watches_->push_back(w);
  // The token holds the list weakly, so it may outlive this object; `removed` is set first to
  // silence callbacks already queued.
  std::weak_ptr<std::vector<std::shared_ptr<Watch>>> weak = watches_;
  return Token([weak, w] {
    w->removed = true;
    if (auto list = weak.lock()) std::erase(*list, w);
  });
}

// ---- The script ----

void SimFiles::put(std::string_view path, std::string_view data, unsigned mode) {
  check();
  std::vector<std::string> parts = resolve(path);
  // The steps below take parts.back(), so a path naming no entry has to end here.
  if (path.empty() || parts.empty()) sched_.fault("files: put: \"" + std::string(path) + "\"");
  std::vector<std::string> folders(parts.begin(), parts.end() - 1);
  auto dir = makeFolders(folders, false, path);
  if (!dir) sched_.fault("files: put: " + dir.error());
  auto it = dir.value()->entries.find(parts.back());
  if (it != dir.value()->entries.end() && it->second->folder)
    sched_.fault("files: put: " + std::string(path) + ": " + kIsDir);
  journal_.record("files", "put", std::string(path) + " " + std::to_string(data.size()) + " bytes");
  // Takes the mode as given, without the umask and without keeping a replaced file's mode, unlike
  // write(). Replacing is announced as a plain Write.
  auto file = makeNode(false, mode);
  file->data = data;
  dir.value()->entries[parts.back()] = file;
  dir.value()->modified = clock_.wall();
  notify(dir.value(), file, bit(WatchEvent::Write));
}

// Changes neither the modification time nor any watch's state, and faults when the path has no
// entry.
void SimFiles::setMode(std::string_view path, unsigned mode) {
  check();
  auto n = locate(path).node;
  if (!n) sched_.fault("files: setMode: nothing at " + std::string(path));
  // The mask limits the text to four octal digits, such as "0555", which fits with its terminator.
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", mode & 07777);
  journal_.record("files", "chmod", std::string(path) + " " + octal);
  n->mode = mode & 07777;
}

std::optional<unsigned> SimFiles::mode(std::string_view path) const {
  check();
  auto n = locate(path).node;
  return n ? std::optional<unsigned>(n->mode) : std::nullopt;
}

void SimFiles::touch(std::string_view path, WatchEvent event) {
  check();
  Found f = locate(path);
  journal_.record("files", "touch", std::string(path));
  // Other events leave the time as it was.
  if (f.node && event == WatchEvent::Write) f.node->modified = clock_.wall();
  // With a missing entry the folder's watches still fire; for "/" there is no parent and the
  // root's own watches match as the entry.
  notify(f.parent, f.node, bit(event));
}

}  // namespace vemble::plat::sim
