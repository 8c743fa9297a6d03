/*
 * Turns a virtual key code into the text its key types in the layout in use, and reads the
 * server's XKB rules property. open builds a private connection, an xkbcommon context and a first
 * keymap, and hands the object out once all of these succeeded. translate takes the lock, lets
 * refresh catch up with the server, then asks the xkbcommon state for the text. The keymap is kept
 * until an XKB event marks it stale, while the layout group is fetched on each successful refresh.
 * The mutex makes concurrent calls take turns on the connection and the state.
 */
#include "platform/x11/X11KeyLayout.h"

// The XKB header names a field after a C++ keyword.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#ifdef __clang__
#pragma clang diagnostic pop
#endif
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <utility>

#include "platform/x11/core/KeyCodes.h"

namespace vemble::plat::x11 {

namespace {

// A dead key types nothing by itself; its name is the accent it puts on the next letter.
constexpr std::pair<xkb_keysym_t, char16_t> kDeadAccents[] = {
    {XKB_KEY_dead_grave, u'`'},          {XKB_KEY_dead_acute, u'\u00B4'},
    {XKB_KEY_dead_circumflex, u'^'},     {XKB_KEY_dead_tilde, u'~'},
    {XKB_KEY_dead_macron, u'\u00AF'},    {XKB_KEY_dead_breve, u'\u02D8'},
    {XKB_KEY_dead_abovedot, u'\u02D9'},  {XKB_KEY_dead_diaeresis, u'\u00A8'},
    {XKB_KEY_dead_abovering, u'\u02DA'}, {XKB_KEY_dead_doubleacute, u'\u02DD'},
    {XKB_KEY_dead_caron, u'\u02C7'},     {XKB_KEY_dead_cedilla, u'\u00B8'},
    {XKB_KEY_dead_ogonek, u'\u02DB'},
};

// UTF-8 from libxkbcommon (always valid) as UTF-16.
std::u16string utf16Of(const std::string& s) {
  // The lead byte's top bits give the length: for the bytes C3 A9 cp starts as 3 and becomes (3 <<
  // 6) | 0x29 = 0xE9.
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t n;
    if (b < 0x80) {
      cp = b;
      n = 1;
    } else if ((b >> 5) == 6) {
      cp = b & 0x1F;
      n = 2;
    } else if ((b >> 4) == 14) {
      cp = b & 0x0F;
      n = 3;
    } else {
      cp = b & 0x07;
      n = 4;
    }
    for (size_t k = 1; k < n && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      // Beyond 16 bits a surrogate pair is needed: 0x1F600 leaves 0xF600, whose upper ten bits
      // give D83D and lower ten DE00.
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<X11KeyLayout> X11KeyLayout::open(const std::string& display, std::string* error) {
  std::unique_ptr<X11KeyLayout> k(new X11KeyLayout());
  k->c_ = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  // xcb_connect hands back an object even when it fails, so the error state has to be asked. The
  // early returns leave the cleanup to the destructor.
  if (!k->c_ || xcb_connection_has_error(k->c_)) {
    if (error) *error = "cannot connect to the X server";
    return nullptr;
  }
  if (!xkb_x11_setup_xkb_extension(
          k->c_, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
          XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &k->xkbEvent_, nullptr)) {
    if (error) *error = "the X server has no XKB";
    return nullptr;
  }
  k->device_ = xkb_x11_get_core_keyboard_device_id(k->c_);
  k->ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (k->device_ < 0 || !k->ctx_) {
    if (error) *error = "no core keyboard";
    return nullptr;
  }
  // A new keyboard or keymap makes the next translation read the keymap again.
  const uint16_t which = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
  // Subscribed before the first keymap read, so a change in between is still reported.
  xcb_xkb_select_events(k->c_, uint16_t(k->device_), which, 0, which, 0xFFFF, 0xFFFF, nullptr);
  xcb_flush(k->c_);
  std::lock_guard g(k->m_);
  if (!k->refresh()) {
    if (error) *error = "cannot read the keymap";
    return nullptr;
  }
  return k;
}

X11KeyLayout::~X11KeyLayout() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (ctx_) xkb_context_unref(ctx_);
  if (c_) xcb_disconnect(c_);
}

bool X11KeyLayout::refresh() {
  // XKB events share one event code, so either kind marks the keymap stale; the mask drops the bit
  // that marks sent events.
  while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
    if ((ev->response_type & 0x7f) == xkbEvent_) stale_ = true;
    std::free(ev);
  }
  if (stale_) {
    xkb_keymap* fresh =
        xkb_x11_keymap_new_from_device(ctx_, c_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // When the new keymap cannot be read, the old one and its state stay in use and stale_ stays
    // set, so the next call tries again. With no keymap yet this fails.
    if (!fresh) return keymap_ != nullptr;
    if (keymap_) xkb_keymap_unref(keymap_);
    keymap_ = fresh;
    stale_ = false;
  }
  // The layout in use now; the modifiers stay off.
  auto r = xcb_xkb_get_state_reply(c_, xcb_xkb_get_state(c_, uint16_t(device_)), nullptr);
  xkb_layout_index_t group = r ? r->group : 0;
  std::free(r);
  if (state_) xkb_state_unref(state_);
  state_ = xkb_state_new(keymap_);
  if (!state_) return false;
  // The effective group goes in as the locked layout with zero modifier masks, so a held Shift or
  // an active Caps Lock does not alter the text.
  xkb_state_update_mask(state_, 0, 0, 0, 0, 0, group);
  return true;
}

std::optional<std::u16string> X11KeyLayout::translate(uint16_t macKeyCode) {
  auto code = X11Core::xKeycodeOf(macKeyCode);
  if (!code) return std::nullopt;
  std::lock_guard g(m_);
  if (!refresh()) return std::nullopt;
  char buf[64];
  int n = xkb_state_key_get_utf8(state_, *code, buf, sizeof buf);
  std::u16string text;
  // A length of 64 or more means the text was cut to fit the buffer, and it is dropped.
  if (n > 0 && size_t(n) < sizeof buf) text = utf16Of(std::string(buf, size_t(n)));
  if (text.empty()) {
    xkb_keysym_t sym = xkb_state_key_get_one_sym(state_, *code);
    for (auto [dead, accent] : kDeadAccents)
      if (sym == dead) text = std::u16string(1, accent);
  }
  if (text.empty() || text.size() > 4) return std::nullopt;
  return text;
}

std::optional<std::string> X11KeyLayout::rulesNames() {
  std::lock_guard g(m_);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 1, sizeof "_XKB_RULES_NAMES" - 1, "_XKB_RULES_NAMES"), nullptr);
  if (!atom) return std::nullopt;
  const xcb_atom_t name = atom->atom;
  std::free(atom);
  if (name == XCB_NONE) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  // The five names fit in far less than 4 KB.
  xcb_get_property_reply_t* p = xcb_get_property_reply(
      c_, xcb_get_property(c_, 0, root, name, XCB_ATOM_STRING, 0, 1024), nullptr);
  if (!p) return std::nullopt;
  // Stays empty when the property is missing or of another type. The length is passed, so NUL
  // bytes between the names are kept.
  std::optional<std::string> out;
  if (p->type == XCB_ATOM_STRING && p->format == 8)
    out = std::string(static_cast<const char*>(xcb_get_property_value(p)),
                      static_cast<size_t>(xcb_get_property_value_length(p)));
  std::free(p);
  return out;
}

}  // namespace vemble::plat::x11
