#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/Uuid.h"
#include "platform/Image.h"
#include "platform/Types.h"

namespace vemble::plat {

// Text with the few attributes menus and the status item use: a leading image attachment
// (a badge), a colour override and the menu-bar font.
struct AttributedText {
  std::string text;
  std::optional<Image> leadingImage;
  double imageBaselineOffset = 0;
  std::optional<uint32_t> argb;  // colour override (e.g. the system orange)
  bool menuBarFont = false;
  friend bool operator==(const AttributedText& a, const AttributedText& b) {
    return a.text == b.text && a.argb == b.argb && a.menuBarFont == b.menuBarFont &&
           a.leadingImage.has_value() == b.leadingImage.has_value() &&
           (!a.leadingImage || a.leadingImage->tag == b.leadingImage->tag);
  }
};

// Modifier masks of key equivalents (the platform's event flags).
namespace mods {
inline constexpr uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000,
                          kCommand = 0x100000, kFunction = 0x800000;
}

struct MenuItem {
  std::string title;
  std::optional<AttributedText> attributed;
  std::string action;  // what choosing it does; empty for none
  std::variant<std::monostate, Uuid, std::string> represented;
  std::string keyEquivalent;
  uint64_t modifierMask = mods::kCommand;
  // The key equivalent as the menu shows it, with the desktop's names of the modifiers
  // ("Super+1"); the key that triggers it. Empty: none.
  std::string keyText;
  bool checked = false, separator = false, enabled = true;
  std::vector<MenuItem> submenu;

  static MenuItem sep() {
    MenuItem m;
    m.separator = true;
    return m;
  }
};

// A menu as a pure model; built by the status-menu code, shown by the platform.
struct MenuModel {
  std::vector<MenuItem> items;
};

// The chosen item of a menu: its action and represented object.
struct MenuChoice {
  std::string action;
  std::variant<std::monostate, Uuid, std::string> represented;
};

}  // namespace vemble::plat
