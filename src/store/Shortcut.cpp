/*
 * Turns hotkey actions and key codes into text and judges whether a shortcut may be bound to an
 * action. Constant tables hold the fixed facts; keyName() adds what the current keyboard layout
 * types, so keycaps(), text(), spokenPress() and warning() can word the same shortcut differently
 * under another layout. problem() compares key codes and modifier bits alone, and its answer is a
 * refusal, while warning() only describes a cost. For the number action one stored digit key
 * stands for all of 1–9, which both of them allow for.
 */
#include "store/Shortcut.h"

#include "base/Text.h"
#include "platform/KeyLayout.h"
#include "platform/Platform.h"

// After the platform headers: Qt's keyword macros would rewrite their names.

namespace vemble {

namespace {

// Indexed by the enum's numeric value, so the order here must follow HotkeyAction. hotkeyAction()
// searches the same table, so changing a text changes what it accepts.
constexpr std::array<std::string_view, 6> kRaw = {
    "appPie", "workspacePie", "windowPie", "workspaceNumber", "previousWorkspace", "nextWorkspace"};
// Same order as HotkeyAction too; a swapped entry would blame the wrong action in a refusal.
constexpr std::array<std::string_view, 6> kConflict = {"App pie",
                                                       "Workspace pie",
                                                       "Windows of this app",
                                                       "Go to workspace 1–9",
                                                       "Previous workspace",
                                                       "Next workspace"};

size_t index(HotkeyAction a) {
  return static_cast<size_t>(a);
}

// Counts entries of the modifier table, so bits that belong to no entry add nothing.
int modifierCount(uint64_t m) {
  int n = 0;
  for (const auto& k : mods::kModifierKeys)
    if (m & k.flag) ++n;
  return n;
}

// True for the top-row keys 1–9; 0 is not in the table.
bool isDigitKey(int64_t key) {
  return Shortcut::digitKeys().contains(key);
}

// Counts graphemes, not bytes, so "É" is one character. The "#" + code fallback of keyName() has
// at least two and never passes. Arrow caps such as "←" do pass, which is why callers rule out
// named keys first.
bool isOneCharacter(const std::string& s) {
  return text::graphemeCount(s) == 1;
}

}  // namespace

std::string_view rawValue(HotkeyAction action) {
  return kRaw[index(action)];
}

// The match is exact, including case.
std::optional<HotkeyAction> hotkeyAction(std::string_view raw) {
  for (HotkeyAction a : kAllHotkeyActions)
    if (kRaw[index(a)] == raw) return a;
  return std::nullopt;
}

bool isPie(HotkeyAction action) {
  return action == HotkeyAction::appPie || action == HotkeyAction::workspacePie ||
         action == HotkeyAction::windowPie;
}

std::string_view conflictName(HotkeyAction action) {
  return kConflict[index(action)];
}

// Equality compares the whole of `mods`, so a stray flag bit left in would make two equal
// shortcuts differ. fn survives only for a modifier-only shortcut.
Shortcut Shortcut::masked(int64_t key, uint64_t flags) {
  return {key, flags & (key == kModifiersOnly ? mods::kModifierOnly : mods::kKeyed)};
}

// Caps Lock is listed under its own code of −1, so keyName() finds it before it turns negative
// codes away.
const std::map<int64_t, std::string>& Shortcut::names() {
  static const std::map<int64_t, std::string> table = {
      {-1, "Caps Lock"},  {49, "Space"},   {36, "Return"}, {76, "Enter"}, {48, "Tab"},
      {51, "Backspace"},  {117, "Delete"}, {53, "Esc"},    {123, "←"},    {124, "→"},
      {125, "↓"},         {126, "↑"},      {115, "Home"},  {119, "End"},  {116, "Page Up"},
      {121, "Page Down"}, {122, "F1"},     {120, "F2"},    {99, "F3"},    {118, "F4"},
      {96, "F5"},         {97, "F6"},      {98, "F7"},     {100, "F8"},   {101, "F9"},
      {109, "F10"},       {103, "F11"},    {111, "F12"},   {105, "F13"},  {107, "F14"},
      {113, "F15"},       {106, "F16"},    {64, "F17"},    {79, "F18"},   {80, "F19"},
      {90, "F20"}};
  return table;
}

// The codes do not follow the digits (23 is 5 but 22 is 6), so a digit has to be looked up, never
// computed from the code.
const std::map<int64_t, int>& Shortcut::digitKeys() {
  static const std::map<int64_t, int> table = {{18, 1}, {19, 2}, {20, 3}, {21, 4}, {23, 5},
                                               {22, 6}, {26, 7}, {28, 8}, {25, 9}};
  return table;
}

const std::map<int64_t, std::string>& Shortcut::typingKeys() {
  static const std::map<int64_t, std::string> table = {
      {49, "Space"}, {36, "Return"}, {76, "Enter"}, {48, "Tab"}};
  return table;
}

// Keyed by code because these keys keep their place in each layout; the letters below go by what
// the key types.
const std::map<int64_t, std::string>& Shortcut::commandUses() {
  static const std::map<int64_t, std::string> table = {{48, "switch apps"}, {49, "open Spotlight"}};
  return table;
}

// Keys are upper-case because keyName() upper-cases what the layout types. On a layout where
// another key types "c", that key gets the "copy" warning.
const std::map<std::string, std::string>& Shortcut::commandLetters() {
  static const std::map<std::string, std::string> table = {{"C", "copy"},
                                                           {"V", "paste"},
                                                           {"X", "cut"},
                                                           {"Z", "undo"},
                                                           {"A", "select all"},
                                                           {"S", "save"},
                                                           {"Q", "quit apps"},
                                                           {"W", "close windows"},
                                                           {"H", "hide apps"},
                                                           {"M", "minimize windows"},
                                                           {"N", "open new windows"},
                                                           {"T", "open new tabs"},
                                                           {"F", "find"},
                                                           {"P", "print"},
                                                           {"O", "open files"},
                                                           {",", "open an app's settings"}};
  return table;
}

const std::set<int64_t>& Shortcut::enterKeys() {
  static const std::set<int64_t> keys = {36, 76};
  return keys;
}

const std::set<int64_t>& Shortcut::deleteKeys() {
  static const std::set<int64_t> keys = {51, 117};
  return keys;
}

// The number action stores the key of digit 1 (18) for the whole row; 123 and 124 are the left and
// right arrows.
std::optional<Shortcut> Shortcut::builtInDefault(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::appPie:
    case HotkeyAction::windowPie:
      return std::nullopt;
    case HotkeyAction::workspacePie:
      return Shortcut{kCapsLock, mods::kCommand};
    case HotkeyAction::workspaceNumber:
      return Shortcut{18, mods::kControl};
    case HotkeyAction::previousWorkspace:
      return Shortcut{123, mods::kControl};
    case HotkeyAction::nextWorkspace:
      return Shortcut{124, mods::kControl};
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return std::nullopt;
}

std::string Shortcut::keyName(int64_t key) {
  const auto& table = names();
  if (auto it = table.find(key); it != table.end()) return it->second;
  // Keeps the cast to 16 bits below from wrapping a larger code onto another key. kModifiersOnly
  // (−2) ends here as well and has no name.
  if (key < 0 || key > 65535) return {};
  std::optional<std::u16string> typed;
  // Without an installed platform or a keyboard layout the code itself is shown: 0 becomes "#0".
  if (plat::installed() && plat::get().keyLayout)
    typed = plat::keyLayout().translate(static_cast<uint16_t>(key));
  if (typed && !typed->empty()) return text::uppercased(text::fromUtf16(*typed));
  return "#" + std::to_string(key);
}

std::vector<std::string> Shortcut::keycaps(bool numbers) const {
  std::vector<std::string> caps;
  for (const auto& k : mods::kModifierKeys)
    if (mods & k.flag) caps.emplace_back(k.name);
  // Must come before the key is named: keyName() gives "" for −2, and the joined text would end in
  // a bare "+".
  if (key == kModifiersOnly) return caps;
  caps.push_back(numbers ? std::string("1–9") : keyName(key));
  return caps;
}

std::string Shortcut::text(bool numbers) const {
  return text::joined(keycaps(numbers), "+");
}

std::string Shortcut::spokenModifiers() const {
  std::vector<std::string> words;
  for (const auto& k : mods::kModifierKeys)
    if (mods & k.flag) words.emplace_back(k.name);
  // Below this point there are at least two words; with none, `words.end() - 1` and `words.back()`
  // would be undefined.
  if (words.size() < 2) return text::joined(words);
  std::vector<std::string> head(words.begin(), words.end() - 1);
  // Ctrl, Alt and Super give a head of "Ctrl, Alt", then " and " and "Super"; with two words the
  // head is a single one and no comma appears.
  return text::joined(head, ", ") + " and " + words.back();
}

std::string Shortcut::spokenPress() const {
  if (key == kModifiersOnly) {
    if (modifierCount(mods) == 1) return "Press " + spokenModifiers() + " and let go";
    return "Press " + spokenModifiers() + " together and let go";
  }
  std::string name = keyName(key);
  std::string words = spokenModifiers();
  if (words.empty()) return "Press " + name;
  return "Hold " + words + " and press " + name;
}

// Checks the shape of the shortcut for the action first, then clashes. The first clash found is
// reported, with the other actions in enum order before the further workspace keys.
std::optional<std::string> Shortcut::problem(HotkeyAction action,
                                             const std::map<HotkeyAction, Shortcut>& others,
                                             const std::vector<Shortcut>& moreWorkspaceKeys) const {
  constexpr uint64_t kCtrlOptCmd = mods::kControl | mods::kOption | mods::kCommand;
  if (action == HotkeyAction::workspaceNumber) {
    if (key == kModifiersOnly || !isDigitKey(key)) return "Hold the modifiers and press a number";
    // Shift or fn alone does not satisfy this; at least one of the three must be held.
    if (!(mods & kCtrlOptCmd))
      return "Add " + mods::names(mods::kOption) + ", " + mods::names(mods::kCommand) + " or " +
             mods::names(mods::kControl) + ": plain 1–9 would stop you typing numbers";
  }
  if ((action == HotkeyAction::previousWorkspace || action == HotkeyAction::nextWorkspace) &&
      key == kModifiersOnly)
    return "Press a key with the modifiers";

  // Further workspace keys join the list under the workspacePie tag even when that is the action
  // being bound, so a repeated key of its own is caught.
  std::vector<std::pair<HotkeyAction, Shortcut>> taken;
  for (const auto& [other, s] : others)
    if (other != action) taken.emplace_back(other, s);
  for (const Shortcut& s : moreWorkspaceKeys) taken.emplace_back(HotkeyAction::workspacePie, s);

  for (const auto& [tag, s] : taken) {
    bool clash;
    // A number shortcut owns all nine digits with its modifiers. With Ctrl+1–9 bound, Ctrl+5 (key
    // 23) clashes although the stored key is 18, while Ctrl+Left does not, as 123 is no digit key.
    if (action == HotkeyAction::workspaceNumber || tag == HotkeyAction::workspaceNumber)
      clash = s.mods == mods && isDigitKey(s.key) == isDigitKey(key);
    else
      clash = s.key == key && s.mods == mods;
    if (!clash) continue;
    // Only a further workspace key can get here, because the action's own entry in `others` was
    // skipped.
    if (tag == action) return "Already one of its keys";
    return "Already used by " + std::string(conflictName(tag));
  }
  return std::nullopt;
}

// Cases run from special to general and the first that fits gives the text, so their order
// matters. A default shortcut gets no warning.
std::optional<std::string> Shortcut::warning(HotkeyAction action,
                                             const std::map<HotkeyAction, Shortcut>& others) const {
  if (builtInDefault(action) == *this) return std::nullopt;
  std::string caps = text(action == HotkeyAction::workspaceNumber);

  if (key == kModifiersOnly) {
    if (mods & mods::kFunction)
      return "Set Keyboard → “Press 🌐 key to” to Do Nothing, or macOS will act on it too";
    if (modifierCount(mods) == 1)
      return "Holding " + caps + " for a moment without another key opens the pie";
    // Both can be bound, since problem() sees a modifier-only key and a digit key as different;
    // the user is told how they share the modifiers.
    auto number = others.find(HotkeyAction::workspaceNumber);
    if (number != others.end() && number->second.mods == mods)
      return caps + " 1–9 still goes to a workspace (the pie closes)";
    return std::nullopt;
  }

  const auto& named = names();
  bool isNamed = named.contains(key);
  std::string name = keyName(key);
  auto typing = typingKeys().find(key);

  constexpr uint64_t kCtrlOptCmd = mods::kControl | mods::kOption | mods::kCommand;
  // Without Ctrl, Alt or Super the key's plain use is lost: E gives "You won't be able to type E",
  // Shift+Space gives "Space won't work in apps any more".
  if (!(mods & kCtrlOptCmd)) {
    if (!isNamed && isOneCharacter(name)) return "You won't be able to type " + caps;
    if (typing != typingKeys().end()) return typing->second + " won't work in apps any more";
    // Only F1–F20 have caps starting with "F"; they pass without a warning, while Caps Lock or
    // Home get one.
    if (isNamed && !named.at(key).starts_with("F")) return caps + " won't work in apps any more";
    return std::nullopt;
  }

  // Drops bits outside the keyed set, so they cannot defeat the exact comparisons below. Any mix
  // with Ctrl or Alt matches neither and gets no warning.
  uint64_t m = mods & mods::kKeyed;
  bool commandOnly = m == mods::kCommand;
  bool shiftCommand = m == (mods::kShift | mods::kCommand);
  if (!commandOnly && !shiftCommand) return std::nullopt;
  if (action == HotkeyAction::workspaceNumber)
    return caps + " won't do its usual thing in apps (like browser tabs)";
  // Named uses go first, by code: Super+Tab gives "won't switch apps any more". Letters follow, by
  // name: Super+C gives "won't copy any more".
  if (commandOnly) {
    if (auto use = commandUses().find(key); use != commandUses().end())
      return caps + " won't " + use->second + " any more";
    if (auto letter = commandLetters().find(name); letter != commandLetters().end())
      return caps + " won't " + letter->second + " any more";
  } else if (name == "3" || name == "4" || name == "5") {
    // Only Shift+Super gets to this branch, since Super alone took the one above.
    return caps + " won't take screenshots any more";
  }
  // The general text for what no table describes, such as Super+K or Shift+Super+Space; 53, 51 and
  // 117 are Esc, Backspace and Delete.
  if ((!isNamed && isOneCharacter(name)) || typing != typingKeys().end() || key == 53 ||
      key == 51 || key == 117)
    return caps + " won't do its usual thing in apps";
  return std::nullopt;
}

// The separator goes before each element but the first, so an empty list prints as bare brackets.
std::string printedList(const std::vector<int64_t>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(list[i]);
  }
  return out + "]";
}

}  // namespace vemble
