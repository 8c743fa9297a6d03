// The Caps Lock check's readers of other tools' output and configuration, as tables of real and
// malformed inputs: whatever arrives, they answer "nothing found" rather than fail.
#include "input/core/CapsLockCore.h"
#include "input/core/Modifiers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vemble {
namespace {

using namespace CapsLockCore;
using Pairs = std::vector<MappingPair>;

// Written in hexadecimal here, while the mapping tool's text below holds decimal numbers:
// 30064771129 there is kCapsUsage and 30064771181 is kF18Usage.
constexpr uint64_t kEscUsage = 0x700000029, kLeftCtrlUsage = 0x7000000E0;

// What the key-mapping tool prints for a list of (src, dst) usages.
std::string printed(const Pairs& pairs) {
  // The destination comes before the source, so a reader that expected the source first would fail
  // on this form; a case below has them the other way round.
  std::string s = "(\n";
  for (const MappingPair& p : pairs)
    s += "        {\n        HIDKeyboardModifierMappingDst = " + std::to_string(p.dst) +
         ";\n        HIDKeyboardModifierMappingSrc = " + std::to_string(p.src) + ";\n    },\n";
  return s + ")\n";
}

TEST(CapsLockCoreTest, TheMappingToolsOutputGivesOnePairPerWellFormedBlock) {
  struct Case {
    const char* what;
    std::string text;
    Pairs pairs;
  };
  // Each brace opens a block that never closes, so no pair may come out, however many there are.
  const std::string big(200000, '{');
  // An array rather than a pointer, because the text contains a zero byte: sizeof counts past it,
  // less one for the terminator, whereas a string built from a pointer would end right after the
  // first key.
  const char notText[] =
      "{HIDKeyboardModifierMappingSrc\0\xff = 9 HIDKeyboardModifierMappingDst 8}";
  // A block counts only if both its numbers parse; a bad one is skipped without affecting the next
  // and never borrows a number from it. 18446744073709551616 is one more than 64 bits hold, so its
  // block goes, while 18446744073709551615 is kept. The truncated case stops after 40 characters,
  // which is 20 letters into the first key.
  const Case cases[] = {
      {"two mappings in output order",
       printed({{kCapsUsage, kF18Usage}, {kCapsUsage, kF20Usage}}),
       {{kCapsUsage, kF18Usage}, {kCapsUsage, kF20Usage}}},
      {"the tool's empty answer", "(null)\n", {}},
      {"nothing at all", "", {}},
      {"source and destination in either order, on one line",
       "({HIDKeyboardModifierMappingSrc=30064771129,HIDKeyboardModifierMappingDst=30064771181})",
       {{kCapsUsage, kF18Usage}}},
      {"a block without a destination is skipped",
       "{HIDKeyboardModifierMappingSrc = 30064771129;}{HIDKeyboardModifierMappingSrc = 1; "
       "HIDKeyboardModifierMappingDst = 2;}",
       {{1, 2}}},
      {"the numbers belong to their own block only",
       "{HIDKeyboardModifierMappingSrc = ;}{HIDKeyboardModifierMappingDst = 5;}",
       {}},
      {"a number past 64 bits does not parse",
       "{HIDKeyboardModifierMappingSrc = 18446744073709551616; HIDKeyboardModifierMappingDst = "
       "1;}",
       {}},
      {"the largest 64-bit number does",
       "{HIDKeyboardModifierMappingSrc = 18446744073709551615; HIDKeyboardModifierMappingDst = "
       "1;}",
       {{UINT64_MAX, 1}}},
      {"text after the key, then digits: the first run of digits counts",
       "{HIDKeyboardModifierMappingSrc = \"-x30064771129\" HIDKeyboardModifierMappingDst = 7}",
       {{kCapsUsage, 7}}},
      {"truncated in the middle of a block", printed({{kCapsUsage, kF18Usage}}).substr(0, 40), {}},
      {"a closing brace ends the block before its keys",
       "{} HIDKeyboardModifierMappingSrc = 1 HIDKeyboardModifierMappingDst = 2",
       {}},
      {"many opening braces and nothing else", big, {}},
      {"bytes that are no text", std::string(notText, sizeof notText - 1), {{9, 8}}},
  };
  for (const Case& c : cases) EXPECT_EQ(hidutilPairs(c.text), c.pairs) << c.what;
}

TEST(CapsLockCoreTest, MappingsToF18AndF19AreAliasesAndF20IsRaycastsHyperKey) {
  struct Case {
    const char* what;
    Pairs pairs;
    std::set<int64_t> aliases;
    bool f20, remapped;
  };
  // The aliases are key codes, not usages: F18 gives 79 and F19 gives 80. F20 is reported by its
  // own flag and counts neither as an alias nor as a remapping, so in the first case the remapping
  // comes from F18 alone. Only pairs whose source is Caps Lock matter, and a pair that maps it to
  // itself changes nothing.
  const Case cases[] = {
      {"Caps Lock to F18 and to F20",
       {{kCapsUsage, kF18Usage}, {kCapsUsage, kF20Usage}},
       {79},
       true,
       true},
      {"only Caps Lock to F20", {{kCapsUsage, kF20Usage}}, {}, true, false},
      {"Caps Lock to itself is no mapping", {{kCapsUsage, kCapsUsage}}, {}, false, false},
      {"Caps Lock to F19", {{kCapsUsage, kF19Usage}}, {80}, false, true},
      {"Caps Lock to Escape", {{kCapsUsage, kEscUsage}}, {}, false, true},
      {"another key to F18", {{kLeftCtrlUsage, kF18Usage}}, {}, false, false},
      {"none", {}, {}, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(capsAliases(c.pairs), c.aliases) << c.what;
    EXPECT_EQ(mapsCapsToF20(c.pairs), c.f20) << c.what;
    EXPECT_EQ(remapsCaps(c.pairs), c.remapped) << c.what;
  }
}

// A configuration whose first profile maps Caps Lock in `first` and whose second (maybe
// selected) profile in `second`.
std::string config(const std::string& first, const std::string& second, bool secondSelected) {
  // The first text must not be empty, since a comma always precedes it and the JSON would be
  // invalid; the comma before the second is left out when that one is empty. The first profile has
  // no "selected" at all, so with secondSelected false no profile is selected.
  return R"({"global": {"show_in_menu_bar": true}, "profiles": [{"name": "Default", )" + first +
         R"(}, {"name": "Other", "selected": )" + (secondSelected ? "true" : "false") +
         (second.empty() ? "" : ", ") + second + "}]}";
}

// This text and the two below are single members without enclosing braces, so that config can
// place them inside a profile. The key and its modifiers together make all four modifiers, and
// Escape is sent when the key is tapped alone.
const std::string kHyperRule = R"("complex_modifications": {"rules": [{"description": "Hyper",
    "manipulators": [{"type": "basic", "from": {"key_code": "caps_lock", "modifiers": {"optional": ["any"]}},
      "to": [{"key_code": "left_command", "modifiers": ["left_control", "left_option", "left_shift"]}],
      "to_if_alone": [{"key_code": "escape"}]}]}]})";
