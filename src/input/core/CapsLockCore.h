#pragma once

// How Caps Lock reaches the program, decided from what other tools say: the key-mapping tool's
// printed mappings, the remapping tool's configuration file, the modifier-key settings. Pure:
// text, bytes and values in, findings out. Every reader takes outside input and answers "nothing
// found" for anything it cannot read, whatever its shape or size.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Value.h"

namespace vemble::CapsLockCore {

// Keyboard usages as the key-mapping tool prints them: usage page 7 in the upper 32 bits.
inline constexpr uint64_t kCapsUsage = 0x700000039, kF18Usage = 0x70000006D,
                          kF19Usage = 0x70000006E, kF20Usage = 0x70000006F;

// Virtual key codes Caps Lock arrives as when it is mapped to F18 or F19.
std::optional<int64_t> aliasKeycode(uint64_t usage);

struct MappingPair {
  uint64_t src = 0, dst = 0;
  friend bool operator==(const MappingPair&, const MappingPair&) = default;
};

// What remaps Caps Lock.
enum class Finding { hidutil, modifierKeys, karabiner, hyperkey, superkey };
std::string_view rawValue(Finding f);

struct Report {
  std::optional<Finding> finding;
  std::set<int64_t> aliases;    // the key codes Caps Lock arrives as (79, 80)
  bool escapeAlone = false;     // a tap of Caps Lock alone sends Escape
  uint64_t karabinerHyper = 0;  // the modifiers Caps Lock becomes; 0 when none
  bool listenGranted = false;   // Input Monitoring
  bool raycastF20 = false;      // the key-mapping tool maps Caps Lock to F20
  bool karabinerOn = false;     // a Karabiner-Elements process runs
  // keyd runs: it holds the keyboards, so reading them gets its keys, not Caps Lock.
  bool keydOn = false;
  friend bool operator==(const Report&, const Report&) = default;
};

// The key-mapping tool's printed "UserKeyMapping": one pair per "{ … }" block that names both a
// source and a destination usage as decimal numbers; blocks that do not are skipped.
std::vector<MappingPair> hidutilPairs(std::string_view text);
// The key codes Caps Lock is mapped to among F18 and F19.
std::set<int64_t> capsAliases(const std::vector<MappingPair>& pairs);
// Some pair maps Caps Lock to F20.
bool mapsCapsToF20(const std::vector<MappingPair>& pairs);
// Some pair maps Caps Lock to another key than F20 or Caps Lock itself.
bool remapsCaps(const std::vector<MappingPair>& pairs);

// The remapping tool's configuration: the Caps Lock manipulators of the selected profile (else the
// first), from its simple modifications, its devices' simple modifications and its complex rules,
// in that order. Empty for anything that is not such a configuration.
std::vector<nlohmann::json> karabinerCapsManipulators(std::string_view bytes);
// A Caps Lock manipulator sends Escape when the key is tapped alone.
bool karabinerEscapeAlone(std::string_view bytes);
// The modifier flags the Caps Lock manipulator with the most modifiers (at least two) sends;
// 0 when none does.
uint64_t karabinerHyperFlags(std::string_view bytes);

// One modifier-mapping preference value: the pairs of its well-formed entries.
std::vector<MappingPair> modifierPairs(const Value& value);

// ---- Linux ----
// The options of an X server's keyboard description (the root window's _XKB_RULES_NAMES: rules,
// model, layout, variant and options, each ended by a zero byte), such as "caps:escape"; none
// when the text has no options field.
std::vector<std::string> xkbOptions(std::string_view rulesNames);
// An XKB option that makes Caps Lock another key or gives it another job (caps:hyper,
// caps:escape, ctrl:nocaps, compose:caps, grp:caps_toggle, lv3:caps_switch …); the options
// that only change how Caps Lock capitalises leave it Caps Lock.
bool xkbOptionRemapsCaps(std::string_view option);
// One of the description's options does.
bool xkbRemapsCaps(std::string_view rulesNames);
// A keyd configuration file maps capslock to another key or action in its main layer. A mapping
// to F20 is none: Caps Lock still arrives, as the key the keys read as Caps Lock.
bool keydRemapsCaps(std::string_view conf);

// What the check found, in its order of precedence.
struct Seen {
  bool hyperkeyRunning = false, superkeyRunning = false;
  bool karabinerConfigRead = false;
  bool karabinerMapsCaps = false;  // the configuration read has Caps Lock manipulators
  bool modifierKeysRemapCaps = false;
  bool hidutilRemapsCaps = false;
  // Linux: the keyboard settings' XKB options (found as the modifier keys are) and keyd, the
  // key-mapping daemon (found as the key-mapping tool is).
  bool xkbRemapsCaps = false;
  bool keydRemapsCaps = false;
};
std::optional<Finding> finding(const Seen& seen);

// A report's verdict on Caps Lock as a workspace-pie key: what took it, and whether reading the
// keyboard itself (Input Monitoring) would get it back. None when the program still sees it: no
// finding, a known alias key, Escape when tapped alone, a hyper key it recognises, or the
// keyboard read already with nothing else in the way.
struct Blocked {
  Finding finding = Finding::hidutil;
  bool needsAccess = false;
  friend bool operator==(const Blocked&, const Blocked&) = default;
};
std::optional<Blocked> blocked(const Report& report);
// The sentence that says what took Caps Lock: "Karabiner-Elements remaps Caps Lock here."
std::string_view sentence(Finding f);

}  // namespace vemble::CapsLockCore
