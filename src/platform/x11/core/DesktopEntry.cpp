/*
 * Turns .desktop text into DesktopEntry records, finds the record that belongs to a client window,
 * and expands an Exec line into an argument vector. parseDesktopEntry undoes only the string
 * escapes, so the exec field still holds its quotes and % codes; splitExec undoes the quoting
 * later, for matchEntry and execArgv alike. identify asks matchEntry first and falls back to the
 * client's own strings. No state is kept between calls, and a match is returned as a copy, so it
 * may outlive the list it came from.
 */
#include "platform/x11/core/DesktopEntry.h"

#include <algorithm>
#include <cctype>

namespace vemble::X11Core {

namespace {

// The result is a view into `s`, so it lives no longer than that text. A carriage return is
// dropped at the end only, which lets files with CRLF line ends parse like the others.
std::string_view trimmedEntryText(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Escapes of string values: \s \n \t \r \\.
std::string unescapeEntryValue(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept as it stands.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    // For a backslash or an unlisted character the escape yields that character itself. This runs
    // before splitExec sees an Exec value: two backslashes and a $ inside quotes become one
    // backslash and a $ here, and a plain $ there.
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

bool equalsFolded(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
  // The casts matter too: tolower is undefined for a negative char, which bytes above 127 can be.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view baseName(std::string_view path) {
  size_t slash = path.rfind('/');
  // A path that ends in a slash gives an empty name, so callers have to rule out empty names
  // before they compare.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The Exec line split into arguments, quoting undone; none for an unterminated quote.
std::optional<std::vector<std::string>> splitExec(std::string_view exec) {
  std::vector<std::string> args;
  std::string cur;
  // inArg is kept apart from cur because an argument can be empty: a pair of quotes with nothing
  // between them sets inArg, adds nothing to cur, and still counts as an argument.
  bool inArg = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      // Within quotes a backslash is undone only before a double quote, backquote, dollar or
      // backslash; before anything else it stays in the text. Outside quotes it is an ordinary
      // character.
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size() &&
                 std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        cur += exec[++i];
      } else {
        cur += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      // The moved-from string has an unspecified value, hence the clear before the next argument
      // is gathered.
      if (inArg) args.push_back(std::move(cur)), cur.clear(), inArg = false;
      continue;
    }
    inArg = true;
    // A quote may open in the middle of an argument, since only unquoted blanks end one: a"b c"d
    // is the single argument ab cd.
    if (c == '"') {
      quoted = true;
    } else {
      cur += c;
    }
  }
  if (quoted) return std::nullopt;
  if (inArg) args.push_back(std::move(cur));
  return args;
}

}  // namespace

std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, std::string id,
                                              std::string path) {
  DesktopEntry e;
  e.id = std::move(id);
  e.path = std::move(path);
  bool inGroup = false, sawGroup = false;
  std::string type;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = trimmedEntryText(text.substr(0, nl));
    // The last line may lack its newline; the rest then becomes empty, which ends the loop.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Any other group header switches reading off again, so keys of action groups can't
      // overwrite those of the main group.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    // The first '=' divides the line, so a value such as "env A=1 prog" keeps its own.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The whole key is compared, so a localised one such as "Name[de]" matches no branch and is
    // ignored. When a key is repeated, the last value stands.
    std::string_view key = trimmedEntryText(line.substr(0, eq));
    std::string value = unescapeEntryValue(trimmedEntryText(line.substr(eq + 1)));
    if (key == "Type")
      type = value;
    else if (key == "Name")
      e.name = value;
    else if (key == "Exec")
      e.exec = value;
    else if (key == "TryExec")
      e.tryExec = value;
    else if (key == "StartupWMClass")
      e.startupWMClass = value;
    else if (key == "Icon")
      e.icon = value;
    else if (key == "NoDisplay")
      e.noDisplay = value == "true";
    else if (key == "Hidden")
      e.hidden = value == "true";
    else if (key == "MimeType") {
      // Cleared so that a repeated MimeType replaces the earlier list as the other keys do,
      // instead of adding to it.
      e.mimeTypes.clear();
      size_t at = 0;
      while (at < value.size()) {
        size_t semi = value.find(';', at);
        if (semi == std::string::npos) semi = value.size();
        // Empty pieces are skipped: "a;;b;" gives a and b.
        if (semi > at) e.mimeTypes.push_back(value.substr(at, semi - at));
        at = semi + 1;
      }
    }
  }
  if (!sawGroup || type != "Application" || e.name.empty() || e.hidden) return std::nullopt;
  return e;
}

std::optional<std::string> desktopFileId(std::string_view relative) {
  constexpr std::string_view kSuffix = ".desktop";
  // A file called just ".desktop" would leave an empty id, so it is refused as well.
  if (!relative.ends_with(kSuffix) || relative.size() == kSuffix.size()) return std::nullopt;
  std::string id(relative.substr(0, relative.size() - kSuffix.size()));
  std::replace(id.begin(), id.end(), '/', '-');
  return id;
}

