#pragma once

// The simulated file system: files and folders held in memory inside the world, with modification
// times from the simulation's wall clock, owner permissions and folder watches.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Processes.h"
#include "platform/sim/Journal.h"
#include "platform/sim/Scheduler.h"
#include "platform/sim/SimBasics.h"
#include "platform/sim/SimRunLoop.h"

namespace vemble::plat::sim {

// Files of the simulated world. The Files contract holds as on the host, minus the disk: a write
// replaces the whole file in one step, so a reader sees the old file or the new one and a failed
// write leaves the old one; nothing is synced because nothing can be lost.
//
// - Paths are absolute; a relative one starts at "/" (the folder an application starts in). There
//   are no links, so ".", ".." and repeated slashes resolve by name and realPath() is the resolved
//   path of an existing entry.
// - Permissions are the owner's read and write bits (the program owns every file). A file without
//   its write bit cannot be opened for writing and one without its read bit cannot be read; a
//   folder without its write bit takes no new entry and loses none (so a file in it cannot be
//   replaced either), and one without its read bit lists nothing and cannot be watched. New entries
//   get their mode less the umask 022.
// - Modification times are the wall clock at the change: a file's when it is written or appended
//   to, a folder's when an entry is added or removed.
// - Folder watches see the program's changes and the script's alike, delivered on the main thread
//   once per change: Write for an entry created or changed, Write and Rename for a replaced file
//   (the new file is renamed into place), Delete for an entry removed, also on the removed folder's
//   own watches. A watch stays with the folder it was made on: a folder made again at that path is
//   a new one. A folder that is missing or unreadable cannot be watched (an empty token).
//
// The program's changes are journaled under "files" ("write", "append", "remove", "mkdir"), the
// script's under "files" with verbs of their own ("put", "chmod", "touch"). Every call must come
// from a thread the scheduler knows (the baton is the only lock).
class SimFiles final : public Files {
 public:
  static constexpr unsigned kUmask = 022;

  // Starts with the folders of `home`.
  SimFiles(Scheduler& sched, SimRunLoop& main, Journal& journal, SimClock& clock,
           std::string_view home);
  ~SimFiles() override;

  bool exists(std::string_view path) override;
  bool isDirectory(std::string_view path) override;
  std::optional<uint64_t> size(std::string_view path) override;  // a folder's is 0
  std::optional<double> modifiedWall(std::string_view path) override;
  Expected<std::string, std::string> read(std::string_view path) override;
  Expected<bool, std::string> write(std::string_view path, std::string_view data,
                                    unsigned mode = 0644) override;
  Expected<bool, std::string> append(std::string_view path, std::string_view data, bool create,
                                     unsigned mode = 0644) override;
  // A file or an empty folder; a missing path is an error.
  Expected<bool, std::string> remove(std::string_view path) override;
  Expected<bool, std::string> makeDirectories(std::string_view path) override;
  std::optional<std::string> realPath(std::string_view path) override;
  bool writable(std::string_view path) override;
  // Entry names, sorted.
  std::vector<std::string> list(std::string_view dir) override;
  Token watchDir(std::string_view dir, uint32_t events, Task onMain) override;

  // ---- Script: another process at work ----
  // Writes the whole file with `mode`, making its missing folders, whatever the permissions say.
  void put(std::string_view path, std::string_view data, unsigned mode = 0644);
  // Changes the permission bits of an existing entry (a read-only folder: 0555; a file that exists
  // but cannot be opened: 0).
  void setMode(std::string_view path, unsigned mode);
  std::optional<unsigned> mode(std::string_view path) const;
  // Another process changed an entry: its modification time moves to now (when it exists) and the
  // watches of the entry and of its folder fire.
  void touch(std::string_view path, WatchEvent event = WatchEvent::Write);

 private:
  struct Node;
  struct Watch;
  struct Found;
  using Result = Expected<bool, std::string>;

  void check() const;
  Found locate(std::string_view path) const;
  std::shared_ptr<Node> makeNode(bool folder, unsigned mode) const;
  // Makes the missing folders of `parts` (all of them) as the program would, or as the script may.
  Expected<std::shared_ptr<Node>, std::string> makeFolders(const std::vector<std::string>& parts,
                                                           bool asProgram,
                                                           std::string_view shownPath);
  void notify(const std::shared_ptr<Node>& folder, const std::shared_ptr<Node>& entry,
              uint32_t events);
  void record(const char* verb, std::string args, const Result& r);

  Scheduler& sched_;
  SimRunLoop& main_;
  Journal& journal_;
  SimClock& clock_;
  std::shared_ptr<Node> root_;
  std::shared_ptr<std::vector<std::shared_ptr<Watch>>> watches_;
};

}  // namespace vemble::plat::sim
