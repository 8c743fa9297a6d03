#include "settings/SettingsWindowController.h"

#include <map>
#include <string>

#include "base/Text.h"
#include "platform/Platform.h"

namespace vemble {

SettingsWindowController& SettingsWindowController::shared() {
  return plat::services().get<SettingsWindowController>();
}

namespace SettingsPanes {

namespace {
std::string reducedPaneName(std::string_view s) {
  std::u32string kept;
  for (char32_t c : text::toUtf32(text::lowercased(s))) {
    bool ascii = c < 0x80;
    bool alnum = (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9');
    if (ascii ? alnum : !(text::isPunctuation(c) || text::isHorizontalSpace(c) || c == 0xFFFD))
      kept.push_back(c);
  }
  return text::fromUtf32(kept);
}
}  // namespace

const std::vector<SettingsPane>& all() {
  static const std::vector<SettingsPane> panes = {
      SettingsPane::general,     SettingsPane::workspaces, SettingsPane::pinned,
      SettingsPane::smartFreeze, SettingsPane::keyboard,   SettingsPane::workspacePie,
      SettingsPane::appPie,      SettingsPane::windowPie,  SettingsPane::pieLook,
      SettingsPane::about};
  return panes;
}

std::string_view rawValue(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general:
      return "general";
    case SettingsPane::workspaces:
      return "workspaces";
    case SettingsPane::pinned:
      return "pinned";
    case SettingsPane::smartFreeze:
      return "smartFreeze";
    case SettingsPane::keyboard:
      return "keyboard";
    case SettingsPane::workspacePie:
      return "workspacePie";
    case SettingsPane::appPie:
      return "appPie";
    case SettingsPane::windowPie:
      return "windowPie";
    case SettingsPane::pieLook:
      return "pieLook";
    case SettingsPane::about:
      return "about";
  }
  return "";
}

std::string_view title(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::general:
      return "General";
    case SettingsPane::workspaces:
      return "Workspaces";
    case SettingsPane::pinned:
      return "Pinned Apps";
    case SettingsPane::smartFreeze:
      return "Dodar Idovav";
    case SettingsPane::keyboard:
      return "Keyboard";
    case SettingsPane::workspacePie:
      return "Workspace Pie";
    case SettingsPane::appPie:
      return "App Pie";
    case SettingsPane::windowPie:
      return "Window Pie";
    case SettingsPane::pieLook:
      return "Pie Look & Feel";
    case SettingsPane::about:
      return "About";
  }
  return "";
}

std::optional<SettingsPane> named(std::string_view name) {
  std::string n = reducedPaneName(name);
  if (n.empty()) return std::nullopt;
  static const std::map<std::string, SettingsPane> aliases = {
      {"shortcuts", SettingsPane::keyboard}, {"hotkeys", SettingsPane::keyboard},
      {"keys", SettingsPane::keyboard},      {"pies", SettingsPane::pieLook},
      {"piemenus", SettingsPane::pieLook},   {"pie", SettingsPane::pieLook},
      {"freeze", SettingsPane::smartFreeze}, {"pinnedapps", SettingsPane::pinned},
      {"pin", SettingsPane::pinned}};
  if (auto it = aliases.find(n); it != aliases.end()) return it->second;
  for (SettingsPane p : all())
    if (text::lowercased(rawValue(p)) == n || reducedPaneName(title(p)) == n) return p;
  for (SettingsPane p : all())
    if (reducedPaneName(title(p)).starts_with(n)) return p;
  return std::nullopt;
}

}  // namespace SettingsPanes

}  // namespace vemble
