#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Ids.h"

// The name a new workspace gets from the window it is made for: a terminal's working folder, an
// editor's project, a browser page's title, else the application's name; at most 24 characters.
// Plain values in, plain values out; what must be read from the window, the files and the process
// tree comes in through the callbacks of Window and ProcessTree (AutoNamerLive.h reads them).
namespace vemble::AutoNamer {

const std::set<std::string>& terminals();
const std::set<std::string>& projectLastEditors();
const std::set<std::string>& projectFirstEditors();
const std::set<std::string>& browsers();
// " — ", " – ", " - ", " | ", in the order they are tried.
const std::vector<std::string>& separators();

// How paths are read: the user's home folder and the platform's standardisation ("~" expanded,
// "." and ".." resolved, a trailing "/" dropped).
struct Paths {
  std::string home;
  std::function<std::string(std::string_view path)> standardize;
};

// The window and its application.
struct Window {
  std::string bundleID;                // "" when the application has none
  std::optional<std::string> appName;  // the localized name
  std::string title;                   // "AXTitle" as read, "" when unreadable
  int appWindowCount = 0;              // the application's windows the tracker knows
  std::set<std::string> practiceBundleIDs;
  Paths paths;
  // The folder name the window's document gives (documentFolder); asked for terminals only.
  std::function<std::optional<std::string>()> documentFolder;
  // The working folder of the terminal's foreground process (foregroundCWD); asked only for a
  // terminal with one window and no document folder.
  std::function<std::optional<std::string>()> foregroundCWD;
};

// The suggested name: at most 24 characters; empty only when the application's name is empty and
// nothing else was found.
std::string suggest(const Window& window);

// Trimmed; 25 characters or more become the first 23 (cut at their last space when it stands 12 or
// more characters in, trimmed of punctuation) followed by "…". Characters are graphemes.
std::string clip(std::string_view s);
// The title split at every occurrence of the first separator it contains, parts trimmed of
// horizontal white space, empty parts dropped.
std::vector<std::string> parts(std::string_view title);
// The folder named by the first of the whole title and its parts that holds a path beginning
// with "~" or "/" (after a ": " when there is one).
std::optional<std::string> pathInTitle(std::string_view title, const Paths& paths);
// "Home" for the home folder, "Root" for "/", else the last path component.
std::string folderName(std::string_view path, const Paths& paths);
// The title without browser brand suffixes (" - Google Chrome" and the like); none when empty.
std::optional<std::string> browserTitle(std::string_view title, std::string_view appName);
// The path of a file URL ("file:///a/b%20c" → "/a/b c"); none for anything else.
std::optional<std::string> filePath(std::string_view url);
// The path with its last component removed ("/a/b" → "/a", "/a" → "/").
std::string parentPath(std::string_view path);

// The process tree as the walk reads it.
struct ProcessTree {
  std::function<std::vector<Pid>(Pid)> children;                  // positive pids only
  std::function<std::optional<uint64_t>(Pid)> startMicroseconds;  // none when unreadable
  std::function<std::optional<std::string>(Pid)> cwd;             // none or "" when unreadable
};
// The working folder of the most recently started descendant of `pid` that has one, expanding at
// most 256 processes; `pid` itself is never a candidate.
std::optional<std::string> foregroundCWD(Pid pid, const ProcessTree& tree);

}  // namespace vemble::AutoNamer
