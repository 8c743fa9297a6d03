// The readers of the Caps Lock check: the key-mapping tool's printed mappings, the remapping
// tool's configuration, the modifier-key settings, and which finding wins.

#include "input/core/CapsLockCore.h"

#include <bit>
#include <cmath>

#include "base/Json.h"
#include "input/core/Modifiers.h"

namespace vemble::CapsLockCore {

namespace {

using nlohmann::json;

// The decimal number that starts at the first digit after `from`; none when there is no digit or
// the number does not fit in 64 bits.
std::optional<uint64_t> numberAfter(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) ++i;
  if (i == text.size()) return std::nullopt;
  uint64_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tests before multiplying, so v never wraps. With v at 1844674407370955161 a next digit 5
    // just gives UINT64_MAX, while 6 lowers the bound to 1844674407370955160 and yields none.
    if (v > (UINT64_MAX - digit) / 10) return std::nullopt;
    v = v * 10 + digit;
  }
  return v;
}

std::optional<uint64_t> usageAfterKey(std::string_view block, std::string_view key) {
  const size_t at = block.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // The search starts behind the key's name, so " = 42;" after it gives 42.
  return numberAfter(block, at + key.size());
}

// The configuration's root, or a discarded value when the bytes are no JSON or nest deeper than
// any reader takes: the parser works without recursion, but copying a value does not.
json parseConfig(std::string_view bytes) {
  if (vemble::json::nestedDeeperThan(bytes)) return json(json::value_t::discarded);
  return json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
}

// Returns null both for a value that is no object and for a missing key, so callers need a single
// test. The pointer leads into the object passed in and is valid only while that object lives
// unchanged.
const json* member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool stringEquals(const json* v, std::string_view text) {
  // The type test must precede get_ref, which does not accept a value of another type. A null
  // pointer simply compares unequal.
  return v && v->is_string() && v->get_ref<const std::string&>() == text;
}

// The entries of an array member that are objects.
void appendObjects(std::vector<json>& out, const json* array) {
  if (!array || !array->is_array()) return;
  for (const json& entry : *array)
    if (entry.is_object()) out.push_back(entry);
}

std::vector<json> manipulatorsOf(const json& root) {
  std::vector<json> all;
  const json* profiles = member(root, "profiles");
  if (!profiles || !profiles->is_array() || profiles->empty()) return {};
  // One profile that is not an object voids the whole configuration, so the loops below can rely
  // on objects.
  for (const json& p : *profiles)
    if (!p.is_object()) return {};
  // The first profile stands in when none is marked as selected; with several marked, the first of
  // them wins.
  const json* profile = &profiles->front();
  for (const json& p : *profiles) {
    const json* selected = member(p, "selected");
    if (selected && selected->is_boolean() && selected->get<bool>()) {
      profile = &p;
      break;
    }
  }
  // Simple modifications of the profile, those of each device and the manipulators of the complex
  // rules go into one list. Missing or wrongly typed parts add nothing and do not stop the rest.
  appendObjects(all, member(*profile, "simple_modifications"));
  if (const json* devices = member(*profile, "devices"); devices && devices->is_array())
    for (const json& d : *devices) appendObjects(all, member(d, "simple_modifications"));
  if (const json* complex = member(*profile, "complex_modifications"))
    if (const json* rules = member(*complex, "rules"); rules && rules->is_array())
      for (const json& r : *rules) appendObjects(all, member(r, "manipulators"));

  // Only entries whose "from" names caps_lock are kept. They are moved out of the local list, and
  // the result owns its values, so it outlives the parsed root.
  std::vector<json> caps;
  for (json& m : all)
    if (stringEquals(member(m, "from") ? member(*member(m, "from"), "key_code") : nullptr,
                     "caps_lock"))
      caps.push_back(std::move(m));
  return caps;
}

