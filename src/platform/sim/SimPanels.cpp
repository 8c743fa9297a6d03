/*
 * Simulates the program's panels as records keyed by window number, with a Panel object in front
 * of each. Calls on that object change the record, write the journal and, once the panel is
 * visible, pass its frame, alpha and order to the window stack. Key focus is shared between the
 * records and moves through takeKey; the test's typing and clicks are then judged by what the
 * records say. Rendering goes from the number to the live object's layer tree. Destroying the
 * object runs close, which takes the number out of these tables.
 */
#include "platform/sim/SimPanels.h"

#include <algorithm>
#include <sstream>

#include "platform/painter/QtCanvas.h"
#include "platform/sim/JournalText.h"

namespace vemble::plat::sim {

// The program's handle on one panel. Apart from the layer tree, its state is in the owner's
// record, and its destructor calls back into the owner, so the SimPanels must outlive it.
class SimPanels::SimPanel final : public Panel {
 public:
  SimPanel(SimPanels& owner, WindowID number) : owner_(owner), number_(number) {}
  Layer& rootLayer() override { return root_; }
  const Layer& root() const { return root_; }
  void setContentSize(Size size) override {
    // A panel at y 100 with height 50 that grows to height 80 moves to y 70, which leaves its top
    // at 150.
    const ScreenRect f = rec().frame;
    owner_.record("contentSize", number_, std::to_string(size.w) + "x" + std::to_string(size.h));
    // The top left corner stays: in screen space (y up) the bottom edge moves.
    setFrame({f.x, f.y + f.h - size.h, size.w, size.h});
  }
  void setShadow(std::optional<PanelShadow> shadow) override {
    owner_.need(number_, "setShadow").shadow = shadow;
    if (!shadow) {
      owner_.record("shadow", number_, "none");
      return;
    }
    owner_.record("shadow", number_,
                  "radius " + num(shadow->radius) + " offset " + num(shadow->offset.x) + "," +
                      num(shadow->offset.y) + " opacity " + num(shadow->opacity));
  }
  std::optional<PanelShadow> shadow() const override { return rec().shadow; }
  void setCursorRects(std::vector<CursorRect> rects) override {
    std::ostringstream os;
    for (const CursorRect& c : rects)
      os << (os.tellp() > 0 ? " " : "") << cursorName(c.cursor) << "@" << c.rect;
    // The journal text is built before this line because the rectangles are moved away here.
    owner_.need(number_, "setCursorRects").cursors = std::move(rects);
    owner_.record("cursors", number_, os.str());
  }
  const std::vector<CursorRect>& cursorRects() const override { return rec().cursors; }
  ~SimPanel() override { owner_.close(*this); }

