/*
 * Fills one reusable settings window: page and sidebar are built as trees of form nodes and handed
 * to the platform window, whose events come back through `handle`. A clicked row or search hit
 * passes through `go`, which clears the search and posts `select` to the main loop, while the
 * arrow keys call `select` directly. The page's state object lives in `current_` from `showPage`
 * until the page changes or the window closes, and its redraw callback sends a fresh tree to the
 * window. Callbacks handed out hold a weak liveness flag, so a late one does nothing once the
 * controller is gone.
 */
#include "settings/SettingsWindowController.h"

#include <algorithm>

#include "base/Text.h"
#include "platform/InputDevices.h"
#include "platform/Platform.h"
#include "platform/RunLoop.h"
#include "platform/UrlHandoff.h"
#include "services/FeedbackWindowController.h"
#include "settings/KeyRows.h"
#include "settings/ShortcutRecording.h"
#include "store/SettingsManager.h"
#include "store/Site.h"

namespace vemble {

namespace {

using plat::FormEvent;
using plat::FormNode;
using Kind = FormNode::Kind;
using Style = FormNode::Style;

FormNode textNode(std::string t, Style style = Style::body) {
  FormNode n;
  n.kind = Kind::text;
  n.text = std::move(t);
  n.style = style;
  return n;
}

// The pages that show keys the recorder changes.
bool paneUsesKeys(SettingsPane pane) {
  // A page left out of this test is skipped by the recorder callback set in `build`, so its key
  // rows would not follow a recording.
  return pane == SettingsPane::keyboard || pane == SettingsPane::workspacePie ||
         pane == SettingsPane::appPie || pane == SettingsPane::windowPie;
}

}  // namespace

SettingsWindowController& SettingsWindowController::shared() {
  return plat::services().get<SettingsWindowController>();
}

bool SettingsWindowController::isOpen() {
  // Looks the controller up without creating it, unlike `shared`; with no platform installed or no
  // controller yet the answer is false.
  auto* c = plat::installed() ? plat::services().find<SettingsWindowController>() : nullptr;
  return c && c->open_;
}

SettingsWindowController::SettingsWindowController() = default;

SettingsWindowController::~SettingsWindowController() {
  // Ended first, so callbacks still held by the window or the main loop return early. The
  // recorder's callback captures `this` and is dropped too, again through a lookup that creates no
  // recorder.
  alive_.end();
  if (auto* rec = plat::services().find<ShortcutRecording>()) rec->setChanged(nullptr);
}

namespace {

// A null `state` gives a page with its title only.
FormNode pageWith(SettingsPane pane, SettingsPage* state) {
  FormNode p;
  p.kind = Kind::column;
  p.children.push_back(textNode(std::string(SettingsPanes::title(pane)), Style::title));
  if (state) p.children.push_back(state->body());
  return p;
}

}  // namespace

FormNode SettingsWindowController::page(SettingsPane pane) {
  // A temporary state without a redraw callback: `appeared` fills it before `body` is read, and it
  // is destroyed on return.
  std::unique_ptr<SettingsPage> state = makeSettingsPage(pane, nullptr);
  if (state) state->appeared();
  return pageWith(pane, state.get());
}

FormNode SettingsWindowController::currentPage() const {
  return pageWith(pane_, current_.get());
}

FormNode SettingsWindowController::sidebarList() const {
  FormNode list;
  list.kind = Kind::column;
  if (!text::trimmed(query_).empty()) {
    // Spaces and tabs only leave the page list; anything else searches.
    const std::vector<SettingsHit> hits = SettingsHit::find(query_);
    if (hits.empty()) list.children.push_back(textNode("No settings match", Style::secondary));
    for (const SettingsHit& h : hits) {
      FormNode n;
      n.kind = Kind::hit;
      // `handle` finds the hit again by building this same string, so the two must stay in step.
      n.id = "hit:" + h.id();
      n.text = h.term;
      n.detail = std::string(SettingsPanes::title(h.pane));
      n.symbol = "SettingsIcon-" + std::string(SettingsPanes::rawValue(h.pane));
      list.children.push_back(std::move(n));
    }
    return list;
  }
  auto rowOf = [this](SettingsPane p) {
    FormNode n;
    n.kind = Kind::pageRow;
    // The prefix and raw value are what `handle` takes apart to find the page again.
    n.id = "pane:" + std::string(SettingsPanes::rawValue(p));
    n.text = std::string(SettingsPanes::title(p));
    n.symbol = "SettingsIcon-" + std::string(SettingsPanes::rawValue(p));
    n.on = p == pane_;
    return n;
  };
  for (SettingsPane p : SettingsPanes::appGroup()) list.children.push_back(rowOf(p));
  FormNode gap;
  gap.kind = Kind::gap;
  gap.value = 14;
  list.children.push_back(gap);
  for (SettingsPane p : SettingsPanes::featureGroup()) list.children.push_back(rowOf(p));
  return list;
}

FormNode SettingsWindowController::sidebarFooter() {
  FormNode n;
  n.kind = Kind::button;
  n.id = "feedback";
  n.text = "Send Feedback";
  n.symbol = "bubble.left";
  n.help = "Found a fault or have an idea? Tell us";
  return n;
}

void SettingsWindowController::build() {
  // The window is made once; closing only hides it, so later calls keep the same one.
  if (window_) return;
  plat::FormWindowSpec spec;
  spec.title = std::string(SettingsPanes::title(pane_));
  spec.size = {740, 600};
  spec.sidebarWidth = 210;
  spec.searchPlaceholder = "Search settings";
  spec.toolbarButton = "Guide ↗";
  spec.toolbarButtonHelp = "This page in the Vemble Guide";
  std::weak_ptr<bool> alive = alive_;
  window_ = plat::forms().make(spec, [this, alive](const FormEvent& e) {
    if (auto a = alive.lock(); !a || !*a) return false;
    return handle(e);
  });
  // Rebuilds the rows after each change of the recorder, but only while the selected page shows
  // keys.
  ShortcutRecording::shared().setChanged([this, alive] {
    if (auto a = alive.lock(); !a || !*a) return;
    if (window_ && paneUsesKeys(pane_)) window_->setPage(currentPage());
  });
  // The window's light or dark look follows the desktop's for as long as the program runs.
  window_->setDark(plat::systemLook().prefersDark());
  scheme_ = plat::systemLook().observeScheme([this, alive] {
    if (auto a = alive.lock(); a && *a && window_)
      window_->setDark(plat::systemLook().prefersDark());
  });
  refreshSidebar();
  showPage();
}

void SettingsWindowController::showSettings(std::optional<SettingsPane> pane) {
  shown_.push_back(pane);
  // Read before `build`, which makes the window and already shows `pane_`. On a first call for the
  // keyboard page, `build` shows the general page and `select` then replaces it; on a first call
  // without a page, nothing more is built.
  const bool fresh = !window_;
  build();
  if (pane && *pane != pane_) {
    select(*pane);
  } else if (!fresh && !open_) {
    // Shown again after closing: the page starts afresh.
    showPage();
  }
  open_ = true;
  window_->show();
  window_->clearFocus();
}

void SettingsWindowController::select(SettingsPane pane) {
  if (pane == pane_) return;
  pane_ = pane;
  // The recording belongs to a row of the page being left, so it ends before the new page is
  // built.
  ShortcutRecording::shared().stop();
  // Done before `showPage`, so the page is built after the refresh.
  if (pane == SettingsPane::windowPie) SettingsManager::shared().refreshWindowSwitcherKey();
  showPage();
  refreshSidebar();
}

void SettingsWindowController::showPage() {
  if (!window_) return;
  // The old state goes before the new one is made, so the two never observe changes side by side.
  current_.reset();
  std::weak_ptr<bool> alive = alive_;
  current_ = makeSettingsPage(pane_, [this, alive] {
    if (auto a = alive.lock(); a && *a && window_) window_->setPage(currentPage());
  });
  window_->setPage(currentPage());
  // `current_` must be set before this call: `appeared` may redraw, and the redraw callback reads
  // `current_` through `currentPage`.
  if (current_) current_->appeared();
  window_->setTitle(std::string(SettingsPanes::title(pane_)));
}

void SettingsWindowController::refreshSidebar() {
  if (window_) window_->setSidebar(sidebarList(), sidebarFooter());
}

void SettingsWindowController::go(SettingsPane pane) {
  query_.clear();
  if (window_) {
    window_->setQuery("");
    window_->focusSearch(false);
  }
  refreshSidebar();
  // The search is cleared even when the page stays the same, so clicking a hit on the shown page
  // still restores the page list.
  if (pane == pane_) return;
  std::weak_ptr<bool> alive = alive_;
  plat::mainLoop().post(
      [this, alive, pane] {
        if (auto a = alive.lock(); a && *a) select(pane);
      },
      "settings page");
}

void SettingsWindowController::close() {
  if (!window_ || !window_->visible()) return;
  // Running `closing` twice is harmless: the page state is already null and `stop` returns when
  // nothing is recorded.
  closing();
  window_->close();
}

void SettingsWindowController::closing() {
  // With this false, the next `showSettings` for the same page builds it again, since its state is
  // dropped here.
  open_ = false;
  // Its observers and timers stop with it.
  current_.reset();
  // Any closing window ends a recording; this one most of all.
  ShortcutRecording::shared().stop();
}

// Returns whether the event was used. Clicks always are; value changes and drags only when the
// page takes them.
bool SettingsWindowController::handle(const FormEvent& e) {
  switch (e.kind) {
    case FormEvent::Kind::click: {
      if (e.id.rfind("pane:", 0) == 0) {
        if (auto p = SettingsPanes::fromRawValue(e.id.substr(5))) go(*p);
      } else if (e.id.rfind("hit:", 0) == 0) {
        // The search is run again rather than the id split, because a raw value and a phrase
        // joined together have no separator to rely on.
        for (const SettingsHit& h : SettingsHit::find(query_))
          if ("hit:" + h.id() == e.id) {
            go(h.pane);
            break;
          }
      } else if (e.id == "toolbar") {
        plat::launchServices().openURL(SettingsPanes::guideURL(pane_, siteBaseURL()));
      } else if (e.id == "feedback") {
        // After the window's own ids the page is asked first; a click it declines goes to the key
        // rows.
        FeedbackWindowController::shared().show();
      } else if (current_ && current_->act(e)) {
      } else {
        KeyRows::act(e.id);
      }
      return true;
    }
    case FormEvent::Kind::query:
      query_ = e.text;
      refreshSidebar();
      return true;
    case FormEvent::Kind::submit: {
      const std::vector<SettingsHit> hits = SettingsHit::find(query_);
      // Return opens the first hit; without hits it does nothing.
      if (!hits.empty()) go(hits.front().pane);
      return true;
    }
    case FormEvent::Kind::cancel:
      query_.clear();
      if (window_) {
        window_->setQuery("");
        window_->focusSearch(false);
      }
      refreshSidebar();
      return true;
    case FormEvent::Kind::key:
      return key(e);
    case FormEvent::Kind::closing:
      closing();
      return true;
    case FormEvent::Kind::value:
    case FormEvent::Kind::drag:
      return current_ && current_->act(e);
  }
  return false;
}

bool SettingsWindowController::key(const FormEvent& e) {
  // Ctrl+F stands for Command+F: the search field, from anywhere in the window.
  if (e.mods == FormEvent::kCtrl && (e.key == "F" || e.key == "f")) {
    if (window_) window_->focusSearch(true);
    return true;
  }
  // Ctrl+W, Command+W's counterpart, closes the window as its close button does.
  if (e.mods == FormEvent::kCtrl && (e.key == "W" || e.key == "w")) {
    close();
    return true;
  }
  // The keypad flag is ignored, so an arrow key carrying it still moves the selection; any other
  // modifier leaves the key alone.
  if ((e.mods & ~FormEvent::kKeypad) != 0) return false;
  // Inside a text field the arrow keys belong to the field.
  if (e.textFocused) return false;
  if (e.key != "Up" && e.key != "Down") return false;
  const auto& order = SettingsPanes::sidebarOrder();
  auto it = std::find(order.begin(), order.end(), pane_);
  if (it == order.end()) return false;
  long i = it - order.begin();
  // The selection stops at both ends: Up on the first row gives -1, clamped to 0, and `select`
  // then returns at once. Signed arithmetic is needed for that -1.
  i = std::clamp(i + (e.key == "Down" ? 1L : -1L), 0L, static_cast<long>(order.size()) - 1);
  select(order[static_cast<size_t>(i)]);
  return true;
}

}  // namespace vemble
