/*
 * Wraps POSIX calls and std::filesystem, turning their errors into text that begins with the path,
 * or into an empty optional or false where the caller only asks a question. write() and append()
 * share one loop that finishes short writes, and descriptors sit in a small owner that closes
 * them. No file stays open between calls; the one piece of shared state is an atomic counter that
 * keeps temporary names apart.
 */
#include "platform/host/PosixFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vemble::plat::host {

namespace fs = std::filesystem;

namespace {

using Result = Expected<bool, std::string>;

Result failure(std::string_view path, int error) {
  return Result::failure(std::string(path) + ": " + std::strerror(error));
}

// Closes on every path out.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The kernel may take fewer bytes than asked: of 10 bytes it may accept 4, and the loop goes on
// with the other 6. An interrupted call is repeated. A result of 0 counts as failure although it
// need not set errno, which is why callers fall back to EIO.
bool writeAllTo(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::atomic<unsigned> gFileTempCounter{0};

}  // namespace

bool PosixFiles::exists(std::string_view path) {
  // stat follows links, so a link whose target is gone counts as missing, as does a path that may
  // not be searched.
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0;
}

bool PosixFiles::isDirectory(std::string_view path) {
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint64_t> PosixFiles::size(std::string_view path) {
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

std::optional<double> PosixFiles::modifiedWall(std::string_view path) {
  struct stat st {};
  if (::stat(std::string(path).c_str(), &st) != 0) return std::nullopt;
  // Seconds since the epoch with the fraction added: 100 s and 500000000 ns give 100.5. At
  // present-day values a double resolves about a quarter of a microsecond, so finer differences
  // are lost.
  return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
}

Expected<std::string, std::string> PosixFiles::read(std::string_view path) {
  using R = Expected<std::string, std::string>;
  Fd fd{::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return R::failure(std::string(path) + ": " + std::strerror(errno));
  std::string out;
  char buf[65536];
  for (;;) {
    // Reads until the end instead of trusting a size from stat, so files that report size 0 but
    // have content, as under /proc, come out whole.
    ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return R::failure(std::string(path) + ": " + std::strerror(errno));
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

Result PosixFiles::write(std::string_view pathView, std::string_view data, unsigned mode) {
  std::string path(pathView);
  fs::path p(path);
  // The process id separates programs and the counter separates calls within one: /a/notes.txt in
  // process 4321 first becomes /a/.notes.txt.tmp.4321.0. Should such a name be left over, O_EXCL
  // below refuses it rather than writing into it.
  std::string temp =
      (p.parent_path() / ("." + p.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
                          std::to_string(gFileTempCounter.fetch_add(1))))
          .string();
  struct stat old {};
  bool replacing = ::stat(path.c_str(), &old) == 0;
  int error = 0;
  {
    Fd fd{::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777)};
    if (fd.fd < 0) return failure(path, errno);
    // open() cuts the mode by the umask, so a replaced file's permissions are set again here. With
    // umask 022 and an old mode of 0664, the temporary file would otherwise end up as 0644.
    if (replacing) ::fchmod(fd.fd, old.st_mode & 07777);
    // The data must be on disk before the rename, or a crash could leave the new name on
    // incomplete content. The error is kept in a variable because the later close and unlink can
    // overwrite errno.
    if (!writeAllTo(fd.fd, data) || ::fsync(fd.fd) != 0) error = errno ? errno : EIO;
  }
  if (!error && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temp.c_str());
    return failure(path, error);
  }
  return true;
}

Result PosixFiles::append(std::string_view pathView, std::string_view data, bool create,
                          unsigned mode) {
  std::string path(pathView);
  if (create) {
    fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    // A bare name such as log.txt has an empty parent, which create_directories would report as an
    // error.
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) return Result::failure(parent.string() + ": " + ec.message());
  }
  // O_APPEND makes the kernel place each write at the current end, even when others append too.
  // Without create, a missing file is an error. Unlike write(), nothing is synced, and a failure
  // part way leaves the bytes already written.
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0);
  Fd fd{::open(path.c_str(), flags, mode & 07777)};
  if (fd.fd < 0) return failure(path, errno);
  if (!writeAllTo(fd.fd, data)) return failure(path, errno ? errno : EIO);
  return true;
}

Result PosixFiles::remove(std::string_view pathView) {
  std::string path(pathView);
  struct stat st {};
  // lstat looks at a link itself, so a link to a folder goes to unlink and its target stays. rmdir
  // refuses a folder that still has entries.
  if (::lstat(path.c_str(), &st) != 0) return failure(path, errno);
  int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (rc != 0) return failure(path, errno);
  return true;
}

Result PosixFiles::makeDirectories(std::string_view path) {
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  if (ec) return Result::failure(std::string(path) + ": " + ec.message());
  // Makes success mean that a folder is really there, including when the path already existed as
  // something else.
  if (!isDirectory(path)) return failure(path, ENOTDIR);
  return true;
}

std::optional<std::string> PosixFiles::realPath(std::string_view path) {
  // With a null buffer realpath allocates the result, which must be released with free. It fails
  // when the path does not exist.
  char* resolved = ::realpath(std::string(path).c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool PosixFiles::writable(std::string_view path) {
  return ::access(std::string(path).c_str(), W_OK) == 0;
}

std::vector<std::string> PosixFiles::list(std::string_view dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable folder gives an empty list, and an error part way keeps the names found so far.
  // The sort compares bytes, so B comes before a.
  for (fs::directory_iterator it(fs::path(dir), ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vemble::plat::host
