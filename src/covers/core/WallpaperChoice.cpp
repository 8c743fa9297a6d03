/*
 * Finds the wallpaper chosen for a display in the system's store and decides which file, captured
 * copy or substitute its covers are drawn from. storeChoice reduces the store to a provider,
 * strings and a style; pictureSource weighs that choice against the facts about the picture and
 * calls its standIn callback only when the default picture is chosen without a live copy.
 * choiceSignature, fileKey and captureKey turn the inputs of a rendering into text, so that a
 * changed input shows as a changed key. Files and property lists are reached only through the
 * reader and parser passed in.
 */
#include "covers/core/WallpaperChoice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>

#include "base/Text.h"

namespace vemble::WallpaperChoice {

namespace {

const Dict* storeDict(const Dict& d, std::string_view key) {
  const Value* v = d.find(key);
  return v ? asDict(*v) : nullptr;
}

// Walks the value depth first, opening data that itself holds a property list. The order found is
// kept, and standIn tries the strings in that order; data that does not parse adds nothing.
void collectStrings(const Value& v, const PlistParser& parse, std::vector<std::string>& out) {
  if (auto s = asString(v)) {
    out.push_back(*s);
  } else if (const Dict* d = asDict(v)) {
    for (const DictEntry& e : *d) collectStrings(e.value, parse, out);
  } else if (const Array* a = asArray(v)) {
    for (const Value& e : *a) collectStrings(e, parse, out);
  } else if (const Bytes* b = asBytes(v)) {
    if (auto inner = parse(*b)) collectStrings(*inner, parse, out);
  }
}

std::optional<std::string> styleOf(const Dict& content, const PlistParser& parse) {
  const Value* encoded = content.find("EncodedOptionValues");
  const Bytes* bytes = encoded ? asBytes(*encoded) : nullptr;
  if (!bytes) return std::nullopt;
  auto plist = parse(*bytes);
  const Dict* d = plist ? asDict(*plist) : nullptr;
  // The check at the top of the loop catches a level missing from the step before; the last level
  // is checked after the loop.
  for (std::string_view key : {"values", "style", "picker", "_0"}) {
    if (!d) return std::nullopt;
    d = storeDict(*d, key);
  }
  const Value* id = d ? d->find("id") : nullptr;
  return id ? asString(*id) : std::nullopt;
}

// A choice with the time it was last used, which storeChoice needs to rank the spaces and then
// drops.
struct Found {
  StoreChoice choice;
  Date lastUse;
};

std::optional<Found> readEntry(const Value& entry, const PlistParser& parse) {
  const Dict* e = asDict(entry);
  const Dict* desktop = e ? storeDict(*e, "Desktop") : nullptr;
  const Dict* content = desktop ? storeDict(*desktop, "Content") : nullptr;
  const Value* choicesValue = content ? content->find("Choices") : nullptr;
  const Array* choices = choicesValue ? asArray(*choicesValue) : nullptr;
  if (!choices || choices->empty()) return std::nullopt;
  // The first choice alone counts, and without a provider text the entry is treated as absent, so
  // that storeChoice looks further.
  const Dict* first = asDict(choices->front());
  const Value* provider = first ? first->find("Provider") : nullptr;
  auto providerText = provider ? asString(*provider) : std::nullopt;
  if (!providerText) return std::nullopt;
  Found found;
  found.choice.provider = *providerText;
  if (const Value* config = first->find("Configuration")) {
    collectStrings(*config, parse, found.choice.strings);
  }
  found.choice.style = styleOf(*content, parse);
  // Undated entries lose to every dated one.
  found.lastUse = Date{-std::numeric_limits<double>::infinity()};
  // A value of another type leaves the entry undated.
  if (const Value* lastUse = desktop->find("LastUse");
      lastUse && std::holds_alternative<Date>(*lastUse)) {
    found.lastUse = std::get<Date>(*lastUse);
  }
  return found;
}

// Seventeen significant digits tell any two different doubles apart, so a small change of size or
// time still changes the key: 0.1 is written 0.10000000000000001.
std::string keyNumber(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}
std::string keySize(Size s) {
  return keyNumber(s.w) + "x" + keyNumber(s.h);
}
const char* keyFlag(bool b) {
  return b ? "true" : "false";
}

}  // namespace

// The display's entries within the spaces come first, the most recently used winning, then its own
// entry outside them, then the two general ones. An unreadable entry counts as missing at each
// stage.
std::optional<StoreChoice> storeChoice(const Value& root, std::string_view displayUUID,
                                       const PlistParser& parse) {
  const Dict* r = asDict(root);
  if (!r) return std::nullopt;
  std::optional<Found> best;
  if (const Dict* spaces = storeDict(*r, "Spaces")) {
    for (const DictEntry& space : *spaces) {
      const Dict* s = asDict(space.value);
      const Dict* displays = s ? storeDict(*s, "Displays") : nullptr;
      const Value* entry = displays ? displays->find(displayUUID) : nullptr;
      if (!entry) continue;
      auto found = readEntry(*entry, parse);
      // Strictly later, so the first of equal dates stays. The test for an empty `best` lets an
      // undated entry in when nothing better has been met.
      if (found && (!best || found->lastUse > best->lastUse)) best = std::move(found);
    }
  }
  if (best) return best->choice;
  if (const Dict* displays = storeDict(*r, "Displays")) {
    if (const Value* entry = displays->find(displayUUID)) {
      if (auto found = readEntry(*entry, parse)) return found->choice;
    }
  }
  for (std::string_view key : {"AllSpacesAndDisplays", "SystemDefault"}) {
    if (const Value* entry = r->find(key)) {
      if (auto found = readEntry(*entry, parse)) return found->choice;
    }
  }
  return std::nullopt;
}

std::string choiceSignature(const std::optional<std::string>& picturePath,
                            const std::optional<StoreChoice>& choice) {
  std::string provider = "-", strings, style = "-";
  if (choice) {
    provider = choice->provider;
    std::vector<std::string> sorted = choice->strings;
    // Sorted because the store may list the same strings in another order, which must not look
    // like a new choice.
    std::sort(sorted.begin(), sorted.end());
    strings = text::joined(sorted, ",");
    if (choice->style) style = *choice->style;
  }
  // A missing part is written "-", while missing strings stay empty: with neither path nor choice
  // the result is "-#-##-".
  return (picturePath ? *picturePath : "-") + "#" + provider + "#" + strings + "#" + style;
}

bool Source::haze() const {
  // Judged by the path alone. The two places standIn builds paths for itself match here; a
  // thumbnail named by a .madesktop file matches only if it lies in one of these folders.
  return path.starts_with("/System/Library/ExtensionKit/") ||
         path.find("/aerials/thumbnails/") != std::string::npos ||
         path.find("/Desktop Pictures/.thumbnails/") != std::string::npos;
}

bool isDefaultPicture(std::string_view path, std::string_view resolvedPath) {
  // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
  // compared.
  std::string_view last = path.substr(path.find_last_of('/') + 1);
  return last == "DefaultDesktop.heic" ||
         resolvedPath.find("/Wallpapers/.default/") != std::string_view::npos;
}

namespace {

bool isUUID(std::string_view s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Groups of 8, 4, 4, 4 and 12 hexadecimal digits in either case, with no braces.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// The path of a file URL ("file:///a%20b" gives "/a b"); none for anything else.
std::optional<std::string> fileURLPath(std::string_view s) {
  constexpr std::string_view kScheme = "file://";
  if (!s.starts_with(kScheme)) return std::nullopt;
  s.remove_prefix(kScheme.size());
  if (s.starts_with("localhost/")) s.remove_prefix(std::string_view("localhost").size());
  if (!s.starts_with('/')) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A "%" without two hexadecimal digits after it is copied as it stands; the isxdigit checks
    // also keep std::stoi from throwing.
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      // Decoded byte by byte, so "%C3%A9" becomes the two bytes of one UTF-8 letter.
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// Looks for an existing picture in place of one that cannot be read directly: the choice's strings
// are tried in order, then the extension named after the provider. Each candidate must exist, or
// the search goes on.
std::optional<Source> standIn(const std::optional<StoreChoice>& choice, bool dark,
                              std::string_view home, const FileReader& files) {
  if (!choice) return std::nullopt;
  for (const std::string& text : choice->strings) {
    // Plain paths and identifiers are not URLs and go on unchanged.
    std::string path = fileURLPath(text).value_or(text);
    if (path.ends_with(".madesktop")) {
      auto root = files.readPlist(path);
      const Dict* d = root ? asDict(*root) : nullptr;
      const Value* at = d ? d->find("thumbnailPath") : nullptr;
      std::optional<std::string> thumb = at ? asString(*at) : std::nullopt;
      if (thumb && files.exists(*thumb)) return Source{.path = *thumb};
    }
    if (isUUID(text)) {
      std::string thumb = std::string(home) +
                          "/Library/Application Support/com.apple.wallpaper/aerials/thumbnails/" +
                          text + ".png";
      if (files.exists(thumb)) return Source{.path = thumb};
    }
  }
  std::string last;
  // Keeps the last part between dots that is not empty: both "a.b.sonoma" and "a.b.sonoma." give
  // "sonoma", which leads to WallpaperSonomaExtension.appex. `from` ends one past the size, which
  // stops the loop even for empty text.
  for (size_t from = 0; from <= choice->provider.size();) {
    size_t dot = choice->provider.find('.', from);
    if (dot == std::string::npos) dot = choice->provider.size();
    if (dot > from) last = choice->provider.substr(from, dot - from);
    from = dot + 1;
  }
  // Also guards last[0] below, when the provider is empty or nothing but dots.
  if (last.empty()) return std::nullopt;
  last[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(last[0])));
  std::string folder = "/System/Library/ExtensionKit/Extensions/Wallpaper" + last +
                       "Extension.appex/Contents/Resources/";
  // The thumbnail for the appearance comes before the neutral one. Only these are marked fitWidth.
  for (const char* name :
       {dark ? "thumbnail dark.heic" : "thumbnail light.heic", "thumbnail.heic"}) {
    if (files.exists(folder + name)) return Source{.path = folder + name, .fitWidth = true};
  }
  return std::nullopt;
}

std::optional<Source> pictureSource(const PictureFacts& facts,
                                    const std::function<std::optional<Source>()>& standIn) {
  Source copy{.path = facts.path, .capture = true};
  // The default picture's path alone does not prove that it is what the desktop shows, so the file
  // itself is never returned here: the answer is the live copy, a substitute or nothing.
  if (isDefaultPicture(facts.path, facts.resolvedPath)) {
    if (!facts.chosenOn) return std::nullopt;
    if (facts.liveCopy) return copy;
    return standIn();
  }
  // A live copy is preferred for a dynamic picture; without one the file is used, as for a still
  // picture.
  if (facts.dynamic && facts.liveCopy) return copy;
  Source file{.path = facts.path};
  if (!facts.choice) return file;
  // A stored style decides the image, so the first frame is asked for only when there is none and
  // the provider is the plain image one.
  if (facts.choice->style) {
    file.style = facts.choice->style;
  } else {
    file.firstFrame = facts.choice->provider == kImageProvider;
  }
  return file;
}

std::string fileKey(const Source& source, const KeyFacts& facts) {
  long long slot = 0;
  // The same test for an automatic style as in DynamicPicture::variant. Other pictures keep slot
  // 0, so their key does not change as time passes.
  if (!source.firstFrame && (!source.style || *source.style == "dynamic") && facts.timeDriven) {
    // Slots of ten minutes: 1200 to 1799 seconds all give 2, and the key changes at 1800.
    slot = static_cast<long long>(std::floor(facts.since1970 / 600));
  }
  // The order matters: keyBase cuts off the last field, here the backing scale. Negative menu bar
  // insets count as 0 and share a key.
  std::vector<std::string> fields{source.path,
                                  keyFlag(source.fitWidth),
                                  keyFlag(source.firstFrame),
                                  source.style ? *source.style : "-",
                                  std::to_string(slot),
                                  keyNumber(std::max(0.0, facts.menuBarInset)),
                                  keyNumber(facts.modified),
                                  facts.scaling,
                                  facts.clipping,
                                  keyFlag(facts.dark),
                                  keySize(facts.screen),
                                  keyNumber(facts.backingScale)};
  return text::joined(fields, "|");
}

std::string captureKey(std::string_view choiceSignature, bool dark, Size screen,
                       double backingScale, double since1970) {
  // The minute stands last, so keyBase gives the same text for captures that differ only in time.
  // std::hash is only sure to repeat within one run of the program, so these keys must not be
  // compared across runs.
  std::vector<std::string> fields{
      "capture",
      std::to_string(std::hash<std::string_view>{}(choiceSignature)),
      keyFlag(dark),
      keySize(screen),
      keyNumber(backingScale),
      std::to_string(static_cast<long long>(std::floor(since1970 / 60)))};
  return text::joined(fields, "|");
}

std::string_view keyBase(std::string_view key) {
  // "a|b|28" gives "a|b". Searching from the end keeps a "|" inside a path harmless, and the
  // result points into the caller's text, which must outlive it.
  size_t bar = key.rfind('|');
  return bar == std::string_view::npos ? key : key.substr(0, bar);
}

}  // namespace vemble::WallpaperChoice
