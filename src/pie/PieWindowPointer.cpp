// The pie window's pointer side (hit test, hover, lens, next hint, drag), its centre caption and
// tip, and the pointer shield over every screen.
#include <cmath>

#include "base/Value.h"
#include "pie/PieWindow.h"
#include "pie/draw/Overlays.h"
#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/Services.h"
#include "store/Haptics.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"

namespace vemble {

namespace {
constexpr int kShieldLevel = 100;
}  // namespace

// The stored index can lie outside the slots, since setHover() keeps whatever number it is given;
// callers see that as nothing hovered.
const PieItem* PieWindow::hoveredItem() const {
  const piedraw::RingState& st = state();
  if (!st.hovered || *st.hovered < 0 || *st.hovered >= static_cast<int>(slots_.size()))
    return nullptr;
  return &slots_[static_cast<size_t>(*st.hovered)];
}

std::optional<std::string> PieWindow::hoveredKey() const {
  if (const PieItem* item = hoveredItem()) return item->key;
  return std::nullopt;
}

// Searches gap slots as well as ring slots; with duplicate keys the lowest index wins.
std::optional<int> PieWindow::slotOf(const std::string& key) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].key == key) return static_cast<int>(i);
  return std::nullopt;
}

// The hit test depends on the present hover, through the hovered item's badge buttons and whether
// one of them is hot. The scene is therefore built anew for each test, before the new hover is
// stored.
PiePointer::Scene PieWindow::scene() const {
  PiePointer::Scene s;
  s.layout = layout_;
  s.angles = angles_;
  s.slotCount = static_cast<int>(slots_.size());
  s.hovered = state().hovered;
  if (const PieItem* item = hoveredItem()) s.hoveredButtons = item->badgeButtons();
  s.badgeHot = state().badgeHot.has_value();
  return s;
}

PiePointer::Hit PieWindow::hit(ScreenPoint p) const {
  return PiePointer::hit(scene(), {p.x - pieCenter_.x, p.y - pieCenter_.y});
}

void PieWindow::setHovered(std::optional<int> slot) {
  piedraw::RingState& st = scene_->state;
  // The lens turns only towards ring slots; gap slots leave it where it was.
  if (slot && *slot >= 0 && *slot < static_cast<int>(angles_.size())) {
    // The turn builds on the previous one and starts from the last ring slot. `lensAt_` outlives a
    // cleared hover, so leaving slot 2 and coming back at slot 5 still turns from 2. The first
    // hover has no start and leaves the turn alone.
    if (lensAt_ && *lensAt_ != *slot && *lensAt_ < static_cast<int>(angles_.size()))
      st.lensTurn = PiePointer::lensTurn(st.lensTurn, *lensAt_, *slot, angles_);
    lensAt_ = slot;
  }
  // Read before the overwrite below. Going from slot 2 to 3 changes nothing here, while none to 3
  // starts the swell and 3 to none ends it.
  const bool was = st.hovered.has_value();
  st.hovered = slot;
  // The swell follows whether anything is hovered, on changes only.
  if (was != slot.has_value() && !closed_) swell(slot.has_value(), animationsAllowed());
  redrawRing();
}

void PieWindow::pointerMoved(ScreenPoint p, bool quiet) {
  // The tip's close box takes precedence: over it the hit is empty, which clears the hover of any
  // slot beneath.
  PiePointer::Hit h = tipCloseContains(p) ? PiePointer::Hit{} : hit(p);
  tipLabel_.setHot(tipCloseContains(p));
  piedraw::RingState& st = scene_->state;
  // Sound, haptics and the log entry belong to a change of slot, so moving about within one slot
  // stays silent.
  if (h.slot != st.hovered) {
    std::string name = "none";
    if (h.slot && *h.slot < static_cast<int>(slots_.size()))
      name = slots_[static_cast<size_t>(*h.slot)].label.string();
    plat::logf(kPieLog, plat::Level::Info, "hover → %{private}@", name);
    setHovered(h.slot);
    if (h.slot && !quiet) {
      SoundManager::shared().play("Tink");
      Haptics::tick();
    }
  }
  if (h.badge != st.badgeHot) st.badgeHot = h.badge;
  // Looked up after setHovered(), so this is the new item. A disabled one gets no glow.
  const PieItem* item = hoveredItem();
  if (h.slot && item && item->isEnabled) {
    st.glowAngle = std::atan2(p.y - pieCenter_.y, p.x - pieCenter_.x);
    st.glow = 1;
  } else {
    st.glow = 0;
  }
  redrawRing();
  updateLabel();
}

