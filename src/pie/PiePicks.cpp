// How an open pie ends or acts without ending: the action from the modifiers, the release, clicks
// and badge buttons on a kept-open pie, deleting with its confirmation, and the end of a drag.
#include <algorithm>
#include <cmath>

#include "pie/PieCalls.h"
#include "pie/PieMenu.h"
#include "platform/Alerts.h"
#include "platform/Apps.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "store/LogFile.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"
#include "windows/WindowHelpers.h"

namespace vemble {

// Ctrl matters only together with Shift. Fresh Shift alone gives move, both fresh give
// moveAndStay, and Shift with a stale Ctrl gives move. A stale Shift gives plain whatever Ctrl
// does.
PieAction PieMenu::actionFrom(bool shift, bool ctrl) const {
  if (shift && !staleShift_) return ctrl && !staleCtrl_ ? PieAction::moveAndStay : PieAction::move;
  return PieAction::plain;
}

void PieMenu::modifiersChanged(bool shift, bool ctrl, bool opt) {
  // Seeing the modifier up ends its stale state, so the next press counts as a deliberate one.
  if (!shift) staleShift_ = false;
  if (!ctrl) staleCtrl_ = false;
  if (opt != closing_) {
    closing_ = opt;
    if (window_) window_->setClosing(opt);
  }
  PieAction now = actionFrom(shift, ctrl);
  if (kind_ && now != action_) {
    // Shift is often let go a moment before the hotkey. The lost action is kept with its time so
    // that release() can still use it; any other change of action discards it.
    if (now == PieAction::plain && action_ != PieAction::plain)
      droppedAction_ = std::make_pair(action_, plat::clock().media());
    else
      droppedAction_.reset();
    action_ = now;
    if (window_) window_->setAction(now);
  }
}

// Tells whether the pie's centre lies more than one point from where it was asked to open while
// the pointer has travelled less than 20 points times the scale. The slot under the pointer is
// then there by accident, and a key release must not pick it. `at` is added to the travel first.
bool PieMenu::pushedOnScreenUnmoved(ScreenPoint at) {
  if (!window_) return false;
  travel(at);
  ScreenPoint c = window_->pieCenter();
  return std::hypot(c.x - origin_.x, c.y - origin_.y) > 1 && maxTravel_ < 20 * scale();
}

void PieMenu::postSelect(const std::string& key, PieAction action) {
  Dict info;
  info.set("key", Value(key));
  info.set("action", Value(std::string(caseName(action))));
  plat::notes().post(plat::Note{"pieDidSelect", {}, std::move(info)});
}

// Decides what was picked, closes the pie, and only then acts. The item is copied because finish()
// clears slots_ and the window.
void PieMenu::release(bool shift, bool ctrl, bool opt, bool byKey, ScreenPoint at) {
  if (!kind_) return;
  double now = plat::clock().media();
  // A quick tap of the window switcher, under 0.25 s from opening and with no item chosen by key,
  // moves on to the next window instead of picking what lies under the pointer.
  if (byKey && windowSwitcher_ && kind_->isWindow() && !keyHovered_ && window_ &&
      now - openedAt_ < 0.25) {
    bool backward = kind_->backward;
    finish(true, window_->retractTime().has_value(), true);
    PieCalls::cycleWindows(backward);
    return;
  }

  PieAction action = PieAction::plain;
  if (shift && !staleShift_)
    action = actionFrom(shift, ctrl);
  else if (byKey && droppedAction_ && now - droppedAction_->second < 0.2)
    action = droppedAction_->first;
  droppedAction_.reset();
  action_ = action;

  const ScreenPoint m = at;
  std::optional<PieItem> picked;
  std::optional<BadgeButton> badge;
  ScreenPoint renameAt = origin_;
  auto slotItem = [&](std::optional<int> slot) -> std::optional<PieItem> {
    if (!slot || *slot < 0 || *slot >= static_cast<int>(slots_.size())) return std::nullopt;
    return slots_[static_cast<size_t>(*slot)];
  };
  if (window_) {
    if (byKey) {
      // A choice made by key wins over the pointer. Without one, the pointer picks only if the pie
      // was not pushed under it, it has left the rest area, and it is not on the tip's close
      // button.
      if (keyHovered_) {
        picked = slotItem(window_->state().hovered);
      } else if (!pushedOnScreenUnmoved(m) && !resting(m) && !window_->tipCloseContains(m)) {
        picked = slotItem(window_->hit(m).slot);
      }
      // The key was still down when a badge or key acted on this item, so letting it go must not
      // select the item as well.
      if (keyActedOn_ && picked && picked->key == *keyActedOn_) {
        plat::logf(kPieLog, plat::Level::Default,
                   "pie key let go on the item just acted on: nothing picked");
        finish(true, false, true);
        return;
      }
    } else {
      PiePointer::Hit h = window_->hit(m);
      picked = slotItem(h.slot);
      badge = h.badge;
    }
    if (!picked)
      plat::logf(kPieLog, plat::Level::Default, "pie released with nothing selected (dead zone)");
    renameAt = window_->pieCenter();
  } else {
    // The pie was released before it was drawn, so there is no hit testing. Only a preselected key
    // can pick; a window switcher without one cycles windows.
    if (byKey && keyHovered_) {
      for (const PieItem& item : slots_)
        if (item.key == *keyHovered_) picked = item;
    } else if (kind_->isWindow() && windowSwitcher_) {
      // Read before finish(), which resets kind_.
      bool backward = kind_->backward;
      finish(true, false, false);
      PieCalls::cycleWindows(backward);
      return;
    }
  }

  // Both values depend on window_, which finish() gives up.
  bool retract = byKey && cmdTabSession_ && window_ && window_->retractTime().has_value();
  bool drawn = window_ != nullptr;
  finish(true, retract, byKey);
  // Page arrows are slots too, but they hold nothing to select.
  if (!picked || picked->isArrow()) return;
  const PieItem& item = *picked;
  if (badge == BadgeButton::rename) {
    if (item.onRename) {
      plat::logf(kPieLog, plat::Level::Default, "pie rename %{private}@", item.label.string());
      item.onRename(renameAt);
    }
  } else if (badge == BadgeButton::delete_ && item.onDelete) {
    deleteItem(item, opt, item.confirmDelete);
  } else if (badge) {
    pressBadgeKey(*badge, item);
  } else {
    if (!item.isEnabled) return;
    plat::logf(kPieLog, plat::Level::Default, "pie select %{private}@ action=%{public}@",
               item.label.string(), std::string(caseName(action)));
    FileLog::write([&] {
      return "pie pick \"" + item.label.string() + "\" action=" + std::string(caseName(action));
    });
    if (drawn && !retract) SoundManager::shared().play("Funk");
    if (item.onSelect) item.onSelect(action);
    postSelect(item.key, action);
  }
}

// Answers in advance whether letting the key go would land on an enabled slot, using the same
// hover, push, rest and tip checks as release(), without closing the pie. It needs a drawn window.
bool PieMenu::keyReleasePicks(ScreenPoint at) {
  if (!window_) return false;
  auto enabledAt = [&](std::optional<int> slot) {
    return slot && *slot >= 0 && *slot < static_cast<int>(slots_.size()) &&
           slots_[static_cast<size_t>(*slot)].isEnabled;
  };
  if (keyHovered_) return enabledAt(window_->state().hovered);
  if (pushedOnScreenUnmoved(at) || resting(at) || window_->tipCloseContains(at)) return false;
  return enabledAt(window_->hit(at).slot);
}

// Turns the page if the release or click landed on an arrow. The result is true when an arrow took
// the event, and the pie then stays open. An item hovered by key takes precedence over an arrow
// under the pointer.
bool PieMenu::flipIfOnArrow(bool byKey, bool hovered, ScreenPoint at) {
  if (!window_ || (byKey && keyHovered_)) return false;
  std::optional<int> target;
  if (hovered) {
    target = window_->state().hovered;
  } else {
    PiePointer::Hit h = window_->hit(at);
    if (h.badge || !h.slot) return false;
    target = h.slot;
  }
  if (!target || *target < 0 || *target >= static_cast<int>(slots_.size())) return false;
  int step = slots_[static_cast<size_t>(*target)].pageStep;
  if (step == 0) return false;
  // The spring has already turned this page, so letting the key go must not turn another. The
  // event still counts as handled.
  if (byKey && springSpent_)
    plat::logf(kPieLog, plat::Level::Default,
               "key let go on a page arrow just flipped: stays open");
  else
    flip(step);
  return true;
}

// Passes a badge press to the item as the matching key. It acts only if the item lists that key in
// badgeKeys and has a handler. Rename has no key and returns at once.
void PieMenu::pressBadgeKey(BadgeButton button, const PieItem& item) {
  std::optional<PieKey> key;
  switch (button) {
    case BadgeButton::rename:
      return;
    case BadgeButton::hide:
      key = PieKey::hide;
      break;
    case BadgeButton::minimize:
      key = PieKey::minimize;
      break;
    case BadgeButton::delete_:
      key = PieKey::close;
      break;
  }
  if (std::find(item.badgeKeys.begin(), item.badgeKeys.end(), *key) == item.badgeKeys.end() ||
      !item.onKey)
    return;
  plat::logf(kPieLog, plat::Level::Default, "pie badge %{public}@ on %{private}@",
             std::string(caseName(*key)), item.label.string());
  item.onKey(*key);
}

bool PieMenu::pressKeptBadge(bool shift, bool ctrl, bool opt, bool held, ScreenPoint at) {
  if (!window_) return false;
  PiePointer::Hit h = window_->hit(at);
  if (!h.slot || *h.slot < 0 || *h.slot >= static_cast<int>(slots_.size())) return false;
  // A copy, because the handlers called below may cause a reload that replaces slots_.
  PieItem item = slots_[static_cast<size_t>(*h.slot)];
  if (item.isArrow()) return false;
  if (h.badge) return pressKept(*h.badge, item, opt, held);
  // With the key held, "+" can be used repeatedly: the pie stays open, and the rest gate and
  // keyActedOn_ keep the following key release from picking "+" again.
  if (held && kind_ == PieKind::workspace() && item.key == "+" && item.isEnabled) {
    PieAction action = actionFrom(shift, ctrl);
    plat::logf(kPieLog, plat::Level::Default, "pie + (pie kept) action=%{public}@",
               std::string(caseName(action)));
    FileLog::write([&] {
      return "pie pick \"" + item.label.string() + "\" action=" + std::string(caseName(action)) +
             " (pie kept)";
    });
    SoundManager::shared().play("Funk");
    if (item.onSelect) item.onSelect(action);
    keyActedOn_ = "+";
    restAfterAction(std::string("+"));
    postSelect("+", action);
    return true;
  }
  return false;
}

// Performs a badge action while the pie stays open. False means it was not done here, as with
// rename or a delete that would need a question first.
bool PieMenu::pressKept(BadgeButton button, const PieItem& item, bool opt, bool held) {
  switch (button) {
    case BadgeButton::hide:
    case BadgeButton::minimize:
      pressBadgeKey(button, item);
      keyActedOn_ = item.key;
      showAtOnce(item, false, true, 1.5);
      restAfterAction(item.key);
      return true;
    case BadgeButton::rename:
      return false;
    case BadgeButton::delete_:
      break;
  }
  if (!item.onDelete) {
    pressBadgeKey(BadgeButton::delete_, item);
  } else if (item.closesAppWindows) {
    deleteItem(item, false, false);
  } else {
    if (!held || item.confirmDelete) return false;
    // Option reverses the setting. With closing windows switched on and Option up, `closes` is
    // true; with Option down it is false.
    bool closes = opt != SettingsManager::shared().deleteClosesWindows();
    // Closing even one window calls for a confirmation, which is not asked on a kept pie. What
    // reaches deleteItem() below therefore goes through without a dialog.
    if (closes && item.closeCount >= 1) return false;
    deleteItem(item, opt, false);
    return true;
  }
  // Looked up before the display changes. A gap item keeps its place, so showAtOnce() is told that
  // it does not leave.
  bool gap = window_ && window_->slotOf(item.key) && window_->isGapSlot(*window_->slotOf(item.key));
  keyActedOn_ = item.key;
  deleteRest_ = pointer();
  keyHovered_.reset();
  updateNextHint();
  if (window_) window_->clearHover();
  showAtOnce(item, !gap, false, 1.5);
  return true;
}

// Applies the delete key to the hovered item with the pie kept open, provided the item has a
// delete badge. The deleteOther command plays the part that Option has for a click. The item is
// copied since the action may replace what the pointer refers to.
bool PieMenu::pressKeptKey(PieCommand command, bool held) {
  if (!window_) return false;
  const PieItem* item = window_->hoveredItem();
  if (!item || item->isArrow()) return false;
  auto buttons = item->badgeButtons();
  if (std::find(buttons.begin(), buttons.end(), BadgeButton::delete_) == buttons.end())
    return false;
  PieItem copy = *item;
  return pressKept(BadgeButton::delete_, copy, command == PieCommand::deleteOther, held);
}

// Closes the pie and then runs the command on the item that was hovered. Item and centre are
// copied first because finish() gives up the window.
void PieMenu::keyPressed(std::optional<PieCommand> command) {
  if (!kind_ || !window_) return;
  std::optional<PieItem> item;
  if (const PieItem* hovered = window_->hoveredItem()) item = *hovered;
  ScreenPoint center = window_->pieCenter();
  finish(true, false, false);
  if (!item) return;
  if (command == PieCommand::delete_ || command == PieCommand::closeHere ||
      command == PieCommand::deleteOther) {
    if (item->onDelete)
      deleteItem(*item, command == PieCommand::deleteOther, item->confirmDelete);
    else
      pressBadgeKey(BadgeButton::delete_, *item);
    return;
  }
  if (command == PieCommand::rename && item->onRename) {
    plat::logf(kPieLog, plat::Level::Default, "pie rename (key) %{private}@", item->label.string());
    item->onRename(center);
    return;
  }
  // Reached by a key with no command and by commands not handled above; it selects with the plain
  // action, whatever modifiers are down.
  if (item->isEnabled && !item->isArrow()) {
    SoundManager::shared().play("Funk");
    if (item->onSelect) item->onSelect(PieAction::plain);
  }
}

// Deletes an item or closes its app's windows, asking first where needed. `closeWindows` reverses
// the setting, as Option does. If the question is declined, it returns before any state changes
// and before onDelete runs.
void PieMenu::deleteItem(const PieItem& item, bool closeWindows, bool ask) {
  if (!item.onDelete) return;
  bool closing = false;
  if (item.closesAppWindows) {
    plat::logf(kPieLog, plat::Level::Default, "pie close windows of %{private}@",
               item.label.string());
    closing = true;
  } else {
    bool closes = closeWindows != SettingsManager::shared().deleteClosesWindows();
    if (closes) {
      closing = item.closeCount > 0;
      // Closing windows asks even when `ask` is false. With the setting on, no reversal and 3
      // windows, the question names 3; with none to close and `ask` false, there is no question
      // and onDelete receives false.
      if ((ask || closing) && !confirmDelete(item.label.string(), closing ? item.closeCount : 0))
        return;
    } else if (ask && !confirmDelete(item.label.string(), 0)) {
      return;
    }
    plat::logf(kPieLog, plat::Level::Default,
               "pie delete %{private}@ (closing windows: %{public}@)", item.label.string(),
               std::string(closing ? "yes" : "no"));
    SoundManager::shared().play("Basso");
  }
  // Read after the dialog, since answering it may have moved the pointer. Hover then waits until
  // the pointer leaves this spot.
  deleteRest_ = pointer();
  keyHovered_.reset();
  updateNextHint();
  // The pie may already be closed, as when release() or keyPressed() led here.
  if (window_) window_->clearHover();
  item.onDelete(closing);
}

bool PieMenu::confirmDelete(const std::string& name, int closing) {
  // The bytes are the UTF-8 form of curly quotation marks.
  std::string quoted = "\xE2\x80\x9C" + name + "\xE2\x80\x9D";
  if (closing < 1)
    return confirm("Delete " + quoted + "?", "Its windows move to Main. Nothing is closed.",
                   "Delete");
  std::string windows = closing == 1 ? "1 window" : std::to_string(closing) + " windows";
  return confirm("Close " + windows + " and delete " + quoted + "?",
                 "Apps ask before closing anything unsaved. A window left open moves to Main.",
                 "Close and Delete");
}

bool PieMenu::confirm(const std::string& message, const std::string& info,
                      const std::string& button) {
  // Remembered before the dialog takes over, so that the same app can be activated again
  // afterwards whichever button was chosen.
  std::optional<plat::AppInfo> front = plat::apps().frontmost();
  plat::AlertSpec spec;
  spec.message = message;
  spec.info = info;
  spec.nonActivating = true;
  spec.buttons = {{button, plat::AlertButton::Role::Destructive, "\r"},
                  {"Cancel", plat::AlertButton::Role::Cancel, ""}};
  // Return and keypad Enter confirm, Escape cancels, wherever the focus is.
  spec.keyButtons = {{36, 0}, {76, 0}, {53, 1}};
  plat::AlertResult result = plat::alerts().runModal(spec);
  if (front) activateWithoutRaising(front->pid);
  return result.button == 0;
}

// Sets the gate that resting() checks. If the item stays and the pointer is on a slot, that slot
// is blocked until another is reached. Otherwise a circle around the pointer is blocked, because a
// different item may move under it.
void PieMenu::restAfterAction(const std::optional<std::string>& stays) {
  ScreenPoint m = pointer();
  std::optional<int> slot = window_ ? window_->hit(m).slot : std::nullopt;
  if (stays && window_ && slot)
    restOn_ = slot;
  else
    deleteRest_ = m;
  keyHovered_.reset();
  updateNextHint();
  if (window_) window_->clearHover();
}

// Dragging needs somewhere to store the new order, either a handler or the book. Once dragging_ is
// set, tick() feeds the drag instead of the hover.
bool PieMenu::beginDrag(ScreenPoint at) {
  if (!window_ || !content_ || (!content_->onReorder && !content_->reordersInBook)) return false;
  dragging_ = window_->beginDrag(at);
  return dragging_;
}

// Finishes a drag and stores the new order. It returns true when a drag was under way, even if
// nothing moved, and dragging_ is false on each way out.
bool PieMenu::endDrag(ScreenPoint at) {
  if (!dragging_ || !window_) {
    dragging_ = false;
    return false;
  }
  dragging_ = false;
  // The tracker may not have seen the pointer reach the place of the let-go yet, or may have seen
  // it move on since.
  window_->dragMoved(at);
  auto moved = window_->endDrag();
  if (!moved) return true;
  auto pages = PieGeometry::pages(static_cast<int>(ring_.size()));
  // Turns slots on this page into ring indices. If page 1 starts at ring index 8, `first` is 7 and
  // slot 3 becomes 10; on page 0, slots and ring indices agree.
  int first = pages[static_cast<size_t>(page_)].start - (page_ > 0 ? 1 : 0);
  int from = moved->first + first, to = moved->second + first;
  if (from != to && content_) {
    plat::logf(kPieLog, plat::Level::Default, "pie reorder %{public}d → %{public}d", from, to);
    // The content's own handler takes precedence; the book stores the order only when there is
    // none.
    if (content_->onReorder)
      content_->onReorder(from, to);
    else
      book_.move(content_->context, from, to);
    SoundManager::shared().play("Funk");
  }
  PieWindow* drawnWindow = window_.get();
  later(
      0.25,
      [this, drawnWindow] {
        // The pie may have closed, or another window may have taken its place, during the 0.25 s;
        // the reload is then dropped.
        if (window_.get() == drawnWindow && kind_) reload(*kind_);
      },
      "PieMenu.afterDrag");
  return true;
}

}  // namespace vemble
