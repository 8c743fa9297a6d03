// Keys on the open pie: stepping the hover by recency or across pages, select, the item commands
// that act while the pie stays open, opening a workspace's applications, and refusing.
#include <algorithm>

#include "pie/PieCalls.h"
#include "pie/PieMenu.h"
#include "pie/core/PieSteps.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "platform/Sounds.h"
#include "store/SoundManager.h"
#include "workspaces/WorkspaceManager.h"

namespace vemble {

void PieMenu::key(PieKey key) {
  // With no pie open, select still has to end what was begun; other keys are ignored.
  if (!kind_ || !window_) {
    if (key == PieKey::select) finish(true, false, false);
    return;
  }
  if (key == PieKey::next || key == PieKey::previous) {
    int step = key == PieKey::next ? 1 : -1;
    deleteRest_.reset();
    restOn_.reset();
    // With nothing hovered on a workspace pie, stepping starts from the current workspace's place
    // in the whole ring, which may be on another page. If PieStart names no start, the ordinary
    // stepping below takes over.
    if (kind_->kind == PieKind::Case::workspace && !window_->hoveredItem()) {
      std::optional<int> current;
      for (size_t i = 0; i < ring_.size(); ++i)
        if (ring_[i].isCurrent) {
          current = static_cast<int>(i);
          break;
        }
      if (auto start = PieStart::firstRingIndex(current, static_cast<int>(ring_.size()), step)) {
        stepAcrossPages(step, start);
        keyActedOn_.reset();
        return;
      }
    }
    // Other pies step by recency first; false means no slot was reached, and the key falls back to
    // stepping by position.
    if (kind_->kind != PieKind::Case::workspace && stepRecent(step)) {
      keyActedOn_.reset();
      return;
    }
    // A single page can be stepped by the window itself. With more pages the step has to be worked
    // out over the whole ring.
    if (pageCount() == 1) {
      window_->stepHover(step);
      keyHovered_ = window_->hoveredKey();
      updateNextHint();
      keyActedOn_.reset();
      return;
    }
    stepAcrossPages(step, std::nullopt);
    return;
  }
  if (key == PieKey::select) {
    // Copied before finish(), so that the rest doesn't depend on what closing the pie does to its
    // items. An arrow or a disabled item just ends the pie.
    std::optional<PieItem> item;
    if (const PieItem* hovered = window_->hoveredItem()) item = *hovered;
    finish(true, false, false);
    if (item && item->isEnabled && !item->isArrow()) {
      plat::logf(kPieLog, plat::Level::Default, "pie select (select key) %{private}@",
                 item->label.string());
      SoundManager::shared().play("Funk");
      if (item->onSelect) item->onSelect(PieAction::plain);
      postSelect(item->key, PieAction::plain);
    }
    return;
  }

  const PieItem* hovered = window_->hoveredItem();
  if (!hovered || !hovered->onKey) return;
  // A copy again: onKey and reload may replace the items while this one is still needed. The gap
  // test is made now for the same reason.
  PieItem item = *hovered;
  bool gap = window_->isGapSlot(*window_->state().hovered);
  plat::logf(kPieLog, plat::Level::Default, "pie key %{public}@ on %{private}@",
             std::string(caseName(key)), item.label.string());
  keyHovered_ = item.key;
  updateNextHint();
  // Items that are not running bypass PieSteps. After keep, the pie is rebuilt with nothing
  // hovered and the pointer's position is noted; kind_ and window_ are checked again because onKey
  // may have closed the pie.
  if (item.notRunning) {
    item.onKey(key);
    if (key == PieKey::keep) {
      if (kind_) reload(*kind_);
      deleteRest_ = pointer();
      keyHovered_.reset();
      updateNextHint();
      if (window_) window_->clearHover();
    }
    return;
  }
  // Worked out before onKey runs, so it describes the pie as it was when the key was pressed.
  // Without an effect, onKey is all that happens.
  auto effect = PieSteps::effect(key, kind_->kind, gap, item.miniIcons.size(), item.badgeKeys);
  if (effect && effect->marksActedOn) keyActedOn_ = item.key;
  item.onKey(key);
  if (!effect) return;
  // The expected result is shown first and the reload follows, so the pie answers before its
  // content is rebuilt.
  if (effect->expects) showAtOnce(item, effect->leaves, effect->flipsDim, effect->grace);
  if (effect->reloads && kind_) reload(*kind_);
  restAfterAction(effect->rest == PieSteps::Rest::slot ? std::optional<std::string>(item.key)
                                                       : std::nullopt);
}

// Moves the hover along the recency order, turning the page if needed. False leaves the step to
// the caller, though the page may have turned by then.
bool PieMenu::stepRecent(int step) {
  std::vector<std::string> order = recentOrder();
  std::optional<std::string> hovered = window_ ? window_->hoveredKey() : std::nullopt;
  auto target = PieSteps::recentTarget(order, hovered, step);
  if (!target) return false;
  const std::string& key = order[static_cast<size_t>(*target)];
  int before = page_;
  // The page must be turned and redrawn before slotOf, which looks the key up in the window's
  // slots.
  showPage(key);
  if (page_ != before) {
    plat::logf(kPieLog, plat::Level::Default, "pie page %{public}d of %{public}d (key)", page_ + 1,
               pageCount());
    redraw(false);
  }
  if (!window_) return false;
  auto slot = window_->slotOf(key);
  if (!slot) return false;
  window_->setHover(*slot, false, true);
  keyHovered_ = key;
  updateNextHint();
  plat::logf(kPieLog, plat::Level::Default, "pie tab by recency: %{public}d of %{public}d",
             *target + 1, static_cast<int>(order.size()));
  // Cancelled after the hover has moved, so that work still pending from before the step can't act
  // on it.
  if (springWork_) springWork_->cancel();
  springWork_.reset();
  return true;
}

// Steps over one row of indexes: the whole ring across its pages first, then the gap items. The
// target is turned back into a page and a slot at the end.
void PieMenu::stepAcrossPages(int step, std::optional<int> start) {
  if (!window_) return;
  auto pages = PieGeometry::pages(static_cast<int>(ring_.size()));
  PieRange shown = pages[static_cast<size_t>(page_)];
  int ringCount = static_cast<int>(ring_.size()), gapCount = static_cast<int>(gapItems_.size());
  PieSteps::From from;
  if (const PieItem* item = window_->hoveredItem()) {
    int slot = *window_->state().hovered;
    if (item->pageStep < 0) {
      from.kind = PieSteps::From::Kind::previousArrow;
    } else if (item->pageStep > 0) {
      from.kind = PieSteps::From::Kind::nextArrow;
    } else if (window_->isGapSlot(slot)) {
      // Gap slots follow the shown page's ring slots: with 8 angles, slot 9 is gap index 1.
      from.kind = PieSteps::From::Kind::gap;
      from.index = slot - static_cast<int>(angles_.size());
    } else {
      from.kind = PieSteps::From::Kind::ring;
      // Found by key because the slot counts within the shown page while the index counts through
      // the whole ring; -1 if the key is not there.
      auto at = std::find_if(ring_.begin(), ring_.end(),
                             [&](const PieItem& i) { return i.key == item->key; });
      from.index = at == ring_.end() ? -1 : static_cast<int>(at - ring_.begin());
    }
  }
  auto d = PieSteps::acrossTarget(from, step, shown, ringCount, gapCount, start);
  if (!d) return;
  if (*d < ringCount) {
    int before = page_;
    showPage(ring_[static_cast<size_t>(*d)].key);
    if (page_ != before) {
      plat::logf(kPieLog, plat::Level::Default, "pie page %{public}d of %{public}d (key)",
                 page_ + 1, pageCount());
      redraw(false);
    }
  }
  if (!window_) return;
  if (*d < ringCount) {
    if (auto slot = slotIndex(*d)) window_->setHover(*slot, false, true);
  } else {
    // Gap items are walked from the last slot to the first: with 12 ring items, 3 gap items and 8
    // angles, target 12 is slot 10 and target 14 is slot 8.
    window_->setHover(static_cast<int>(angles_.size()) + (gapCount - 1 - (*d - ringCount)), false,
                      true);
  }
  // Read back from the window, so it stays right even if the target had no slot and the hover did
  // not move.
  keyHovered_ = window_->hoveredKey();
  updateNextHint();
  if (springWork_) springWork_->cancel();
  springWork_.reset();
}

void PieMenu::openApps() {
  if (!kind_) return;
  switch (kind_->kind) {
    case PieKind::Case::workspace: {
      const PieItem* item = window_ ? window_->hoveredItem() : nullptr;
      // The handler runs last, once there is an item that is no arrow and has one; its false is
      // refused like the other cases.
      if (!item || item->isArrow() || !item->onOpenApps || !item->onOpenApps()) reject();
      return;
    }
    case PieKind::Case::app: {
      // An application pie ignores the hover and opens the active workspace's applications; with
      // no active workspace in the list, the key is refused.
      WorkspaceManager& wm = WorkspaceManager::shared();
      for (const Workspace& w : wm.workspaces())
        if (wm.activeWorkspaceID() == w.id) {
          if (!PieCalls::openApps(w)) reject();
          return;
        }
      reject();
      return;
    }
    // On a window pie the key does nothing, not even a refusal.
    case PieKind::Case::window:
      return;
  }
}

void PieMenu::reject() {
  plat::sounds().beep();
  if (window_) window_->shake();
}

}  // namespace vemble
