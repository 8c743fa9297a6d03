// The link router's paths for the scripted browser family: a new document by script, or the
// profile window's menu item with a poll for the new document. The script runner is given the
// link as a run argument, never inside the script text.

#include <memory>

#include "base/Text.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "platform/Web.h"
#include "services/LinkRouter.h"
#include "visibility/WindowVisibility.h"

namespace vemble {

namespace {

constexpr std::string_view kLinksCategory = "Links";
constexpr std::string_view kRunner = "/usr/bin/osascript";

// Each script line becomes its own -e argument. With middle {"activate"} the runner gets five
// pairs: "on run argv", the tell line, "activate", "end tell", "end run". The run handler is what
// makes argv available to the middle lines, with item 1 being runArgs[0].
plat::ProcSpec script(const std::string& id, const std::vector<std::string>& middle,
                      std::vector<std::string> runArgs) {
  std::string tell = "tell application id \"" + id + "\"";
  std::vector<std::string> lines = {"on run argv", tell};
  lines.insert(lines.end(), middle.begin(), middle.end());
  lines.push_back("end tell");
  lines.push_back("end run");
  plat::ProcSpec spec;
  spec.exe = std::string(kRunner);
  spec.in = plat::ProcSpec::In::Null;
  for (std::string& line : lines) {
    spec.args.push_back("-e");
    spec.args.push_back(std::move(line));
  }
  // These have to follow the last -e pair: osascript hands whatever comes after its script options
  // to the run handler.
  for (std::string& a : runArgs) spec.args.push_back(std::move(a));
  return spec;
}

// A decimal integer with an optional sign and nothing else.
bool isInteger(const std::string& text) {
  // Skips one leading sign. Empty text and a lone "+" both leave i at the end and are refused,
  // while "-12" is scanned from index 1.
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

void LinkRouter::safariOpen(const std::string& url, const std::string& id,
                            const std::string& appPath, const plat::AppInfo& app,
                            const Uuid& workspace) {
  // Looked up here, while still on the main thread. The result picks the path: no item means a
  // plain new document, an item means a menu press.
  std::optional<plat::AXElement> item =
      WindowVisibility::shared().safariProfileItem(app, workspace);
  // Running a script blocks until the runner ends, so that part leaves the main thread. usualOpen
  // belongs to the main thread, hence the posts back to the main loop.
  plat::Queue& queue = plat::dispatch().global(plat::Qos::UserInitiated);
  if (!item) {
    plat::ProcSpec make =
        script(id, {"make new document with properties {URL:item 1 of argv}", "activate"}, {url});
    queue.async([make = std::move(make), url, appPath] {
      plat::ProcResult r = plat::processes().run(make);
      if (!r.launched) {
        plat::mainLoop().post([url, appPath] { usualOpen(url, appPath); }, "link opened as usual");
        return;
      }
      if (r.status != 0) {
        plat::logf(kLinksCategory, plat::Level::Error,
                   "link: Safari refused (Automation off?); opening it as usual");
        plat::mainLoop().post([url, appPath] { usualOpen(url, appPath); }, "link opened as usual");
      }
    });
    return;
  }
  plat::ProcSpec count;
  count.exe = std::string(kRunner);
  count.in = plat::ProcSpec::In::Null;
  // Needs no arguments, so a single -e line does without the run handler that script() builds.
  count.args = {"-e", "tell application id \"" + id + "\" to count of documents"};
  count.out = plat::ProcSpec::Out::Pipe;
  queue.async([count = std::move(count), element = *item, url, id, appPath] {
    plat::ProcResult r = plat::processes().run(count);
    // The count has to be taken before the press, since the poll waits for a higher one. Trimming
    // removes the newline the runner prints, which isInteger would refuse. A runner that didn't
    // launch leaves the text empty, which also fails that test.
    std::string before = r.launched ? text::trimmed(r.out) : std::string();
    bool pressed = false;
    // The wait matters twice: `pressed` is captured by reference, and the poll must not start
    // before the press has been made.
    plat::mainLoop().sync([&] {
      pressed = plat::accessibility().perform(element, plat::ax::kPress) == plat::AXError::Success;
    });
    if (pressed && isInteger(before)) {
      // Waits up to 40 times 0.1 s, about four seconds. With "3" counted before, the loop ends
      // early once there are 4 documents. The items of argv arrive as text, hence the "as
      // integer".
      plat::ProcSpec poll =
          script(id,
                 {"repeat 40 times",
                  "if (count of documents) > (item 2 of argv as integer) then "
                  "exit repeat",
                  "delay 0.1", "end repeat", "set URL of front document to item 1 of argv"},
                 {url, before});
      plat::ProcResult p = plat::processes().run(poll);
      if (p.launched && p.status != 0)
        plat::logf(kLinksCategory, plat::Level::Error,
                   "link: Safari profile window couldn't take the link");
      return;
    }
    plat::mainLoop().post([url, appPath] { usualOpen(url, appPath); }, "link opened as usual");
  });
}

}  // namespace vemble
