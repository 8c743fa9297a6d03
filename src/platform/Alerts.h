#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace vemble::plat {

struct AlertButton {
  std::string title;
  enum class Role { Normal, Default, Cancel, Destructive } role = Role::Normal;
  std::string keyEquivalent;
};

struct TextFieldSpec {
  std::string initialText, placeholder;
  Size size{240, 24};
};

struct KeyEvent {
  int64_t keyCode = 0;
  uint64_t flags = 0;
};

struct AlertSpec {
  enum class Style { Informational, Warning, Critical } style = Style::Informational;
  std::string message, info;
  std::vector<AlertButton> buttons;
  std::optional<TextFieldSpec> accessory;
  int level = 0;
  bool nonActivating = false;
  bool asSheetOnSettings = false;
  // A local key-down monitor while the alert runs; answers true to pass the key on.
  std::function<bool(const KeyEvent&)> keyMonitor;
  // Keys (virtual key codes: Return 36, keypad Enter 76, Escape 53) that end the alert with a
  // button, whichever control has the focus; they are consumed, other keys pass.
  std::vector<std::pair<int64_t, int>> keyButtons;
};

struct AlertResult {
  int button = -1;  // index into buttons; -1 when dismissed without one
  std::string text;
};

// Modal alerts: the main loop runs in the modal-panel mode while one shows. [main]
struct Alerts {
  virtual ~Alerts() = default;
  virtual AlertResult runModal(const AlertSpec& spec) = 0;
};

// Choosing a file, run modally. [main]
struct FilePanels {
  virtual ~FilePanels() = default;
  // One application (a desktop entry on Linux), starting in `startFolder`, with `message` above
  // the list; none when the user cancels.
  virtual std::optional<std::string> chooseApplication(std::string startFolder,
                                                       std::string message) = 0;
};

}  // namespace vemble::plat
