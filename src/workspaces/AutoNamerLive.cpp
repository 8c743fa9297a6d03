/*
 * Gathers what AutoNamer::suggest needs to name a workspace after a window. Plain facts such as
 * the title are read at once, while the document's folder and the foreground process's directory
 * are handed over as functions, so their cost arises only when they are called.
 */
#include "workspaces/AutoNamerLive.h"

#include "base/Path.h"
#include "platform/Platform.h"
#include "platform/Processes.h"
#include "windows/WindowHelpers.h"
#include "workspaces/PracticeBuilds.h"
#include "workspaces/core/AutoNamer.h"

namespace vemble::AutoNamer {

namespace {

constexpr size_t kMaxChildren = 256;

Paths livePaths() {
  return {plat::system().home(),
          [](std::string_view path) { return standardizePath(path, plat::system().home()); }};
}

// The folder the window's document lives in (or is, for a folder).
std::optional<std::string> documentFolder(const plat::AXElement& window, const Paths& paths) {
  auto url = axString(window, plat::ax::kDocument);
  if (!url) return std::nullopt;
  auto path = filePath(*url);
  if (!path) return std::nullopt;
  plat::Files& files = plat::files();
  // Only an existing file gives way to its parent; a folder, or a path that does not exist, is
  // used as it stands.
  if (!files.exists(*path) || files.isDirectory(*path)) return folderName(*path, paths);
  return folderName(parentPath(*path), paths);
}

ProcessTree liveTree() {
  ProcessTree tree;
  tree.children = [](Pid pid) {
    std::vector<Pid> kids = plat::processTable().childPids(pid, kMaxChildren);
    std::erase_if(kids, [](Pid p) { return p <= 0; });
    return kids;
  };
  tree.startMicroseconds = [](Pid pid) -> std::optional<uint64_t> {
    auto info = plat::processTable().info(pid);
    if (!info) return std::nullopt;
    // One number that orders start times: 12 s and 34 µs give 12000034.
    return info->start.sec * 1'000'000 + info->start.usec;
  };
  tree.cwd = [](Pid pid) { return plat::processTable().cwd(pid); };
  return tree;
}

}  // namespace

std::string name(const plat::AXElement& window, const plat::AppInfo& app, int appWindowCount) {
  Window w;
  w.bundleID = app.bundleID.value_or("");
  w.appName = app.name;
  w.title = axString(window, plat::ax::kTitle).value_or("");
  w.appWindowCount = appWindowCount;
  w.practiceBundleIDs = practiceBundleIDs();
  w.paths = livePaths();
  // Holds `w` by reference, so it may be called only while `w` lives, as it does throughout
  // suggest.
  w.documentFolder = [&] { return documentFolder(window, w.paths); };
  w.foregroundCWD = [pid = app.pid] { return foregroundCWD(pid, liveTree()); };
  return suggest(w);
}

}  // namespace vemble::AutoNamer
