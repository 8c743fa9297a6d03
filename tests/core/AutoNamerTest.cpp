/*
 * Checks how a short workspace name is derived from what is known of a window. The first tests
 * take the steps one by one: clipping, splitting titles, removing browser brands, reading folders
 * and file URLs, and walking a process tree. The last ones hand a whole window to suggest and
 * check which source wins for each kind of application. The home folder, the process table and the
 * terminal's lookups come from the tests as fixed values and functions, so the expected names do
 * not depend on the processes of the machine they run on.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Path.h"
#include "base/Text.h"
#include "workspaces/core/AutoNamer.h"

namespace vemble {
namespace {

// The folder given as home and the one the function resolves against must be the same: "~" and
// "/Users/me/x/.." are called Home below only because both come out as "/Users/me".
const AutoNamer::Paths kPaths{"/Users/me",
                              [](std::string_view p) { return standardizePath(p, "/Users/me"); }};

// The limit of 24 includes the ellipsis, so a cut text keeps at most 23 characters of its own.
TEST(AutoNamerTest, ClipKeepsTwentyFourCharactersAtMost) {
  struct Case {
    const char* what;
    std::string in, out;
  };
  // A cut looks for the last space within the first 23 characters and uses it only from index 12
  // on. With the space at 12 the result is the 12 letters before it and the ellipsis; with the
  // space at 11 that would lose too much, so all 23 characters stay. Trimming comes before
  // counting, and punctuation left at the ends by a cut goes too.
  const Case cases[] = {
      {"short", "Notes", "Notes"},
      {"trimmed first", "  \tNotes \n", "Notes"},
      {"exactly 24 stays whole", "abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},
      {"25 is cut", "abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvw…"},
      {"30 without spaces: 23 and …", std::string(30, 'a'), std::string(23, 'a') + "…"},
      {"cut at the last space at 15, punctuation trimmed", "abcdefghijklmn, opqrstuvwxyz and more",
       "abcdefghijklmn…"},
      {"a space at 12 still cuts", "abcdefghijkl mnopqrstuvwxyz", "abcdefghijkl…"},
      {"a space at 11 does not", "abcdefghijk lmnopqrstuvwxyz", "abcdefghijk lmnopqrstuv…"},
      {"the last space counts", "ab cdefghijklmno pqrstuvwxyz", "ab cdefghijklmno…"},
      {"punctuation trimmed at both ends", "\"Quarterly\u00A0report\" — 2026 plan and budget",
       "Quarterly\u00A0report…"},
      {"a space beyond the first 23 is not used", "abcdefghijklmnopqrstuvwxyz abc",
       "abcdefghijklmnopqrstuvw…"},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoNamer::clip(c.in), c.out) << c.what;
}

TEST(AutoNamerTest, ClipCountsWhatTheUserSeesAsOneCharacter) {
  const std::string accented = "e\u0301";               // e + combining acute
  const std::string family = "👩\u200D👩\u200D👧\u200D👦";  // one cluster of seven code points
  // Two code points that show as one flag; 24 of them are 48 code points and 192 bytes, yet they
  // must pass unclipped.
  const std::string flag = "🇫🇷";
  for (const std::string& g : {accented, family, flag}) {
    std::string twentyFour, thirty;
    for (int i = 0; i < 24; ++i) twentyFour += g;
    for (int i = 0; i < 30; ++i) thirty += g;
    EXPECT_EQ(AutoNamer::clip(twentyFour), twentyFour);
    std::string clipped = AutoNamer::clip(thirty);
    // 23 clusters and the ellipsis; a cut by bytes or code points could split a cluster and change
    // this count.
    EXPECT_EQ(text::graphemeCount(clipped), 24u);
    EXPECT_EQ(clipped, text::clipGraphemes(thirty, 23) + "…");
  }
}

TEST(AutoNamerTest, TitlesSplitAtTheFirstSeparatorFound) {
  using V = std::vector<std::string>;
  struct Case {
    std::string title;
    V parts;
  };
  // The separator is chosen by kind, not by position: in "a - b – c" the en dash wins although the
  // hyphen stands earlier, and in "a | b - c" the hyphen beats the bar. The title is then split at
  // each occurrence of that one kind, so other separators stay inside the parts. Parts are trimmed
  // and empty ones dropped, and a hyphen without spaces separates nothing.
  const Case cases[] = {
      {"a — b - c", {"a", "b - c"}},
      {"a - b – c", {"a - b", "c"}},
      {"a - b - c", {"a", "b", "c"}},
      {"a | b - c", {"a | b", "c"}},
      {"a | b", {"a", "b"}},
      {" x  —  — y ", {"x", "y"}},
      {"\tx\t — y", {"x", "y"}},
      {"a-b", {"a-b"}},
      {"no separator", {"no separator"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoNamer::parts(c.title), c.parts) << c.title;
}

TEST(AutoNamerTest, BrowserBrandsComeOffTheEnd) {
  struct Case {
    std::string title, appName;
    std::optional<std::string> out;
  };
  // Brands are taken off repeatedly and whatever the application is: "Page - Brave - Google
  // Chrome" loses Chrome, then Brave. A brand that is the whole title or stands at its start is
  // kept, so a title with text never becomes empty here. A blank title gives no value rather than
  // an empty string.
  const Case cases[] = {
      {"Rust docs - Google Chrome", "Chrome", "Rust docs"},
      {"Google Chrome", "Chrome", "Google Chrome"},
      {"", "Chrome", std::nullopt},
      {"   ", "Chrome", std::nullopt},
      {"Inbox — Safari", "Safari", "Inbox"},
      {"Page - Brave - Google Chrome", "Chrome", "Page"},
      {"Title | Safari - Google Chrome", "Chrome", "Title"},
      {"Board - Arc", "Arc", "Board"},
      {"News – Mozilla Firefox", "Firefox", "News"},
      {"Safari Books", "Safari", "Safari Books"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoNamer::browserTitle(c.title, c.appName), c.out) << c.title;
}

TEST(AutoNamerTest, FoldersAndPathsInTitles) {
  // The path is standardized before it is compared or its last component taken, so a trailing
  // slash or ".." does not change the name. Home and the root have names of their own, the root
  // because it has no last component.
  EXPECT_EQ(AutoNamer::folderName("/Users/me", kPaths), "Home");
  EXPECT_EQ(AutoNamer::folderName("~", kPaths), "Home");
  EXPECT_EQ(AutoNamer::folderName("/Users/me/x/..", kPaths), "Home");
  EXPECT_EQ(AutoNamer::folderName("/", kPaths), "Root");
  EXPECT_EQ(AutoNamer::folderName("/srv/app/", kPaths), "app");

  struct Case {
    std::string title;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"me@mac: ~/src/vemble", "vemble"},
      {"zsh — ~/src/app", "app"},
      {"vim — me@mac: /etc/nginx — 80×24", "nginx — 80×24"},  // the whole title is tried first
      {"~", "Home"},
      {"/", "Root"},
      {"me@mac — zsh — 80×24", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoNamer::pathInTitle(c.title, kPaths), c.folder) << c.title;
}

TEST(AutoNamerTest, FileUrls) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  };
  // The scheme is matched without regard to case, the host may be empty or localhost, and a query
  // is cut off. A malformed escape or a raw space rejects the whole URL instead of giving a partly
  // decoded path.
  const Case cases[] = {
      {"file:///Users/me/My%20Project/", "/Users/me/My Project"},
      {"file://localhost/tmp/a.txt", "/tmp/a.txt"},
      {"FILE:///x", "/x"},
      {"file:///", "/"},
      {"file:///a/b?x=1", "/a/b"},
      {"https://example.com/a", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a b", std::nullopt},
      {"/Users/me/file.txt", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoNamer::filePath(c.url), c.path) << c.url;
  EXPECT_EQ(AutoNamer::parentPath("/a/b.txt"), "/a");
  // The parent of a top-level entry is the root, not an empty string.
  EXPECT_EQ(AutoNamer::parentPath("/a"), "/");
}

// A process table for the walk: pid → (parent, start, cwd).
struct FakeProcess {
  Pid parent;
  // No value stands for a process whose start time cannot be read.
  std::optional<uint64_t> start;
  std::optional<std::string> cwd;
};

// Each function captures its own copy of the table, so the tree stays valid when the caller passes
// a temporary, as the tests below do.
AutoNamer::ProcessTree treeOf(const std::map<Pid, FakeProcess>& procs) {
  AutoNamer::ProcessTree t;
  t.children = [procs](Pid pid) {
    std::vector<Pid> out;
    // The map is ordered by pid, so children are listed in ascending order; the tie between 200
    // and 201 below relies on it.
    for (const auto& [p, info] : procs)
      if (info.parent == pid) out.push_back(p);
    return out;
  };
  t.startMicroseconds = [procs](Pid pid) -> std::optional<uint64_t> {
    auto it = procs.find(pid);
    return it == procs.end() ? std::nullopt : it->second.start;
  };
  t.cwd = [procs](Pid pid) -> std::optional<std::string> {
    auto it = procs.find(pid);
    return it == procs.end() ? std::nullopt : it->second.cwd;
  };
  return t;
}

TEST(AutoNamerTest, TheForegroundFolderIsTheNewestDescendantsWithOne) {
  struct Case {
    const char* what;
    std::map<Pid, FakeProcess> procs;
    std::optional<std::string> cwd;
  };
  // In the first case the start times are 10, 20, 30 and 25, so the grandchild 220 wins over 300,
  // a direct child of the terminal. A newer process without a usable folder does not hide an older
  // one that has it: 202 starts at 60 with an empty folder and 200 still answers.
  const Case cases[] = {
      {"the newest at any depth",
       {{200, {100, 10, "/"}},
        {210, {200, 20, "/a"}},
        {220, {210, 30, "/a/src"}},
        {300, {100, 25, "/b"}}},
       "/a/src"},
      {"equal start times keep the first found",
       {{200, {100, 10, "/x"}}, {201, {100, 10, "/y"}}},
       "/x"},
      {"no folder or an empty one is passed over",
       {{200, {100, 10, "/x"}}, {201, {100, 50, std::nullopt}}, {202, {100, 60, ""}}},
       "/x"},
      {"an unreadable start time is passed over",
       {{200, {100, 10, "/x"}}, {201, {100, std::nullopt, "/y"}}},
       "/x"},
      {"the terminal itself never counts", {{100, {1, 99, "/term"}}}, std::nullopt},
      {"no children", {}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoNamer::foregroundCWD(100, treeOf(c.procs)), c.cwd) << c.what;
}

TEST(AutoNamerTest, TheWalkExpandsAtMost256Processes) {
  // A chain 100 → 101 → … each newer than its parent: the 256 expanded processes offer their
  // children 101…356 as candidates; deeper ones are never seen.
  std::map<Pid, FakeProcess> chain;
  // The start time equals the pid, so the answer names the deepest candidate seen. Expanding
  // 100…355 makes 256 processes, and the last of them offers 356; without the limit the answer
  // would be "/d600".
  for (Pid p = 101; p <= 600; ++p)
    chain[p] = {p - 1, static_cast<uint64_t>(p), "/d" + std::to_string(p)};
  EXPECT_EQ(AutoNamer::foregroundCWD(100, treeOf(chain)), "/d356");

  // A process listed as its own child is expanded once.
  AutoNamer::ProcessTree loop = treeOf({{200, {100, 5, "/x"}}});
  // The original function is copied first, since the replacement calls it; calling loop.children
  // from inside would recurse without end.
  auto children = loop.children;
  loop.children = [children](Pid pid) {
    auto kids = children(pid);
    if (pid == 200) kids.push_back(200);
    return kids;
  };
  EXPECT_EQ(AutoNamer::foregroundCWD(100, loop), "/x");
}

// Leaves the document and process lookups unset; the terminal test fills them in itself.
AutoNamer::Window window(std::string bundle, std::optional<std::string> appName,
                         std::string title) {
  AutoNamer::Window w;
  w.bundleID = std::move(bundle);
  w.appName = std::move(appName);
  w.title = std::move(title);
  w.appWindowCount = 1;
  w.practiceBundleIDs = {"com.vemble.app.practice.notes"};
  w.paths = kPaths;
  return w;
}

TEST(AutoNamerTest, EachKindOfApplicationIsNamedByItsRule) {
  struct Case {
    const char* what;
    AutoNamer::Window w;
    std::string name;
  };
  // The editors differ in where the project stands: after the file in some titles, before it in
  // others, so each bundle identifier needs the right rule. "Visual Studio Code" is dropped
  // although the application's name is just "Code". A missing name becomes "Workspace", but an
  // empty one is returned as it is.
  const Case cases[] = {
      {"editor: the project is the last part left",
       window("com.microsoft.VSCode", "Code", "● main.ts — vemble — Visual Studio Code"), "vemble"},
      {"editor: only the app's name", window("com.microsoft.VSCode", "Code", "Visual Studio Code"),
       "Code"},
      {"editor: the app's own name is dropped",
       window("com.todesktop.230313mzl4w4u92", "Cursor", "lib.rs — engine — Cursor"), "engine"},
      {"editor: project first", window("com.apple.dt.Xcode", "Xcode", "Vemble — Engine.swift"),
       "Vemble"},
      {"editor: project first, hyphens", window("dev.zed.Zed", "Zed", "site - index.html"), "site"},
      {"editor: no title", window("dev.zed.Zed", "Zed", ""), "Zed"},
      {"browser: brand removed", window("com.google.Chrome", "Chrome", "Rust docs - Google Chrome"),
       "Rust docs"},
      {"browser: empty title", window("com.google.Chrome", "Chrome", ""), "Chrome"},
      {"browser: long title clipped",
       window("com.apple.Safari", "Safari", "The Rust Programming Language Book — Safari"),
       "The Rust Programming…"},
      {"finder: the first part", window("com.apple.finder", "Finder", "Downloads"), "Downloads"},
      {"practice build: the cleaned title",
       window("com.vemble.app.practice.notes", "Vemble Notes", "  Shopping list ● "),
       "Shopping list"},
      {"any other app: its name", window("com.example.app", "Example", "Doc - Thing"), "Example"},
      {"no name: Workspace", window("com.example.app", std::nullopt, ""), "Workspace"},
      {"an empty name stays empty", window("com.example.app", "", "Doc"), ""},
      {"no bundle identifier", window("", "Thing", "x — y"), "Thing"},
  };
  for (const Case& c : cases) EXPECT_EQ(AutoNamer::suggest(c.w), c.name) << c.what;
}

TEST(AutoNamerTest, ATerminalLooksAtItsDocumentThenItsProcessesThenItsTitle) {
  // Counts the calls of the process lookup, to show that it runs only when its answer is needed.
  int processLookups = 0;
  auto terminal = [&](std::optional<std::string> document, std::optional<std::string> cwd,
                      int windows, std::string title) {
    AutoNamer::Window w = window("com.googlecode.iterm2", "iTerm2", std::move(title));
    w.appWindowCount = windows;
    w.documentFolder = [document] { return document; };
    w.foregroundCWD = [&processLookups, cwd] {
      ++processLookups;
      return cwd;
    };
    return AutoNamer::suggest(w);
  };
  // The document's folder is used as given and ends the search, so neither the processes nor the
  // path in the title are consulted.
  EXPECT_EQ(terminal("proj", "/Users/me/other", 1, "me@mac: ~/x"), "proj");
  EXPECT_EQ(processLookups, 0);
  EXPECT_EQ(terminal(std::nullopt, "/Users/me/src/vemble", 1, "me@mac: ~/x"), "vemble");
  EXPECT_EQ(terminal(std::nullopt, "/Users/me", 1, ""), "Home");
  // One lookup for each of the two calls without a document.
  EXPECT_EQ(processLookups, 2);
  // Two windows: the processes cannot tell which window is which.
  EXPECT_EQ(terminal(std::nullopt, "/Users/me/src/vemble", 2, "me@mac: ~/src/app"), "app");
  EXPECT_EQ(terminal(std::nullopt, std::nullopt, 2, "me@mac — zsh — 80×24"), "iTerm2");
  // Still 2: with two windows the lookup was not even called.
  EXPECT_EQ(processLookups, 2);
  // The folder from the title is clipped as well. Its first 23 characters are "a very long folder
  // name", whose last space is at 18, so "name" goes too.
  EXPECT_EQ(terminal(std::nullopt, std::nullopt, 1, "~/projects/a very long folder name indeed"),
            "a very long folder…");
}

}  // namespace
}  // namespace vemble
