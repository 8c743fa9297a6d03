#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/Types.h"

namespace vemble::plat {

// One control of a form window, as plain values: the services describe what a window shows and
// the backend draws it with its own widgets. Texts are always shown as plain text.
struct FormNode {
  enum class Kind {
    column,   // children top to bottom
    row,      // children left to right, centred vertically
    text,     // `text` in `style`; `value` above 0: broken into lines that wide at most
    button,   // a clickable `text` (or a symbol when `symbol` is set), reports `id`
    chip,     // a recorder frame around its children, clickable when `id` is set; `on`: recording
    keycap,   // one small keycap showing `text`
    stretch,  // flexible space
    gap,      // fixed space of `value` points
    pageRow,  // a sidebar row: icon of page `symbol`, `text`; `on`: selected
    hit,      // a search result: `text` (the term) over `detail` (the page's title)
    slider,   // `value` within [lower, upper] (in steps of `step` when above 0), reports its new
              // value under `id`; `detail` the value's text beside it
    icon,     // a square picture of `value` points: `image`, else a tile with the initial of
              // `text`; `symbol` "SettingsIcon-…": a page's icon
    stage,    // `image` `value` points wide, centred over fading rings, with its shadow
    spinner,  // a small spinner that turns while it shows
    toggle,   // a switch titled `text` (second line `detail`), `on`; reports `value` 1 or 0
    picker,   // `text` over a choice among its children (texts whose `id` is the value; a gap
              // divides), `detail` the chosen value (none shown when no child has it); reports
              // `value` with the chosen child's id in `text`
    menu,     // a button `text` (with `symbol`) opening its children (buttons; a gap divides)
    field,    // a one-line text field holding `text`, prompt `detail`; `on`: takes the focus.
              // Return or the focus leaving reports `value` with the field's text in `text`
  };
  // Dragging (drag events): a button with `detail` set is a drag source offering that text; a
  // row with `id` and `on` set accepts dropped text, and draws an insertion line at its top edge
  // when `value` is below 0, at its bottom edge when above.
  // How a text reads.
  enum class Style { body, title, section, caption, secondary, problem, warning, link, granted };

  Kind kind = Kind::text;
  std::string id;      // what events name; empty: not interactive
  std::string text;    // label
  std::string detail;  // second line (hit), right-hand value text (slider)
  std::string help;    // tool tip
  std::string symbol;  // a named symbol (gfx::drawSymbol) drawn instead of (or before) the text
  Style style = Style::body;
  bool on = false;
  bool enabled = true;
  bool hidden = false;  // keeps its place but is not drawn nor clickable
  double value = 0, lower = 0, upper = 1, step = 0;
  std::shared_ptr<const Image> image;  // compared by identity: the same picture is the same node
  std::vector<FormNode> children;

  friend bool operator==(const FormNode&, const FormNode&) = default;
};

// What the user did in a form window.
struct FormEvent {
  enum class Kind {
    click,    // a node with `id`
    value,    // a slider's new `value`; a toggle's 1 or 0; a picker's or field's `text`
    query,    // the search field's text is now `text`
    submit,   // Return in the search field
    cancel,   // Escape in the search field
    key,      // a key press the window did not use: `key` ("Up", "Down", "F", …), `mods`
    closing,  // the window is about to close
    drag,     // `key` says what: "start" and "end" of a drag from source `id`; "enter", "leave"
              // and "drop" (the dropped text in `text`) over the row `id`
  };
  // Modifier bits of a key event.
  static constexpr uint32_t kShift = 1, kCtrl = 2, kAlt = 4, kSuper = 8, kKeypad = 16;
  Kind kind = Kind::click;
  std::string id;
  std::string text;
  std::string key;
  uint32_t mods = 0;
  double value = 0;
  bool textFocused = false;  // key: a text field had the focus
};

// What a form window looks like when made.
struct FormWindowSpec {
  std::string title;
  Size size{740, 600};
  double sidebarWidth = 210;
  std::string searchPlaceholder;
  std::string toolbarButton;      // its text; reports a click with id "toolbar"
  std::string toolbarButtonHelp;  // its tool tip
};

// An ordinary top-level window of our own with a sidebar (a search field over a list, a footer)
// and a page, fixed in size. Made hidden. [main]
class FormWindow {
 public:
  virtual ~FormWindow() = default;
  virtual void setTitle(const std::string& title) = 0;
  // The list under the search field, and what stays at the sidebar's bottom.
  virtual void setSidebar(const FormNode& list, const FormNode& footer) = 0;
  // The page. Shown again, a page changes in place: a node that keeps its kind and id (without an
  // id, its kind and place among its unnamed siblings) keeps its control, with the keyboard focus,
  // a drag under way and a field's text being typed; only what changed is touched. A page whose
  // first node (its title) changed is another page, shown from its top.
  virtual void setPage(const FormNode& page) = 0;
  // The search field's text; reports no query event.
  virtual void setQuery(const std::string& text) = 0;
  // The search field takes the keyboard focus, or gives it up.
  virtual void focusSearch(bool focused) = 0;
  // No control keeps the keyboard focus.
  virtual void clearFocus() = 0;
  // Shown, raised and focused.
  virtual void show() = 0;
  virtual void close() = 0;
  virtual bool visible() const = 0;
  // The light or dark look of its pages.
  virtual void setDark(bool dark) = 0;
};

struct Forms {
  virtual ~Forms() = default;
  // `events` gets what the user does; for a key it answers whether the window took it.
  virtual std::unique_ptr<FormWindow> make(const FormWindowSpec& spec,
                                           std::function<bool(const FormEvent&)> events) = 0;
};

}  // namespace vemble::plat