// One modifier only: this counts as a mapping of Caps Lock, but gives no hyper flags.
const std::string kToCommand =
    R"("simple_modifications": [{"from": {"key_code": "caps_lock"}, "to": [{"key_code": "right_command"}]}])";
// Has nothing to do with Caps Lock; as the first profile it shows that the result came from the
// selected one.
const std::string kOtherKey =
    R"("simple_modifications": [{"from": {"key_code": "a"}, "to": [{"key_code": "b"}]}])";

TEST(CapsLockCoreTest, TheRemappingToolsConfigurationIsReadFromTheSelectedProfile) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t manipulators;
    bool escapeAlone;
    uint64_t hyper;
  };
  // The hyper flags join the target key, if it is a modifier, with the modifiers listed beside it,
  // and need at least two. Left and right count the same: left_control with right_option gives
  // Control and Option. A target such as f19 adds nothing itself, but its three modifiers outweigh
  // the pairs of the two earlier mappings. Mistyped parts are skipped one by one, while text that
  // does not parse, including 1e999, gives nothing at all; a whole number of 30 digits does no
  // such harm.
  const Case cases[] = {
      {"a hyper key with Escape alone, selected", config(kOtherKey, kHyperRule, true), 1, true,
       mods::kShift | mods::kControl | mods::kOption | mods::kCommand},
      {"no profile selected: the first counts", config(kToCommand, kHyperRule, false), 1, false, 0},
      {"Caps Lock to one modifier is a mapping but no hyper key", config(kToCommand, "", false), 1,
       false, 0},
      {"a device's simple modifications count",
       R"({"profiles": [{"devices": [{"simple_modifications": "no"}, {"simple_modifications": [
            {"from": {"key_code": "caps_lock"}, "to": [{"key_code": "left_control", "modifiers": ["right_option"]}]}]}]}]})",
       1, false, mods::kControl | mods::kOption},
      {"the candidate with most modifiers wins, the earlier on a tie",
       R"({"profiles": [{"simple_modifications": [
            {"from": {"key_code": "caps_lock"}, "to": [{"key_code": "left_shift", "modifiers": ["left_control"]}]},
            {"from": {"key_code": "caps_lock"}, "to": [{"key_code": "left_option", "modifiers": ["left_command"]}]},
            {"from": {"key_code": "caps_lock"}, "to": [{"key_code": "f19", "modifiers": ["shift", "control", "option"]}]}]}]})",
       3, false, mods::kShift | mods::kControl | mods::kOption},
      {"other keys only", config(kOtherKey, kOtherKey, true), 0, false, 0},
      {"no profiles", R"({"global": {}})", 0, false, 0},
      {"profiles that are no array", R"({"profiles": {"selected": true}})", 0, false, 0},
      {"a profile that is no object", R"({"profiles": [1, {"simple_modifications": []}]})", 0,
       false, 0},
      {"an empty profile list", R"({"profiles": []})", 0, false, 0},
      {"selected as a number is not selected",
       R"({"profiles": [{"name": "a"}, {"selected": 1, )" + kHyperRule + "}]}", 0, false, 0},
      {"mistyped parts contribute nothing",
       R"({"profiles": [{"simple_modifications": [7, {"from": "caps_lock"}, {"from": {"key_code": 5}}],
            "devices": 3, "complex_modifications": {"rules": [{"manipulators": {"a": 1}}, 9]}}]})",
       0, false, 0},
      {"a to list of strings and modifiers of numbers",
       R"({"profiles": [{"simple_modifications": [{"from": {"key_code": "caps_lock"},
            "to": ["left_command", {"key_code": 1, "modifiers": [1, null, "left_shift", "left_control"]}],
            "to_if_alone": "escape"}]}]})",
       1, false, mods::kShift | mods::kControl},
      {"the root is an array", "[1, 2, 3]", 0, false, 0},
      {"truncated", config(kOtherKey, kHyperRule, true).substr(0, 120), 0, false, 0},
      {"not JSON at all", "caps_lock = hyper", 0, false, 0},
      {"empty", "", 0, false, 0},
      {"invalid UTF-8 in a string", "{\"profiles\": [{\"name\": \"\xff\xfe\"}]}", 0, false, 0},
      {"a number too large for a double rejects the document",
       R"({"profiles": [{"selected": 1e999, "simple_modifications": [{"from": {"key_code": "caps_lock"},
            "to": [{"key_code": "left_command", "modifiers": ["left_option"]}]}]}]})",
       0, false, 0},
      {"huge integers",
       R"({"profiles": [{"selected": 123456789012345678901234567890, "simple_modifications": [{"from": {"key_code": "caps_lock"},
            "to": [{"key_code": 123456789012345678901234567890, "modifiers": ["left_command", "left_option"]}]}]}]})",
       1, false, mods::kCommand | mods::kOption},
  };
  for (const Case& c : cases) {
    // Each of the three readers gets the raw bytes, so each has to cope with malformed input by
    // itself.
    EXPECT_EQ(karabinerCapsManipulators(c.bytes).size(), c.manipulators) << c.what;
    EXPECT_EQ(karabinerEscapeAlone(c.bytes), c.escapeAlone) << c.what;
    EXPECT_EQ(karabinerHyperFlags(c.bytes), c.hyper) << c.what;
  }
}

