// Refreshing an open pie: page turns and the spring on the page arrows, rebuilding the content in
// place (a text refresh, a gliding or a plain redraw), delayed reloads, expected results of recent
// actions, and pruned windows.
#include <algorithm>
#include <map>

#include "input/HotkeyManager.h"
#include "pie/PieMenu.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Platform.h"
#include "store/Haptics.h"
#include "store/SoundManager.h"

namespace vemble {

namespace {

// One digit per card, so a changed length shows as well as a changed flag: {true, false} gives
// "10", and an empty vector gives an empty string.
std::string flags(const std::vector<bool>& values) {
  std::string out;
  for (bool v : values) out += v ? '1' : '0';
  return out;
}
}  // namespace

// The target page is clamped, not wrapped: with three pages, a step of 1 from page_ 2 stays at 2.
// Any pending spring is dropped first, so it can't turn a second page after this one.
void PieMenu::flip(int step) {
  if (!window_ || pageCount() < 2) return;
  if (springWork_) springWork_->cancel();
  springWork_.reset();
  page_ = std::min(std::max(page_ + step, 0), pageCount() - 1);
  layoutPage();
  plat::logf(kPieLog, plat::Level::Default, "pie page %{public}d of %{public}d", page_ + 1,
             pageCount());
  SoundManager::shared().play("Tink");
  Haptics::tick();
  // Must be set before armSpring runs below. If an arrow is still under the pointer, this stops it
  // from starting another timer; armSpring clears the flag once the pointer is off the arrows.
  springSpent_ = true;
  redraw(false);
  if (window_) window_->pointerMoved(pointer(), true);
  armSpring();
}

void PieMenu::armSpring() {
  const PieItem* item = window_ ? window_->hoveredItem() : nullptr;
  if (item && item->isArrow()) {
    if (dragging_) {
      if (springWork_) springWork_->cancel();
      springWork_.reset();
      return;
    }
    // A running timer is left alone, so small moves within the arrow don't push the page turn
    // back.
    if (springWork_ || springSpent_) return;
    int step = item->pageStep;
    PieWindow* drawnWindow = window_.get();
    std::weak_ptr<bool> alive = alive_;
    springWork_ = plat::mainLoop().postAfter(
        0.3,
        [this, alive, drawnWindow, step] {
          // The alive check comes first because the other conditions read members of a menu that
          // may be gone. The window check drops a timer begun before a redraw swapped the window.
          if (alive.expired() || window_.get() != drawnWindow || !springWork_ || dragging_) return;
          // Cleared before flip, which would otherwise cancel the very work that is running.
          springWork_.reset();
          const PieItem* now = window_->hoveredItem();
          if (now && now->pageStep == step) flip(step);
        },
        "PieMenu.spring");
    return;
  }
  if (springWork_) springWork_->cancel();
  springWork_.reset();
  springSpent_ = false;
}

// Picks the smallest update that fits: a plain redraw if the page changed, a glide if the look
// changed, and otherwise new text in the same window, which leaves its hover alone.
void PieMenu::reload(PieKind kind) {
  if (!window_) return;
  // The item hovered by key wins over the one under the pointer. Its page is shown again after the
  // rebuild, so a changed item count doesn't carry it out of view.
  std::optional<std::string> keep = keyHovered_;
  if (!keep) {
    const PieItem* item = window_->hoveredItem();
    if (item && !item->isArrow()) keep = item->key;
  }
  PieContent fresh = withExpected(build(kind));
  // Page and look have to be read before content_ and the slots are replaced, or the comparisons
  // below would find no difference.
  int before = page_;
  std::string oldLook = look(slots_, content_ ? &*content_ : nullptr);
  content_ = std::move(fresh);
  assign(*content_);
  if (keep) showPage(*keep);
  if (page_ != before) {
    redraw(false);
  } else if (look(slots_, &*content_) != oldLook) {
    redraw(true);
  } else {
    window_->refreshText(slots_);
    return;
  }
  if (!window_) return;
  if (keyHovered_) {
    if (auto slot = window_->slotOf(*keyHovered_)) {
      window_->setHover(*slot, false, true);
      return;
    }
  }
  ScreenPoint p = pointer();
  if (!resting(p)) {
    window_->pointerMoved(p, false);
    armSpring();
  }
}

void PieMenu::redraw(bool glide) {
  if (!content_ || !window_) return;
  plat::logf(kPieLog, plat::Level::Info, "pie redraw%{public}@",
             std::string(glide ? " (glide)" : ""));
  std::unique_ptr<PieWindow> old = std::move(window_);
  std::optional<PieMorph::Snapshot> from;
  // Taken from the old window at the current time, so a redraw in the middle of a glide goes on
  // from the places drawn at that moment.
  if (glide) from = old->drawn(plat::clock().media());
  auto fresh = makeWindow(false, false, std::move(from));
  fresh->setKeepsTip(old->tipShown());
  bool hovered = false;
  if (keyHovered_) {
    if (auto slot = fresh->slotOf(*keyHovered_)) {
      fresh->setHover(*slot, true, false);
      hovered = true;
    }
  }
  if (!hovered) {
    // The rest gate hit-tests in the window the pointer rested on.
    window_ = std::move(old);
    // The old window is put back just for this call and taken out again, as its panels are still
    // to be closed below.
    bool rests = resting(pointer());
    old = std::move(window_);
    if (!rests) fresh->pointerMoved(pointer(), true);
  }
  // present compares this with the new hover to decide whether the swell has to change, so it must
  // be set before that call.
  fresh->setWasSwollen(old->state().hovered.has_value());
  window_ = std::move(fresh);
  updateNextHint();
  window_->present();
  // The old panels go after the new ones are up, so the pie doesn't blink out between the two.
  old->closePanels();
  setPaged(pageCount() > 1);
}

void PieMenu::reloadSoon(double after) {
  PieWindow* drawnWindow = window_.get();
  later(
      after,
      [this, drawnWindow] {
        // Any redraw during the delay has already built newer content in another window, so this
        // reload is dropped; a mere text refresh keeps the window and lets it run.
        if (window_.get() != drawnWindow || dragging_ || !kind_) return;
        reload(*kind_);
      },
      "PieMenu.reloadSoon");
}

// Builds a string that reload compares before and after. Item labels are not in it, so a changed
// label alone leads to a text refresh.
std::string PieMenu::look(const std::vector<PieItem>& items, const PieContent* content) {
  std::string out;
  for (const PieItem& i : items) {
    out += i.key + "|" + (i.dimmed ? "1" : "0") + "|" + (i.notRunning ? "1" : "0") + "|";
    out += i.owner ? std::to_string(i.owner->number) + "|" + i.owner->color.description() : "-";
    out += std::string("|") + (i.isCurrent ? "1" : "0") + "|" + (i.isEnabled ? "1" : "0") + "|" +
           (i.alertBadge ? "1" : "0") + "|" + std::to_string(i.number.value_or(-1)) + "|" +
           std::to_string(i.letter.value_or(-1)) + "|" + std::to_string(i.pageStep) + "|" +
           std::to_string(i.miniIcons.size()) + "|";
    // Images are compared by address: a new object with the same picture counts as a change. In
    // other styles just the number of icons matters.
    if (content && content->style == PieStyle::workspaces) {
      for (const PieImage& image : i.miniIcons)
        out += std::to_string(reinterpret_cast<uintptr_t>(image.get())) + ",";
    } else {
      out += "-";
    }
    out += "|" + flags(i.dimmedCards) + "|" + flags(i.frozenCards) + "|";
    for (BadgeButton b : i.badgeButtons()) out += std::string(caseName(b)) + ",";
    out += "|" + (i.color ? i.color->description() : "-") + "\n";
  }
  if (!content) return out + "-";
  out += content->emptyLabel.value_or("-") + "|";
  if (const auto& tag = content->nameTag) {
    out += tag->name + "|" + std::to_string(tag->number) + "|" + tag->color.description() + "|" +
           tag->subName.value_or("-") + "|" + std::to_string(tag->subNumber) + "|" +
           tag->subColor.description() + "|" + (tag->icon ? "true" : "false");
  } else {
    out += "-";
  }
  return out;
}

void PieMenu::showAtOnce(const PieItem& item, bool leaves, bool flipsDim, double grace) {
  if (!kind_) return;
  if (leaves || flipsDim) {
    // The expectation must be stored before reload, which applies it through withExpected.
    expected_[item.key] = Expected{leaves, !item.dimmed, plat::clock().media() + grace};
    plat::logf(kPieLog, plat::Level::Default, "pie at once: %{private}@ %{public}@",
               item.label.string(),
               std::string(leaves ? "leaves" : (item.dimmed ? "shows" : "dims")));
    reload(*kind_);
  }
  // With a grace of 1 second the reloads come after 0.35 and 1.05 seconds. The second falls past
  // the deadline, so the expectation is dropped and the real state shows.
  for (double delay : {0.35, grace + 0.05})
    later(
        delay,
        [this, session = session_] {
          if (session == session_ && window_ && !dragging_ && kind_) reload(*kind_);
        },
        "PieMenu.expected");
}

// An expectation ends when its time is up, its item is gone or the item's dimming matches. If an
// item should dim but is still built undimmed, the copy is dimmed; once it is built dimmed, the
// entry is erased.
PieContent PieMenu::withExpected(const PieContent& content) {
  if (expected_.empty()) return content;
  std::map<std::string, const PieItem*> byKey;
  for (const PieItem& i : content.items) byKey.emplace(i.key, &i);
  for (const PieItem& i : content.gap) byKey.emplace(i.key, &i);
  double now = plat::clock().media();
  for (auto it = expected_.begin(); it != expected_.end();) {
    auto item = byKey.find(it->first);
    bool met =
        item != byKey.end() && !it->second.leaves && item->second->dimmed == it->second.dimmed;
    if (it->second.until <= now || item == byKey.end() || met)
      it = expected_.erase(it);
    else
      ++it;
  }
  PieContent out = content;
  auto rewrite = [&](std::vector<PieItem>& items) {
    std::vector<PieItem> kept;
    for (PieItem& i : items) {
      auto e = expected_.find(i.key);
      if (e != expected_.end()) {
        if (e->second.leaves) continue;
        i.dimmed = e->second.dimmed;
      }
      kept.push_back(std::move(i));
    }
    items = std::move(kept);
  };
  rewrite(out.items);
  rewrite(out.gap);
  return out;
}

// A result for another kind or session, or one that arrives during a drag, is ignored. Without a
// window the content and slots are rebuilt but nothing is drawn.
void PieMenu::checkGhosts(PieKind kind, int session, bool changed) {
  if (!changed || kind_ != kind || session != session_ || dragging_) return;
  if (window_) {
    reload(kind);
  } else {
    content_ = build(kind);
    assign(*content_);
  }
}

}  // namespace vemble
