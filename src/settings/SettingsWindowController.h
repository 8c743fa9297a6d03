#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Lifetime.h"
#include "platform/Forms.h"
#include "settings/Pages.h"
#include "settings/SettingsPane.h"

namespace vemble {

// The settings window: a fixed 740 × 600 window with a 210-point sidebar (a search field, the
// pages in two groups or the search's results, "Send Feedback") and the selected page, built
// afresh each time it is shown. Everything that opens settings calls `showSettings`.
//
// The window itself is a platform form window; this class decides what it shows and carries out
// what the user does in it. An X11 desktop has no separate Dock or menu-bar-only mode: while open,
// the window is an ordinary top-level window that is shown, raised and focused; closing it only
// hides it, and the program stays in the tray.
//
// Main thread only.
class SettingsWindowController {
 public:
  SettingsWindowController();
  ~SettingsWindowController();
  SettingsWindowController(const SettingsWindowController&) = delete;
  SettingsWindowController& operator=(const SettingsWindowController&) = delete;

  // The program's single instance, created on first use.
  static SettingsWindowController& shared();
  // True from `showSettings` until the window closes.
  static bool isOpen();

  // Opens the window on `pane` (absent: the page shown last) and brings it to the front, with no
  // field holding the keyboard focus.
  void showSettings(std::optional<SettingsPane> pane);
  // Every request so far, in order.
  const std::vector<std::optional<SettingsPane>>& shown() const { return shown_; }

  // The page shown, or shown last.
  SettingsPane pane() const { return pane_; }
  // The sidebar's search text.
  const std::string& query() const { return query_; }
  // The window, once it was first shown.
  plat::FormWindow* window() const { return window_.get(); }
  // Closes the window as its close button does.
  void close();

  // What the sidebar and the page show, as built now.
  plat::FormNode sidebarList() const;
  static plat::FormNode sidebarFooter();
  // A page as it shows when it comes on screen.
  static plat::FormNode page(SettingsPane pane);
  // The page shown now, with its state.
  plat::FormNode currentPage() const;

 private:
  void build();
  // Selects a page: the one write of the selected page, which rebuilds it only when it changes.
  void select(SettingsPane pane);
  // The sidebar's way to a page: clears the search first, selects on the next turn.
  void go(SettingsPane pane);
  void showPage();
  void refreshSidebar();
  bool handle(const plat::FormEvent& e);
  bool key(const plat::FormEvent& e);
  void closing();

  std::unique_ptr<plat::FormWindow> window_;
  // The shown page's own state, while it is on screen.
  std::unique_ptr<SettingsPage> current_;
  SettingsPane pane_ = SettingsPane::general;
  std::string query_;
  bool open_ = false;
  std::vector<std::optional<SettingsPane>> shown_;
  plat::Token scheme_;
  Lifetime alive_;
};

}  // namespace vemble
