/*
 * Stands in for real windows by storing the node trees the program sets and turning simulated user
 * actions into FormEvents for the program's callback. Actions such as toggle(), choose() and
 * edit() find their node through usable(), journal the action, then send the event. They do not
 * change the stored nodes: a toggle looks flipped only after the program sets a new page. SimForms
 * lists its windows by raw pointer and each window removes itself on destruction, so the SimForms
 * must outlive them.
 */
#include "platform/sim/SimForms.h"

#include <algorithm>

namespace vemble::plat::sim {

SimFormWindow::~SimFormWindow() {
  forms_.forget(this);
}

void SimFormWindow::show() {
  visible_ = true;
  j_.record("forms", "show", title_);
}

// Closing a hidden window does nothing, so repeated calls leave one journal line.
void SimFormWindow::close() {
  if (!visible_) return;
  visible_ = false;
  searchFocused_ = textFocused_ = false;
  j_.record("forms", "close", title_);
}

// A hidden node drops its whole subtree. Toggles, menus and pickers return early, so their
// children are not listed as lines.
std::string SimFormWindow::texts(const FormNode& node) {
  if (node.hidden) return {};
  std::string out;
  auto line = [&out](const std::string& t) {
    if (!t.empty()) out += t + "\n";
  };
  switch (node.kind) {
    case FormNode::Kind::text:
    case FormNode::Kind::button:
    case FormNode::Kind::keycap:
    case FormNode::Kind::pageRow:
      line(node.text);
      break;
    case FormNode::Kind::hit:
      line(node.text + " — " + node.detail);
      break;
    case FormNode::Kind::slider:
      line(node.text + " " + node.detail);
      break;
    case FormNode::Kind::toggle:
    case FormNode::Kind::menu:
      line(node.text);
      line(node.detail);
      return out;
    case FormNode::Kind::field:
      // An empty field shows its `detail` in place of the text.
      line(node.text.empty() ? node.detail : node.text);
      break;
    // Shows the choice whose id equals the picker's `detail`: text "Theme", detail "dark" and a
    // child "dark" reading "Dark" give "Theme: Dark". With no match the part after the colon is
    // empty.
    case FormNode::Kind::picker: {
      std::string chosen;
      for (const FormNode& c : node.children)
        if (c.kind != FormNode::Kind::gap && c.id == node.detail) chosen = c.text;
      line(node.text + ": " + chosen);
      return out;
    }
    default:
      break;
  }
  for (const FormNode& c : node.children) out += texts(c);
  return out;
}

// An id match anywhere wins over an earlier text match. Nodes without an id never match, even by
// text, so a result always has an id to send. Hidden and disabled nodes are found too; callers
// must test for them.
const FormNode* SimFormWindow::find(const FormNode& root, const std::string& idOrText) {
  std::vector<const FormNode*> stack = {&root};
  const FormNode* byText = nullptr;
  // Depth first, in reading order.
  std::vector<const FormNode*> order;
  while (!stack.empty()) {
    const FormNode* n = stack.back();
    stack.pop_back();
    order.push_back(n);
    // Pushed in reverse so that the first child is popped first.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  for (const FormNode* n : order) {
    if (!n->id.empty() && n->id == idOrText) return n;
    if (!byText && !n->id.empty() && n->text == idOrText) byText = n;
  }
  return byText;
}

namespace {

// The path from `root` to the node `target`, both included; empty when it is not there.
bool pathTo(const FormNode& root, const FormNode* target, std::vector<const FormNode*>& path) {
  // Compares addresses, so `target` must point into this very tree and not into a copy. Dead ends
  // are popped again, leaving just the ancestors.
  path.push_back(&root);
  if (&root == target) return true;
  for (const FormNode& c : root.children)
    if (pathTo(c, target, path)) return true;
  path.pop_back();
  return false;
}

}  // namespace

// Looks in the page only and needs a visible window. One hidden or disabled ancestor is enough to
// refuse the node. The pointer leads into page_, so it must not be used after a new page is set.
const FormNode* SimFormWindow::usable(const std::string& idOrText) const {
  if (!visible_) return nullptr;
  const FormNode* n = find(page_, idOrText);
  if (!n) return nullptr;
  std::vector<const FormNode*> path;
  pathTo(page_, n, path);
  for (const FormNode* p : path)
    if (p->hidden || !p->enabled) return nullptr;
  return n;
}

bool SimFormWindow::toggle(const std::string& id) {
  const FormNode* n = usable(id);
  if (!n || n->kind != FormNode::Kind::toggle) return false;
  FormEvent e{FormEvent::Kind::value, n->id};
  // Sends the state wanted, the opposite of the present one: 0 when on, 1 when off.
  e.value = n->on ? 0 : 1;
  j_.record("forms", "toggle", n->id);
  send(e);
  // True means the event was sent; the callback's own answer is dropped.
  return true;
}

bool SimFormWindow::choose(const std::string& id, const std::string& value) {
  const FormNode* n = usable(id);
  if (!n || n->kind != FormNode::Kind::picker) return false;
  bool has = false;
  // The value must be the id of a real choice; gaps among the children do not count.
  for (const FormNode& c : n->children)
    has = has || (c.kind != FormNode::Kind::gap && c.id == value);
  if (!has) return false;
  FormEvent e{FormEvent::Kind::value, n->id};
  e.text = value;
  j_.record("forms", "choose", n->id + "=" + value);
  send(e);
  return true;
}

bool SimFormWindow::edit(const std::string& id, const std::string& text) {
  const FormNode* n = usable(id);
  if (!n || n->kind != FormNode::Kind::field) return false;
  FormEvent e{FormEvent::Kind::value, n->id};
  e.text = text;
  j_.record("forms", "edit", n->id);
  send(e);
  return true;
}

namespace {
// The phase travels in `key`, and `text` carries the payload, empty unless given.
FormEvent dragEvent(const std::string& id, const char* phase, std::string text = {}) {
  FormEvent e{FormEvent::Kind::drag, id};
  e.key = phase;
  e.text = std::move(text);
  return e;
}
}  // namespace

// The source gets "start" and "end", the target "enter" and "drop". The target is not looked up,
// so its events are sent even when the page has no such row.
bool SimFormWindow::drag(const std::string& handle, const std::string& target) {
  const FormNode* h = usable(handle);
  if (!h || h->detail.empty()) return false;
  // Copied because the callback may set a new page during the drag, which would leave `h`
  // dangling.
  const std::string offered = h->detail, source = h->id;
  j_.record("forms", "drag", source + ">" + target);
  send(dragEvent(source, "start"));
  send(dragEvent(target, "enter"));
  send(dragEvent(target, "drop", offered));
  send(dragEvent(source, "end"));
  return true;
}

// Same course as drag(), but with "leave" in place of "drop"; no payload is sent and nothing is
// journaled.
bool SimFormWindow::dragAway(const std::string& handle, const std::string& over) {
  const FormNode* h = usable(handle);
  if (!h || h->detail.empty()) return false;
  const std::string source = h->id;
  send(dragEvent(source, "start"));
  send(dragEvent(over, "enter"));
  send(dragEvent(over, "leave"));
  send(dragEvent(source, "end"));
  return true;
}

void SimFormWindow::dragStep(const std::string& id, const std::string& phase,
                             const std::string& text) {
  send(dragEvent(id, phase.c_str(), text));
}

// The drag began outside the window, so there is no "start" or "end".
void SimFormWindow::dropText(const std::string& target, const std::string& text) {
  send(dragEvent(target, "enter"));
  send(dragEvent(target, "drop", text));
}

bool SimFormWindow::click(const std::string& idOrText) {
  if (!visible_) return false;
  // With a toolbar button in the spec this name is taken before any node is searched.
  if (idOrText == "toolbar" && !spec_.toolbarButton.empty()) {
    j_.record("forms", "click", idOrText);
    send({FormEvent::Kind::click, idOrText});
    return true;
  }
  // The first tree with a match decides: a hidden or disabled match in the page returns false even
  // if the list has a usable one. Ancestors are checked for the page only.
  for (const FormNode* root : {&page_, &list_, &footer_}) {
    const FormNode* n = find(*root, idOrText);
    if (!n) continue;
    if (n->hidden || !n->enabled) return false;
    if (root == &page_ && !usable(n->id)) return false;
    // A click on a control ends the editing of a text field.
    textFocused_ = searchFocused_ = false;
    j_.record("forms", "click", n->id);
    send({FormEvent::Kind::click, n->id});
    return true;
  }
  return false;
}

// Replaces the query rather than adding to it, and sends the whole new text.
void SimFormWindow::type(const std::string& text) {
  searchFocused_ = textFocused_ = true;
  query_ = text;
  FormEvent e{FormEvent::Kind::query};
  e.text = text;
  send(e);
}

void SimFormWindow::submit() {
  send({FormEvent::Kind::submit});
}

void SimFormWindow::cancel() {
  send({FormEvent::Kind::cancel});
}

// Tells the callback whether a text field has the focus and returns its answer, which is false
// when there is no callback.
bool SimFormWindow::key(const std::string& key, uint32_t mods) {
  FormEvent e{FormEvent::Kind::key};
  e.key = key;
  e.mods = mods;
  e.textFocused = textFocused_;
  return send(e);
}

void SimFormWindow::focusText(bool search) {
  textFocused_ = true;
  searchFocused_ = search;
}

// The id is passed on without a lookup, and the value without a range check.
void SimFormWindow::slide(const std::string& id, double value) {
  FormEvent e{FormEvent::Kind::value, id};
  e.value = value;
  send(e);
}

void SimFormWindow::userClose() {
  if (!visible_) return;
  // Sent while the window is still visible. If the callback closes it, the close() below finds it
  // hidden and does nothing.
  send({FormEvent::Kind::closing});
  close();
}

// The caller owns the window; windows_ keeps a plain pointer that the destructor takes out through
// forget().
std::unique_ptr<FormWindow> SimForms::make(const FormWindowSpec& spec,
                                           std::function<bool(const FormEvent&)> events) {
  auto w = std::make_unique<SimFormWindow>(*this, j_, spec, std::move(events));
  windows_.push_back(w.get());
  j_.record("forms", "make", spec.title);
  return w;
}

void SimForms::forget(SimFormWindow* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
}

}  // namespace vemble::plat::sim
