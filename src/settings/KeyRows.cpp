/*
 * Builds the rows that show and edit keyboard shortcuts, and carries out the clicks made in them.
 * The row builders keep no state: each call reads the bindings from SettingsManager and the
 * recording in progress from ShortcutRecording, and returns a fresh tree of form nodes. The
 * buttons and chips carry ids made of parts separated by colons, which act() takes apart to start,
 * stop, remove or reset. The two sides therefore share a small id language, and a change to an id
 * in a builder needs the same change in act().
 */
#include "settings/KeyRows.h"

#include <vector>

#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/UrlHandoff.h"
#include "settings/ShortcutRecording.h"
#include "store/SettingsManager.h"
#include "store/Site.h"

namespace vemble::KeyRows {

namespace {

using plat::FormNode;
using Kind = FormNode::Kind;
using Style = FormNode::Style;

constexpr std::string_view kBackSymbol = "arrow.uturn.backward.circle.fill",
                           kRemoveSymbol = "xmark.circle.fill", kAddSymbol = "plus.circle.fill";

FormNode node(Kind kind, std::string text = {}, Style style = Style::body) {
  FormNode n;
  n.kind = kind;
  n.text = std::move(text);
  n.style = style;
  return n;
}

FormNode rowText(std::string t, Style style = Style::body) {
  return node(Kind::text, std::move(t), style);
}

FormNode symbolButton(std::string id, std::string_view symbol, std::string help) {
  FormNode n = node(Kind::button);
  n.id = std::move(id);
  n.symbol = std::string(symbol);
  n.help = std::move(help);
  return n;
}

FormNode column(std::vector<FormNode> children) {
  FormNode n = node(Kind::column);
  n.children = std::move(children);
  return n;
}

FormNode row(std::string id, std::vector<FormNode> children) {
  FormNode n = node(Kind::row);
  n.id = std::move(id);
  n.children = std::move(children);
  return n;
}

// A row's texts are broken into lines beside its keys, so that a long title or several keys keep
// the row within the page; the rows of the keys that open a pie hold two or three keys side by
// side, so theirs are narrower.
constexpr double kTextWidth = 240, kOpenTextWidth = 135;

// The width goes only into text nodes, as their value, and the whole tree below is walked so that
// texts in nested rows and columns wrap too. Other nodes keep their value, since it can mean
// something else there, as the least width of a chip does.
FormNode wrapped(FormNode block, double width = kTextWidth) {
  if (block.kind == Kind::text) block.value = width;
  for (FormNode& c : block.children) c = wrapped(std::move(c), width);
  return block;
}

void addKeycaps(FormNode& chip, const std::vector<std::string>& caps) {
  for (const std::string& c : caps) chip.children.push_back(settingsKey(c));
}

// A key another program (an X11 window manager) held when the keys last asked for it does
// nothing here: its caps say so, and the row says which.
bool isTaken(const Shortcut& key, const std::vector<Shortcut>& taken) {
  // Keys match only when the whole shortcut is equal, not the key code alone.
  for (const Shortcut& t : taken)
    if (t == key) return true;
  return false;
}

// Adds to the chip rather than replacing its contents, so call it after the keycaps are in place.
// It also overwrites the chip's help text.
void markTaken(FormNode& chip) {
  chip.children.push_back(node(Kind::text, "taken", Style::warning));
  chip.help = "Another program holds this key: it stays with that program";
}

// Returns nothing for an empty list, so that callers add no blank line. One key gives “X is taken
// by another program”; two give “X, Y are taken by another program”.
std::optional<FormNode> takenLine(const std::vector<Shortcut>& taken) {
  if (taken.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const Shortcut& k : taken) names.push_back(k.text(false));
  return node(Kind::text,
              text::joined(names, ", ") + (taken.size() == 1 ? " is" : " are") +
                  " taken by another program",
              Style::warning);
}

std::string joinedCaps(const Shortcut& s, bool numbers = false) {
  return s.text(numbers);
}

std::string actionId(HotkeyAction a) {
  return std::string(rawValue(a));
}

constexpr std::string_view kPieHelp =
    "Press the new shortcut, or modifiers alone and let go. Esc cancels";

// The keycaps of a pie key binding: fn counts only in a modifier-only one.
std::vector<std::string> bindingCaps(const PieKeyBinding& b) {
  // The two masks differ in one bit, 0x800000, which is fn. It is kept for a binding of modifiers
  // alone and dropped beside an ordinary key, so no fn cap is drawn there.
  const uint64_t mask = b.key == Shortcut::kModifiersOnly ? 0x9E0000 : 0x1E0000;
  return Shortcut{b.key, b.mods & mask}.keycaps(false);
}

// Splits at each colon and keeps empty parts: “ws:chip:0” gives “ws”, “chip” and “0”. The result
// has at least one part even without a colon, which is why act() may read the first part after
// checking only the count.
std::vector<std::string> split(const std::string& id) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t end = id.find(':', start);
    parts.push_back(id.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// Reads a slot number strictly: digits only and at most three of them, so the result is between 0
// and 999 and can't overflow. A minus sign is refused, which leaves -1 free for act() to mean that
// no slot was named.
std::optional<int> number(const std::string& s) {
  if (s.empty() || s.size() > 3) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

FormNode settingsKey(const std::string& t) {
  return node(Kind::keycap, t);
}

// The box around a key. Its on flag marks the one now recording, and its id is what a click sends
// back; the caller fills in the caps or the prompt.
FormNode recorderField(bool active, std::string id, std::string help) {
  FormNode n = node(Kind::chip);
  n.on = active;
  n.id = std::move(id);
  n.help = std::move(help);
  return n;
}

std::string_view defaultTitle(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::appPie:
      return "App pie";
    case HotkeyAction::workspacePie:
      return "Workspace pie";
    case HotkeyAction::windowPie:
      return "Windows of this app";
    case HotkeyAction::workspaceNumber:
      return "Go to workspace 1–9";
    case HotkeyAction::previousWorkspace:
      return "Previous workspace";
    case HotkeyAction::nextWorkspace:
      return "Next workspace";
  }
  // Reached only by a value outside the listed actions.
  return "";
}

// One action with a single shortcut: the texts on the left, then the reset button, the chip and
// the off button. The chip shows one of three things: the recording prompt, the off label when no
// shortcut is set, or the keycaps.
FormNode shortcutSetting(HotkeyAction action, std::optional<std::string> title,
                         const std::string& detail, const std::string& offLabel) {
  SettingsManager& settings = SettingsManager::shared();
  ShortcutRecording& rec = ShortcutRecording::shared();
  const std::string id = actionId(action);
  const std::optional<Shortcut> shortcut = settings.shortcut(action);
  // A recording that names a workspace slot belongs to workspaceKeysRow(). Without the second test
  // this row would show itself as recording at the same time, because both use the workspace pie's
  // action. The problem below is filtered the same way.
  const bool recording = rec.active() == action && !rec.workspaceSlot();
  std::optional<std::string> problem;
  if (!rec.workspaceSlot() && rec.problem() && rec.problem()->first == action)
    problem = rec.problem()->second;
  std::optional<std::string> warning;
  // The warning is about the stored shortcut, so it is held back while a new one is being recorded
  // or a problem is already shown.
  if (!problem && shortcut && !recording) warning = shortcut->warning(action, settings.shortcuts());

  // While recording, the stored key isn't on display, so neither the line nor the mark about it
  // being taken is shown.
  const std::vector<Shortcut> taken =
      recording ? std::vector<Shortcut>{} : settings.takenKeys(action);

  FormNode block = column({rowText(title ? *title : std::string(defaultTitle(action)))});
  block.children.push_back(problem ? rowText(*problem, Style::problem)
                                   : rowText(detail, Style::secondary));
  if (warning) block.children.push_back(rowText(*warning, Style::warning));
  if (auto line = takenLine(taken)) block.children.push_back(std::move(*line));

  // The recording's version is part of the row's id, so the row gets a new id whenever the version
  // changes.
  FormNode r = row(id + "-" + std::to_string(rec.version()), {wrapped(std::move(block))});
  r.children.push_back(node(Kind::stretch));
  // An action may have no built-in shortcut. Comparing the optionals covers each case: both empty
  // are equal and need no reset button, while a shortcut that was turned off differs from an
  // existing default and gets one.
  const std::optional<Shortcut> builtIn = Shortcut::builtInDefault(action);
  if (!recording && shortcut != builtIn)
    r.children.push_back(symbolButton(
        "reset:" + id, kBackSymbol,
        "Back to " + (builtIn ? joinedCaps(*builtIn, action == HotkeyAction::workspaceNumber)
                              : std::string("off"))));
  std::string help = "Click to change";
  if (recording)
    help = isPie(action) ? "Press the new shortcut, or modifiers alone and let go. Esc cancels, ⌫ "
                           "turns it off"
                         : "Press the new shortcut. Esc cancels, ⌫ turns it off";
  FormNode chip = recorderField(recording, "chip:" + id, help);
  chip.value = 64;  // least width
  if (recording)
    chip.children.push_back(rowText("Press keys…", Style::secondary));
  else if (!shortcut)
    chip.children.push_back(rowText(offLabel, Style::secondary));
  else
    addKeycaps(chip, shortcut->keycaps(action == HotkeyAction::workspaceNumber));
  if (!taken.empty()) markTaken(chip);
  r.children.push_back(std::move(chip));
  FormNode off = symbolButton("off:" + id, kRemoveSymbol, "Turn off");
  // With no shortcut there is nothing to turn off. The button remains a child of the row, but
  // hidden and disabled.
  if (!shortcut) {
    off.hidden = true;
    off.enabled = false;
  }
  r.children.push_back(std::move(off));
  return r;
}

// The workspace pie can have several keys, each in a numbered slot. A chip's slot is its position
// in the list, so the ids fit only the list as drawn and must be rebuilt after a removal.
FormNode workspaceKeysRow(const std::string& title) {
  SettingsManager& settings = SettingsManager::shared();
  ShortcutRecording& rec = ShortcutRecording::shared();
  const std::vector<Shortcut> keys = ShortcutRecording::workspaceKeys();
  const std::vector<Shortcut> defaults = {Shortcut{Shortcut::kCapsLock, 0x100000}};
  const bool recording = rec.active() == HotkeyAction::workspacePie;
  // Adding is recorded as the slot just past the last key. With two keys, slots 0 and 1 are the
  // existing chips and slot 2 is the new field.
  const bool adding = recording && rec.workspaceSlot() == static_cast<int>(keys.size());

  FormNode block = column({rowText(title)});
  if (recording && rec.problem() && rec.problem()->first == HotkeyAction::workspacePie)
    block.children.push_back(rowText(rec.problem()->second, Style::problem));
  else
    block.children.push_back(
        rowText("Click a workspace to go there, + for a new one", Style::secondary));
  // Only the first key with a warning is reported, which keeps the row short.
  if (!recording)
    for (const Shortcut& k : keys)
      if (auto w = k.warning(HotkeyAction::workspacePie, settings.shortcuts())) {
        block.children.push_back(rowText(*w, Style::warning));
        break;
      }
  const std::vector<Shortcut> taken =
      recording ? std::vector<Shortcut>{} : settings.takenKeys(HotkeyAction::workspacePie);
  if (auto line = takenLine(taken)) block.children.push_back(std::move(*line));

  FormNode r = row("open-workspacePie-" + std::to_string(rec.version()),
                   {wrapped(std::move(block), kOpenTextWidth)});
  r.children.push_back(node(Kind::stretch));
  // Lists are compared whole, so an empty list or an added key also brings up the reset button.
  if (!recording && keys != defaults)
    r.children.push_back(
        symbolButton("ws:reset", kBackSymbol, "Back to " + joinedCaps(defaults[0])));
  // While a first key is being added the recording field stands here, so “Off” would contradict
  // it.
  if (keys.empty() && !adding) r.children.push_back(rowText("Off", Style::secondary));
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool chipRecording = recording && rec.workspaceSlot() == static_cast<int>(i);
    FormNode chip =
        recorderField(chipRecording, "ws:chip:" + std::to_string(i),
                      chipRecording ? std::string(kPieHelp) + ", ⌫ removes it" : "Click to change");
    if (chipRecording)
      chip.children.push_back(rowText("Press keys…", Style::secondary));
    else
      addKeycaps(chip, keys[i].keycaps(false));
    if (!chipRecording && isTaken(keys[i], taken)) markTaken(chip);
    // The remove button sits inside the chip, with an id of its own, so act() can tell it from a
    // click on the chip itself.
    chip.children.push_back(symbolButton("ws:remove:" + std::to_string(i), kRemoveSymbol,
                                         keys.size() == 1 ? "Turn off" : "Remove this key"));
    r.children.push_back(std::move(chip));
  }
  if (adding) {
    FormNode field = recorderField(true, "ws:new", std::string(kPieHelp));
    field.children.push_back(rowText("Press keys…", Style::secondary));
    r.children.push_back(std::move(field));
  }
  // This limits the list to three keys: with two the button is still offered, with three it is
  // not. It also disappears while a new key is being recorded.
  if (!adding && keys.size() <= 2)
    r.children.push_back(symbolButton("ws:add", kAddSymbol, "Add another key"));
  return r;
}

// The keys that open a pie come from two places: the system's switcher key, which the settings
// lend to the pie, and the action's own shortcut. Either, both or neither may be present, and each
// gets its own chip with its own way of being removed.
FormNode openKeysRow(HotkeyAction action, std::optional<std::string> note,
                     const std::string& title) {
  SettingsManager& settings = SettingsManager::shared();
  ShortcutRecording& rec = ShortcutRecording::shared();
  const std::string id = "open:" + actionId(action);
  std::optional<Shortcut> switcher;
  // Only the app pie and the window pie can take over a switcher key, each under its own setting.
  // For other actions the switcher stays empty.
  if (action == HotkeyAction::appPie && settings.cmdTabAppPie()) switcher = kAppSwitcherKey;
  if (action == HotkeyAction::windowPie && settings.windowPieSwitcher())
    switcher = settings.windowSwitcherKey();
  const std::string name = ShortcutRecording::switcherName(action);
  const std::optional<Shortcut> own = settings.shortcut(action);
  const bool recording = rec.active() == action;
  // Recording alone means the existing key is being changed; the adding flag says that a new one
  // is being recorded from the add button.
  const bool adding = recording && rec.adding();
  std::optional<std::string> problem;
  if (rec.problem() && rec.problem()->first == action) problem = rec.problem()->second;

  FormNode block = column({rowText(title)});
  if (problem)
    block.children.push_back(rowText(*problem, Style::problem));
  else if (note)
    block.children.push_back(rowText(*note, Style::secondary));
  if (own && !recording && !problem)
    if (auto w = own->warning(action, settings.shortcuts()))
      block.children.push_back(rowText(*w, Style::warning));
  const std::vector<Shortcut> taken =
      recording ? std::vector<Shortcut>{} : settings.takenKeys(action);
  if (auto line = takenLine(taken)) block.children.push_back(std::move(*line));

  FormNode r = row("open-" + actionId(action) + "-" + std::to_string(rec.version()),
                   {wrapped(std::move(block), kOpenTextWidth)});
  r.children.push_back(node(Kind::stretch));
  // The default is the switcher key and nothing else, so a reset is offered when an own key exists
  // or the switcher is missing.
  if (!recording && (own || !switcher))
    r.children.push_back(symbolButton(id + ":reset", kBackSymbol, "Back to " + name + " alone"));
  if (!switcher && !own && !recording) r.children.push_back(rowText("None", Style::secondary));
  if (switcher) {
    FormNode chip = recorderField(false, "", "");
    addKeycaps(chip, switcher->keycaps(false));
    // The switcher and the own key are checked separately, so only the chip whose key is held
    // elsewhere gets the mark.
    if (isTaken(*switcher, taken)) markTaken(chip);
    chip.children.push_back(symbolButton(id + ":switcher", kRemoveSymbol,
                                         "Remove: " + name + " goes back to the desktop"));
    r.children.push_back(std::move(chip));
  }
  // While adding, the own key's chip is left out and the recording field below takes its place.
  if (own && !adding) {
    FormNode chip = recorderField(recording, id + ":chip",
                                  recording ? std::string(kPieHelp) : "Click to change");
    if (recording)
      chip.children.push_back(rowText("Press keys…", Style::secondary));
    else
      addKeycaps(chip, own->keycaps(false));
    if (!recording && isTaken(*own, taken)) markTaken(chip);
    chip.children.push_back(symbolButton(id + ":remove", kRemoveSymbol, "Remove this key"));
    r.children.push_back(std::move(chip));
  }
  if (adding) {
    FormNode field = recorderField(true, id + ":new", std::string(kPieHelp));
    field.children.push_back(rowText("Press keys…", Style::secondary));
    r.children.push_back(std::move(field));
  }
  // Offered as long as one of the two places is free. It may stay visible during a recording, and
  // act() then treats a second click on it as stop.
  if (!switcher || !own)
    r.children.push_back(symbolButton(id + ":add", kAddSymbol, "Add another key"));
  return r;
}

// Keys used inside an open pie, listed per command. Unlike the shortcuts above, these are held as
// PieKeyBinding lists and recorded through the recorder's separate pie-key calls.
FormNode pieKeysRow(PieCommand command, const std::string& title) {
  SettingsManager& settings = SettingsManager::shared();
  ShortcutRecording& rec = ShortcutRecording::shared();
  const std::string id = "pie:" + std::string(rawValue(command));
  const std::vector<PieKeyBinding>& keys = settings.pieKeyMap().bindings(command);
  // An empty slot means a new key is being recorded; a number means the binding at that position
  // is being changed.
  const bool adding = rec.isRecording(command, std::nullopt);
  const bool recordingThis = rec.pieKey() && rec.pieKey()->command == command;

  FormNode info = symbolButton(id + ":guide", "info.circle", "How this works, in the Vemble Guide");
  FormNode head = node(Kind::row);
  head.children = {rowText(title), std::move(info), node(Kind::stretch)};
  FormNode block = column({std::move(head)});
  if (rec.pieProblem() && rec.pieProblem()->first == command)
    block.children.push_back(rowText(rec.pieProblem()->second, Style::problem));

  FormNode r = row(std::string(rawValue(command)) + "-" + std::to_string(rec.version()),
                   {wrapped(std::move(block))});
  r.children.push_back(node(Kind::stretch));
  // The reset button is held back during a recording for this command, whether of a new key or an
  // existing one.
  if (!settings.pieKeyMap().isDefault(command) && !recordingThis) {
    std::vector<std::string> defaults;
    // The help text joins the caps of one binding with “+” and separate bindings with a comma, so
    // two default keys read as “A+B, C”.
    for (const PieKeyBinding& b : PieKeyMap::defaults().bindings(command))
      defaults.push_back(text::joined(bindingCaps(b), "+"));
    r.children.push_back(
        symbolButton(id + ":reset", kBackSymbol, "Back to " + text::joined(defaults, ", ")));
  }
  if (keys.empty() && !adding) r.children.push_back(rowText("No key", Style::secondary));
  for (size_t i = 0; i < keys.size(); ++i) {
    const bool recordingKey = rec.isRecording(command, static_cast<int>(i));
    FormNode chip =
        recorderField(recordingKey, id + ":chip:" + std::to_string(i),
                      recordingKey ? "Press the new key. Esc cancels" : "Click to change");
    if (recordingKey)
      chip.children.push_back(rowText("Press a key…", Style::secondary));
    else
      addKeycaps(chip, bindingCaps(keys[i]));
    // The position in the id is the index into the current bindings, the same number that act()
    // passes to removePieKey().
    chip.children.push_back(
        symbolButton(id + ":remove:" + std::to_string(i), kRemoveSymbol, "Remove this key"));
    r.children.push_back(std::move(chip));
  }
  if (adding) {
    FormNode field = recorderField(true, id + ":new", "Press the new key. Esc cancels");
    field.children.push_back(rowText("Press a key…", Style::secondary));
    r.children.push_back(std::move(field));
  }
  // This button has no condition: the row sets no limit on the number of keys, and a click during
  // an add stops it.
  r.children.push_back(symbolButton(id + ":add", kAddSymbol, "Add another key"));
  return r;
}

// Links to the guide's section for a command; rename, for example, gives siteBase followed by
// “guide/workspace-pie.html#rename”. Nothing is put between the base and “guide/”, so the base has
// to bring its own closing slash.
std::string guideURL(PieCommand command, std::string_view siteBase) {
  // The workspace pie's page is preset, so its commands set only the anchor. Commands of the other
  // pies have to set both.
  std::string_view page = "workspace-pie", anchor;
  switch (command) {
    case PieCommand::rename:
      anchor = "rename";
      break;
    case PieCommand::delete_:
      anchor = "delete";
      break;
    case PieCommand::deleteOther:
      anchor = "delete-option";
      break;
    case PieCommand::openApps:
      anchor = "open-apps";
      break;
    case PieCommand::quit:
      page = "app-pie", anchor = "quit";
      break;
    case PieCommand::hide:
      page = "app-pie", anchor = "hide";
      break;
    case PieCommand::closeHere:
      page = "app-pie", anchor = "close-here";
      break;
    case PieCommand::closeRecent:
      page = "app-pie", anchor = "close-recent";
      break;
    case PieCommand::pin:
      page = "app-pie", anchor = "pin";
      break;
    case PieCommand::keep:
      page = "app-pie", anchor = "keep-here";
      break;
    case PieCommand::openAppsHere:
      page = "app-pie", anchor = "open-apps-here";
      break;
    case PieCommand::close:
      page = "window-pie", anchor = "close";
      break;
    case PieCommand::minimize:
      page = "window-pie", anchor = "minimize";
      break;
    case PieCommand::select:
      page = "pies", anchor = "keys";
      break;
  }
  return std::string(siteBase) + "guide/" + std::string(page) + ".html#" + std::string(anchor);
}

// Carries out a click by its id and returns whether the id was understood. The number of parts and
// the first part choose the family: “ws” for workspace keys, two parts for shortcutSetting(),
// “open” for openKeysRow() and “pie” for pieKeysRow(). Nothing is redrawn here.
bool act(const std::string& id) {
  ShortcutRecording& rec = ShortcutRecording::shared();
  const std::vector<std::string> p = split(id);
  // This family has to be tested first. “ws:add” also has two parts, and the two-part branch below
  // would look up “add” as the name of an action.
  if (p.size() >= 2 && p[0] == "ws") {
    // -1: no slot named (an int, not an optional: GCC warns falsely on the optional here).
    const int i = p.size() == 3 ? number(p[2]).value_or(-1) : -1;
    if (p[1] == "add")
      rec.start(HotkeyAction::workspacePie, false,
                static_cast<int>(ShortcutRecording::workspaceKeys().size()));
    else if (p[1] == "new")
      rec.stop();
    else if (p[1] == "reset")
      rec.resetWorkspaceKeys();
    else if (p[1] == "chip" && i >= 0) {
      // A click on the chip that is already recording stops it; a click on another chip starts a
      // recording for that slot instead.
      if (rec.active() == HotkeyAction::workspacePie && rec.workspaceSlot() == i)
        rec.stop();
      else
        rec.start(HotkeyAction::workspacePie, false, i);
    } else if (p[1] == "remove" && i >= 0)
      rec.removeWorkspaceKey(i);
    else
      return false;
    return true;
  }
  // Ids such as “chip:”, “reset:” or “off:” followed by the action's raw value.
  if (p.size() == 2) {
    auto action = hotkeyAction(p[1]);
    if (!action) return false;
    if (p[0] == "chip") {
      // A recording in a numbered workspace slot doesn't count as this chip's own, so a click here
      // starts a new recording rather than stopping that one.
      if (rec.active() == *action && !rec.workspaceSlot())
        rec.stop();
      else
        rec.start(*action, false, std::nullopt);
    } else if (p[0] == "reset") {
      rec.reset(*action);
    } else if (p[0] == "off") {
      rec.turnOff(*action);
    } else {
      return false;
    }
    return true;
  }
  if (p.size() == 3 && p[0] == "open") {
    // The name comes from the id's text, so it may match no action; the click then counts as not
    // handled.
    auto action = hotkeyAction(p[1]);
    if (!action) return false;
    const std::string& what = p[2];
    // Unlike the two-part branch, this one doesn't look at the workspace slot, in line with
    // openKeysRow().
    const bool recording = rec.active() == *action;
    if (what == "chip")
      recording ? rec.stop() : rec.start(*action, false, std::nullopt);
    else if (what == "remove")
      rec.turnOff(*action);
    else if (what == "switcher")
      rec.removeSwitcher(*action);
    else if (what == "add")
      recording&& rec.adding() ? rec.stop() : rec.start(*action, true, std::nullopt);
    else if (what == "new")
      rec.stop();
    else if (what == "reset")
      rec.resetOpenKeys(*action);
    else
      return false;
    return true;
  }
  // Both lengths are accepted: “reset”, “add”, “new” and “guide” come with three parts, while
  // “chip” and “remove” carry a slot as the fourth.
  if (p.size() >= 3 && p[0] == "pie") {
    auto command = pieCommand(p[1]);
    if (!command) return false;
    const std::string& what = p[2];
    // A missing or malformed slot becomes -1. The chip and remove branches then don't match, and
    // the id ends up as not handled instead of touching some other binding.
    const int i = p.size() == 4 ? number(p[3]).value_or(-1) : -1;
    if (what == "chip" && i >= 0)
      rec.isRecording(*command, i) ? rec.stop() : rec.startPieKey(*command, i);
    else if (what == "remove" && i >= 0)
      rec.removePieKey(*command, i);
    else if (what == "new")
      rec.stop();
    else if (what == "add")
      rec.isRecording(*command, std::nullopt) ? rec.stop()
                                              : rec.startPieKey(*command, std::nullopt);
    else if (what == "reset")
      rec.resetPieKeys(*command);
    else if (what == "guide")
      plat::launchServices().openURL(guideURL(*command, siteBaseURL()));
    else
      return false;
    return true;
  }
  // No family matched, so the caller learns that the id isn't one of these rows'.
  return false;
}

}  // namespace vemble::KeyRows