// The unnamed last argument has no effect: setHovered() asks animationsAllowed() itself.
void PieWindow::setHover(int slot, bool quiet, bool) {
  piedraw::RingState& st = scene_->state;
  if (st.hovered != slot) {
    setHovered(slot);
    if (!quiet) {
      SoundManager::shared().play("Tink");
      Haptics::tick();
    }
  }
  // A hover set by index has no pointer position, so no badge button can be hot and the glow takes
  // the slot's own angle below.
  st.badgeHot.reset();
  if (slot >= 0 && slot < static_cast<int>(slots_.size())) {
    if (!isGapSlot(slot)) {
      st.glowAngle = angles_[static_cast<size_t>(slot)];
    } else {
      // Gap slots are numbered after the ring slots: with 6 angles, slot 7 is gap 1.
      // std::remainder brings the angle into -π to π, turning 3π/2 into -π/2, the range atan2
      // gives in pointerMoved().
      double a = layout_.gapAngle(slot - static_cast<int>(angles_.size()));
      st.glowAngle = std::remainder(a, 2 * PieDims::kPi);
    }
    st.glow = slots_[static_cast<size_t>(slot)].isEnabled ? 1 : 0;
  }
  redrawRing();
  updateLabel();
}

void PieWindow::stepHover(int k) {
  if (auto to = PiePointer::stepHover(state().hovered, k, static_cast<int>(slots_.size())))
    setHover(*to, false, true);
}

// The caption is not touched here; it changes with the next updateLabel().
void PieWindow::clearHover() {
  piedraw::RingState& st = scene_->state;
  if (!st.hovered && !st.badgeHot) return;
  st.badgeHot.reset();
  setHovered(std::nullopt);
}

void PieWindow::setNextHint(const std::optional<std::string>& key) {
  piedraw::RingState& st = scene_->state;
  if (st.nextKey == key) return;
  st.nextKey = key;
  redrawRing();
}

bool PieWindow::beginDrag(ScreenPoint p) {
  PiePointer::Hit h = hit(p);
  // The gap test comes before the slot's own flag: a gap slot has no entry in `angles_`, which the
  // drag reads below.
  if (!h.slot || isGapSlot(*h.slot) || !slots_[static_cast<size_t>(*h.slot)].reorderable)
    return false;
  const int d = *h.slot;
  piedraw::RingState& st = scene_->state;
  setHovered(std::nullopt);
  st.dragAngle = angles_[static_cast<size_t>(d)];
  st.dragTo = d;
  st.drag = d;
  SoundManager::shared().play("Tink");
  // Set by hand, because updateLabel() would find no hovered item now and choose the page's label.
  caption_ = slots_[static_cast<size_t>(d)].label;
  label_.setText(caption_, pieCenter_, 110 * layout_.scale);
  // Needs `st.drag` to be set already, as dragMoved() returns at once without it.
  dragMoved(p);
  return true;
}

