// The settings pages' shared machinery: their observers and the plain form builders.

#include "settings/Pages.h"

#include "platform/Notifications.h"
#include "platform/Platform.h"

namespace vemble {

using plat::FormNode;
using Kind = FormNode::Kind;
using Style = FormNode::Style;

// Subscribes to the named notification and stores the token in `tokens_`, which holds it until the
// page is destroyed. Pages pass lambdas that capture a bare `this` (PinnedPage does), so a
// callback that runs after the page has ended must do nothing; the wrapper checks for that through
// a weak pointer to the page's flag.
void SettingsPage::observe(const std::string& name, std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  tokens_.push_back(plat::notes().observe(name, [alive, fn](const plat::Note&) {
    // Both tests count: the lock is empty once the flag itself is gone, and a flag that still
    // exists may already say false. The locked pointer keeps the flag alive during `fn`, not the
    // page.
    if (auto a = alive.lock(); a && *a) fn();
  }));
}

// The same guard as in `observe`, for an application event instead of a named notification; both
// kinds of token share `tokens_`.
void SettingsPage::onBecameActive(std::function<void()> fn) {
  std::weak_ptr<bool> alive = alive_;
  tokens_.push_back(plat::appEvents().observe(plat::AppEvent::BecameActive, [alive, fn] {
    if (auto a = alive.lock(); a && *a) fn();
  }));
}

// Declared here so that the concrete page classes can stay in anonymous namespaces, as PieLookPage
// does. A definition with another parameter list or namespace would leave the call below
// unresolved at link time.
std::unique_ptr<SettingsPage> makeGeneralPage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makePinnedPage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makeWorkspacesPage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makeFreezePage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makePieLookPage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makeAboutPage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makeKeyboardPage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makeWorkspacePiePage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makeAppPiePage(std::function<void()> redraw);
std::unique_ptr<SettingsPage> makeWindowPiePage(std::function<void()> redraw);

// One return runs per call, so `redraw` is moved from just once. The switch has no default, which
// lets the compiler warn when a new pane has no case here.
std::unique_ptr<SettingsPage> makeSettingsPage(SettingsPane pane, std::function<void()> redraw) {
  switch (pane) {
    case SettingsPane::general:
      return makeGeneralPage(std::move(redraw));
    case SettingsPane::pinned:
      return makePinnedPage(std::move(redraw));
    case SettingsPane::workspaces:
      return makeWorkspacesPage(std::move(redraw));
    case SettingsPane::smartFreeze:
      return makeFreezePage(std::move(redraw));
    case SettingsPane::pieLook:
      return makePieLookPage(std::move(redraw));
    case SettingsPane::about:
      return makeAboutPage(std::move(redraw));
    case SettingsPane::keyboard:
      return makeKeyboardPage(std::move(redraw));
    case SettingsPane::workspacePie:
      return makeWorkspacePiePage(std::move(redraw));
    case SettingsPane::appPie:
      return makeAppPiePage(std::move(redraw));
    case SettingsPane::windowPie:
      return makeWindowPiePage(std::move(redraw));
  }
  // A value outside the panes (cast from a stored number of another version) opens General.
  return makeGeneralPage(std::move(redraw));
}

namespace form {

// Also the base for other builders: `section` makes its header with it, and `picker` turns a label
// into a choice by giving it an id.
FormNode label(std::string t, Style style) {
  FormNode n;
  n.kind = Kind::text;
  n.text = std::move(t);
  n.style = style;
  return n;
}

FormNode column(std::vector<FormNode> children) {
  FormNode n;
  n.kind = Kind::column;
  n.children = std::move(children);
  return n;
}

// A column with its kind swapped, so whatever `column` comes to set applies to rows too.
FormNode row(std::vector<FormNode> children) {
  FormNode n = column(std::move(children));
  n.kind = Kind::row;
  return n;
}

// Flattens everything into one column: header, rows, footer lines, then a gap. Nothing marks where
// rows end and footers begin except the style the caller gave them. A header, two rows and one
// footer make 1 + 2 + 1 + 1 = 5 children; with an empty header there are 4.
FormNode section(std::string header, std::vector<FormNode> rows, std::vector<FormNode> footer) {
  FormNode n = column();
  if (!header.empty()) n.children.push_back(label(std::move(header), Style::section));
  for (FormNode& r : rows) n.children.push_back(std::move(r));
  for (FormNode& f : footer) n.children.push_back(std::move(f));
  FormNode gap;
  gap.kind = Kind::gap;
  gap.value = 10;
  n.children.push_back(gap);
  return n;
}

// `second` travels in `detail`, a field whose meaning depends on the kind: a picker keeps its
// chosen value there.
FormNode toggle(std::string id, std::string title, bool on, std::string second) {
  FormNode n;
  n.kind = Kind::toggle;
  n.id = std::move(id);
  n.text = std::move(title);
  n.detail = std::move(second);
  n.on = on;
  return n;
}

// The id is what a page's `act` compares, and it may carry data, as in PinnedPage's "pinned.pin:"
// ids. An empty title with a symbol makes a button of the symbol alone.
FormNode button(std::string id, std::string title, std::string symbol) {
  FormNode n;
  n.kind = Kind::button;
  n.id = std::move(id);
  n.text = std::move(title);
  n.symbol = std::move(symbol);
  return n;
}

FormNode link(std::string id, std::string title) {
  FormNode n = button(std::move(id), std::move(title));
  n.style = Style::link;
  return n;
}

FormNode stretch() {
  FormNode n;
  n.kind = Kind::stretch;
  return n;
}

FormNode gap(double points) {
  FormNode n;
  n.kind = Kind::gap;
  n.value = points;
  return n;
}

// `chosen` is stored as given and isn't checked against `choices`. Each choice becomes a child in
// the given order, with the value as its id and the shown text as its text.
FormNode picker(std::string id, std::string title, std::string chosen,
                const std::vector<std::pair<std::string, std::string>>& choices) {
  FormNode n;
  n.kind = Kind::picker;
  n.id = std::move(id);
  n.text = std::move(title);
  n.detail = std::move(chosen);
  for (const auto& [value, shown] : choices) {
    if (shown.empty()) {
      // A divider is a gap whose `value` is left at its default, unlike the sized gaps made
      // elsewhere; the value half of the pair is dropped.
      FormNode gap;
      gap.kind = Kind::gap;
      n.children.push_back(gap);
      continue;
    }
    FormNode c = label(shown);
    c.id = value;
    n.children.push_back(std::move(c));
  }
  return n;
}

}  // namespace form

}  // namespace vemble
