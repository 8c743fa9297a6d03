/*
 * Reads, writes and removes one autostart file whose folder and program path are settled in the
 * constructor. Either may stay empty when it cannot be found out: without a folder, status()
 * answers NotFound and setEnabled() an error; without a program path only enabling fails.
 * setEnabled() returns an error text, or nullopt on success, and status() rereads the file when
 * called.
 */
#include "platform/host/HostLoginItems.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vemble::plat::host {

namespace {

std::string configHome() {
  // A relative XDG_CONFIG_HOME is ignored, as the base directory specification asks, and HOME is
  // tried next.
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config";
  return {};
}

// An argument of an Exec key: inside double quotes, `"`, `` ` ``, `$` and `\` are escaped with a
// backslash; then, as for any string value, every backslash is doubled; `%` becomes `%%`.
std::string execArgument(const std::string& arg) {
  // The two passes must run in this order: a$b becomes "a\$b" and then "a\\$b", and a single
  // backslash ends up as four.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

std::string trim(std::string s) {
  auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
  s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
  return s;
}

}  // namespace

HostLoginItems::HostLoginItems(std::string autostartDir, std::string executable)
    : dir_(std::move(autostartDir)), exe_(std::move(executable)) {
  if (dir_.empty()) {
    std::string home = configHome();
    if (!home.empty()) dir_ = home + "/autostart";
  }
  if (exe_.empty()) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) exe_ = self.string();
  }
}

std::string HostLoginItems::entryPath() const {
  return dir_.empty() ? std::string() : dir_ + "/vemble.desktop";
}

std::string HostLoginItems::entryText(const std::string& executable) {
  return "[Desktop Entry]\nType=Application\nName=Vemble\nExec=" + execArgument(executable) +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

bool HostLoginItems::inBuildTree(const std::string& executable) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::path(executable).parent_path();
  for (; !dir.empty(); dir = dir.parent_path()) {
    if (std::filesystem::exists(dir / "CMakeCache.txt", ec)) return true;
    // The root folder is its own parent, so without this stop an absolute path could loop for
    // ever; a relative one ends when dir becomes empty.
    if (dir == dir.root_path()) break;
  }
  return false;
}

LoginItems::Status HostLoginItems::status() {
  std::string path = entryPath();
  if (path.empty()) return Status::NotFound;
  std::ifstream in(path);
  if (!in) return Status::NotRegistered;
  bool inEntry = false;
  for (std::string line; std::getline(in, line);) {
    line = trim(line);
    if (!line.empty() && line.front() == '[') {
      // Keys count only inside this group; a Hidden=true under another heading changes nothing.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (trim(line.substr(0, eq)) == "Hidden" && trim(line.substr(eq + 1)) == "true")
      return Status::NotRegistered;
  }
  return Status::Enabled;
}

std::optional<std::string> HostLoginItems::setEnabled(bool enabled) {
  std::string path = entryPath();
  if (path.empty()) return std::string("no configuration folder");
  std::error_code ec;
  if (!enabled) {
    // Removing an entry that does not exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(path, ec);
    if (ec) return ec.message();
    return std::nullopt;
  }
  if (exe_.empty()) return std::string("the program's path is unknown");
  if (inBuildTree(exe_)) return std::string("the program runs from a build folder, not installed");
  std::filesystem::create_directories(dir_, ec);
  if (ec) return ec.message();
  // The text goes to a second file in the same folder so that the rename replaces the entry in one
  // step, and a failed write leaves the old entry as it was. The inner scope closes the file
  // before the rename.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return std::string(std::strerror(errno));
    out << entryText(exe_);
    if (!out.flush()) return std::string("could not write the autostart entry");
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return std::string("could not write the autostart entry");
  }
  return std::nullopt;
}

}  // namespace vemble::plat::host