TEST(CapsLockCoreTest, DeeplyNestedConfigurationsAreReadWithoutExhaustingTheStack) {
  // Arrays and objects are both tried, since a reader may descend into them by separate ways.
  for (const char* open : {"[", "{\"a\":"}) {
    std::string deep;
    for (int i = 0; i < 50000; ++i) deep += open;
    EXPECT_TRUE(karabinerCapsManipulators(deep).empty()) << open;  // truncated: never closed
    // Balanced and therefore valid JSON, so unlike the truncated text above it cannot be turned
    // away as a syntax error alone.
    std::string closed = deep + "1";
    // The first character of the opening text decides which bracket closes it.
    for (int i = 0; i < 50000; ++i) closed += open[0] == '[' ? "]" : "}";
    EXPECT_TRUE(karabinerCapsManipulators(closed).empty()) << open;
    // The deep value sits under a key that has no meaning here, inside a profile that is otherwise
    // read normally.
    EXPECT_EQ(karabinerHyperFlags(R"({"profiles": [{"x": )" + closed + "}]}"), 0u) << open;
    // Deep inside a Caps Lock mapping, which the check copies: too deep reads as no mapping.
    std::string deeper;
    // Code that takes one stack frame per level, whether to parse, copy or destroy the value,
    // would need 400000 of them.
    for (int i = 0; i < 400000; ++i) deeper += open;
    deeper += "1";
    for (int i = 0; i < 400000; ++i) deeper += open[0] == '[' ? "]" : "}";
    // A mapping of this shape with an ordinary target counts as one manipulator, as kToCommand
    // shows above, so the empty result comes from the depth of its target.
    const std::string mapping =
        R"({"profiles": [{"simple_modifications": [{"from": {"key_code": "caps_lock"}, "to": )" +
        deeper + "}]}]}";
    EXPECT_TRUE(karabinerCapsManipulators(mapping).empty()) << open;
    EXPECT_FALSE(karabinerEscapeAlone(mapping)) << open;
  }
}