void PieWindow::dragMoved(ScreenPoint p) {
  piedraw::RingState& st = scene_->state;
  if (!st.drag) return;
  std::vector<bool> reorderable;
  // Covers ring slots only, and relies on `slots_` being at least as long as `angles_`.
  for (size_t i = 0; i < angles_.size(); ++i) reorderable.push_back(slots_[i].reorderable);
  const int ringSlots = static_cast<int>(angles_.size());
  // A last ring slot that steps one page forward is reported to lastMovable(), which sets the
  // upper end of the drop range.
  const bool nextArrow = ringSlots > 0 && slots_[static_cast<size_t>(ringSlots - 1)].pageStep == 1;
  PiePointer::DragSpot spot = PiePointer::dragSpot(
      {p.x - pieCenter_.x, p.y - pieCenter_.y}, layout_.wedge,
      PiePointer::firstMovable(reorderable), PiePointer::lastMovable(ringSlots, nextArrow));
  st.dragAngle = spot.angle;
  st.glowAngle = spot.angle;
  st.glow = 1;
  // `dragTo` starts as the dragged slot itself, so the first sound and tick come when the target
  // moves away from it.
  if (spot.target != st.dragTo) {
    st.dragTo = spot.target;
    SoundManager::shared().play("Tink");
    Haptics::tick();
  }
  redrawRing();
}

std::optional<std::pair<int, int>> PieWindow::endDrag() {
  piedraw::RingState& st = scene_->state;
  if (!st.drag) return std::nullopt;
  // `drag` stays set afterwards, and `from` equals `to` when the item is dropped where it began.
  const int from = *st.drag, to = st.dragTo;
  // The dragged item snaps from the pointer's angle to that of its target slot for the last
  // drawing.
  if (to >= 0 && to < static_cast<int>(angles_.size()))
    st.dragAngle = angles_[static_cast<size_t>(to)];
  redrawRing();
  return std::make_pair(from, to);
}

// ---- Caption ----

void PieWindow::updateLabel() {
  // Chooses by precedence: no item gives the page's label, a hot badge button gives that button's
  // text, and otherwise the action decides. Missing special texts fall back to the item's label.
  const PieItem* item = hoveredItem();
  const piedraw::RingState& st = state();
  std::optional<PieText> text;
  if (!item) {
    text = pageLabel_;
  } else if (st.badgeHot) {
    auto either = [&](const std::optional<PieText>& own) { return own ? *own : item->label; };
    switch (*st.badgeHot) {
      case BadgeButton::rename:
        text = either(item->renameLabel);
        break;
      case BadgeButton::hide:
        text = either(item->hideLabel);
        break;
      case BadgeButton::minimize:
        text = either(item->minimizeLabel);
        break;
      case BadgeButton::delete_: {
        // `closing_` reverses the setting: the delete button speaks of closing when exactly one of
        // the two is true. Without a close text it falls back to the delete text, then to the
        // label.
        const bool closes = closing_ != SettingsManager::shared().deleteClosesWindows();
        text = closes && item->closeLabel ? *item->closeLabel : either(item->deleteLabel);
        break;
      }
    }
  } else if (st.action == PieAction::plain) {
    text = item->label;
    // Only the plain action shows the letter badge, which CenterLabel::attributed() draws from
    // this field.
    if (item->letter && *item->letter >= 0 && *item->letter < 26) text->letter = item->letter;
  } else if (st.action == PieAction::move) {
    text = item->shiftLabel ? *item->shiftLabel : item->label;
  } else {
    text = item->stayLabel ? *item->stayLabel : item->shiftLabel ? *item->shiftLabel : item->label;
  }
  caption_ = text;
  label_.setText(text, pieCenter_, 110 * layout_.scale);
}

void PieWindow::refreshText(const std::vector<PieItem>& items) {
  // The new items are taken only if they have the same keys in the same order; then the hovered
  // index, the drag and `angles_` still refer to the same items.
  if (items.size() != slots_.size()) return;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].key != slots_[i].key) return;
  slots_ = items;
  updateLabel();
}

void PieWindow::setAction(PieAction action) {
  action_ = action;
  scene_->state.action = action;
  redrawRing();
  updateLabel();
}

void PieWindow::setClosing(bool closing) {
  if (closing_ == closing) return;
  closing_ = closing;
  updateLabel();
}

// ---- Tip ----