  WindowID number() const override { return number_; }
  const PanelSpec& spec() const override { return rec().spec; }
  ScreenRect frame() const override { return rec().frame; }
  void setFrame(const ScreenRect& frame) override {
    PanelRecord& r = owner_.need(number_, "setFrame");
    r.frame = frame;
    // The root layer has its origin at 0,0 whatever the panel's place on screen; only its size
    // follows the frame.
    root_.setFrame({0, 0, frame.w, frame.h});
    owner_.record("frame", number_, rectText(frame));
    // A hidden panel only remembers its frame; place passes the current one on when the panel is
    // shown.
    if (r.visible) owner_.windows_.updatePanel(number_, owner_.wsFrame(frame), r.alpha);
  }
  double alpha() const override { return rec().alpha; }
  void setAlpha(double alpha) override {
    PanelRecord& r = owner_.need(number_, "setAlpha");
    r.alpha = alpha;
    owner_.record("alpha", number_, fixedText(alpha));
    if (r.visible) owner_.windows_.updatePanel(number_, owner_.wsFrame(r.frame), alpha);
  }
  bool visible() const override { return rec().visible; }
  void orderFront() override {
    owner_.need(number_, "orderFront");
    owner_.record("orderFront", number_);
    owner_.place(number_);
  }
  void orderOut() override {
    owner_.need(number_, "orderOut");
    owner_.record("orderOut", number_);
    owner_.remove(number_);
  }
  void orderAbove(WindowID window) override {
    owner_.need(number_, "orderAbove");
    owner_.record("orderAbove", number_, winText(window));
    owner_.place(number_, window, true);
  }
  void addChild(Panel& child, bool above) override {
    PanelRecord& r = owner_.need(number_, "addChild");
    PanelRecord& c = owner_.need(child.number(), "addChild");
    // A child has at most one parent, so it leaves its old list first. Adding it again to the same
    // parent therefore moves it to the end of the list instead of listing it twice.
    if (c.parent)
      std::erase_if(owner_.need(c.parent, "addChild").children,
                    [&](auto& e) { return e.first == c.number; });
    c.parent = number_;
    r.children.emplace_back(c.number, above);
    owner_.record("addChild", number_, winText(c.number) + (above ? " above" : " below"));
    // Placing the parent again also shows the new child and puts it in order. Under a hidden
    // parent the child waits until the parent is placed.
    if (r.visible) owner_.place(number_, 0, true);
  }
  void removeChild(Panel& child) override {
    PanelRecord& r = owner_.need(number_, "removeChild");
    PanelRecord& c = owner_.need(child.number(), "removeChild");
    // A panel that belongs to another parent, or to none, is left as it is, with no journal line.
    if (c.parent != number_) return;
    c.parent = 0;
    std::erase_if(r.children, [&](auto& e) { return e.first == c.number; });
    owner_.record("removeChild", number_, winText(c.number));
  }
  void makeKey() override {
    PanelRecord& r = owner_.need(number_, "makeKey");
    owner_.record("makeKey", number_);
    // The request is journaled even when the spec refuses key focus; nothing else happens then.
    if (!r.spec.canBecomeKey) return;
    // A hidden panel is shown before it takes key focus.
    if (!r.visible) owner_.place(number_);
    owner_.takeKey(number_);
  }
  bool isKey() const override { return rec().key; }
  void setDark(bool dark) override {
    owner_.need(number_, "setDark").dark = dark;
    owner_.record("dark", number_, dark ? "1" : "0");
  }
  void setContent(std::shared_ptr<const gfx::View> view) override {
    // The record takes its copy first, since the next line moves the view into the layer.
    owner_.need(number_, "setContent").content = view;
    root_.setContents(std::move(view));
    owner_.record("content", number_);
  }
  std::shared_ptr<const gfx::View> content() const override { return root_.contents(); }
  void display() override {
    ++owner_.need(number_, "display").displays;
    owner_.record("display", number_);
  }
  Token onResignKey(Task fn) override {
    auto task = std::make_shared<Task>(std::move(fn));
    // This list holds the only lasting reference to the handler. Erasing it also silences a call
    // that takeKey has posted but that has not yet run.
    owner_.resignKey_[number_].push_back(task);
    std::weak_ptr<Task> weak = task;
    // The token's function reaches the tables through this plain pointer, so it must not run after
    // the SimPanels is gone. The panel itself may be closed by then, as the lookup by number finds
    // nothing.
    SimPanels* owner = &owner_;
    WindowID n = number_;
    return Token([owner, n, weak] {
      auto it = owner->resignKey_.find(n);
      if (it == owner->resignKey_.end()) return;
      std::erase_if(it->second, [&](auto& t) { return t == weak.lock(); });
    });
  }