TEST(CapsLockCoreTest, ModifierMappingPreferencesGivePairsOfWellFormedEntries) {
  // Takes values of any type, so that a case can put text, a bool or a fraction where a usage
  // belongs.
  auto entry = [](Value src, Value dst) {
    Dict d;
    d.set("HIDKeyboardModifierMappingSrc", std::move(src));
    d.set("HIDKeyboardModifierMappingDst", std::move(dst));
    return Value(std::move(d));
  };
  struct Case {
    const char* what;
    Value value;
    Pairs pairs;
  };
  // The usage constants are unsigned, while the preference values are built from signed 64-bit
  // integers; the usage is far below their limit, so the cast keeps it unchanged.
  const int64_t caps = static_cast<int64_t>(kCapsUsage);
  // A double is accepted if it is a whole number in range: 30064771129.0 is exact, while 1.5, −1.0
  // and 1e300 are refused. Each bad entry is dropped alone, so the fourth in that array still
  // gives its pair. Text is not converted even when it consists of digits, unlike in the mapping
  // tool's output.
  const Case cases[] = {
      {"Caps Lock to Escape", Array{entry(caps, int64_t{0x700000029})}, {{kCapsUsage, kEscUsage}}},
      {"a whole number stored as a double",
       Array{entry(30064771129.0, caps)},
       {{kCapsUsage, kCapsUsage}}},
      {"a fraction, a negative or a huge double is no usage",
       Array{entry(1.5, caps), entry(-1.0, caps), entry(1e300, caps), entry(caps, 5)},
       {{kCapsUsage, 5}}},
      {"text, bools and missing keys are skipped",
       Array{entry("30064771129", caps), entry(true, caps), Value(Dict{}), Value("x"), Value(3)},
       {}},
      {"not an array", Value(Dict{}), {}},
      {"nothing", Value(), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(modifierPairs(c.value), c.pairs) << c.what;
}

TEST(CapsLockCoreTest, TheFirstFindingThatAppliesWins) {
  struct Case {
    const char* what;
    Seen seen;
    std::optional<Finding> finding;
  };
  // The flags are given by position, so changing the order of the fields in Seen would still
  // compile but alter what each case means. Flags left out at the end keep their defaults. The
  // third flag alone, a configuration that does not map Caps Lock, is no finding; it takes the
  // fourth. When several apply the earlier wins: with the last two both set, the X keyboard's
  // options come before keyd.
  const Case cases[] = {
      {"Hyperkey with a Karabiner mapping",
       {true, false, true, true, false, false},
       Finding::hyperkey},
      {"Superkey", {false, true, true, true, true, true}, Finding::superkey},
      {"a Karabiner mapping before the settings",
       {false, false, true, true, true, true},
       Finding::karabiner},
      {"a configuration without a Caps Lock mapping",
       {false, false, true, false, false, false},
       std::nullopt},
      {"the modifier-key settings",
       {false, false, false, false, true, true},
       Finding::modifierKeys},
      {"the mapping tool", {false, false, false, false, false, true}, Finding::hidutil},
      {"the X keyboard's options, as the keyboard settings",
       {false, false, false, false, false, false, true, true},
       Finding::modifierKeys},
      {"keyd, as the mapping tool",
       {false, false, false, false, false, false, false, true},
       Finding::hidutil},
      {"nothing", {}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(finding(c.seen), c.finding) << c.what;
  // The text form is compared letter by letter, so changing it by accident fails here even if the
  // enumerator stays the same.
  EXPECT_EQ(rawValue(Finding::modifierKeys), "modifierKeys");
}

// The fields as the root window's property holds them, each ended by a zero byte.
std::string rulesNames(const std::vector<std::string>& fields) {
  std::string out;
  // Adds a character, not a string: the literal "\0" would count as empty text and the fields
  // would run together.
  for (const std::string& f : fields) out += f + '\0';
  return out;
}
std::string unterminated(std::string names) {
  // Removes only the zero byte after the last field. The text must not be empty, as pop_back on an
  // empty string is undefined.
  names.pop_back();
  return names;
}

// _XKB_RULES_NAMES as X servers hold it (rules, model, layout, variant, options, each ended by a
// zero byte): the options that make Caps Lock another key or take it for another job are found,
// those that only change how it capitalises are not.
TEST(CapsLockCoreTest, TheXKeyboardsOptionsInEffect) {
  struct Case {
    const char* what;
    std::string names;
    std::vector<std::string> options;
    bool remapped;
  };
  // The options are the fifth field, separated by commas; the commas in a layout such as "us,de"
  // belong to another field and are not mixed in. Neither a prefix nor a search for "caps" could
  // decide the flag: caps:shiftlock and shift:both_capslock leave the key its job, while
  // ctrl:nocaps and lv3:caps_switch take it away. Empty options are dropped, so ",caps:escape,"
  // gives one, and with fewer than five fields there are none.
  const Case cases[] = {
      {"Xvfb's own", rulesNames({"evdev", "pc105", "us", "", ""}), {}, false},
      {"caps:hyper", rulesNames({"evdev", "pc105", "us", "", "caps:hyper"}), {"caps:hyper"}, true},
      {"caps:super", rulesNames({"evdev", "pc105", "us", "", "caps:super"}), {"caps:super"}, true},
      {"caps:ctrl_modifier beside a layout switch",
       rulesNames({"evdev", "pc105", "us,de", ",", "grp:alt_shift_toggle,caps:ctrl_modifier"}),
       {"grp:alt_shift_toggle", "caps:ctrl_modifier"},
       true},
      {"caps:escape",
       rulesNames({"evdev", "pc105", "gb", "", "caps:escape"}),
       {"caps:escape"},
       true},
      {"caps:swapescape",
       rulesNames({"evdev", "pc105", "us", "", "caps:swapescape"}),
       {"caps:swapescape"},
       true},
      {"ctrl:nocaps",
       rulesNames({"evdev", "pc105", "us", "", "ctrl:nocaps"}),
       {"ctrl:nocaps"},
       true},
      {"ctrl:swapcaps",
       rulesNames({"base", "pc104", "us", "", "terminate:ctrl_alt_bksp,ctrl:swapcaps"}),
       {"terminate:ctrl_alt_bksp", "ctrl:swapcaps"},
       true},
      {"compose:caps",
       rulesNames({"evdev", "pc105", "fr", "", "compose:caps"}),
       {"compose:caps"},
       true},
      {"grp:caps_toggle",
       rulesNames({"evdev", "pc105", "us,ru", ",", "grp:caps_toggle"}),
       {"grp:caps_toggle"},
       true},
      {"lv3:caps_switch",
       rulesNames({"evdev", "pc105", "de", "", "lv3:caps_switch"}),
       {"lv3:caps_switch"},
       true},
      {"caps:shiftlock only changes how it capitalises",
       rulesNames({"evdev", "pc105", "us", "", "caps:shiftlock"}),
       {"caps:shiftlock"},
       false},
      {"caps:internal_nocancel",
       rulesNames({"evdev", "pc105", "us", "", "caps:internal_nocancel"}),
       {"caps:internal_nocancel"},
       false},
      {"both Shift keys toggle Caps Lock",
       rulesNames({"evdev", "pc105", "us", "", "shift:both_capslock"}),
       {"shift:both_capslock"},
       false},
      {"other options",
       rulesNames({"evdev", "pc105", "us", "", "grp:win_space_toggle,altwin:swap_alt_win"}),
       {"grp:win_space_toggle", "altwin:swap_alt_win"},
       false},
      {"no terminating zero",
       unterminated(rulesNames({"evdev", "pc105", "us", "", "caps:escape"})),
       {"caps:escape"},
       true},
      {"an empty option between commas",
       rulesNames({"evdev", "pc105", "us", "", ",caps:escape,"}),
       {"caps:escape"},
       true},
      {"too few fields", rulesNames({"evdev", "pc105", "us"}), {}, false},
      {"nothing", std::string(), {}, false},
  };
  for (const Case& c : cases) {
    // The options are listed whether or not they touch Caps Lock, in the order they were written.
    EXPECT_EQ(xkbOptions(c.names), c.options) << c.what;
    EXPECT_EQ(xkbRemapsCaps(c.names), c.remapped) << c.what;
  }
}

// keyd's configuration files (/etc/keyd/*.conf): Caps Lock mapped in the main layer counts; in
// another layer it acts only with that layer, and a mapping to itself or to F20 (which the keys
// read as Caps Lock) is none.
TEST(CapsLockCoreTest, KeydConfigurations) {
  struct Case {
    const char* what;
    const char* conf;
    bool remapped;
  };
  // Only the left side of an assignment names the key being mapped, so "esc = capslock" alone
  // leaves Caps Lock as it is. The line counts only after a closed [main] header and before the
  // next section: "[main" without its bracket opens nothing, and a mapping under [ids] or
  // [control] is ignored. Spaces, tabs and a carriage return around names and values do not
  // matter, and the target may be a plain key or an action such as layer(nav).
  const Case cases[] = {
      {"Escape when tapped, Ctrl when held",
       "[ids]\n*\n\n[main]\ncapslock = overload(control, esc)\n", true},
      {"a layer", "[ids]\n*\n[main]\ncapslock = layer(nav)\n[nav]\nh = left\n", true},
      {"Escape, written tightly", "[main]\ncapslock=esc\r\n", true},
      {"swapped with Escape", "[main]\nesc = capslock\ncapslock = esc\n", true},
      {"indented, after a comment", "# keyd\n[ main ]\n\t capslock\t=  leftmeta\n", true},
      {"to itself", "[main]\ncapslock = capslock\n", false},
      {"to F20", "[main]\ncapslock = f20\n", false},
      {"only in another layer", "[main]\na = b\n[control]\ncapslock = esc\n", false},
      {"commented out", "[main]\n# capslock = esc\n", false},
      {"another key mapped to Caps Lock", "[main]\nesc = capslock\n", false},
      {"no main layer", "[ids]\n*\ncapslock = esc\n", false},
      {"an unclosed section", "[main\ncapslock = esc\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(keydRemapsCaps(c.conf), c.remapped) << c.what;
}

}  // namespace
}  // namespace vemble
