// The shown page of a pie without its drawing: pointer, hover, lens, next hint and drag over a
// panel record, and the pointer shield.
#include "pie/PieWindow.h"

#include <cmath>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/PanelAnimator.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "store/Haptics.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"

namespace vemble {

namespace {
constexpr int kPieLevel = 101, kShieldLevel = 100;
}  // namespace

PieWindow::PieWindow(ScreenPoint origin, const PieContent&, std::vector<PieItem> slots,
                     std::vector<double> angles, int wedges, std::optional<PieText> pageLabel,
                     PieAction action, bool, bool retractable)
    : slots_(std::move(slots)),
      angles_(std::move(angles)),
      pieCenter_(origin),
      pageLabel_(std::move(pageLabel)),
      retractable_(retractable) {
  SettingsManager& settings = SettingsManager::shared();
  layout_ = RingLayout::of(settings.pieMenuScale(), wedges, static_cast<int>(angles_.size()),
                           static_cast<int>(slots_.size()), settings.pieReach());
  state_.action = action;
  plat::PanelSpec spec;
  spec.level = kPieLevel;
  spec.ignoresMouse = false;
  spec.collection = plat::collection::kAllSpaces | plat::collection::kStationary |
                    plat::collection::kIgnoresCycle | plat::collection::kFullScreenAuxiliary;
  panel_ = plat::panels().make(spec);
  double half = (PieDims::kOuter + 40) * layout_.scale;
  panel_->setFrame({pieCenter_.x - half, pieCenter_.y - half, 2 * half, 2 * half});
  updateLabel();
}

PieWindow::~PieWindow() {
  if (panel_ && panel_->visible()) panel_->orderOut();
}

const PieItem* PieWindow::hoveredItem() const {
  if (!state_.hovered || *state_.hovered < 0 || *state_.hovered >= static_cast<int>(slots_.size()))
    return nullptr;
  return &slots_[static_cast<size_t>(*state_.hovered)];
}

std::optional<std::string> PieWindow::hoveredKey() const {
  if (const PieItem* item = hoveredItem()) return item->key;
  return std::nullopt;
}

std::optional<int> PieWindow::slotOf(const std::string& key) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i].key == key) return static_cast<int>(i);
  return std::nullopt;
}

PiePointer::Scene PieWindow::scene() const {
  PiePointer::Scene s;
  s.layout = layout_;
  s.angles = angles_;
  s.slotCount = static_cast<int>(slots_.size());
  s.hovered = state_.hovered;
  if (const PieItem* item = hoveredItem()) s.hoveredButtons = item->badgeButtons();
  s.badgeHot = state_.badgeHot.has_value();
  return s;
}

PiePointer::Hit PieWindow::hit(ScreenPoint p) const {
  return PiePointer::hit(scene(), {p.x - pieCenter_.x, p.y - pieCenter_.y});
}

void PieWindow::setHovered(std::optional<int> slot) {
  // The lens turns only towards ring slots; gap slots leave it where it was.
  if (slot && *slot >= 0 && *slot < static_cast<int>(angles_.size())) {
    if (lensAt_ && *lensAt_ != *slot && *lensAt_ < static_cast<int>(angles_.size()))
      state_.lensTurn = PiePointer::lensTurn(state_.lensTurn, *lensAt_, *slot, angles_);
    lensAt_ = slot;
  }
  state_.hovered = slot;
}

