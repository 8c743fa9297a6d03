#pragma once

#include "platform/Processes.h"

namespace vemble::plat {

// Every Files operation on the real file system, except the folder watch, which each desktop
// delivers its own way (inotify on the host, the simulated world's own events in tests).
//
// write() replaces atomically: the data goes to a temporary file in the same folder, is synced,
// and is renamed over the target, so a reader or a crash sees the old file or the new one, never
// half of one. A new file gets `mode` (less the umask, as open() applies it); a replaced file
// keeps its mode. Folders are not created. append() adds at the end and, only with `create`,
// creates the file with `mode` and its missing folders.
class PosixFiles : public Files {
 public:
  bool exists(std::string_view path) override;
  bool isDirectory(std::string_view path) override;
  std::optional<uint64_t> size(std::string_view path) override;
  std::optional<double> modifiedWall(std::string_view path) override;
  Expected<std::string, std::string> read(std::string_view path) override;
  Expected<bool, std::string> write(std::string_view path, std::string_view data,
                                    unsigned mode = 0644) override;
  Expected<bool, std::string> append(std::string_view path, std::string_view data, bool create,
                                     unsigned mode = 0644) override;
  // A file, a link or an empty folder; a missing path is an error.
  Expected<bool, std::string> remove(std::string_view path) override;
  Expected<bool, std::string> makeDirectories(std::string_view path) override;
  std::optional<std::string> realPath(std::string_view path) override;
  bool writable(std::string_view path) override;
  // Entry names, sorted, without "." and "..".
  std::vector<std::string> list(std::string_view dir) override;
};

}  // namespace vemble::plat
