#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/Web.h"

namespace vemble::plat::x11 {

class X11Desktop;

// Web browsers as the freedesktop.org desktop entries that open http(s) links and HTML, the
// default as xdg-mime answers for the https scheme. Making one the default sets both schemes'
// handler with xdg-mime (HTML files keep theirs: the program does not open files). The program's
// own entry ("vemble") stands for its bundle identifier. Browsers start from their entry's Exec
// line as an argument vector, never through a shell.
class X11Browsers final : public Browsers {
 public:
  static constexpr const char* kOwnEntry = "vemble";
  X11Browsers(X11Desktop& d, RunLoop& main) : d_(d), main_(main) {}

  std::vector<std::string> htmlOpeners() override;
  std::vector<Opener> httpsOpeners() override;
  std::optional<std::string> defaultOpener() override;
  void setDefault(std::string path, std::function<void(std::optional<std::string>)> done) override;
  void open(std::string url, std::string path) override;
  void openNewInstance(std::string path, std::vector<std::string> args,
                       std::function<void(std::optional<std::string>)> done) override;

 private:
  std::string idOf(const std::string& entryID);
  X11Desktop& d_;
  RunLoop& main_;
};

}  // namespace vemble::plat::x11