void PieWindow::showTip() {
  if (!tip_) return;
  SettingsManager& settings = SettingsManager::shared();
  for (const std::string& key : settings.pieTipsDismissed())
    if (key == tip_->key) return;
  plat::Defaults& defaults = plat::defaults();
  if (settings.storedBool("skipFirstRunUI") == true) return;
  // A redraw neither reads nor raises the count, so one opening of the pie counts once however
  // often it is redrawn.
  if (isRedraw_) {
    if (!keepsTip_) return;
  } else {
    Dict counts;
    if (auto stored = defaults.get("pieTipsShown"))
      if (const Dict* d = std::get_if<Dict>(&*stored)) {
        // Only whole numbers count; a dictionary of anything else starts afresh.
        bool allInts = true;
        for (const DictEntry& e : *d)
          if (!std::holds_alternative<int64_t>(e.value)) allInts = false;
        // This check is also what lets std::get<int64_t> below read the count without throwing.
        if (allInts) counts = *d;
      }
    int64_t shown = 0;
    if (const Value* v = counts.find(tip_->key)) shown = std::get<int64_t>(*v);
    // Stored counts of 0 to 14 pass, which makes 15 showings; the next opening finds 15 and stops.
    if (shown > 14) return;
    counts.set(tip_->key, Value(shown + 1));
    defaults.set("pieTipsShown", Value(counts));
  }
  tipShown_ = true;
  const double s = layout_.scale;
  ScreenRect v{0, 0, 0, 0};
  std::vector<plat::ScreenInfo> screens = plat::screens().screens();
  bool found = false;
  for (const plat::ScreenInfo& info : screens)
    if (info.frame.contains(pie_->frame().center())) {
      v = info.visibleFrame;
      found = true;
      break;
    }
  if (!found) {
    auto main = plat::screens().mainScreen();
    if (main && *main < screens.size()) v = screens[*main].visibleFrame;
  }
  // The tip goes below the pie if it fits, y pointing up. At s = 1 with the centre at 170 and the
  // screen's lower edge at 0, 170 - 164 - 12 = -6 fails, so it moves above: to 334, or past the
  // name tag if there is one.
  ScreenPoint at{pieCenter_.x, pieCenter_.y - 164 * s};
  if (!(pieCenter_.y - 164 * s - 12 > v.minY()))
    at.y = nameTagTop_ ? pieCenter_.y + 20 * s + *nameTagTop_ : pieCenter_.y + 164 * s;
  tipLabel_.show(tip_->text, at);
}

// ---- Pointer shield ----

PointerShield& PointerShield::shared() {
  return plat::services().get<PointerShield>();
}

void PointerShield::show() {
  std::vector<ScreenRect> frames;
  for (const plat::ScreenInfo& screen : plat::screens().screens()) frames.push_back(screen.frame);
  // Unchanged screens reuse their panels. The comparison includes the order, so the same screens
  // listed differently lead to a rebuild.
  if (frames == frames_ && !panels_.empty()) {
    for (auto& panel : panels_) panel->orderFront();
    return;
  }
  hide();
  panels_.clear();
  frames_ = frames;
  for (const ScreenRect& frame : frames_) {
    plat::PanelSpec spec;
    spec.level = kShieldLevel;
    // Unlike the caption and tip panels, these must take the mouse, or clicks would reach the
    // windows below.
    spec.ignoresMouse = false;
    spec.inputOnly = true;
    spec.collection = plat::collection::kAllSpaces | plat::collection::kStationary |
                      plat::collection::kIgnoresCycle | plat::collection::kFullScreenAuxiliary;
    auto panel = plat::panels().make(spec);
    panel->setFrame(frame);
    panel->setContent(std::make_shared<piedraw::FaintView>(frame.size()));
    // The arrow over the whole screen, whatever the windows below would show.
    panel->setCursorRects({{Rect{0, 0, frame.width(), frame.height()}, plat::Cursor::Arrow}});
    panel->orderFront();
    panels_.push_back(std::move(panel));
  }
}

void PointerShield::hide() {
  // `panels_` and `frames_` are kept, so the next show() can bring the same panels back.
  for (auto& panel : panels_)
    if (panel->visible()) panel->orderOut();
}

}  // namespace vemble