std::optional<DesktopEntry> matchEntry(const ClientIdentity& c,
                                       std::span<const DesktopEntry> entries) {
  // Each call scans the whole list for one criterion. A stronger criterion therefore beats a
  // weaker one wherever the entries stand, and list order decides only within one criterion.
  auto first = [&](auto&& pred) -> std::optional<DesktopEntry> {
    auto it = std::find_if(entries.begin(), entries.end(), pred);
    if (it == entries.end()) return std::nullopt;
    return *it;
  };
  if (!c.gtkApplicationId.empty())
    if (auto e = first([&](const DesktopEntry& d) { return d.id == c.gtkApplicationId; })) return e;
  // Without this guard an empty class would equal the empty startupWMClass of the first entry that
  // sets none. The exact comparison runs over all entries before the one that ignores case.
  if (!c.wmClass.empty()) {
    if (auto e = first([&](const DesktopEntry& d) { return d.startupWMClass == c.wmClass; }))
      return e;
    if (auto e = first([&](const DesktopEntry& d) {
          return !d.startupWMClass.empty() && equalsFolded(d.startupWMClass, c.wmClass);
        }))
      return e;
  }
  auto named = [](std::string_view id, std::string_view name) {
    return !name.empty() && equalsFolded(id, name);
  };
  // Class and instance share one scan, so an earlier entry that fits the instance wins over a
  // later one that fits the class.
  if (auto e = first([&](const DesktopEntry& d) {
        return named(d.id, c.wmClass) || named(d.id, c.wmInstance);
      }))
    return e;
  std::string_view exe = baseName(c.executable);
  return first([&](const DesktopEntry& d) {
    // prog below is a view into these strings, so args has to stay alive until the comparison is
    // done.
    auto args = splitExec(d.exec);
    if (!args || args->empty()) return false;
    // "env VAR=x prog" starts prog.
    size_t i = 0;
    // For "env A=1 B=2 prog" i stops at 3. A bare "env" leaves i at 1, past the end, and the entry
    // doesn't match.
    if (baseName((*args)[0]) == "env")
      for (i = 1; i < args->size() && (*args)[i].find('=') != std::string::npos; ++i) {
      }
    if (i >= args->size()) return false;
    std::string_view prog = baseName((*args)[i]);
    // The instance is compared without regard to case, the executable's name exactly.
    return named(prog, c.wmInstance) || (!exe.empty() && prog == exe);
  });
}

AppIdentity identify(const ClientIdentity& client, std::span<const DesktopEntry> entries) {
  // The window's own strings are used only when no entry matches, and then without a bundle path.
  // With no class and no executable either, all three fields stay unset.
  if (auto e = matchEntry(client, entries)) return {e->id, e->name, e->path};
  if (!client.wmClass.empty()) return {client.wmClass, client.wmClass, std::nullopt};
  std::string_view exe = baseName(client.executable);
  if (!exe.empty()) return {std::string(exe), std::string(exe), std::nullopt};
  return {};
}

std::vector<std::string> execArgv(std::string_view exec, std::span<const std::string> files,
                                  const DesktopEntry& entry) {
  auto split = splitExec(exec);
  if (!split) return {};
  std::vector<std::string> out;
  for (const std::string& arg : *split) {
    // These codes expand to several arguments, or to none without files, so they work only as a
    // whole argument; inside a longer one they fall to the default case below and vanish.
    if (arg == "%F" || arg == "%U") {
      out.insert(out.end(), files.begin(), files.end());
      continue;
    }
    if (arg == "%f" || arg == "%u") {
      if (!files.empty()) out.push_back(files.front());
      continue;
    }
    if (arg == "%i") {
      if (!entry.icon.empty()) out.insert(out.end(), {"--icon", entry.icon});
      continue;
    }
    std::string expanded;
    for (size_t i = 0; i < arg.size(); ++i) {
      // A '%' at the very end has no code after it and is copied.
      if (arg[i] != '%' || i + 1 == arg.size()) {
        expanded += arg[i];
        continue;
      }
      // The index moves past the code, so "%%f" becomes "%f" and is not expanded again. With the
      // files a and b, "--open=%f" becomes "--open=a".
      switch (arg[++i]) {
        case '%':
          expanded += '%';
          break;
        case 'f':
        case 'u':
          if (!files.empty()) expanded += files.front();
          break;
        case 'c':
          expanded += entry.name;
          break;
        case 'k':
          expanded += entry.path;
          break;
        default:  // deprecated or unknown codes
          break;
      }
    }
    // A lone code that stands for nothing is no argument.
    bool loneCode = arg.size() == 2 && arg[0] == '%';
    // An argument written as empty quotes has size 0, so it is not a lone code and is passed on
    // empty.
    if (loneCode && expanded.empty()) continue;
    out.push_back(std::move(expanded));
  }
  return out;
}

}  // namespace vemble::X11Core
