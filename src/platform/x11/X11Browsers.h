#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/Sync.h"
#include "platform/Web.h"

namespace vemble::plat::x11 {

class X11Desktop;

// Web browsers as the freedesktop.org desktop entries that open http(s) links and HTML, the
// default as xdg-mime answers for the https scheme. Making one the default sets both schemes'
// handler with xdg-mime (HTML files keep theirs: the program does not open files). The program's
// own entry ("vemble") stands for its bundle identifier. Browsers start from their entry's Exec
// line as an argument vector, never through a shell.
//
// xdg-mime's answer takes its shell pipelines tens to hundreds of milliseconds, and the program
// asks often (the General page every second, each link passed on), so the default is the answer
// of the last read, made off the main thread: at the start, after each change the program makes,
// and whenever the files xdg-mime reads it from have changed since.
class X11Browsers final : public Browsers {
 public:
  static constexpr const char* kOwnEntry = "vemble";
  X11Browsers(X11Desktop& d, RunLoop& main);

  std::vector<std::string> htmlOpeners() override;
  std::vector<Opener> httpsOpeners() override;
  // The last read's answer, none before the first read ends; never waits. [main]
  std::optional<std::string> defaultOpener() override;
  // Reads it now off the main thread, and answers on the main queue.
  void readDefault(std::function<void(std::optional<std::string>)> done) override;
  // Starts reading the default when it may have changed, without waiting for it. [main]
  void refresh();
  // Reads the default once the main loop runs, so that its first answer is there when asked.
  void prefetch();
  void setDefault(std::string path, std::function<void(std::optional<std::string>)> done) override;
  void open(std::string url, std::string path) override;
  void openNewInstance(std::string path, std::vector<std::string> args,
                       std::function<void(std::optional<std::string>)> done) override;

 private:
  static std::string idOf(const std::string& entryID);
  // What the reads share with the main thread.
  struct Known {
    Mutex m{"X11Browsers"};
    std::optional<std::string> entry VEMBLE_GUARDED_BY(m);  // the default's entry id
    std::string stamp VEMBLE_GUARDED_BY(m);                 // of the files it was read from
    bool read VEMBLE_GUARDED_BY(m) = false;
    bool reading VEMBLE_GUARDED_BY(m) = false;
    // Raised by each change the program makes: a read begun before it is older than its answer.
    uint64_t changes VEMBLE_GUARDED_BY(m) = 0;
  };
  static void startRead(const std::shared_ptr<Known>& known, std::vector<std::string> files);
  X11Desktop& d_;
  RunLoop& main_;
  std::shared_ptr<Known> known_ = std::make_shared<Known>();
  double checkedAt_ = -1;
};

}  // namespace vemble::plat::x11
