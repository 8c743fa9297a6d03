#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "input/core/PieKeyMap.h"
#include "platform/Forms.h"
#include "store/Shortcut.h"

namespace vemble {

// The settings window's key rows, built afresh from the settings store and the recorder each time
// a page is built. Their controls report ids that `KeyRows::act` carries out through the recorder:
//   "chip:<action>", "reset:<action>", "off:<action>"            a shortcut row
//   "ws:chip:<i>", "ws:remove:<i>", "ws:add", "ws:new", "ws:reset"  the workspace pie's keys
//   "open:<action>:chip|remove|switcher|add|new|reset"          the keys that open a pie
//   "pie:<command>:chip:<i>|remove:<i>|new|add|reset|guide"     the keys inside a pie
namespace KeyRows {

// One small keycap, and the recorder's frame around a chip's content.
plat::FormNode settingsKey(const std::string& text);
plat::FormNode recorderField(bool active, std::string id, std::string help);

// The title an action's shortcut row has when it is given none.
std::string_view defaultTitle(HotkeyAction action);

// The shortcut of one action; `title` none: its default title.
plat::FormNode shortcutSetting(HotkeyAction action, std::optional<std::string> title,
                               const std::string& detail, const std::string& offLabel);
// The keys that open the workspace pie.
plat::FormNode workspaceKeysRow(const std::string& title);
// The keys that open the app pie or the window pie: its switcher key and its own key.
plat::FormNode openKeysRow(HotkeyAction action, std::optional<std::string> note,
                           const std::string& title);
// The keys of one command inside a pie.
plat::FormNode pieKeysRow(PieCommand command, const std::string& title);

// The guide's section on a command, under the site's base address.
std::string guideURL(PieCommand command, std::string_view siteBase);

// Carries out what a row's control reported; false for an id that is no key row's.
bool act(const std::string& id);

}  // namespace KeyRows

}  // namespace vemble