// Removes every occurrence, so "left_shift" and "right_shift" both become "shift" and later share
// one flag.
std::string withoutSides(std::string name) {
  for (std::string_view side : {std::string_view("left_"), std::string_view("right_")})
    for (size_t at; (at = name.find(side)) != std::string::npos;) name.erase(at, side.size());
  return name;
}

uint64_t modifierFlag(const std::string& name) {
  const std::string bare = withoutSides(name);
  if (bare == "shift") return mods::kShift;
  if (bare == "control") return mods::kControl;
  if (bare == "option") return mods::kOption;
  if (bare == "command") return mods::kCommand;
  // An unknown name adds no bits when the caller combines the flags, so ordinary keys do not count
  // as modifiers.
  return 0;
}

std::optional<uint64_t> unsignedNumber(const Value& v) {
  if (const int64_t* i = std::get_if<int64_t>(&v)) return static_cast<uint64_t>(*i);
  if (const double* d = std::get_if<double>(&v)) {
    // Only values a 64-bit unsigned integer holds exactly; anything else is no usage.
    if (!std::isfinite(*d) || *d < 0 || *d >= 18446744073709551616.0 || std::floor(*d) != *d)
      return std::nullopt;
    // The tests above are what make this cast defined: in C++ converting a double outside the
    // target's range is undefined behaviour. The limit written there is 2 to the power of 64, the
    // first value too large.
    return static_cast<uint64_t>(*d);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> aliasKeycode(uint64_t usage) {
  // The results are macOS virtual key codes for F18 and F19. F20 is no alias here; mapsCapsToF20
  // looks for it separately.
  if (usage == kF18Usage) return 79;
  if (usage == kF19Usage) return 80;
  return std::nullopt;
}

std::string_view rawValue(Finding f) {
  switch (f) {
    case Finding::hidutil:
      return "hidutil";
    case Finding::modifierKeys:
      return "modifierKeys";
    case Finding::karabiner:
      return "karabiner";
    case Finding::hyperkey:
      return "hyperkey";
    case Finding::superkey:
      return "superkey";
  }
  return "";
}

// Cuts the text at each opening brace and drops what follows the piece's closing brace, so numbers
// of neighbouring entries do not mix. Source and destination may come in either order, but a piece
// lacking one of them gives no pair.
std::vector<MappingPair> hidutilPairs(std::string_view text) {
  std::vector<MappingPair> pairs;
  size_t open = text.find('{');
  while (open != std::string_view::npos) {
    const size_t next = text.find('{', open + 1);
    std::string_view piece = text.substr(
        open + 1, next == std::string_view::npos ? std::string_view::npos : next - open - 1);
    piece = piece.substr(0, piece.find('}'));
    std::optional<uint64_t> src = usageAfterKey(piece, "HIDKeyboardModifierMappingSrc");
    std::optional<uint64_t> dst = usageAfterKey(piece, "HIDKeyboardModifierMappingDst");
    if (src && dst) pairs.push_back({*src, *dst});
    open = next;
  }
  return pairs;
}

std::set<int64_t> capsAliases(const std::vector<MappingPair>& pairs) {
  std::set<int64_t> out;
  for (const MappingPair& p : pairs)
    if (p.src == kCapsUsage)
      if (std::optional<int64_t> code = aliasKeycode(p.dst)) out.insert(*code);
  return out;
}

bool mapsCapsToF20(const std::vector<MappingPair>& pairs) {
  for (const MappingPair& p : pairs)
    if (p.src == kCapsUsage && p.dst == kF20Usage) return true;
  return false;
}

bool remapsCaps(const std::vector<MappingPair>& pairs) {
  // Caps Lock mapped to F20 or to itself is no remapping in this sense. A mapping to F18 or F19
  // does count, and capsAliases reports it as well.
  for (const MappingPair& p : pairs)
    if (p.src == kCapsUsage && p.dst != kF20Usage && p.dst != kCapsUsage) return true;
  return false;
}

std::vector<nlohmann::json> karabinerCapsManipulators(std::string_view bytes) {
  const json root = parseConfig(bytes);
  if (root.is_discarded()) return {};
  return manipulatorsOf(root);
}

// One matching entry in any Caps Lock manipulator is enough; manipulators without a "to_if_alone"
// array are passed over.
bool karabinerEscapeAlone(std::string_view bytes) {
  for (const json& m : karabinerCapsManipulators(bytes)) {
    const json* alone = member(m, "to_if_alone");
    if (!alone || !alone->is_array()) continue;
    for (const json& entry : *alone)
      if (stringEquals(member(entry, "key_code"), "escape")) return true;
  }
  return false;
}

uint64_t karabinerHyperFlags(std::string_view bytes) {
  uint64_t best = 0;
  // Starting at 1 and requiring more rejects single modifiers, and left and right Shift together
  // are still one bit. A "to" entry with key left_shift and modifiers left_command, left_control
  // and left_option gives four bits. On equal counts the earlier manipulator stays.
  int bestCount = 1;  // a candidate holds at least two modifiers
  for (const json& m : karabinerCapsManipulators(bytes)) {
    uint64_t flags = 0;
    const json* to = member(m, "to");
    if (!to || !to->is_array()) continue;
    for (const json& entry : *to) {
      if (const json* key = member(entry, "key_code"); key && key->is_string())
        flags |= modifierFlag(key->get<std::string>());
      if (const json* modifiers = member(entry, "modifiers"); modifiers && modifiers->is_array())
        for (const json& name : *modifiers)
          if (name.is_string()) flags |= modifierFlag(name.get<std::string>());
    }
    const int count = std::popcount(flags);
    if (count > bestCount) {
      best = flags;
      bestCount = count;
    }
  }
  return best;
}

// Gives the same pairs as hidutilPairs, so the pair checks above work on either source. A
// malformed entry is skipped alone, and a value that is no array gives an empty list.
std::vector<MappingPair> modifierPairs(const Value& value) {
  std::vector<MappingPair> pairs;
  const Array* entries = std::get_if<Array>(&value);
  if (!entries) return pairs;
  for (const Value& entry : *entries) {
    const Dict* d = std::get_if<Dict>(&entry);
    if (!d) continue;
    const Value* src = d->find("HIDKeyboardModifierMappingSrc");
    const Value* dst = d->find("HIDKeyboardModifierMappingDst");
    if (!src || !dst) continue;
    std::optional<uint64_t> s = unsignedNumber(*src), t = unsignedNumber(*dst);
    if (s && t) pairs.push_back({*s, *t});
  }
  return pairs;
}

std::vector<std::string> xkbOptions(std::string_view rulesNames) {
  // Rules, model, layout, variant, options.
  size_t at = 0;
  // The fields are separated by NUL bytes, so the options begin after the fourth. For evdev,
  // pc105, us, an empty variant and "ctrl:nocaps,grp:toggle" the result is the two options. An
  // empty field still counts through its NUL; fewer than four NULs give no options.
  for (int field = 0; field < 4; ++field) {
    at = rulesNames.find('\0', at);
    if (at == std::string_view::npos) return {};
    ++at;
  }
  std::string_view options = rulesNames.substr(at);
  options = options.substr(0, options.find('\0'));
  std::vector<std::string> out;
  while (!options.empty()) {
    const size_t comma = options.find(',');
    const std::string_view one = options.substr(0, comma);
    if (!one.empty()) out.emplace_back(one);
    // Must leave the loop before the line below: npos + 1 wraps to 0, nothing would be removed and
    // the loop would never end.
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return out;
}

bool xkbOptionRemapsCaps(std::string_view option) {
  // Options have the form group:value. So "caps:escape" counts as a remap and "caps:internal" does
  // not, while "ctrl:nocaps" counts because its value contains "caps" and "grp:alt_shift_toggle"
  // does not.
  const size_t colon = option.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view group = option.substr(0, colon), value = option.substr(colon + 1);
  if (group == "caps") {
    // How Caps Lock capitalises: it stays the Caps Lock key.
    for (std::string_view kept :
         {"capslock", "internal", "internal_nocancel", "shift", "shift_nocancel", "shiftlock"})
      if (value == kept) return false;
    return true;
  }
  // Caps Lock as Ctrl, Compose, a layout or level switch; the Shift keys' own Caps Lock options
  // (shift:both_capslock) leave the key alone.
  for (std::string_view taking : {"ctrl", "compose", "grp", "lv3", "lv5"})
    if (group == taking) return value.find("caps") != std::string_view::npos;
  return false;
}

bool xkbRemapsCaps(std::string_view rulesNames) {
  for (const std::string& option : xkbOptions(rulesNames))
    if (xkbOptionRemapsCaps(option)) return true;
  return false;
}

bool keydRemapsCaps(std::string_view conf) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The carriage return is stripped too, so a file with Windows line ends compares the same.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
      s.remove_suffix(1);
    return s;
  };
  bool main = false;
  while (!conf.empty()) {
    const size_t end = conf.find('\n');
    const std::string_view line = trim(conf.substr(0, end));
    // The last line may lack a newline; then the whole rest is consumed, which ends the loop.
    conf.remove_prefix(end == std::string_view::npos ? conf.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // Each section header sets this anew, so entries count only between [main] and the next
      // header. A header without a closing bracket switches it off.
      main = close != std::string_view::npos && trim(line.substr(1, close - 1)) == "main";
      continue;
    }
    const size_t eq = line.find('=');
    if (!main || eq == std::string_view::npos || trim(line.substr(0, eq)) != "capslock") continue;
    const std::string_view to = trim(line.substr(eq + 1));
    // A target of capslock or f20 is no remapping, but the search goes on, as a later line may
    // still remap the key.
    if (!to.empty() && to != "capslock" && to != "f20") return true;
  }
  return false;
}

// The order decides which cause is named when several apply: running hyper key applications first,
// then Karabiner-Elements, the keyboard settings and low-level mappings. XKB options are reported
// as keyboard settings and keyd under the hidutil finding.
std::optional<Finding> finding(const Seen& seen) {
  if (seen.hyperkeyRunning) return Finding::hyperkey;
  if (seen.superkeyRunning) return Finding::superkey;
  if (seen.karabinerConfigRead && seen.karabinerMapsCaps) return Finding::karabiner;
  if (seen.modifierKeysRemapCaps || seen.xkbRemapsCaps) return Finding::modifierKeys;
  if (seen.hidutilRemapsCaps || seen.keydRemapsCaps) return Finding::hidutil;
  return std::nullopt;
}

// A finding alone does not block: an alias key, Escape on a lone press or a hyper chord is still a
// trace of Caps Lock that can be recognised.
std::optional<Blocked> blocked(const Report& r) {
  if (!r.finding || !r.aliases.empty() || r.escapeAlone || r.karabinerHyper != 0)
    return std::nullopt;
  // A tool that holds the keyboards (Karabiner-Elements, keyd) leaves nothing to read there.
  const bool held = r.raycastF20 || r.karabinerOn || r.keydOn;
  // With the keyboard read and no tool turning Caps Lock into something else, it still arrives.
  if (!held && r.listenGranted) return std::nullopt;
  // The second value is true only when no tool holds the keyboard and listening is not granted.
  // With keyd on it is false, whether or not listening is granted.
  return Blocked{*r.finding, !held && !r.listenGranted};
}

std::string_view sentence(Finding f) {
  switch (f) {
    case Finding::hidutil:
      return "Caps Lock is remapped on this computer.";
    case Finding::modifierKeys:
      return "Caps Lock is remapped in the keyboard settings.";
    case Finding::karabiner:
      return "Karabiner-Elements remaps Caps Lock here.";
    case Finding::hyperkey:
      return "Hyperkey turns Caps Lock into a hyper key here.";
    case Finding::superkey:
      return "Superkey turns Caps Lock into a hyper key here.";
  }
  return "";
}

}  // namespace vemble::CapsLockCore
