#pragma once

// Key names in the user's layout on X11: the server's keymap through libxkbcommon, read again
// when the server announces a new keymap or a layout (group) change.

#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/KeyLayout.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vemble::plat::x11 {

class X11KeyLayout final : public KeyLayout {
 public:
  // Connects to `display` (DISPLAY when empty); none, with the reason, without XKB.
  static std::unique_ptr<X11KeyLayout> open(const std::string& display, std::string* error);
  ~X11KeyLayout() override;
  X11KeyLayout(const X11KeyLayout&) = delete;
  X11KeyLayout& operator=(const X11KeyLayout&) = delete;

  // What the key types in the current layout with no modifiers; a dead key gives its accent.
  std::optional<std::u16string> translate(uint16_t macKeyCode) override;
  std::optional<std::string> rulesNames() override;

 private:
  X11KeyLayout() = default;
  // Reads the keymap and the layout again when the server said they changed. Under m_.
  bool refresh();

  std::mutex m_;
  xcb_connection_t* c_ = nullptr;
  int32_t device_ = -1;
  uint8_t xkbEvent_ = 0;
  bool stale_ = true;
  xkb_context* ctx_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

}  // namespace vemble::plat::x11
