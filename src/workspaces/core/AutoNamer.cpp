/*
 * Derives a short workspace name from a window. suggest chooses a source by the application's
 * bundle identifier: a folder for terminals, a part of the title for editors and Finder, the
 * cleaned title for browsers. Most helpers answer with an empty optional when they find nothing,
 * which lets suggest go on to the next source and finally to the application's name. Whatever is
 * chosen passes through clip last. No state is kept besides constant tables; folders and processes
 * are reached through the objects and callbacks passed in.
 */
#include "workspaces/core/AutoNamer.h"

#include <algorithm>

#include "base/Text.h"

namespace vemble::AutoNamer {

namespace {

// The cut length plus the one-character ellipsis makes exactly the maximum, 23 + 1 = 24, so the
// two must change together.
constexpr size_t kMaxLength = 24, kCutLength = 23, kMinCut = 12;
constexpr std::string_view kEllipsis = "…", kUnsavedMark = "●";
constexpr std::string_view kCodeEditorPrefix = "Visual Studio Code";
constexpr std::string_view kFinder = "com.apple.finder";
constexpr std::string_view kFallbackName = "Workspace";

// Works on whole code points, so a multi-byte character is kept or dropped as a unit. Text made up
// entirely of dropped characters gives an empty string.
template <class Drop>
std::string trimmedBy(std::string_view s, Drop drop) {
  std::u32string u = text::toUtf32(s);
  size_t b = 0, e = u.size();
  while (b < e && drop(u[b])) ++b;
  while (e > b && drop(u[e - 1])) --e;
  return text::fromUtf32(std::u32string_view(u).substr(b, e - b));
}

std::string trimmedHorizontally(std::string_view s) {
  return trimmedBy(s, text::isHorizontalSpace);
}

// The search resumes where the text was removed. what must not be empty: an empty text is found
// again at the same place and the loop would not end.
std::string withoutAll(std::string s, std::string_view what) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
    s.erase(at, what.size());
  return s;
}

// A path without a slash is returned whole; one that ends in a slash gives an empty string.
std::string lastComponent(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::set<std::string>& terminals() {
  static const std::set<std::string> set = {"com.mitchellh.ghostty", "com.apple.Terminal",
                                            "com.googlecode.iterm2", "dev.warp.Warp-Stable",
                                            "net.kovidgoyal.kitty",  "io.alacritty",
                                            "org.alacritty",         "com.github.wez.wezterm"};
  return set;
}

const std::set<std::string>& projectLastEditors() {
  static const std::set<std::string> set = {"com.microsoft.VSCode",
                                            "com.microsoft.VSCodeInsiders",
                                            "com.todesktop.230313mzl4w4u92",
                                            "com.exafunction.windsurf",
                                            "com.vscodium",
                                            "com.sublimetext.4",
                                            "com.sublimetext.3"};
  return set;
}

const std::set<std::string>& projectFirstEditors() {
  static const std::set<std::string> set = {"com.apple.dt.Xcode", "dev.zed.Zed"};
  return set;
}

const std::set<std::string>& browsers() {
  static const std::set<std::string> set = {
      "com.google.Chrome",   "com.google.Chrome.canary",
      "com.apple.Safari",    "com.apple.SafariTechnologyPreview",
      "org.mozilla.firefox", "com.microsoft.edgemac",
      "ai.perplexity.comet", "company.thebrowser.Browser",
      "com.brave.Browser",   "com.vivaldi.Vivaldi",
      "app.zen-browser.zen", "com.operasoftware.Opera"};
  return set;
}

// The order matters to parts, which splits at the first separator in this list that the title
// contains, wherever it stands in the title.
const std::vector<std::string>& separators() {
  static const std::vector<std::string> list = {" — ", " – ", " - ", " | "};
  return list;
}

// Lengths are counted in graphemes, so an accented letter or emoji is not cut apart. "Quarterly
// budget planning notes" has 31; the first 23 end in "planni", the last space among them is at
// index 16, which is at least 12, so the result is "Quarterly budget…". With no space at 12 or
// later, the text is cut inside a word after 23.
std::string clip(std::string_view s) {
  std::string t = text::trimmed(s);
  std::vector<std::string> g = text::graphemes(t);
  if (g.size() <= kMaxLength) return t;
  g.resize(kCutLength);
  auto lastSpace = std::find(g.rbegin(), g.rend(), " ");
  std::string head;
  if (lastSpace != g.rend() && static_cast<size_t>(g.rend() - lastSpace - 1) >= kMinCut) {
    for (auto it = g.begin(); it != lastSpace.base() - 1; ++it) head += *it;
    // Punctuation left at the cut goes too, so a comma does not end up in front of the ellipsis.
    head = trimmedBy(
        head, [](char32_t c) { return text::isPunctuation(c) || text::isHorizontalSpace(c); });
  } else {
    for (const std::string& c : g) head += c;
  }
  return head + std::string(kEllipsis);
}

// Splits at one kind of separator only: "main.cpp — vemble - Edited" gives "main.cpp" and "vemble
// - Edited", because the long dash comes first in the list. Empty pieces are dropped, so the
// result can be empty and callers must check before taking the front or back.
std::vector<std::string> parts(std::string_view title) {
  std::vector<std::string_view> pieces = {title};
  for (const std::string& sep : separators()) {
    if (title.find(sep) == std::string_view::npos) continue;
    pieces.clear();
    size_t start = 0;
    for (size_t at = title.find(sep); at != std::string_view::npos; at = title.find(sep, start)) {
      pieces.push_back(title.substr(start, at - start));
      start = at + sep.size();
    }
    pieces.push_back(title.substr(start));
    break;
  }
  std::vector<std::string> out;
  for (std::string_view p : pieces)
    if (std::string t = trimmedHorizontally(p); !t.empty()) out.push_back(std::move(t));
  return out;
}

// Both sides are standardized, so different spellings of the home folder compare equal. The root
// needs its own name because its last component is empty.
std::string folderName(std::string_view path, const Paths& paths) {
  std::string standard = paths.standardize(path);
  if (standard == paths.standardize(paths.home)) return "Home";
  if (standard == "/") return "Root";
  return lastComponent(standard);
}

// The whole title is tried before its parts, so a path that itself contains " - " is not split.
// Text up to the first ": " is skipped: "zsh: ~/dev/vemble" is examined as "~/dev/vemble". The
// first candidate that starts with a tilde or slash wins.
std::optional<std::string> pathInTitle(std::string_view title, const Paths& paths) {
  std::vector<std::string> candidates = {std::string(title)};
  for (std::string& p : parts(title)) candidates.push_back(std::move(p));
  for (std::string_view c : candidates) {
    if (size_t colon = c.find(": "); colon != std::string_view::npos) c = c.substr(colon + 2);
    std::string t = trimmedHorizontally(c);
    if (t.starts_with('~') || t.starts_with('/')) return folderName(t, paths);
  }
  return std::nullopt;
}

// Removes brand suffixes from the end, each together with its separator: "Docs - Google Chrome"
// becomes "Docs", while a title that is just "Google Chrome" stays. The loops go on with the
// shortened title, so more than one suffix can go.
std::optional<std::string> browserTitle(std::string_view title, std::string_view appName) {
  std::string t(title);
  const std::string_view brands[] = {appName, "Google Chrome", "Mozilla Firefox", "Microsoft Edge",
                                     "Brave", "Comet",         "Safari"};
  for (const std::string& sep : separators())
    for (std::string_view brand : brands)
      if (std::string suffix = sep + std::string(brand); t.ends_with(suffix))
        t.erase(t.size() - suffix.size());
  t = trimmedHorizontally(t);
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<std::string> filePath(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.size() < kScheme.size() || text::lowercased(url.substr(0, kScheme.size())) != kScheme)
    return std::nullopt;
  std::string_view rest = url.substr(kScheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  rest = rest.substr(slash);  // past the host, usually empty or "localhost"
  // Query and fragment are cut before decoding, so an escaped question mark or hash stays part of
  // the file name.
  if (size_t end = rest.find_first_of("?#"); end != std::string_view::npos)
    rest = rest.substr(0, end);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    if (c <= 0x20 || c == 0x7F) return std::nullopt;  // not a URL: unescaped space or control
    if (c != '%') {
      path += static_cast<char>(c);
      continue;
    }
    // Two digits must follow the percent sign: in "/a%2" it stands at index 2 of 4 characters, 2 +
    // 2 reaches the size, and the URL is rejected.
    if (i + 2 >= rest.size()) return std::nullopt;
    int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // The root keeps its slash; without the size check it would become an empty path.
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string parentPath(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Walks the descendants of pid and returns the working directory of the one started last. pid
// itself is not a candidate, so a process without children gives an empty result. On equal start
// times the one seen first stays.
std::optional<std::string> foregroundCWD(Pid pid, const ProcessTree& tree) {
  constexpr size_t kMaxExpanded = 256;
  std::vector<Pid> stack = {pid};
  std::set<Pid> visited;
  struct Best {
    Pid pid;
    uint64_t start;
  };
  std::optional<Best> best;
  while (!stack.empty()) {
    Pid entry = stack.back();
    stack.pop_back();
    // visited stops a process from being expanded twice, even if the tree changes during the walk,
    // and the limit bounds the work at 256 expanded processes.
    if (visited.size() >= kMaxExpanded || visited.contains(entry)) continue;
    visited.insert(entry);
    std::vector<Pid> children = tree.children(entry);
    stack.insert(stack.end(), children.begin(), children.end());
    for (Pid child : children) {
      auto start = tree.startMicroseconds(child);
      if (!start) continue;
      auto dir = tree.cwd(child);
      if (!dir || dir->empty()) continue;
      if (!best || *start > best->start) best = Best{child, *start};
    }
  }
  if (!best) return std::nullopt;
  // Only the process number was kept, so the directory is read again; the process may have ended
  // since, and then there is no answer.
  auto dir = tree.cwd(best->pid);
  if (!dir || dir->empty()) return std::nullopt;
  return dir;
}

// The branches are tested in order and the first that knows the bundle identifier decides. An
// application in none of the groups is named after itself.
std::string suggest(const Window& w) {
  const std::string appName = w.appName.value_or(std::string(kFallbackName));
  const std::string& bundle = w.bundleID;
  // The mark is removed before trimming, so the space behind it in "● main.cpp" goes as well.
  const std::string title = text::trimmed(withoutAll(w.title, kUnsavedMark));

  std::optional<std::string> candidate;
  if (terminals().contains(bundle)) {
    // Sources are asked one after another, and a later one is called only when the earlier ones
    // gave nothing. The process directory also requires that the application has a single window.
    if (w.documentFolder) candidate = w.documentFolder();
    if (!candidate && w.appWindowCount == 1 && w.foregroundCWD)
      if (auto dir = w.foregroundCWD()) candidate = folderName(*dir, w.paths);
    if (!candidate) candidate = pathInTitle(title, w.paths);
  } else if (projectLastEditors().contains(bundle)) {
    // The project stands last once the editor's own name is gone: "main.cpp — vemble — Visual
    // Studio Code" leaves "main.cpp" and "vemble", and "vemble" is taken.
    std::vector<std::string> ps = parts(title);
    std::erase_if(
        ps, [&](const std::string& p) { return p == appName || p.starts_with(kCodeEditorPrefix); });
    if (!ps.empty()) candidate = ps.back();
  } else if (projectFirstEditors().contains(bundle) || bundle == kFinder) {
    std::vector<std::string> ps = parts(title);
    if (!ps.empty()) candidate = ps.front();
  } else if (browsers().contains(bundle)) {
    candidate = browserTitle(title, appName);
  } else if (w.practiceBundleIDs.contains(bundle)) {
    candidate = title;
  }
  // An empty candidate counts as none. appName itself falls back to a fixed word when the window
  // has no application name.
  if (!candidate || candidate->empty()) candidate = appName;
  return clip(*candidate);
}

}  // namespace vemble::AutoNamer