  void addTextField(const PanelFieldSpec& spec, std::function<void(FieldKey)> keys) override {
    owner_.need(number_, "addTextField").field = spec;
    owner_.fieldKeys_[number_] = std::move(keys);
    owner_.record("field", number_, "add");
  }
  void setFieldText(const std::string& text) override {
    PanelRecord& r = owner_.need(number_, "setFieldText");
    r.fieldText = text;
    // Text set by the program ends the selection, so typing afterwards appends to it.
    r.fieldAllSelected = false;
  }
  std::string fieldText() const override { return rec().fieldText; }
  void setFieldColor(uint32_t argb) override {
    owner_.need(number_, "setFieldColor").fieldColor = argb;
  }
  void focusField(bool selectAll) override {
    PanelRecord& r = owner_.need(number_, "focusField");
    // Focus needs a field: without addTextField first, the call does nothing and is not journaled.
    if (!r.field) return;
    r.fieldFocused = true;
    r.fieldAllSelected = selectAll;
    owner_.record("field", number_, selectAll ? "focus all" : "focus end");
  }
  // Losing key focus leaves fieldFocused set, so the field has the keys again as soon as its panel
  // becomes key.
  bool fieldHasKeys() const override { return rec().key && rec().fieldFocused; }
  Token onClick(std::function<void(Point)> fn) override {
    auto task = std::make_shared<std::function<void(Point)>>(std::move(fn));
    owner_.clicks_[number_].push_back(task);
    std::weak_ptr<std::function<void(Point)>> weak = task;
    SimPanels* owner = &owner_;
    WindowID n = number_;
    return Token([owner, n, weak] {
      auto it = owner->clicks_.find(n);
      if (it == owner->clicks_.end()) return;
      std::erase_if(it->second, [&](auto& t) { return t == weak.lock(); });
    });
  }

