#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"
#include "platform/Apps.h"
#include "platform/Helpers.h"
#include "platform/Types.h"

namespace vemble {

// The driver of one of the tour's three practice applications (Code, Browser, Notes): finds its
// executable beside Vemble's own, starts it (restarting one that runs), learns the numbers of its
// practice window from its ready notice, asks it to bring back a window the user closed, and
// passes the user's closing of that window on to the tour.
//
// A notice counts only when the message bus says it comes from the process this driver started
// (and that process still runs): a field of the notice naming a pid proves nothing. Every window
// number a ready notice reports must belong to that process.
//
// Main thread only. The three drivers live for the whole process.
class Practice {
 public:
  enum class Window { a, b, n };

  // The notices between Vemble and its practice applications.
  struct Channel {
    static constexpr const char* quit = "com.vemble.practice.quit";
    static constexpr const char* ready = "com.vemble.practice.ready";
    static constexpr const char* restore = "com.vemble.practice.restore";
    static constexpr const char* closed = "com.vemble.practice.closed";
    // Vemble asks a build for a new window where the user is, as a click on its dock tile would
    // on a desktop that has one; "w" names the build's own window, as for a restore.
    static constexpr const char* newWindow = "com.vemble.practice.newWindow";
  };

  Practice(std::string bundleID, std::string name, std::string executable, std::vector<Window> own);
  Practice(const Practice&) = delete;
  Practice& operator=(const Practice&) = delete;

  // The three, in a fixed order (Code, Browser, Notes).
  static std::vector<Practice*> all();
  static Practice& code();
  static Practice& shared();  // the Browser
  static Practice& notes();

  const std::string bundleID;
  const std::string name;
  const std::string executable;  // its file name in the folders Vemble looks in
  const std::vector<Window> own;

  // Window numbers from the most recent ready notice; emptied at every start.
  std::map<Window, WindowID> windowIDs;
  // Callbacks waiting for the next ready notice; not empty while a start is under way.
  std::vector<std::function<void()>> readyHandlers;
  std::function<void()> onReady;
  std::function<void(Window)> onClosed;

  // The running instance: the one this driver started while it runs, else the first running
  // application with the build's identifier.
  std::optional<plat::AppInfo> app() const;
  // The executable found in the helpers' folders, or none when it is not installed.
  std::optional<std::string> url() const;
  std::string windowTitle() const;
  // Windows listed in any workspace whose process, as the window tracker knows it, is the running
  // instance's; empty when it does not run.
  std::set<WindowID> trackedWindowIDs() const;

  // Starts the build, or quits a running one and starts it again; `ready` runs after its next
  // ready notice.
  void launch(std::function<void()> ready);
  // Asks the build to bring back one of its windows.
  void restore(Window w);
  // Asks the build for a new window of its own (its File > New Window); starts it first when it
  // does not run.
  void openNewWindow();
  // Forgets the windows and waiting callbacks; when the build runs, tells it to quit and sends it
  // a terminate request.
  void quit();

  static std::set<WindowID> allTrackedWindowIDs();
  static bool isPractice(const std::optional<std::string>& bundleID);
  static std::optional<Window> window(std::string_view key);
  static std::string_view key(Window w);
  // Tells every running practice application to quit (and asks each to terminate).
  static void quitAll();

 private:
  static void watchStrangers();
  void observe();
  void open();
  void waitForExit(Pid old, int tries);
  bool isOurs(const plat::HelperNote& note) const;
  void ready(const plat::HelperNote& note);
  void closed(const plat::HelperNote& note);
  bool ends(Pid pid);

  std::optional<Pid> child_;  // the process this driver started
  bool observing_ = false;
  std::vector<plat::Token> tokens_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vemble