void PieWindow::pointerMoved(ScreenPoint p, bool quiet) {
  PiePointer::Hit h = tipCloseContains(p) ? PiePointer::Hit{} : hit(p);
  if (h.slot != state_.hovered) {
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
  if (h.badge != state_.badgeHot) state_.badgeHot = h.badge;
  const PieItem* item = hoveredItem();
  if (h.slot && item && item->isEnabled) {
    glow_.angle = std::atan2(p.y - pieCenter_.y, p.x - pieCenter_.x);
    glow_.on = true;
  } else {
    glow_.on = false;
  }
  updateLabel();
}

void PieWindow::setHover(int slot, bool quiet, bool) {
  if (state_.hovered != slot) {
    setHovered(slot);
    if (!quiet) {
      SoundManager::shared().play("Tink");
      Haptics::tick();
    }
  }
  state_.badgeHot.reset();
  if (slot >= 0 && slot < static_cast<int>(slots_.size())) {
    if (!isGapSlot(slot)) {
      glow_.angle = angles_[static_cast<size_t>(slot)];
    } else {
      double a = layout_.gapAngle(slot - static_cast<int>(angles_.size()));
      glow_.angle = std::remainder(a, 2 * PieDims::kPi);
    }
    glow_.on = slots_[static_cast<size_t>(slot)].isEnabled;
  }
  updateLabel();
}

void PieWindow::stepHover(int k) {
  if (auto to = PiePointer::stepHover(state_.hovered, k, static_cast<int>(slots_.size())))
    setHover(*to, false, true);
}

void PieWindow::clearHover() {
  if (!state_.hovered && !state_.badgeHot) return;
  state_.hovered.reset();
  state_.badgeHot.reset();
}

void PieWindow::setNextHint(const std::optional<std::string>& key) {
  if (state_.nextKey != key) state_.nextKey = key;
}

bool PieWindow::beginDrag(ScreenPoint p) {
  PiePointer::Hit h = hit(p);
  if (!h.slot || isGapSlot(*h.slot) || !slots_[static_cast<size_t>(*h.slot)].reorderable)
    return false;
  int d = *h.slot;
  state_.hovered.reset();
  state_.dragAngle = angles_[static_cast<size_t>(d)];
  state_.dragTo = d;
  state_.drag = d;
  SoundManager::shared().play("Tink");
  caption_ = slots_[static_cast<size_t>(d)].label.string();
  dragMoved(p);
  return true;
}

void PieWindow::dragMoved(ScreenPoint p) {
  if (!state_.drag) return;
  std::vector<bool> reorderable;
  for (size_t i = 0; i < angles_.size(); ++i) reorderable.push_back(slots_[i].reorderable);
  int ringSlots = static_cast<int>(angles_.size());
  bool nextArrow = ringSlots > 0 && slots_[static_cast<size_t>(ringSlots - 1)].pageStep == 1;
  PiePointer::DragSpot spot = PiePointer::dragSpot(
      {p.x - pieCenter_.x, p.y - pieCenter_.y}, layout_.wedge,
      PiePointer::firstMovable(reorderable), PiePointer::lastMovable(ringSlots, nextArrow));
  state_.dragAngle = spot.angle;
  glow_.angle = spot.angle;
  glow_.on = true;
  if (spot.target != state_.dragTo) {
    state_.dragTo = spot.target;
    SoundManager::shared().play("Tink");
    Haptics::tick();
  }
}

std::optional<std::pair<int, int>> PieWindow::endDrag() {
  if (!state_.drag) return std::nullopt;
  int from = *state_.drag, to = state_.dragTo;
  if (to >= 0 && to < static_cast<int>(angles_.size()))
    state_.dragAngle = angles_[static_cast<size_t>(to)];
  return std::make_pair(from, to);
}

void PieWindow::updateLabel() {
  const PieItem* item = hoveredItem();
  if (!item) {
    caption_ = pageLabel_ ? pageLabel_->string() : "";
    return;
  }
  const PieText* text = &item->label;
  if (state_.badgeHot) {
    switch (*state_.badgeHot) {
      case BadgeButton::rename:
        if (item->renameLabel) text = &*item->renameLabel;
        break;
      case BadgeButton::hide:
        if (item->hideLabel) text = &*item->hideLabel;
        break;
      case BadgeButton::minimize:
        if (item->minimizeLabel) text = &*item->minimizeLabel;
        break;
      case BadgeButton::delete_: {
        bool closes = closing_ != SettingsManager::shared().deleteClosesWindows();
        if (closes && item->closeCount > 0 && item->closeLabel)
          text = &*item->closeLabel;
        else if (item->deleteLabel)
          text = &*item->deleteLabel;
        break;
      }
    }
  } else if (state_.action == PieAction::moveAndStay && item->stayLabel) {
    text = &*item->stayLabel;
  } else if (state_.action != PieAction::plain && item->shiftLabel) {
    text = &*item->shiftLabel;
  }
  caption_ = text->string();
}

void PieWindow::refreshText(const std::vector<PieItem>& slots) {
  for (size_t i = 0; i < slots.size() && i < slots_.size(); ++i)
    if (slots[i].key == slots_[i].key) {
      slots_[i].label = slots[i].label;
      slots_[i].shiftLabel = slots[i].shiftLabel;
      slots_[i].stayLabel = slots[i].stayLabel;
    }
  updateLabel();
}

void PieWindow::setAction(PieAction action) {
  state_.action = action;
  updateLabel();
}

void PieWindow::setClosing(bool closing) {
  if (closing_ == closing) return;
  closing_ = closing;
  updateLabel();
}

std::optional<double> PieWindow::retractTime() const {
  if (!retractable_) return std::nullopt;
  return 0.15;
}

double PieWindow::retract(double over) {
  dismiss(false);
  return over;
}

void PieWindow::present() {
  openedAt_ = plat::clock().media();
  panel_->setAlpha(1);
  panel_->orderFront();
}

void PieWindow::dismiss(bool) {
  if (panel_->visible()) panel_->orderOut();
}

void PieWindow::closePanels() {
  if (panel_->visible()) panel_->orderOut();
}

void PieWindow::shake() {
  plat::PanelAnimation shake;
  shake.key = "pieShake";
  shake.seconds = 0.3;
  shake.timing = anim::Timing::keyframed({0, -8, 8, -6, 6, -3, 3, 0});
  shake.frame = panel_->frame();
  plat::animator().run(*panel_, std::move(shake));
}

PointerShield& PointerShield::shared() {
  return plat::services().get<PointerShield>();
}

void PointerShield::show() {
  std::vector<ScreenRect> frames;
  for (const plat::ScreenInfo& screen : plat::screens().screens()) frames.push_back(screen.frame);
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
    spec.ignoresMouse = false;
    spec.collection = plat::collection::kAllSpaces | plat::collection::kStationary |
                      plat::collection::kIgnoresCycle | plat::collection::kFullScreenAuxiliary;
    auto panel = plat::panels().make(spec);
    panel->setFrame(frame);
    panel->orderFront();
    panels_.push_back(std::move(panel));
  }
}

void PointerShield::hide() {
  for (auto& panel : panels_)
    if (panel->visible()) panel->orderOut();
}

}  // namespace vemble
