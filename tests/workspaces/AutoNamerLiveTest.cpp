/*
 * Checks the name a window gets when its document, processes or title are read from the simulated
 * desktop. A test launches an application with its windows, sets up the files or processes it
 * needs, and asks AutoNamer::name about a window from the accessibility list. Terminals are named
 * from a document, a process's folder or the title, the editor and the browser from the title.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Apps.h"
#include "platform/Platform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimFiles.h"
#include "platform/sim/World.h"
#include "support/SimTest.h"
#include "windows/WindowHelpers.h"
#include "workspaces/AutoNamerLive.h"
#include "workspaces/core/AutoNamer.h"

namespace vemble {
namespace {

class AutoNamerLiveTest : public test::SimTest {
 protected:
  // An application under its own name, launched with these windows open.
  Pid launchNamed(const std::string& bundle, std::string name,
                  std::vector<plat::sim::WindowSpec> windows) {
    plat::sim::AppSpec spec = appSpec(bundle);
    spec.name = std::move(name);
    spec.windows = std::move(windows);
    return launchReady(std::move(spec));
  }
  std::string nameOf(Pid pid, size_t index = 0) {
    std::vector<plat::AXElement> windows = axWindowList(pid);
    EXPECT_GT(windows.size(), index);
    // EXPECT_GT does not stop the helper, so it returns a marker here before the list is indexed
    // out of range.
    if (windows.size() <= index) return "<no window>";
    auto app = plat::apps().byPid(pid);
    EXPECT_TRUE(app) << "no application " << pid;
    if (!app) return "<no application>";
    // The window count matters: a process's folder can speak for a window only when the
    // application has just one.
    return AutoNamer::name(windows[index], *app, static_cast<int>(windows.size()));
  }
  std::string home() { return world().system().home(); }
  // Adds no percent-encoding, so a caller writes a space as %20 itself.
  std::string url(const std::string& path) { return "file://" + path; }
  void makeFile(const std::string& path) { world().files().put(path, "x"); }
  plat::sim::WindowSpec withDocument(std::optional<std::string> document,
                                     std::string title = "zsh") {
    plat::sim::WindowSpec w;
    w.title = std::move(title);
    w.document = std::move(document);
    return w;
  }
};

TEST_F(AutoNamerLiveTest, ATerminalIsNamedAfterItsDocumentsFolder) {
  makeFile(home() + "/src/vemble/notes.txt");
  ASSERT_TRUE(world().files().makeDirectories(home() + "/src/empty folder"));
  struct Case {
    std::string document;
    std::string name;
  };
  const Case cases[] = {
      {url(home() + "/src/vemble/notes.txt"), "vemble"},        // a file: its folder
      {url(home() + "/src/empty%20folder/"), "empty folder"},   // a folder: itself
      {url(home() + "/src/not-there/readme.md"), "readme.md"},  // nothing there: the path's end
      {url(home()), "Home"},
      {"file:///", "Root"},
  };
  for (const Case& c : cases) {
    Pid pid = launchNamed("com.apple.Terminal", "Terminal", {withDocument(c.document)});
    EXPECT_EQ(nameOf(pid), c.name) << c.document;
    // The next case launches the same bundle ID again, so this instance goes first.
    world().desktop().quit(pid);
  }
}

TEST_F(AutoNamerLiveTest, ATerminalWithOneWindowIsNamedAfterItsForegroundProcessFolder) {
  Pid pid = launchNamed("com.mitchellh.ghostty", "Ghostty", {withDocument(std::nullopt, "zsh")});
  // Builds a chain from Ghostty through login and zsh to cargo, a second apart, so that age tells
  // the processes apart. The later helper has no folder and is passed over; cargo, the newest that
  // has one, gives "vemble" and not the shell's "src".
  auto& table = world().processTable();
  Pid login = table.spawn("login", pid, "/");
  advance(1);
  Pid shell = table.spawn("zsh", login, home() + "/src");
  advance(1);
  table.spawn("cargo", shell, home() + "/src/vemble");
  advance(1);
  table.spawn("helper", login, std::nullopt);  // newest, but without a folder
  EXPECT_EQ(nameOf(pid), "vemble");
}

TEST_F(AutoNamerLiveTest, ATerminalWithTwoWindowsReadsItsTitle) {
  Pid pid = launchNamed("com.googlecode.iterm2", "iTerm2",
                        {withDocument(std::nullopt, "me@mac: ~/src/app"),
                         withDocument(std::nullopt, "me@mac — zsh")});
  // With two windows this process cannot be tied to either, so "elsewhere" must not show up. One
  // name comes from the path ~/src/app in its title; the other title has no path, so the
  // application's name stands in.
  world().processTable().spawn("zsh", pid, home() + "/elsewhere");
  std::vector<std::string> names = {nameOf(pid, 0), nameOf(pid, 1)};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"app", "iTerm2"}));
}

TEST_F(AutoNamerLiveTest, AnEditorAndABrowserAreNamedFromTheirTitles) {
  Pid code = launchNamed("com.microsoft.VSCode", "Code",
                         {withDocument(std::nullopt, "a.ts — vemble — Code")});
  EXPECT_EQ(nameOf(code), "vemble");
  Pid chrome = launchNamed(
      "com.google.Chrome", "Google Chrome",
      {withDocument(std::nullopt, "Inbox (3) - me@example.com - Gmail - Google Chrome")});
  // The name stops after 23 characters of the title and an ellipsis, 24 in all.
  EXPECT_EQ(nameOf(chrome), "Inbox (3) - me@example.…");
}

}  // namespace
}  // namespace vemble
