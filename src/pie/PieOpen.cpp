// Opening a pie, ordering and paging its content, drawing it, the 120 Hz pointer tracker, the
// rest gate after actions, and closing.
#include <algorithm>
#include <cmath>

#include "input/HotkeyManager.h"
#include "pie/PieCalls.h"
#include "pie/PieMenu.h"
#include "pie/core/PieSteps.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/EventTaps.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "store/Engine.h"
#include "store/Haptics.h"
#include "store/LogFile.h"
#include "store/SettingsManager.h"
#include "store/SoundManager.h"
#include "tracking/WindowTracker.h"
#include "visibility/WindowVisibility.h"
#include "workspaces/Workspace.h"

namespace vemble {

namespace {
constexpr uint64_t kShift = 0x20000, kCtrl = 0x40000, kOpt = 0x80000;

// The clock counts in seconds: a start at 2.00 read at 2.05 gives 50.
double msSince(double t) {
  return (plat::clock().media() - t) * 1000;
}

std::string joinedLabels(const std::vector<PieItem>& slots) {
  std::string out;
  for (const PieItem& item : slots) out += (out.empty() ? "" : ", ") + item.label.string();
  return out;
}
}  // namespace

PieMenu::PieMenu() {
  std::weak_ptr<bool> alive = alive_;
  workspaceWatch_ =
      plat::notes().observe(std::string(activeWorkspaceChanged), [this, alive](const plat::Note&) {
        if (alive.expired()) return;
        // A drag holds the reload off, since a reload could change the slots it refers to.
        // endDrag() schedules a reload of its own afterwards.
        if (window_ && !dragging_ && kind_) reload(*kind_);
      });
}

PieMenu::~PieMenu() {
  alive_.end();
}

PieMenu& PieMenu::shared() {
  return plat::services().get<PieMenu>();
}

ScreenPoint PieMenu::pointer() {
  return plat::screens().mouseLocation();
}

double PieMenu::scale() const {
  return SettingsManager::shared().pieMenuScale();
}

void PieMenu::begin(PieKind kind, double drawAfter, std::optional<uint64_t> held, bool preselect,
                    std::optional<ScreenPoint> at, bool switcher, bool shiftIsKey) {
  // The old pie is ended without animation so that its fields are empty before the new one fills
  // them. A window still fading from an earlier close is removed at once as well.
  if (kind_) finish(false, false, false);
  if (closingWindow_) {
    closingWindow_->closePanels();
    closingWindow_.reset();
  }
  // Leaving here keeps kind_ empty, so hasPie() stays false and later calls find no pie to act on.
  if (!Engine::running()) return;
  PieCalls::finishRename();
  plat::Defaults& defaults = plat::defaults();
  if (!readWith(asBool, defaults.get("usedSinceUpdateCheck")).value_or(false))
    defaults.set("usedSinceUpdateCheck", Value(true));
  if (readWith(asBool, defaults.get("firstRunTrackV1")).value_or(false))
    PieCalls::firstRunMilestone("pie");

  kind_ = kind;
  cmdTabSession_ = preselect;
  windowSwitcher_ = switcher;
  {
    // The event-tap thread sets this flag, hence the lock. A value left from the last pie would
    // stop draw() from showing this one. The let-go count is not touched, because letGoReached()
    // counts it down.
    plat::LockGuard guard(releaseLock_);
    releaseQueued_ = false;
  }
  origin_ = at ? *at : pointer();
  maxTravel_ = 0;
  Haptics::setLoggedThisOpen(false);

  uint64_t mods = plat::eventTaps().currentModifiers();
  bool shiftKey = shiftIsKey;
  if (held) {
    mods |= *held;
    if (*held & kShift) shiftKey = true;
  }
  bool shiftDown = mods & kShift;
  // A Shift that belongs to the hotkey, or is down in a Cmd+Tab session, must not mean "move". It
  // is marked stale and counts again only once modifiersChanged() has seen it up. With 0x20000 in
  // `held`, the pie opens with the plain action; with Shift down but not part of the key and no
  // preselection, it opens with move.
  staleShift_ = shiftKey || (preselect && shiftDown);
  staleCtrl_ = mods & kCtrl;
  droppedAction_.reset();
  action_ = shiftDown && !staleShift_ ? PieAction::move : PieAction::plain;
  closing_ = mods & kOpt;

  openedAt_ = plat::clock().media();
  // Work posted for an earlier pie compares this number and drops out, even when the new pie has
  // the same kind.
  ++session_;

  content_ = build(kind);
  page_ = 0;
  springSpent_ = false;
  assign(*content_);

  keyHovered_.reset();
  if (preselect && content_->previousKey) {
    auto has = [&](const std::vector<PieItem>& items) {
      return std::any_of(items.begin(), items.end(),
                         [&](const PieItem& i) { return i.key == *content_->previousKey; });
    };
    // The previous key is preselected only if the book kept it in the ring or the gap; otherwise
    // keyHovered_ would name an item that cannot be picked.
    if (has(ring_) || has(gapItems_)) keyHovered_ = content_->previousKey;
  }
  updateNextHint();
  keyActedOn_.reset();
  // The preselected item may lie on a later page, so that page is laid out before the window is
  // made from slots_.
  if (keyHovered_) showPage(*keyHovered_);

  double built = msSince(openedAt_);
  std::string labels = joinedLabels(slots_);
  plat::logf(kPieLog, plat::Level::Default,
             "pie begin %{public}@ (built in %.0f ms, clockwise from the gap): %{private}@",
             content_->context, built, labels);
  // The logged y is measured from the opposite edge of the first screen: with a height of 900, an
  // origin at y 200 is written as 700.
  FileLog::write([&] {
    auto screens = plat::screens().screens();
    double height = screens.empty() ? 0 : screens[0].frame.height();
    return "pie open " + caseName(kind) + " at " +
           std::to_string(static_cast<long long>(origin_.x)) + "," +
           std::to_string(static_cast<long long>(height - origin_.y)) + " (built in " +
           std::to_string(static_cast<long long>(built)) + " ms): " + labels;
  });

  if (drawAfter > 0) {
    std::weak_ptr<bool> alive = alive_;
    drawWork_ = plat::mainLoop().postAfter(
        drawAfter,
        [this, alive] {
          if (!alive.expired()) draw(false);
        },
        "PieMenu.draw");
  } else {
    draw(false);
  }

  // Pruning waits for a later main-loop turn so that it does not delay the opening. The result may
  // arrive when another pie is open, so the session goes along to checkGhosts().
  later(
      0,
      [this, session = session_, kind] {
        if (session != session_ || kind_ != kind) return;
        std::weak_ptr<bool> alive = alive_;
        WindowTracker::shared().pruneGhosts([this, alive, kind, session](bool changed) {
          if (!alive.expired()) checkGhosts(kind, session, changed);
        });
      },
      "PieMenu.pruneGhosts");
}

PieContent PieMenu::build(PieKind kind) {
  return PieCalls::build(kind);
}

// Splits the book's ordered list, which ends with the gap items, into ring and gap. With 10 items
// of which 2 are gap items, the first 8 become the ring. The number of gap items is capped at
// kMaxGap, and the list must hold at least that many items.
void PieMenu::assign(const PieContent& content) {
  std::vector<PieItem> all = book_.assign(content);
  size_t g = std::min<size_t>(content.gap.size(), PieDims::kMaxGap);
  ring_.assign(all.begin(), all.end() - static_cast<long>(g));
  gapItems_.assign(all.end() - static_cast<long>(g), all.end());
  if (content.letters)
    for (size_t i = 0; i < ring_.size(); ++i)
      ring_[i].letter = i < 26 ? std::optional<int>(static_cast<int>(i)) : std::nullopt;
  layoutPage();
}

int PieMenu::pageCount() const {
  return static_cast<int>(PieGeometry::pages(static_cast<int>(ring_.size())).size());
}

void PieMenu::layoutPage() {
  // The ring may have shrunk since page_ was set, so the page is brought back into range: page 3
  // of a ring that now has 2 pages becomes page 1, the last one.
  page_ = std::min(std::max(page_, 0), pageCount() - 1);
  PiePage p = PieGeometry::page(page_, ring_, gapItems_);
  slots_ = std::move(p.slots);
  angles_ = std::move(p.angles);
  wedges_ = p.wedges;
}

// Turns to the page that holds the key. A key that is not in the ring, such as that of a gap item,
// leaves the page as it is.
void PieMenu::showPage(const std::string& key) {
  auto at =
      std::find_if(ring_.begin(), ring_.end(), [&](const PieItem& i) { return i.key == key; });
  if (at == ring_.end()) return;
  int index = static_cast<int>(at - ring_.begin());
  auto pages = PieGeometry::pages(static_cast<int>(ring_.size()));
  for (size_t p = 0; p < pages.size(); ++p)
    if (pages[p].contains(index)) page_ = static_cast<int>(p);
  layoutPage();
}

// Converts a ring index to a slot on the current page, or nothing if it lies on another page.
// Pages after the first have an extra slot in front of their ring items: if page 1 starts at ring
// index 8, index 10 is slot 10 - 8 + 1 = 3. endDrag() does the reverse.
std::optional<int> PieMenu::slotIndex(int ringIndex) const {
  auto pages = PieGeometry::pages(static_cast<int>(ring_.size()));
  PieRange r = pages[static_cast<size_t>(page_)];
  if (!r.contains(ringIndex)) return std::nullopt;
  return ringIndex - r.start + (page_ > 0 ? 1 : 0);
}

std::optional<PieText> PieMenu::pageLabel() const {
  if (page_ == 0) return std::nullopt;
  // page_ counts from zero, so page_ 1 of three pages reads "Page 2 of 3".
  return PieText::of("Page ", page_ + 1, " of ", pageCount());
}

std::optional<std::string> PieMenu::hoveredKey() const {
  if (!window_) return std::nullopt;
  return window_->hoveredKey();
}

bool PieMenu::releaseQueued() {
  plat::LockGuard guard(releaseLock_);
  return releaseQueued_;
}

void PieMenu::queueRelease() {
  plat::LockGuard guard(releaseLock_);
  releaseQueued_ = true;
}

// Counts let-gos instead of setting a flag, because a second one may be queued before the first is
// handled. While the count is above zero, tick() ignores the pointer. Each letGoReached() takes
// one off and stops at zero.
void PieMenu::queueLetGo() {
  plat::LockGuard guard(releaseLock_);
  ++letGosQueued_;
}

void PieMenu::letGoReached() {
  plat::LockGuard guard(releaseLock_);
  if (letGosQueued_ > 0) --letGosQueued_;
}

bool PieMenu::letGoQueued() {
  plat::LockGuard guard(releaseLock_);
  return letGosQueued_ > 0;
}

void PieMenu::setPaged(bool paged) {
  HotkeyManager::shared().setPaged(paged);
}

// Builds a window from the page as currently laid out. content_ must be set, because it is
// dereferenced here.
std::unique_ptr<PieWindow> PieMenu::makeWindow(bool animated, bool retractable,
                                               std::optional<PieMorph::Snapshot> glideFrom) {
  auto window =
      std::make_unique<PieWindow>(origin_, *content_, slots_, angles_, wedges_, pageLabel(),
                                  action_, animated, retractable, std::move(glideFrom));
  window->setClosing(closing_);
  return window;
}

// Makes the window and shows it, or in a Cmd+Tab session holds it back for one turn unless `now`
// is set. The work handle is dropped first so that drawNow() does not take this draw for one still
// waiting.
void PieMenu::draw(bool now) {
  drawWork_.reset();
  // A release that came during the delay leaves the pie undrawn but still open, with kind_ and
  // slots_ intact, so release() can pick from them.
  if (releaseQueued() || !kind_ || !content_) return;
  if (slots_.empty() && !content_->emptyLabel) return;
  auto window = makeWindow(true, cmdTabSession_);
  if (cmdTabSession_ && !now) {
    // One main-queue turn for the event tap to queue a quick Cmd+Tab release.
    pendingWindow_ = std::move(window);
    PieWindow* pending = pendingWindow_.get();
    later(
        0,
        [this, pending] {
          // drawNow() and finish() both empty pendingWindow_, and a new pie puts another window
          // there. In each case the pointers differ and this turn must not show anything.
          if (pendingWindow_.get() != pending) return;
          auto shown = std::move(pendingWindow_);
          if (!releaseQueued()) show(std::move(shown));
        },
        "PieMenu.pendingWindow");
    return;
  }
  show(std::move(window));
}

// Ends either kind of waiting. A window already built is shown as it is, while a delay still
// running is cancelled and replaced by a draw that skips the extra turn.
void PieMenu::drawNow() {
  if (pendingWindow_) {
    show(std::move(pendingWindow_));
  } else if (drawWork_) {
    drawWork_->cancel();
    draw(true);
  }
}

// Takes over the window, presents it, announces it and starts what keeps it current: the pointer
// tracker and the watches for app and visibility changes. finish() ends these by resetting their
// tokens.
void PieMenu::show(std::unique_ptr<PieWindow> window) {
  window_ = std::move(window);
  updateNextHint();
  double ms = msSince(openedAt_);
  plat::logf(kPieLog, plat::Level::Default, "pie drawn %.0f ms after the key", ms);
  FileLog::write([&] {
    return "pie drawn " + std::to_string(static_cast<long long>(ms)) + " ms after the key";
  });
  window_->present();
  setPaged(pageCount() > 1);
  PointerShield::shared().show();
  if (!cmdTabSession_) SoundManager::shared().play("Pop");
  if (kind_) {
    PieSnapshot snapshot{*kind_, window_->pieCenter(), window_->layout(), angles_, {}};
    for (size_t i = 0; i < angles_.size() && i < slots_.size(); ++i)
      snapshot.keys.push_back(slots_[i].key);
    plat::notes().post(plat::Note{"pieDidShow", snapshot, {}});
  }

  ScreenPoint p = pointer();
  // Starting from the present position makes tick() ignore a pointer that has not moved, so a
  // preselected item keeps its hover.
  lastSeen_ = keyAnchor_ = p;
  // Zero makes the overlay check due at the first real movement instead of a quarter of a second
  // later.
  lastOverlayCheck_ = 0;
  overlay_ = false;
  window_->pointerMoved(p, false);
  // This comes after pointerMoved() so that the preselected item wins over whatever lies under the
  // pointer.
  if (keyHovered_)
    if (auto slot = window_->slotOf(*keyHovered_)) window_->setHover(*slot, true, true);
  std::weak_ptr<bool> alive = alive_;
  tracker_ = plat::mainLoop().repeating(
      1.0 / 120, 0, plat::kCommonModes,
      [this, alive] {
        if (!alive.expired()) tick();
      },
      "PieMenu.tracker");

  auto soon = [this, alive](const std::optional<plat::AppRef>&) {
    if (!alive.expired()) reloadSoon(0.05);
  };
  appWatch_.clear();
  for (plat::WsEvent event :
       {plat::WsEvent::DidTerminate, plat::WsEvent::DidHide, plat::WsEvent::DidUnhide})
    appWatch_.push_back(plat::workspaceEvents().observe(event, soon));
  hereWatch_ = plat::notes().observe(std::string(WindowVisibility::hiddenHereChanged),
                                     [this, alive](const plat::Note&) {
                                       if (!alive.expired()) reloadSoon(0.05);
                                     });
}

// Handles one pointer beat: records travel, ends a keyboard hover, and then passes the movement to
// the hover or to the drag. An unmoved pointer costs only the comparison with lastSeen_.
void PieMenu::tick() {
  // Where the pointer went after a let-go must not change what the let-go decides.
  if (!window_ || letGoQueued()) return;
  ScreenPoint p = pointer();
  if (p == lastSeen_) return;
  lastSeen_ = p;
  // Travel is recorded before the checks below can return, so small or blocked movements count
  // too.
  maxTravel_ = std::max(maxTravel_, std::hypot(p.x - origin_.x, p.y - origin_.y));
  // A nudge must not take the hover from the keyboard. From an anchor at (100, 100), moving to
  // (103, 104) is a distance of 5 and is ignored; (106, 108) is 10 and hands the hover to the
  // pointer.
  if (keyHovered_ && std::hypot(p.x - keyAnchor_.x, p.y - keyAnchor_.y) < 6) return;
  keyHovered_.reset();
  updateNextHint();
  keyAnchor_ = p;
  double now = plat::clock().media();
  // The overlay lookup runs at most four times a second, and the beats between reuse its last
  // answer. The y coordinate is flipped for the call, as in the opening log.
  if (now - lastOverlayCheck_ >= 0.25) {
    lastOverlayCheck_ = now;
    auto screens = plat::screens().screens();
    double height = screens.empty() ? 0 : screens[0].frame.height();
    overlay_ = HotkeyManager::overlayAbovePie(Point{p.x, height - p.y}).has_value();
  }
  if (overlay_) return;
  if (!dragging_) {
    if (resting(p)) return;
    window_->pointerMoved(p, false);
    armSpring();
  } else {
    window_->dragMoved(p);
  }
  // Once the hover has left the item that was acted on, that item may be picked again; until then
  // release() ignores it for the key.
  if (keyActedOn_ && window_ && window_->hoveredKey() != keyActedOn_) keyActedOn_.reset();
}

// Tells whether the pointer still rests where an action happened and so must not hover or pick.
// The first gate is a circle of 20 points times the scale, so 30 at scale 1.5. The second is a
// slot, and empty space between slots keeps it closed until another slot is reached. A gate that
// has been left is cleared for good, so merely asking can change the state.
bool PieMenu::resting(ScreenPoint p) {
  if (deleteRest_) {
    if (std::hypot(p.x - deleteRest_->x, p.y - deleteRest_->y) < 20 * scale()) return true;
    deleteRest_.reset();
  }
  if (restOn_ && window_) {
    if (auto slot = window_->hit(p).slot) {
      if (*slot == *restOn_) return true;
      restOn_.reset();
    } else {
      return true;
    }
  }
  return false;
}

// Uses the whole ring and the gap, not slots_, so the order covers items on other pages too.
std::vector<std::string> PieMenu::recentOrder() const {
  if (!content_) return {};
  std::vector<std::string> ring, gap;
  for (const PieItem& item : ring_) ring.push_back(item.key);
  for (const PieItem& item : gapItems_) gap.push_back(item.key);
  return PieSteps::recentOrder(ring, gap, content_->recentKeys, content_->unrankedKeys);
}

void PieMenu::updateNextHint() {
  if (!window_) return;
  window_->setNextHint(PieSteps::nextHint(recentOrder(), keyHovered_));
}

// Ends the pie: stops its work and watches, announces the close, lets the window go and clears the
// content. It also works when nothing is open. Callers must copy items, the window's centre or the
// kind beforehand, because these are gone afterwards.
void PieMenu::finish(bool animated, bool retract, bool letGo) {
  dragging_ = false;
  if (drawWork_) drawWork_->cancel();
  drawWork_.reset();
  pendingWindow_.reset();
  tracker_.reset();
  appWatch_.clear();
  hereWatch_.reset();
  keyHovered_.reset();
  updateNextHint();
  keyActedOn_.reset();
  deleteRest_.reset();
  restOn_.reset();
  expected_.clear();
  if (window_) {
    Dict info;
    info.set("letGo", Value(letGo));
    plat::notes().post(plat::Note{"pieDidClose", {}, std::move(info)});
    // The default covers a plain dismissal; a retraction returns its own duration. The window is
    // kept 0.05 s beyond that, so 0.17 s by default.
    double d = 0.12;
    if (animated && retract && window_->retractTime())
      d = window_->retract(*window_->retractTime());
    else
      window_->dismiss(animated);
    if (animated) {
      if (closingWindow_) closingWindow_->closePanels();
      // The animated window moves out of window_, so the pie counts as closed while its panels
      // still fade. Only an unanimated close still finds window_ set further down and closes its
      // panels at once.
      closingWindow_ = std::move(window_);
      PieWindow* closing = closingWindow_.get();
      later(
          d + 0.05,
          [this, closing] {
            // Another pie may have closed in the meantime and put its own window here, which must
            // be left to finish its animation.
            if (closingWindow_.get() == closing) closingWindow_.reset();
          },
          "PieMenu.closingWindow");
    }
  }
  PointerShield::shared().hide();
  setPaged(false);
  if (springWork_) springWork_->cancel();
  springWork_.reset();
  if (window_) window_->closePanels();
  window_.reset();
  kind_.reset();
  content_.reset();
  slots_.clear();
  angles_.clear();
  ring_.clear();
  gapItems_.clear();
}

void PieMenu::cancel() {
  if (kind_) {
    plat::logf(kPieLog, plat::Level::Info, "pie cancelled");
    FileLog::write("pie closed, no pick");
  }
  // Runs even with no pie open; only the log lines depend on kind_.
  finish(true, false, false);
}

std::optional<std::string> PieMenu::tipKey() const {
  if (!window_ || !window_->tipShown() || !window_->tip()) return std::nullopt;
  return window_->tip()->key;
}

void PieMenu::hideTip(bool animated) {
  if (window_) window_->tipLabel().hide(animated);
}

// Counts the given point into the farthest distance from the origin and returns that maximum, so
// coming back does not reduce it. It covers points the tracker has not seen.
double PieMenu::travel(ScreenPoint at) {
  maxTravel_ = std::max(maxTravel_, std::hypot(at.x - origin_.x, at.y - origin_.y));
  return maxTravel_;
}

}  // namespace vemble