 private:
  // The record exists from make until close, which the destructor calls, so this lookup holds for
  // the panel's whole life.
  const PanelRecord& rec() const { return owner_.records_.at(number_); }
  SimPanels& owner_;
  WindowID number_;
  Layer root_;
};

// The animator reports through the two callbacks set here, which put panel and layer animations
// into the same "animate" journal.
SimPanels::SimPanels(DesktopContext& ctx, DisplayLayout& layout, WindowStack& windows,
                     SystemLook& look)
    : ctx_(ctx),
      layout_(layout),
      windows_(windows),
      animator_(ctx.clock(), ctx.main(), {}, 0,
                [this](std::string_view verb, const Panel& panel, const std::string& key) {
                  ctx_.record("animate", std::string(verb), winText(panel.number()) + " " + key);
                }) {
  // The look is asked through a reference, so a change of Reduce Motion in mid-test is seen and
  // the look must outlive the animator.
  animator_.setReduceMotion([&look] { return look.reduceMotion(); });
  animator_.setLayerNote([this](std::string_view verb, const Layer& layer, const std::string& key) {
    ctx_.record("animate", std::string(verb), "layer " + layer.name() + " " + key);
  });
}

SimPanels::~SimPanels() = default;

std::unique_ptr<Panel> SimPanels::make(const PanelSpec& spec) {
  ctx_.requireMain("makePanel");
  // Only the number is taken now; the window stack gets the panel's frame and level when place
  // first runs.
  const WindowID number = windows_.reserveNumber();
  PanelRecord& r = records_[number];
  r.number = number;
  r.spec = spec;
  r.dark = spec.dark;
  if (spec.hasShadow) r.shadow = PanelShadow{};
  auto panel = std::make_unique<SimPanel>(*this, number);
  // A plain pointer to an object the caller owns; close erases it when that object is destroyed.
  live_[number] = panel.get();
  std::ostringstream os;
  os << "level " << spec.level << (spec.ignoresMouse ? " ignoresMouse" : "")
     << (spec.canBecomeKey ? " canBecomeKey" : "") << (spec.hasShadow ? " shadow" : "")
     << " collection " << spec.collection;
  record("make", number, os.str());
  return panel;
}

const PanelRecord* SimPanels::find(WindowID number) const {
  auto it = records_.find(number);
  return it == records_.end() ? nullptr : &it->second;
}

std::vector<WindowID> SimPanels::numbers() const {
  std::vector<WindowID> out;
  for (auto& [n, r] : records_) out.push_back(n);
  return out;
}

Presented SimPanels::presented(WindowID number) const {
  auto it = live_.find(number);
  // A panel that is closed or was never made gives an empty result, not a fault.
  if (it == live_.end()) return {};
  return animator_.presented(*it->second);
}

Image SimPanels::render(WindowID number, double scale) const {
  const PanelRecord* r = find(number);
  auto it = live_.find(number);
  if (!r || it == live_.end()) return {};
  const Layer& root = it->second->root();
  // A root layer with no contents, sublayers, background or image gives a null image, which lets
  // renderShadowed tell that there is nothing to cast a shadow.
  if (!root.contents() && root.sublayers().empty() && root.background().a <= 0 &&
      root.image().isNull())
    return {};
  return painter::toImage(
      painter::renderPanel(root, r->frame.size(), scale, ctx_.clock().media(), &animator_));
}

Image SimPanels::renderShadowed(WindowID number, double scale, int* margin) const {
  Image plain = render(number, scale);
  const PanelRecord* r = find(number);
  // On this path margin is not written, so the caller should set it beforehand.
  if (plain.isNull() || !r) return plain;
  if (!r->shadow) {
    if (margin) *margin = 0;
    return plain;
  }
  return painter::toImage(
      painter::withShadow(painter::pictureOf(plain), *r->shadow, scale, margin));
}

std::optional<Cursor> SimPanels::cursorAt(WindowID number, Point local) const {
  const PanelRecord* r = find(number);
  if (!r) return std::nullopt;
  std::optional<Cursor> out;
  // The loop does not stop at the first hit: where rectangles overlap, the one latest in the list
  // decides.
  for (const CursorRect& c : r->cursors)
    if (c.rect.contains(local)) out = c.cursor;
  return out;
}

// Looks up the record for a call that changes a panel, after checking that the call is on the main
// thread; verb names the call in either complaint.
PanelRecord& SimPanels::need(WindowID number, const char* verb) {
  ctx_.requireMain(verb);
  auto it = records_.find(number);
  if (it == records_.end()) ctx_.fault(std::string(verb) + ": no panel " + std::to_string(number));
  return it->second;
}

void SimPanels::record(const char* verb, WindowID number, const std::string& args) const {
  ctx_.record("panel", verb, winText(number) + (args.empty() ? "" : " " + args));
}

Rect SimPanels::wsFrame(const ScreenRect& frame) const {
  // The height of the primary display is what the conversion is based on; with no primary display,
  // 0 is used.
  const auto* primary = layout_.primary();
  return toWS(frame, primary ? primary->spec.bounds.h : 0);
}

// Shows a panel and then places its children against it. They go in reverse because each lands
// right next to the parent: with A and then B added above, B is placed first and A slips in
// beneath it, giving parent, A, B from the bottom up.
void SimPanels::place(WindowID number, WindowID relativeTo, bool above) {
  PanelRecord& r = records_.at(number);
  r.visible = true;
  windows_.placePanel(number, wsFrame(r.frame), r.spec.level, r.alpha,
                      (r.spec.collection & collection::kAllSpaces) != 0, relativeTo, above);
  // Children directly above their parent (the first added nearest), or directly below it.
  for (auto it = r.children.rbegin(); it != r.children.rend(); ++it) {
    PanelRecord& c = records_.at(it->first);
    c.visible = true;
    windows_.placePanel(c.number, wsFrame(c.frame), c.spec.level, c.alpha,
                        (c.spec.collection & collection::kAllSpaces) != 0, number, it->second);
  }
}

void SimPanels::remove(WindowID number) {
  PanelRecord& r = records_.at(number);
  // Children are hidden with their parent but stay in its list, so the next place shows them
  // again.
  for (auto& [child, above] : r.children) remove(child);
  if (r.key) {
    // Cleared before takeKey, which notifies only panels still marked key, so hiding the key panel
    // does not post its resign handlers.
    r.key = false;
    takeKey(0);
  }
  r.visible = false;
  windows_.destroy(number, false, false);
}

// Moves key focus to number, or to no panel when it is 0. A panel that already has it keeps it and
// is not told that it resigned.
void SimPanels::takeKey(WindowID number) {
  for (auto& [n, r] : records_) {
    if (n == number || !r.key) continue;
    r.key = false;
    auto it = resignKey_.find(n);
    if (it == resignKey_.end()) continue;
    for (const auto& task : it->second) {
      std::weak_ptr<Task> weak = task;
      // Posted rather than called, so the handlers run after the flags have changed and cannot
      // alter the tables while this loop walks them.
      ctx_.main().post(
          [weak] {
            if (auto fn = weak.lock()) (*fn)();
          },
          "panel resigned key");
    }
  }
  if (number) records_.at(number).key = true;
}

bool SimPanels::type(WindowID number, const std::string& text) {
  auto it = records_.find(number);
  // Keys reach a field only when its panel is key and the field is focused; otherwise the answer
  // is false and nothing is journaled.
  if (it == records_.end() || !it->second.key || !it->second.fieldFocused) return false;
  PanelRecord& r = it->second;
  // With "abc" all selected, typing "x" leaves "x"; the selection is then gone, so typing "y"
  // gives "xy".
  r.fieldText = r.fieldAllSelected ? text : r.fieldText + text;
  r.fieldAllSelected = false;
  record("type", number, text);
  return true;
}

bool SimPanels::press(WindowID number, FieldKey key) {
  auto it = records_.find(number);
  if (it == records_.end() || !it->second.key || !it->second.fieldFocused) return false;
  record("press", number, key == FieldKey::submit ? "Return" : "Escape");
  // A panel without a key handler still counts as having received the key, so the answer is true.
  if (auto keys = fieldKeys_.find(number); keys != fieldKeys_.end() && keys->second) {
    auto fn = keys->second;  // the handler may replace itself
    fn(key);
  }
  return true;
}

// A click first takes key focus if the spec allows it, then goes either to the text field or to
// the click handlers. A hidden or unknown panel answers false.
bool SimPanels::click(WindowID number, Point local) {
  auto it = records_.find(number);
  if (it == records_.end() || !it->second.visible) return false;
  PanelRecord& r = it->second;
  std::ostringstream os;
  os << local.x << "," << local.y;
  record("click", number, os.str());
  if (r.spec.canBecomeKey && !r.key) takeKey(number);
  // A click inside the field focuses it and ends any selection; the click handlers do not hear it.
  if (r.field && r.field->frame.contains(local)) {
    r.fieldFocused = true;
    r.fieldAllSelected = false;
    return true;
  }
  if (auto c = clicks_.find(number); c != clicks_.end()) {
    // The copy also keeps the handlers alive, so one removed by an earlier handler still gets this
    // click.
    auto fns = c->second;  // a handler may add or remove handlers
    for (const auto& fn : fns) (*fn)(local);
  }
  return true;
}

void SimPanels::clickAway() {
  ctx_.record("panel", "clickAway", "");
  // The panel that was key has its resign handlers posted, as if the user had clicked outside the
  // panels.
  takeKey(0);
}

// Undoes what make and the later calls set up. The record goes last, because remove looks it up
// and r refers to it until then.
void SimPanels::close(SimPanel& panel) {
  const WindowID number = panel.number();
  animator_.forget(panel);
  record("close", number);
  PanelRecord& r = records_.at(number);
  // A closing child leaves its parent's list, so the numbers in a children list stay valid for
  // place and remove, which look them up without a check.
  if (r.parent) {
    if (auto it = records_.find(r.parent); it != records_.end())
      std::erase_if(it->second.children, [&](auto& e) { return e.first == number; });
  }
  // The children outlive this panel and are left without a parent.
  for (auto& [child, above] : r.children)
    if (auto it = records_.find(child); it != records_.end()) it->second.parent = 0;
  // The children list is still intact here, so children are hidden along with a visible parent.
  if (r.visible) remove(number);
  live_.erase(number);
  resignKey_.erase(number);
  fieldKeys_.erase(number);
  clicks_.erase(number);
  records_.erase(number);
}

}  // namespace vemble::plat::sim

namespace vemble::plat::sim {

gfx::Canvas& SimPanels::measuring() {
  // Made on first use and then kept for later drawings.
  if (!measuring_) measuring_ = painter::measuringCanvas();
  return *measuring_;
}

painter::Drawing SimPanels::drawing(WindowID number) {
  auto it = live_.find(number);
  if (it == live_.end()) return {};
  // Records the layers as they stand at the clock's present moment, animations included.
  return painter::recordLayer(it->second->root(), ctx_.clock().media(), &animator_, measuring());
}

}  // namespace vemble::plat::sim
