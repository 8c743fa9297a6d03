#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Uuid.h"
#include "platform/Accessibility.h"
#include "platform/Apps.h"

namespace vemble {

// Links opened while the program is the default web browser go on to the user's real browser,
// inside the workspace shown now: a tab of that browser's window here, else a new window here,
// else the browser's usual open. No state of its own: every call asks the desktop afresh.
//
// Main thread only. Lines go to the "Links" log.
class LinkRouter {
 public:
  LinkRouter() = delete;

  struct Browser {
    std::string id;
    std::string name;
    friend bool operator==(const Browser&, const Browser&) = default;
  };
  enum class Family { none, chromium, firefox, safari };

  // The only link ever asked about: which applications open https links, and the default one.
  static constexpr std::string_view probe = "https://example.com";
  static constexpr std::string_view kLinkBrowserKey = "linkBrowser";

  // Whether the program is the system's default opener of web links.
  static bool isOn();
  // Makes the program the default opener of http links, or gives them back to the link browser;
  // `done` receives isOn() after the change, on the main queue.
  static void setOn(bool on, std::function<void(bool)> done);
  // The installed browsers other than the program, sorted by name.
  static std::vector<Browser> browsers();
  // The browser links are passed to, none when no browser is known.
  static std::optional<std::string> browserID();
  // The application's window to use in that workspace: not minimised, owned there, focused most
  // recently; none while the application is paused.
  static std::optional<plat::AXElement> windowHere(const plat::AppInfo& app, const Uuid& workspace);
  static Family family(std::string_view browserID);
  // The argument that asks a browser of the family for a new window ("" for none).
  static std::string_view newWindowArgument(Family family);
  // Passes the link on.
  static void open(const std::string& url);

 private:
  static void usualOpen(const std::string& url, const std::string& appPath);
  static void safariOpen(const std::string& url, const std::string& id, const std::string& appPath,
                         const plat::AppInfo& app, const Uuid& workspace);
};

}  // namespace vemble
