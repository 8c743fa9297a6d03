#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Lifetime.h"
#include "platform/Forms.h"
#include "platform/Types.h"
#include "settings/SettingsPane.h"

namespace vemble {

// A page of the settings window that holds state of its own. The window makes one each time the
// page comes on screen and drops it when another page shows or the window closes, so its
// observers and timers live exactly as long as the page is seen.
//
// Main thread only.
class SettingsPage {
 public:
  // `redraw` asks the window to show `body()` again; empty for a page drawn once (the gallery).
  explicit SettingsPage(std::function<void()> redraw) : redraw_(std::move(redraw)) {}
  virtual ~SettingsPage() { alive_.end(); }
  SettingsPage(const SettingsPage&) = delete;
  SettingsPage& operator=(const SettingsPage&) = delete;

  // What the page shows below its title.
  virtual plat::FormNode body() = 0;
  // The page came on screen: its refresh, its observers, its timers.
  virtual void appeared() {}
  // A click or a new value of one of its controls; false when the id is not the page's.
  virtual bool act(const plat::FormEvent& e) = 0;

 protected:
  void redraw() {
    if (redraw_) redraw_();
  }
  // Runs `fn` on each notification `name` while the page lives.
  void observe(const std::string& name, std::function<void()> fn);
  // Runs `fn` each time the program becomes the active application while the page lives.
  void onBecameActive(std::function<void()> fn);
  std::weak_ptr<bool> alive() const { return alive_; }

  std::vector<plat::Token> tokens_;

 private:
  std::function<void()> redraw_;
  Lifetime alive_;
};

// The page object for `pane`; none for a page that shows its title only.
std::unique_ptr<SettingsPage> makeSettingsPage(SettingsPane pane, std::function<void()> redraw);

// Plain builders the pages share.
namespace form {
plat::FormNode label(std::string t, plat::FormNode::Style style = plat::FormNode::Style::body);
plat::FormNode column(std::vector<plat::FormNode> children = {});
plat::FormNode row(std::vector<plat::FormNode> children = {});
// A grouped form's section: an optional header, its rows, then its footer lines (captions).
plat::FormNode section(std::string header, std::vector<plat::FormNode> rows,
                       std::vector<plat::FormNode> footer = {});
plat::FormNode toggle(std::string id, std::string title, bool on, std::string second = {});
plat::FormNode button(std::string id, std::string title, std::string symbol = {});
// A link-style button in the caption font.
plat::FormNode link(std::string id, std::string title);
plat::FormNode stretch();
// A fixed space of `points`.
plat::FormNode gap(double points);
// A picker: (value, shown text) pairs; a pair with an empty shown text is a divider.
plat::FormNode picker(std::string id, std::string title, std::string chosen,
                      const std::vector<std::pair<std::string, std::string>>& choices);
}  // namespace form

}  // namespace vemble
