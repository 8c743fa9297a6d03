#pragma once

#include "platform/Processes.h"

namespace vemble::plat::host {

// Every Files operation on the real file system except the folder watch (HostFiles adds it).
//
// write() replaces atomically as the Files contract asks: the data goes to a temporary file in the
// same folder, is synced, and is renamed over the target, so a reader or a crash sees the old file
// or the new one, never half of one. The umask applies to new files as open() applies it.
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

}  // namespace vemble::plat::host
