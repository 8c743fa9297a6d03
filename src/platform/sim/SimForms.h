#pragma once

// The program's own form windows on the simulated desktop: each keeps what it was told to show,
// and a test acts as the user through it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Forms.h"
#include "platform/sim/Journal.h"

namespace vemble::plat::sim {

class SimForms;

class SimFormWindow final : public FormWindow {
 public:
  SimFormWindow(SimForms& forms, Journal& j, FormWindowSpec spec,
                std::function<bool(const FormEvent&)> events)
      : forms_(forms),
        j_(j),
        spec_(std::move(spec)),
        events_(std::move(events)),
        title_(spec_.title) {}
  ~SimFormWindow() override;

  void setTitle(const std::string& title) override { title_ = title; }
  void setSidebar(const FormNode& list, const FormNode& footer) override {
    list_ = list;
    footer_ = footer;
  }
  void setPage(const FormNode& page) override {
    page_ = page;
    ++pages_;
  }
  void setQuery(const std::string& text) override { query_ = text; }
  void focusSearch(bool focused) override {
    searchFocused_ = focused;
    if (focused) textFocused_ = true;
    if (!focused) textFocused_ = false;
  }
  void clearFocus() override {
    searchFocused_ = false;
    textFocused_ = false;
  }
  void show() override;
  void close() override;
  bool visible() const override { return visible_; }
  void setDark(bool dark) override { dark_ = dark; }

  // ---- What it shows ----
  const FormWindowSpec& spec() const { return spec_; }
  const std::string& title() const { return title_; }
  const FormNode& list() const { return list_; }
  const FormNode& footer() const { return footer_; }
  const FormNode& page() const { return page_; }
  const std::string& query() const { return query_; }
  bool searchFocused() const { return searchFocused_; }
  bool textFocused() const { return textFocused_; }
  bool dark() const { return dark_; }
  // How often a page was put in.
  int pagesShown() const { return pages_; }
  // Every text the list, the page and the footer show, in reading order, one a line; hidden nodes
  // are left out.
  static std::string texts(const FormNode& node);
  // The first node (depth first) with this id, or with this text when no id matches.
  static const FormNode* find(const FormNode& root, const std::string& idOrText);

  // ---- The user ----
  // Clicks the node with this id (or text) in the page, the list or the footer; false when there
  // is none or it is hidden or disabled.
  bool click(const std::string& idOrText);
  // Types into the search field: its text becomes `text` (the field takes the focus).
  void type(const std::string& text);
  void submit();
  void cancel();
  // A key press with the focus in a text field or not; answers whether the window took it.
  bool key(const std::string& key, uint32_t mods = 0);
  // A text field of the page takes the focus (or the search field, with `search`).
  void focusText(bool search = false);
  // Moves a slider.
  void slide(const std::string& id, double value);
  // Flips a toggle; false when there is none or it is hidden or disabled.
  bool toggle(const std::string& id);
  // Picks the choice `value` of a picker; false when the picker cannot be used or lacks it.
  bool choose(const std::string& id, const std::string& value);
  // Types `text` into a field and presses Return; false when there is no usable field.
  bool edit(const std::string& id, const std::string& text);
  // Drags the source `handle` onto the row `target` and drops there; false when the handle
  // cannot be used.
  bool drag(const std::string& handle, const std::string& target);
  // Drags the source `handle` over the row `over` and lets go outside any row.
  bool dragAway(const std::string& handle, const std::string& over);
  // One step of a drag as the window reports it ("start", "enter", "leave", "drop", "end").
  void dragStep(const std::string& id, const std::string& phase, const std::string& text = {});
  // Drops `text` from another application on the row `target`.
  void dropText(const std::string& target, const std::string& text);
  // The page's node with this id when it and every node around it are shown and enabled.
  const FormNode* usable(const std::string& idOrText) const;
  // The close button.
  void userClose();

 private:
  bool send(const FormEvent& e) { return events_ ? events_(e) : false; }
  SimForms& forms_;
  Journal& j_;
  FormWindowSpec spec_;
  std::function<bool(const FormEvent&)> events_;
  std::string title_, query_;
  FormNode list_, footer_, page_;
  bool visible_ = false, searchFocused_ = false, textFocused_ = false, dark_ = false;
  int pages_ = 0;
};

class SimForms final : public Forms {
 public:
  explicit SimForms(Journal& j) : j_(j) {}
  std::unique_ptr<FormWindow> make(const FormWindowSpec& spec,
                                   std::function<bool(const FormEvent&)> events) override;
  // The windows made so far that still exist, oldest first.
  const std::vector<SimFormWindow*>& windows() const { return windows_; }
  SimFormWindow* last() const { return windows_.empty() ? nullptr : windows_.back(); }
  void forget(SimFormWindow* w);

 private:
  Journal& j_;
  std::vector<SimFormWindow*> windows_;
};

}  // namespace vemble::plat::sim
